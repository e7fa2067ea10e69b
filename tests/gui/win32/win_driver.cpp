// ruvelo-win-driver.exe: the window driver as a command, for scripts.
//   ruvelo-win-driver wait SECONDS        waits for the window; prints its handle
//   ruvelo-win-driver controls            every control: id, class, rectangle, style, text
//   ruvelo-win-driver select ID INDEX     LB_SETCURSEL / CB_SETCURSEL
//   ruvelo-win-driver click ID            BM_CLICK
//   ruvelo-win-driver type ID TEXT        WM_SETTEXT
//   ruvelo-win-driver text ID             prints the control's whole text
//   ruvelo-win-driver mouse X Y           moves the pointer (screen coordinates)
//   ruvelo-win-driver clipboard           prints the clipboard's text
//   ruvelo-win-driver show | close        the tray's double click / WM_CLOSE
//   ruvelo-win-driver command ID          WM_COMMAND, as the tray menu sends it (202: "Sair")
// Exit status 0 on success, 1 when the window or control is missing.
#include <windows.h>

#include <cstdio>
#include <string>

#include "gui/win32/control_ids.h"
#include "window_driver.h"

using namespace ruvelo::testing;

namespace {

int Usage() {
    std::fputs(
        "uso: ruvelo-win-driver wait S | controls | select ID N | click ID | type ID TEXTO |\n"
        "     text ID | clipboard | show | close | command ID | mouse X Y\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::string command = argv[1];
    HWND form = nullptr;
    const int seconds = command == "wait" && argc > 2 ? std::atoi(argv[2]) : 5;
    WaitUntil(
        [&] {
            form = FindTopWindow(ruvelo::gui::kFormClassName, ruvelo::gui::kFormCaptionW, 0);
            return form != nullptr;
        },
        std::chrono::seconds(seconds));
    if (form == nullptr) {
        std::fputs("janela não encontrada\n", stderr);
        return 1;
    }
    if (command == "wait") {
        std::printf("%p\n", static_cast<void*>(form));
        return 0;
    }
    if (command == "controls") {
        EnumChildWindows(
            form,
            [](HWND control, LPARAM data) -> BOOL {
                HWND owner = reinterpret_cast<HWND>(data);
                wchar_t name[64] = {};
                GetClassNameW(control, name, 64);
                const RECT r = RectIn(owner, control);
                std::printf("%d %s %ld,%ld %ldx%ld style=%08lx \"%s\"\n", GetDlgCtrlID(control),
                            Narrow(name).c_str(), r.left, r.top, r.right - r.left, r.bottom - r.top,
                            static_cast<unsigned long>(Style(control)),
                            Text(control).substr(0, 60).c_str());
                return TRUE;
            },
            reinterpret_cast<LPARAM>(form));
        return 0;
    }
    if (command == "clipboard") {
        std::printf("%s\n", ClipboardText().c_str());
        return 0;
    }
    if (command == "show") {
        Send(form, ruvelo::gui::kTrayMessage, 1, WM_LBUTTONDBLCLK);
        return 0;
    }
    if (command == "close") {
        Send(form, WM_CLOSE);
        return 0;
    }
    if (argc < 3) return Usage();
    const int id = std::atoi(argv[2]);
    if (command == "mouse" && argc > 3) {
        SetCursorPos(id, std::atoi(argv[3]));
        return 0;
    }
    if (command == "command") {
        PostMessageW(form, WM_COMMAND, static_cast<WPARAM>(id), 0);
        return 0;
    }
    HWND control = Control(form, id);
    if (control == nullptr) {
        std::fprintf(stderr, "controle %d não encontrado\n", id);
        return 1;
    }
    wchar_t name[64] = {};
    GetClassNameW(control, name, 64);
    if (command == "text") {
        std::printf("%s\n", Text(control).c_str());
    } else if (command == "click") {
        Click(control);
    } else if (command == "select" && argc > 3) {
        const bool combo = std::wstring(name).find(L"Combo") != std::wstring::npos;
        Send(control, combo ? CB_SETCURSEL : LB_SETCURSEL, static_cast<WPARAM>(std::atoi(argv[3])));
    } else if (command == "type" && argc > 3) {
        Type(control, argv[3]);
    } else {
        return Usage();
    }
    return 0;
}

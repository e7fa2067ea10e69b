// The notification-area icon.
#include "gui/win32/tray_icon.h"

#include <shellapi.h>

#include "device/windows/win_text.h"
#include "gui/win32/control_ids.h"

namespace ruvelo::gui {

TTrayIcon::~TTrayIcon() { Remove(); }

// Builds the whole record from the stored fields on every call, so an add and a modify send the
// same state. The fixed identifier 1 together with the owner window is what Remove later matches.
bool TTrayIcon::Apply(DWORD operation) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = FOwner;
    data.uID = 1;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = FCallback;
    // Shared icons from the executable's resources: never destroyed, nothing to release.
    data.hIcon = static_cast<HICON>(
        LoadImageW(GetModuleHandleW(nullptr),
                   MAKEINTRESOURCEW(FWarning ? RUVELO_ICON_WARNING : RUVELO_ICON_APP), IMAGE_ICON,
                   GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_SHARED));
    // The tooltip is cut to the array's capacity minus one, because copy writes no terminator and
    // the next line must still fit one.
    const size_t room = sizeof data.szTip / sizeof data.szTip[0] - 1;
    const std::wstring tip = FTooltip.substr(0, room);
    tip.copy(data.szTip, tip.size());
    data.szTip[tip.size()] = L'\0';
    return Shell_NotifyIconW(operation, &data) != FALSE;
}

// The owner and callback are kept so that Update can add the icon later on its own.
bool TTrayIcon::Show(HWND owner, UINT callbackMessage) {
    FOwner = owner;
    FCallback = callbackMessage;
    FAdded = Apply(NIM_ADD);
    return FAdded;
}

void TTrayIcon::Update(const std::string& tooltip, bool warning) {
    FTooltip = device::Widen(tooltip);
    FWarning = warning;
    // When a modify fails, for example because the shell dropped the icon, the icon is added
    // again. Before any Show, FOwner is null, so Update only stores the values.
    if (FAdded) FAdded = Apply(NIM_MODIFY);
    if (!FAdded && FOwner != nullptr) FAdded = Apply(NIM_ADD);
}

void TTrayIcon::Remove() {
    // Does nothing when no add succeeded, so repeated calls and the destructor after a failed Show
    // are harmless.
    if (!FAdded) return;
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = FOwner;
    data.uID = 1;
    Shell_NotifyIconW(NIM_DELETE, &data);
    FAdded = false;
}

void TTrayIcon::ShowMenu() const {
    HMENU menu = CreatePopupMenu();
    if (menu == nullptr) return;
    AppendMenuW(menu, MF_STRING, kMenuItem1, L"Abrir");
    AppendMenuW(menu, MF_STRING, kMenuItem2, L"Sair");
    SetMenuDefaultItem(menu, kMenuItem1, FALSE);
    POINT at{};
    GetCursorPos(&at);
    // Without the foreground the menu would not close when the user clicks elsewhere.
    SetForegroundWindow(FOwner);
    // Without TPM_RETURNCMD, the chosen item reaches FOwner as a message, and the menu can be
    // destroyed as soon as this returns.
    TrackPopupMenu(menu, TPM_RIGHTBUTTON | TPM_BOTTOMALIGN, at.x, at.y, 0, FOwner, nullptr);
    PostMessageW(FOwner, WM_NULL, 0, 0);
    DestroyMenu(menu);
}

}  // namespace ruvelo::gui

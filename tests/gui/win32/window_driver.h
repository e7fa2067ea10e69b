// Drives ruvelo-tray.exe's window from another process, as a user and Windows would: finds it by
// caption, reads its controls' texts, rectangles and styles, selects list entries, clicks
// buttons, types, reads the clipboard, closes the window and sends the tray menu's commands.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace ruvelo::testing {

// Converts UTF-8 to UTF-16 in two passes: a size query with no output buffer, then the real
// conversion into a string of exactly that size. Empty input returns first, because a zero length
// makes the size query fail and report 0.
inline std::wstring Widen(const std::string& s) {
    if (s.empty()) return {};
    // Since the length is given explicitly, the count covers no terminator; for example, "Sá" is 3
    // UTF-8 bytes and gives 2 wide characters.
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

// This is the reverse of Widen, with the same two-pass sizing and the same early return on empty
// input.
inline std::string Narrow(const std::wstring& w) {
    if (w.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr,
                        nullptr);
    return s;
}

// Polls `condition` every 20 ms until it holds or `timeout` passed.
inline bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    // The condition is checked before the clock, so a condition that already holds succeeds even
    // with a zero timeout. The last check can come up to one 20 ms nap before the deadline is seen
    // to have passed.
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Every message goes with a time-out, so a window that stopped answering fails the test instead
// of hanging it.
inline LRESULT Send(HWND window, UINT message, WPARAM w = 0, LPARAM l = 0, UINT timeoutMs = 5000) {
    DWORD_PTR result = 0;
    // If the target is hung, SMTO_ABORTIFHUNG gives up at once instead of waiting the full
    // time-out. Failure returns -1, which Text reads as no text and ListItems reads as no items.
    if (!SendMessageTimeoutW(window, message, w, l, SMTO_ABORTIFHUNG, timeoutMs, &result)) {
        return -1;
    }
    return static_cast<LRESULT>(result);
}

// The top-level window with this class and caption that belongs to `processId` (0: any).
inline HWND FindTopWindow(const wchar_t* className, const wchar_t* caption, DWORD processId) {
    // The search state reaches the captureless callback through LPARAM; the callback must have no
    // captures so it can convert to a plain function pointer.
    struct TSearch {
        const wchar_t* ClassName;
        const wchar_t* Caption;
        DWORD Process;
        HWND Found;
    } search{className, caption, processId, nullptr};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<TSearch*>(data);
            wchar_t name[256] = {}, text[256] = {};
            GetClassNameW(window, name, 256);
            GetWindowTextW(window, text, 256);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            // Class and caption must match exactly and case-sensitively. Both are read into
            // 256-character buffers, so any name longer than 255 characters is cut short and
            // cannot match.
            if (wcscmp(name, s->ClassName) == 0 && wcscmp(text, s->Caption) == 0 &&
                (s->Process == 0 || owner == s->Process)) {
                s->Found = window;
                // Returning FALSE ends the enumeration, so the first matching window visited is
                // the one returned.
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

// A control anywhere under `form` by its identifier.
inline HWND Control(HWND form, int id) {
    struct TSearch {
        int Id;
        HWND Found;
    } search{id, nullptr};
    // EnumChildWindows also visits grandchildren, so controls inside group boxes or panels are
    // found. If several windows share an identifier, the first one visited is returned.
    EnumChildWindows(
        form,
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<TSearch*>(data);
            if (GetDlgCtrlID(window) == s->Id) {
                s->Found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

inline std::string Text(HWND window) {
    // The length excludes the terminator, and WM_GETTEXT's size counts it, so the buffer gets one
    // extra slot: "Sair" has length 4, the buffer is 5, and 4 characters come back.
    const LRESULT length = Send(window, WM_GETTEXTLENGTH);
    if (length <= 0) return "";
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const LRESULT got =
        Send(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    // The string is cut to the count actually copied, which drops the terminator; a failed send
    // (-1) gives an empty string.
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return Narrow(text);
}

// The control's rectangle in the client coordinates of `form`.
inline RECT RectIn(HWND form, HWND control) {
    RECT rect{};
    GetWindowRect(control, &rect);
    // Passing a count of 2 treats the RECT as its two corner POINTs and converts both from screen
    // coordinates to the form's client coordinates.
    MapWindowPoints(nullptr, form, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

inline LONG_PTR Style(HWND window) { return GetWindowLongPtrW(window, GWL_STYLE); }

// The defaults are the list-box messages; ComboItems passes their combo-box counterparts through
// the same loop.
inline std::vector<std::string> ListItems(HWND list, UINT countMessage = LB_GETCOUNT,
                                          UINT lengthMessage = LB_GETTEXTLEN,
                                          UINT textMessage = LB_GETTEXT) {
    std::vector<std::string> items;
    const LRESULT count = Send(list, countMessage);
    // A failed count send gives -1, so the loop does not run and the result is empty.
    for (LRESULT i = 0; i < count; ++i) {
        std::wstring text(static_cast<size_t>(Send(list, lengthMessage, i)) + 1, L'\0');
        const LRESULT got = Send(list, textMessage, i, reinterpret_cast<LPARAM>(text.data()));
        text.resize(got > 0 ? static_cast<size_t>(got) : 0);
        items.push_back(Narrow(text));
    }
    return items;
}

inline std::vector<std::string> ComboItems(HWND combo) {
    return ListItems(combo, CB_GETCOUNT, CB_GETLBTEXTLEN, CB_GETLBTEXT);
}

inline void Click(HWND button) { Send(button, BM_CLICK); }

inline void Type(HWND edit, const std::string& text) {
    const std::wstring wide = Widen(text);
    Send(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()));
}

inline std::string ClipboardText() {
    std::string text;
    // OpenClipboard fails while another window holds the clipboard, so it is retried for up to 5
    // s. A marker string is returned so that a busy clipboard can be told apart from an empty one.
    if (!WaitUntil([] { return OpenClipboard(nullptr) != FALSE; }, std::chrono::seconds(5))) {
        return "<clipboard busy>";
    }
    // Only CF_UNICODETEXT is read; if the clipboard holds no text, the result is an empty string.
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
            text = Narrow(chars);
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

inline void SetClipboardText(const std::string& text) {
    // If the clipboard stays busy, nothing is written and no error is reported.
    if (!WaitUntil([] { return OpenClipboard(nullptr) != FALSE; }, std::chrono::seconds(5))) return;
    EmptyClipboard();
    const std::wstring wide = Widen(text);
    // The size includes room for the terminator, which the copy below includes. Clipboard data
    // must be movable global memory.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (wide.size() + 1) * sizeof(wchar_t));
    if (memory != nullptr) {
        auto* target = static_cast<wchar_t*>(GlobalLock(memory));
        std::copy(wide.c_str(), wide.c_str() + wide.size() + 1, target);
        GlobalUnlock(memory);
        // Once SetClipboardData succeeds, the system owns the memory, so it is freed here only on
        // failure.
        if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) GlobalFree(memory);
    }
    CloseClipboard();
}

// A Unix path as this wine process sees it.
inline std::string WinePath(const std::string& unixPath) {
    // For example, "/tmp/a.bmp" becomes "Z:\tmp\a.bmp".
    std::string path = "Z:" + unixPath;
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}

}  // namespace ruvelo::testing

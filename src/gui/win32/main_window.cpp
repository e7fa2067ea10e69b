// The Win32 window. Controls keep the designed positions and sizes at 96 DPI and scale with the
// monitor's DPI; every text crosses the API as UTF-16 and is UTF-8 everywhere else.
#include "gui/win32/main_window.h"

#include <commctrl.h>

#include <exception>
#include <functional>
#include <utility>

#include "core/errors.h"
#include "device/windows/win_text.h"
#include "gui/copy_text.h"
#include "gui/form_layout.h"
#include "gui/win32/control_ids.h"

namespace ruvelo::gui {

namespace {

using device::Narrow;
using device::Widen;

// Timer identifiers come back as the WM_TIMER wParam, which is how OnMessage tells the one-shot
// hide timer from the workflow timer.
constexpr UINT_PTR kHideTimer = 1;
constexpr UINT_PTR kWorkflowTimer = 2;

std::wstring WindowText(HWND window) {
    // The buffer holds the reported length plus one for the terminator. It is then cut to the
    // count GetWindowTextW actually copied, so no trailing zeros are left in the string.
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(
        static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// The controls sit on Panel1; their notifications belong to the form.
LRESULT CALLBACK PanelProc(HWND panel, UINT message, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR) {
    // Controls created on Panel1 send their notifications and colour requests to the panel. These
    // are passed up to the form, so OnMessage sees the Copy/Update clicks and colours the labels;
    // every other message gets the default subclass handling.
    switch (message) {
        case WM_COMMAND:
        case WM_NOTIFY:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
            return SendMessageW(GetParent(panel), message, w, l);
        default:
            return DefSubclassProc(panel, message, w, l);
    }
}

void PutOnClipboard(HWND owner, const std::wstring& text) {
    // If the clipboard is held by another window, the copy is silently skipped.
    if (!OpenClipboard(owner)) return;
    EmptyClipboard();
    // The size includes the terminator. For example, "COM3" needs (4 + 1) * 2 = 10 bytes.
    const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (memory != nullptr) {
        void* target = GlobalLock(memory);
        if (target != nullptr) {
            std::copy(text.c_str(), text.c_str() + text.size() + 1, static_cast<wchar_t*>(target));
            GlobalUnlock(memory);
            // The clipboard owns the memory once it has accepted it.
            if (SetClipboardData(CF_UNICODETEXT, memory) != nullptr) memory = nullptr;
        }
        // Reached with memory still set only when locking or SetClipboardData failed, so the block
        // is freed here rather than leaked.
        if (memory != nullptr) GlobalFree(memory);
    }
    CloseClipboard();
}

}  // namespace

TForm1::TForm1(TGuiOptions options) {
    // Common controls are initialised before any control class is used by CreateControls.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    // This message is broadcast when Explorer restarts. It is 0 if registration failed, which
    // OnMessage checks before comparing.
    FTaskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");

    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(RUVELO_ICON_APP));
    windowClass.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(RUVELO_ICON_APP),
                                                        IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                        GetSystemMetrics(SM_CYSMICON), LR_SHARED));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // System colour brushes are given as the colour index plus one.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kFormClassName;
    RegisterClassExW(&windowClass);

    HDC screen = GetDC(nullptr);
    // The screen's vertical DPI drives Scale. At 144 DPI every designed size grows by half.
    FDpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);

    // The designed client area at 96 DPI, centred on the work area; resizable, no maximise button.
    const DWORD style = WS_OVERLAPPEDWINDOW & ~WS_MAXIMIZEBOX;
    RECT frame{0, 0, Scale(kFormClientWidth), Scale(kFormClientHeight)};
    AdjustWindowRectEx(&frame, style, FALSE, 0);
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    // The window is centred on the work area. For example, a 1920-wide work area at left 0 with an
    // 800-wide frame gives left = 560.
    const int left = work.left + (work.right - work.left - width) / 2;
    const int top = work.top + (work.bottom - work.top - height) / 2;
    // Passing this as the creation parameter lets WindowProc bind the object to the window at
    // WM_NCCREATE.
    FHandle = CreateWindowExW(0, kFormClassName, Widen(kFormCaption).c_str(), style, left, top,
                              width, height, nullptr, nullptr, instance, this);
    if (FHandle == nullptr) {
        throw ERuveloError(Format("Não foi possível criar a janela (erro %lu)", GetLastError()));
    }
    // Controls need FHandle as parent, and Layout needs them to exist, so this order is fixed.
    CreateControls();
    Layout();
    FTray.Show(FHandle, kTrayMessage);

    // A quit cuts short the cycle's HTTP exchange or printer wait, as SIGTERM does for "run".
    FStopScope = std::make_unique<TStopScope>(FStop);
    options.StopCycle = [this] { FStop.RequestStop(); };
    FService = std::make_unique<TGuiService>(*this, std::move(options));
}

TForm1::~TForm1() {
    // Teardown runs in reverse: the service, which holds a callback into FStop, goes before the
    // stop scope, then the tray icon, then the window. The font is freed after the window that
    // uses it.
    FService.reset();
    FStopScope.reset();
    FTray.Remove();
    if (FHandle != nullptr) DestroyWindow(FHandle);
    // Only a font created here is deleted; the stock fallback font is never freed.
    if (FOwnsFont && FFont != nullptr) DeleteObject(FFont);
}

// MulDiv rounds to the nearest pixel. For example, at 120 DPI a designed 100 becomes 125.
int TForm1::Scale(int value) const { return MulDiv(value, FDpi, 96); }

HWND TForm1::AddControl(HWND parent, const wchar_t* className, const std::string& text, DWORD style,
                        DWORD exStyle, int id, int x, int y, int width, int height,
                        const std::string& hint) {
    // A child window's menu parameter carries its control id, which comes back in WM_COMMAND's low
    // word.
    HWND control = CreateWindowExW(
        exStyle, className, Widen(text).c_str(), WS_CHILD | WS_VISIBLE | style, Scale(x), Scale(y),
        Scale(width), Scale(height), parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
        GetModuleHandleW(nullptr), nullptr);
    // A failed control aborts construction of the form with an exception.
    if (control == nullptr) {
        throw ERuveloError(Format("Não foi possível criar o controle %d", id));
    }
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(FFont), FALSE);
    // Hints are registered only when the tooltip window exists. TTF_IDISHWND makes uId the
    // control's handle, and TTF_SUBCLASS lets the tooltip watch the control's mouse messages
    // itself.
    if (!hint.empty() && FTooltips != nullptr) {
        const std::wstring wide = Widen(hint);
        TOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = parent;
        tool.uId = reinterpret_cast<UINT_PTR>(control);
        tool.lpszText = const_cast<wchar_t*>(wide.c_str());
        SendMessageW(FTooltips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
    return control;
}

void TForm1::CreateControls() {
    // The system's message font, as the toolkit's default font is.
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    // FOwnsFont records whether the destructor must delete the font.
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
        FFont = CreateFontIndirectW(&metrics.lfMessageFont);
        FOwnsFont = FFont != nullptr;
    }
    if (FFont == nullptr) FFont = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));

    // The tooltip window must exist before AddControl registers hints with it. Being owned by the
    // form, it goes away with the form.
    FTooltips = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, FHandle, nullptr,
                                GetModuleHandleW(nullptr), nullptr);

    auto place = [this](HWND parent, const wchar_t* className, const TControlSpec& spec,
                        DWORD style, DWORD exStyle, int id, int height = 0) {
        return AddControl(parent, className, spec.Text, style, exStyle, id, spec.Left, spec.Top,
                          spec.Width, height > 0 ? height : spec.Height, spec.Hint);
    };
    // Labels size themselves to their text, measured in already scaled pixels.
    auto label = [&](const TControlSpec& spec, int id) {
        // Static controls do not size themselves, so each label is measured with the selected font
        // and resized. Its position stays as designed.
        HWND control = place(FPanel1, L"STATIC", spec, SS_LEFT | SS_NOPREFIX, 0, id);
        const std::wstring text = Widen(spec.Text);
        HDC dc = GetDC(control);
        HGDIOBJ old = SelectObject(dc, FFont);
        SIZE size{};
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
        SelectObject(dc, old);
        ReleaseDC(control, dc);
        SetWindowPos(control, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
    };

    // The panel must exist before any label or field is placed on it. WS_EX_CONTROLPARENT lets
    // IsDialogMessageW tab into the panel's children.
    FPanel1 = AddControl(FHandle, L"STATIC", "", SS_NOTIFY | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT,
                         kIdPanel1, 0, 0, kPanelWidth, kFormClientHeight, "");
    // Without this subclass, clicks on the panel's buttons would never reach OnMessage.
    SetWindowSubclass(FPanel1, PanelProc, 0, 0);
    // Creation order is the keyboard order: edtToken, cmbUrl, lsbPrinter, btnCopy, btnUpdate.
    label(kLabel2, kIdLabel2);
    FToken = place(FPanel1, WC_EDITW, kEdtToken, ES_PASSWORD | ES_AUTOHSCROLL | WS_TABSTOP,
                   WS_EX_CLIENTEDGE, kIdToken);
    label(kLabel1, kIdLabel1);
    // A drop-down list's height is its open list; the closed box takes the font's height.
    FUrl = place(FPanel1, WC_COMBOBOXW, kCmbUrl, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0,
                 kIdUrl, 160);
    label(kLabel3, kIdLabel3);
    FPrinters = place(FPanel1, WC_LISTBOXW, kLsbPrinter,
                      LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE,
                      kIdPrinters);
    place(FPanel1, WC_BUTTONW, kBtnCopy, BS_PUSHBUTTON | WS_TABSTOP, 0, kIdCopy);
    place(FPanel1, L"STATIC", kShape1, SS_BLACKRECT, 0, kIdShape1);
    place(FPanel1, WC_BUTTONW, kBtnUpdate, BS_PUSHBUTTON | WS_TABSTOP, 0, kIdUpdate);
    // The memo sits on the form, not on the panel, so its colour requests arrive at the form
    // directly.
    FMemoLog =
        place(FHandle, WC_EDITW, kMemoLog, ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL,
              WS_EX_CLIENTEDGE, kIdMemoLog);
    // The default limit of a multi-line edit (32 767 characters) would stop the log within hours.
    SendMessageW(FMemoLog, EM_SETLIMITTEXT, 0, 0);
}

void TForm1::Layout() {
    // Panel1 keeps its width and takes the full height; the memo fills the rest.
    RECT client{};
    GetClientRect(FHandle, &client);
    const int panelWidth = Scale(kPanelWidth);
    // WM_SIZE can arrive during CreateWindowExW, before the controls exist, hence the null checks.
    if (FPanel1 != nullptr) {
        SetWindowPos(FPanel1, nullptr, 0, 0, panelWidth, client.bottom, SWP_NOZORDER);
    }
    if (FMemoLog != nullptr) {
        // For example, a 700-pixel client with a 250-pixel panel gives the memo x = 250 and width
        // 450. A client narrower than the panel gives the memo width 0.
        SetWindowPos(FMemoLog, nullptr, panelWidth, 0,
                     client.right > panelWidth ? client.right - panelWidth : 0, client.bottom,
                     SWP_NOZORDER);
    }
}

// --- window operations of the service ---

void TForm1::SetTokenText(const std::string& token) {
    SetWindowTextW(FToken, Widen(token).c_str());
}

void TForm1::SelectUrl(int index) {
    SendMessageW(FUrl, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void TForm1::AppendLog(const std::string& line) {
    // Keep the newest lines only: drop the oldest with their line breaks.
    size_t drop = FMemoLines.Append(line);
    std::wstring wide = Widen(line);
    size_t removed = 0;
    while (drop-- > 0 && !FLineLengths.empty()) {
        // Each dropped line takes its text plus the two-character CRLF after it. For example,
        // dropping a line of length 5 removes 7 characters.
        removed += FLineLengths.front() + 2;
        FLineLengths.pop_front();
    }
    if (removed > 0) {
        // Once every line is gone, the last removed one had no break after it, so two characters
        // fewer are removed.
        if (FLineLengths.empty()) removed -= 2;  // the last line has no break after it
        SendMessageW(FMemoLog, EM_SETSEL, 0, static_cast<LPARAM>(removed));
        SendMessageW(FMemoLog, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L""));
    }
    // A line break inside an entry makes further memo lines, each with its own length.
    for (size_t start = 0;;) {
        // The entry is split at each '\n' and a trailing '\r' is not counted. For example,
        // "a\r\nbc" records lengths 1 and 2; with npos the rest of the string is taken.
        const size_t end = wide.find(L'\n', start);
        std::wstring part = wide.substr(start, end == std::wstring::npos ? end : end - start);
        if (!part.empty() && part.back() == L'\r') part.pop_back();
        FLineLengths.push_back(part.size());
        if (end == std::wstring::npos) break;
        start = end + 1;
    }
    std::wstring text;
    // Breaks are normalised to CRLF, which the edit control needs to show a new line. An existing
    // "\r\n" is not doubled.
    for (wchar_t c : wide) {
        if (c == L'\n') {
            if (!text.empty() && text.back() == L'\r') text.pop_back();
            text += L"\r\n";
        } else {
            text += c;
        }
    }
    // The break goes before the new text and only when the memo already has text, so the memo
    // never ends with a break, the rule the removal above relies on.
    if (GetWindowTextLengthW(FMemoLog) > 0) text = L"\r\n" + text;
    const int end = GetWindowTextLengthW(FMemoLog);
    // An empty selection at the end followed by a replace appends without rewriting the whole memo
    // text.
    SendMessageW(FMemoLog, EM_SETSEL, static_cast<WPARAM>(end), end);
    SendMessageW(FMemoLog, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
}

void TForm1::AddPrinter(const std::string& entry) {
    const std::wstring wide = Widen(entry);
    // Without LBS_SORT the entries stay in the order they are added.
    SendMessageW(FPrinters, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
}

std::string TForm1::TokenText() const { return Narrow(WindowText(FToken)); }

void TForm1::SetUrlChoices(const std::vector<std::string>& choices) {
    // The list is cleared first, so repeated calls never duplicate choices.
    SendMessageW(FUrl, CB_RESETCONTENT, 0, 0);
    for (const std::string& choice : choices) {
        const std::wstring wide = Widen(choice);
        SendMessageW(FUrl, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
    }
}

std::string TForm1::SelectedUrl() const {
    const LRESULT index = SendMessageW(FUrl, CB_GETCURSEL, 0, 0);
    // CB_ERR means nothing is selected, reported as an empty URL.
    if (index == CB_ERR) return "";
    std::wstring text(static_cast<size_t>(SendMessageW(FUrl, CB_GETLBTEXTLEN, index, 0)) + 1,
                      L'\0');
    text.resize(static_cast<size_t>(
        SendMessageW(FUrl, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text.data()))));
    return Narrow(text);
}

void TForm1::SetWorkflowTimerEnabled(bool enabled) {
    // Enabling restarts the interval, so the next cycle starts it after the last one ended.
    if (enabled) {
        // Setting a timer with an id already in use replaces it and restarts its count. An
        // interval of 30 seconds becomes 30000 ms.
        SetTimer(FHandle, kWorkflowTimer, static_cast<UINT>(FService->IntervalSeconds()) * 1000,
                 nullptr);
    } else {
        KillTimer(FHandle, kWorkflowTimer);
    }
}

// This timer acts once: the WM_TIMER handler kills it before hiding the window.
void TForm1::EnableHideTimer() { SetTimer(FHandle, kHideTimer, kHideTimerMs, nullptr); }

void TForm1::EndEventLoop() {
    // The flag also covers a call made from FormCreate before the loop starts, and PostQuitMessage
    // wakes a waiting GetMessageW.
    FLoopEnded = true;
    PostQuitMessage(0);
}

void TForm1::ShowTrayState(const std::string& tooltip, bool warning) {
    FTray.Update(tooltip, warning);
}

// A posted message is handled later on the window's own thread, where ProcessEvents runs.
void TForm1::WakeUp() { PostMessageW(FHandle, kWakeUpMessage, 0, 0); }

void TForm1::RequestShow() const { PostMessageW(FHandle, kShowMessage, 0, 0); }

// --- handlers ---

void TForm1::ShowForm() {
    // A minimised window is restored; a hidden one is shown. Either way it is brought to the
    // front.
    ShowWindow(FHandle, IsIconic(FHandle) ? SW_RESTORE : SW_SHOW);
    SetForegroundWindow(FHandle);
}

void TForm1::btnCopyClick() {
    const LRESULT index = SendMessageW(FPrinters, LB_GETCURSEL, 0, 0);
    // Without a selected printer entry the clipboard is left untouched.
    if (index == LB_ERR) return;
    std::wstring entry(static_cast<size_t>(SendMessageW(FPrinters, LB_GETTEXTLEN, index, 0)) + 1,
                       L'\0');
    entry.resize(static_cast<size_t>(
        SendMessageW(FPrinters, LB_GETTEXT, index, reinterpret_cast<LPARAM>(entry.data()))));
    // Only the port taken from the entry text by PortOfEntry is copied.
    PutOnClipboard(FHandle, Widen(PortOfEntry(Narrow(entry))));
}

template <typename THandler>
void TForm1::RunGuarded(THandler handler) {
    // Exceptions from service handlers are shown in a dialog instead of propagating out through
    // the message dispatch. Only std::exception is caught.
    try {
        handler();
    } catch (const std::exception& e) {
        // The toolkit's standard error dialog: the operation stopped where it failed.
        MessageBoxW(FHandle, Widen(e.what()).c_str(), Widen(kFormCaption).c_str(),
                    MB_OK | MB_ICONERROR);
    }
}

int TForm1::Run() {
    RunGuarded([this] { FService->FormCreate(); });
    // FormCreate may already have ended the loop, in which case the window is never shown.
    if (!FLoopEnded) ShowForm();
    MSG message{};
    // GetMessageW returns 0 on WM_QUIT and -1 on error, and both end the loop.
    while (!FLoopEnded && GetMessageW(&message, nullptr, 0, 0) > 0) {
        // IsDialogMessageW handles Tab and arrow navigation. Messages it consumes are not
        // dispatched again.
        if (IsDialogMessageW(FHandle, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    ShowWindow(FHandle, SW_HIDE);
    FTray.Remove();
    return 0;
}

LRESULT CALLBACK TForm1::WindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(l);
        auto* form = static_cast<TForm1*>(create->lpCreateParams);
        form->FHandle = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* form = reinterpret_cast<TForm1*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Messages that arrive before WM_NCCREATE, or after WM_NCDESTROY clears the pointer, find no
    // form and get default handling.
    if (form == nullptr) return DefWindowProcW(window, message, w, l);
    return form->OnMessage(window, message, w, l);
}

LRESULT TForm1::OnMessage(HWND window, UINT message, WPARAM w, LPARAM l) {
    // A registered message is a runtime value, so it cannot be a case label. The non-zero check
    // keeps WM_NULL from re-adding the icon when registration failed.
    if (message == FTaskbarCreated && FTaskbarCreated != 0) {
        // Explorer restarted: its notification area forgot every icon.
        FTray.Show(FHandle, kTrayMessage);
        return 0;
    }
    switch (message) {
        case kWakeUpMessage:
            // Wake-ups posted after the loop ended are ignored.
            if (FService && !FLoopEnded) FService->ProcessEvents();
            return 0;
        case kShowMessage:
            if (!FLoopEnded) ShowForm();
            return 0;
        case kTrayMessage:
            // The tray callback's lParam carries the mouse event on the icon.
            switch (static_cast<UINT>(l)) {
                case WM_LBUTTONDBLCLK:
                    ShowForm();  // triSystemDblClick
                    break;
                case WM_RBUTTONUP:
                case WM_CONTEXTMENU:
                    FTray.ShowMenu();
                    break;
                default:
                    break;
            }
            return 0;
        case WM_COMMAND:
            // The low word is the menu or control id; the high word is the notification code,
            // which is checked for the buttons.
            switch (LOWORD(w)) {
                case kMenuItem1:
                    ShowForm();
                    return 0;
                case kMenuItem2:
                    // The window goes at once; the service then waits a moment for the cycle.
                    ShowWindow(FHandle, SW_HIDE);
                    RunGuarded([this] { FService->MenuItem2Click(); });
                    return 0;
                case kIdCopy:
                    if (HIWORD(w) == BN_CLICKED) btnCopyClick();
                    return 0;
                case kIdUpdate:
                    if (HIWORD(w) == BN_CLICKED) RunGuarded([this] { FService->btnUpdateClick(); });
                    return 0;
                default:
                    break;
            }
            break;
        // For WM_TIMER, wParam is the timer id set with SetTimer.
        case WM_TIMER:
            if (w == kHideTimer) {
                KillTimer(FHandle, kHideTimer);
                ShowWindow(FHandle, SW_HIDE);
                return 0;
            }
            if (w == kWorkflowTimer) {
                RunGuarded([this] { FService->tmrWorkflowTimer(); });
                return 0;
            }
            break;
        case WM_CLOSE:
            // Closing only hides: the service, its timers and the tray icon go on.
            ShowWindow(FHandle, SW_HIDE);
            return 0;
        case WM_SIZE:
            Layout();
            return 0;
        case WM_CTLCOLORSTATIC:
            // Labels on the form's colour; the read-only memo stays white as the toolkit draws it.
            if (reinterpret_cast<HWND>(l) != FMemoLog) {
                // Labels draw with a transparent background on the button-face brush. Their colour
                // requests reach the form through PanelProc.
                SetBkMode(reinterpret_cast<HDC>(w), TRANSPARENT);
                return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
            }
            // A read-only edit asks through WM_CTLCOLORSTATIC, so the memo is given the window
            // colour explicitly.
            SetBkColor(reinterpret_cast<HDC>(w), GetSysColor(COLOR_WINDOW));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
        case WM_NCDESTROY:
            // WM_NCDESTROY is the window's last message. Clearing the pointer and FHandle stops
            // later calls from reaching a destroyed window, and keeps the destructor from
            // destroying it twice.
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            FHandle = nullptr;
            break;
        default:
            break;
    }
    return DefWindowProcW(window, message, w, l);
}

}  // namespace ruvelo::gui

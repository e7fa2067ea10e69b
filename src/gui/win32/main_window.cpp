// The Win32 window. Controls keep the designed positions and sizes at 96 DPI and scale with the
// monitor's DPI; every text crosses the API as UTF-16 and is UTF-8 everywhere else.
#include "gui/win32/main_window.h"

#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <functional>
#include <utility>

#include "console/headless_service.h"
#include "console/service_factory.h"
#include "core/environment.h"
#include "core/errors.h"
#include "device/windows/win_text.h"
#include "gui/win32/control_ids.h"

namespace ruvelo::gui {

namespace {

using device::Narrow;
using device::Widen;

constexpr UINT_PTR kHideTimer = 1;
constexpr int kClientWidth = 1062;
constexpr int kClientHeight = 482;
constexpr int kPanelWidth = 424;

std::wstring WindowText(HWND window) {
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(
        static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The controls sit on Panel1; their notifications belong to the form.
LRESULT CALLBACK PanelProc(HWND panel, UINT message, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR) {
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
    if (!OpenClipboard(owner)) return;
    EmptyClipboard();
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
        if (memory != nullptr) GlobalFree(memory);
    }
    CloseClipboard();
}

}  // namespace

TForm1::TForm1(const TFormOptions& options) : FClock(NewSystemClock()) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    FShowMessage = RegisterWindowMessageW(kShowMessageName);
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
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kFormClassName;
    RegisterClassExW(&windowClass);

    HDC screen = GetDC(nullptr);
    FDpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);

    // Client 1062 x 482 at 96 DPI, centred on the work area; resizable, no maximise button.
    const DWORD style = WS_OVERLAPPEDWINDOW & ~WS_MAXIMIZEBOX;
    RECT frame{0, 0, Scale(kClientWidth), Scale(kClientHeight)};
    AdjustWindowRectEx(&frame, style, FALSE, 0);
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    const int left = work.left + (work.right - work.left - width) / 2;
    const int top = work.top + (work.bottom - work.top - height) / 2;
    FHandle = CreateWindowExW(0, kFormClassName, kFormCaption, style, left, top, width, height,
                              nullptr, nullptr, instance, this);
    if (FHandle == nullptr) {
        throw ERuveloError(Format("Não foi possível criar a janela (erro %lu)", GetLastError()));
    }
    CreateControls();
    Layout();

    FTray.Show(FHandle, kTrayMessage);

    HWND handle = FHandle;
    auto post = [handle](std::function<void()> call) {
        auto owned = std::make_unique<std::function<void()>>(std::move(call));
        if (PostMessageW(handle, kPostedCall, 0, reinterpret_cast<LPARAM>(owned.get()))) {
            owned.release();  // the window's queue owns it now
        }
    };
    FCycles = std::make_unique<TCycleThread>(
        *FClock, options.IntervalSeconds, post,
        [this](const TCycleReport& report) { OnCycleReport(report); });
    TWorkflowFactory workflow = options.Workflow;
    if (!workflow) {
        workflow =
            ServiceWorkflowFactory(options.LogsDir.empty() ? DefaultLogsDir() : options.LogsDir);
    }
    FShell = std::make_unique<TShell>(
        *this, *FClock, FCycles->Wrap(std::move(workflow)),
        options.ListPorts ? options.ListPorts : SystemListPorts(),
        options.ConfigFile.empty() ? DefaultConfigFile() : options.ConfigFile,
        options.IntervalSeconds);
}

TForm1::~TForm1() {
    FShell.reset();
    if (FCycles) FCycles->Stop(TCycleThread::kQuitWait);
    FTray.Remove();
    if (FHandle != nullptr) DestroyWindow(FHandle);
    if (FOwnsFont && FFont != nullptr) DeleteObject(FFont);
}

int TForm1::Scale(int value) const { return MulDiv(value, FDpi, 96); }

HWND TForm1::AddControl(HWND parent, const wchar_t* className, const wchar_t* text, DWORD style,
                        DWORD exStyle, int id, int x, int y, int width, int height,
                        const char* hint) {
    HWND control = CreateWindowExW(exStyle, className, text, WS_CHILD | WS_VISIBLE | style,
                                   Scale(x), Scale(y), Scale(width), Scale(height), parent,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                   GetModuleHandleW(nullptr), nullptr);
    if (control == nullptr) {
        throw ERuveloError(Format("Não foi possível criar o controle %d", id));
    }
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(FFont), FALSE);
    if (hint != nullptr && FTooltips != nullptr) {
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
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
        FFont = CreateFontIndirectW(&metrics.lfMessageFont);
        FOwnsFont = FFont != nullptr;
    }
    if (FFont == nullptr) FFont = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));

    FTooltips = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, FHandle, nullptr,
                                GetModuleHandleW(nullptr), nullptr);

    // Creation order is the keyboard order: edtToken, cmbUrl, lsbPrinter, btnCopy, btnUpdate.
    FPanel1 = AddControl(FHandle, L"STATIC", L"", SS_NOTIFY | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT,
                         kIdPanel1, 0, 0, kPanelWidth, kClientHeight, nullptr);
    SetWindowSubclass(FPanel1, PanelProc, 0, 0);
    auto label = [this](const wchar_t* text, int id, int x, int y) {
        HDC dc = GetDC(FPanel1);
        HGDIOBJ old = SelectObject(dc, FFont);
        SIZE size{};
        GetTextExtentPoint32W(dc, text, static_cast<int>(wcslen(text)), &size);
        SelectObject(dc, old);
        ReleaseDC(FPanel1, dc);
        // Labels size themselves to their text, which is measured in already scaled pixels.
        HWND control =
            AddControl(FPanel1, L"STATIC", text, SS_LEFT | SS_NOPREFIX, 0, id, x, y, 0, 0, nullptr);
        SetWindowPos(control, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
    };
    label(L"Token", kIdLabel2, 16, 8);
    FToken =
        AddControl(FPanel1, WC_EDITW, L"", ES_PASSWORD | ES_AUTOHSCROLL | WS_TABSTOP,
                   WS_EX_CLIENTEDGE, kIdToken, 16, 30, 376, 23, "Token de autorização do cliente");
    label(L"URL", kIdLabel1, 16, 72);
    // A drop-down list's height is its open list; the closed box takes the font's height.
    FUrl = AddControl(FPanel1, WC_COMBOBOXW, L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0,
                      kIdUrl, 16, 94, 376, 160, "Endereço da API a ser utilizada");
    label(L"Impressoras disponíveis", kIdLabel3, 16, 136);
    FPrinters =
        AddControl(FPanel1, WC_LISTBOXW, L"",
                   LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE,
                   kIdPrinters, 16, 158, 376, 168, "Impressoras disponiveis conectadas a máquina");
    FCopy = AddControl(FPanel1, WC_BUTTONW, L"Copiar", BS_PUSHBUTTON | WS_TABSTOP, 0, kIdCopy, 317,
                       336, 75, 25, "Copia o nome da impressora para o clipboard");
    AddControl(FPanel1, L"STATIC", L"", SS_BLACKRECT, 0, kIdShape1, 12, 392, 385, 1, nullptr);
    FUpdate =
        AddControl(FPanel1, WC_BUTTONW, L"Atualizar Configurações", BS_PUSHBUTTON | WS_TABSTOP, 0,
                   kIdUpdate, 16, 408, 379, 25, "Atualiza e salva as configurações de Token e URL");
    FMemoLog =
        AddControl(FHandle, WC_EDITW, L"", ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL,
                   WS_EX_CLIENTEDGE, kIdMemoLog, kPanelWidth, 0, kClientWidth - kPanelWidth,
                   kClientHeight, "Log da execução do sistema");
    // The default limit of a multi-line edit (32 767 characters) would stop the log within hours.
    SendMessageW(FMemoLog, EM_SETLIMITTEXT, 0, 0);
}

void TForm1::Layout() {
    // Panel1 keeps its width and takes the full height; the memo fills the rest.
    RECT client{};
    GetClientRect(FHandle, &client);
    const int panelWidth = Scale(kPanelWidth);
    if (FPanel1 != nullptr) {
        SetWindowPos(FPanel1, nullptr, 0, 0, panelWidth, client.bottom, SWP_NOZORDER);
    }
    if (FMemoLog != nullptr) {
        SetWindowPos(FMemoLog, nullptr, panelWidth, 0,
                     client.right > panelWidth ? client.right - panelWidth : 0, client.bottom,
                     SWP_NOZORDER);
    }
}

// --- window operations of the shell ---

void TForm1::SetTokenText(const std::string& token) {
    SetWindowTextW(FToken, Widen(token).c_str());
}

void TForm1::SelectUrl(int index) {
    // A settings URL outside the three choices shows as a fourth one, so an update keeps it.
    const int fixed = static_cast<int>(FUrlChoices.size());
    if (SendMessageW(FUrl, CB_GETCOUNT, 0, 0) > fixed)
        SendMessageW(FUrl, CB_DELETESTRING, fixed, 0);
    if (index < 0) {
        const std::string url = Trim(TEnvironment::Instance().Url());
        if (!url.empty()) {
            const std::wstring wide = Widen(url);
            SendMessageW(FUrl, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
            index = fixed;
        }
    }
    SendMessageW(FUrl, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void TForm1::AppendLog(const std::string& line) {
    const std::wstring wide = Widen(line);
    // Keep the newest lines only: drop the oldest with its line break.
    if (FLineLengths.size() >= kMaxLogLines) {
        const size_t first = FLineLengths.front() + (FLineLengths.size() > 1 ? 2 : 0);
        FLineLengths.pop_front();
        SendMessageW(FMemoLog, EM_SETSEL, 0, static_cast<LPARAM>(first));
        SendMessageW(FMemoLog, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L""));
    }
    const std::wstring text = FLineLengths.empty() ? wide : L"\r\n" + wide;
    FLineLengths.push_back(wide.size());
    const int end = GetWindowTextLengthW(FMemoLog);
    SendMessageW(FMemoLog, EM_SETSEL, static_cast<WPARAM>(end), end);
    SendMessageW(FMemoLog, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
}

void TForm1::AddPrinter(const std::string& entry) {
    const std::wstring wide = Widen(entry);
    SendMessageW(FPrinters, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
}

std::string TForm1::TokenText() const { return Narrow(WindowText(FToken)); }

void TForm1::SetUrlChoices(const std::vector<std::string>& choices) {
    FUrlChoices = choices;
    SendMessageW(FUrl, CB_RESETCONTENT, 0, 0);
    for (const std::string& choice : choices) {
        const std::wstring wide = Widen(choice);
        SendMessageW(FUrl, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
    }
}

std::string TForm1::SelectedUrl() const {
    const LRESULT index = SendMessageW(FUrl, CB_GETCURSEL, 0, 0);
    if (index == CB_ERR) return "";
    std::wstring text(static_cast<size_t>(SendMessageW(FUrl, CB_GETLBTEXTLEN, index, 0)) + 1,
                      L'\0');
    text.resize(static_cast<size_t>(
        SendMessageW(FUrl, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text.data()))));
    return Narrow(text);
}

void TForm1::SetWorkflowTimerEnabled(bool enabled) {
    FCycles->SetEnabled(enabled);
    UpdateTray();
}

void TForm1::EnableHideTimer() { SetTimer(FHandle, kHideTimer, 1000, nullptr); }

void TForm1::EndEventLoop() {
    FLoopEnded = true;
    PostQuitMessage(0);
}

// --- handlers ---

void TForm1::ShowForm() {
    if (IsIconic(FHandle)) {
        ShowWindow(FHandle, SW_RESTORE);
    } else {
        ShowWindow(FHandle, SW_SHOW);
    }
    SetForegroundWindow(FHandle);
}

void TForm1::btnCopyClick() {
    const LRESULT index = SendMessageW(FPrinters, LB_GETCURSEL, 0, 0);
    if (index == LB_ERR) return;
    std::wstring entry(static_cast<size_t>(SendMessageW(FPrinters, LB_GETTEXTLEN, index, 0)) + 1,
                       L'\0');
    entry.resize(static_cast<size_t>(
        SendMessageW(FPrinters, LB_GETTEXT, index, reinterpret_cast<LPARAM>(entry.data()))));
    // Everything after the first "-": a "-" inside a printer's name stays.
    const std::string text = Narrow(entry);
    const size_t dash = text.find('-');
    const std::string port = Trim(dash == std::string::npos ? text : text.substr(dash + 1));
    PutOnClipboard(FHandle, Widen(port));
}

void TForm1::RunGuarded(void (TShell::*handler)()) {
    try {
        (FShell.get()->*handler)();
    } catch (const std::exception& e) {
        // The toolkit's standard error dialog: the operation stopped where it failed.
        MessageBoxW(FHandle, Widen(e.what()).c_str(), kFormCaption, MB_OK | MB_ICONERROR);
    }
}

void TForm1::OnCycleReport(const TCycleReport& report) {
    FHaveReport = true;
    FLastReport = report;
    UpdateTray();
}

void TForm1::UpdateTray() {
    const bool running = FShell && FShell->Running();
    FTray.Update(TrayTooltip(running, FHaveReport ? &FLastReport : nullptr),
                 FHaveReport && FLastReport.Failed);
}

int TForm1::Run(bool& cyclesEnded) {
    RunGuarded(&TShell::FormCreate);
    UpdateTray();
    if (!FLoopEnded) ShowForm();
    MSG message{};
    while (!FLoopEnded && GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (IsDialogMessageW(FHandle, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // "Sair" answers at once: the window goes, and a cycle still waiting for the platform gets
    // the time the icon's removal takes (up to 2 s under wine) and a little more.
    ShowWindow(FHandle, SW_HIDE);
    const auto deadline = std::chrono::steady_clock::now() + TCycleThread::kQuitWait;
    FCycles->RequestStop();
    FTray.Remove();
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    cyclesEnded = FCycles->Stop(std::max(left, std::chrono::milliseconds(100)));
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
    if (form == nullptr) return DefWindowProcW(window, message, w, l);
    return form->OnMessage(window, message, w, l);
}

LRESULT TForm1::OnMessage(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == FShowMessage && FShowMessage != 0) {
        ShowForm();
        return 0;
    }
    if (message == FTaskbarCreated && FTaskbarCreated != 0) {
        // Explorer restarted: its notification area forgot every icon.
        FTray.Show(FHandle, kTrayMessage);
        UpdateTray();
        return 0;
    }
    switch (message) {
        case kPostedCall: {
            std::unique_ptr<std::function<void()>> call(
                reinterpret_cast<std::function<void()>*>(l));
            if (call && *call && !FLoopEnded) (*call)();
            return 0;
        }
        case kTrayMessage:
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
            switch (LOWORD(w)) {
                case kMenuItem1:
                    ShowForm();
                    return 0;
                case kMenuItem2:
                    RunGuarded(&TShell::MenuItem2Click);
                    return 0;
                case kIdCopy:
                    if (HIWORD(w) == BN_CLICKED) btnCopyClick();
                    return 0;
                case kIdUpdate:
                    if (HIWORD(w) == BN_CLICKED) RunGuarded(&TShell::btnUpdateClick);
                    return 0;
                default:
                    break;
            }
            break;
        case WM_TIMER:
            if (w == kHideTimer) {
                KillTimer(FHandle, kHideTimer);
                ShowWindow(FHandle, SW_HIDE);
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
            // Labels and the read-only memo on the form's colour, as the toolkit draws them.
            if (reinterpret_cast<HWND>(l) != FMemoLog) {
                SetBkMode(reinterpret_cast<HDC>(w), TRANSPARENT);
                return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
            }
            SetBkColor(reinterpret_cast<HDC>(w), GetSysColor(COLOR_WINDOW));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
        case WM_NCDESTROY:
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            FHandle = nullptr;
            break;
        default:
            break;
    }
    return DefWindowProcW(window, message, w, l);
}

}  // namespace ruvelo::gui

// The service's window on Windows: the activity log, the token and URL, the printer list with
// "Copiar", "Atualizar Configurações" and the notification-area icon. The shell logic behind it
// is TShell's; cycles run on TCycleThread.
#pragma once

#include <windows.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "app/shell.h"
#include "core/clock.h"
#include "gui/win32/cycle_thread.h"
#include "gui/win32/tray_icon.h"

namespace ruvelo::gui {

struct TFormOptions {
    std::string ConfigFile;  // "" means ruvelo.ini next to the executable
    std::string LogsDir;     // "" means "logs" next to the executable
    int IntervalSeconds = kDefaultWorkflowIntervalSeconds;
    TListPorts ListPorts;       // empty means the device layer's
    TWorkflowFactory Workflow;  // empty means the service's real workflow
};

// One per process, created and used on the user-interface thread only.
class TForm1 final : public IShellView {
public:
    explicit TForm1(const TFormOptions& options);  // throws ERuveloError
    ~TForm1() override;
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    HWND Handle() const { return FHandle; }
    // Runs start-up, shows the window and the event loop until "Sair". Returns the exit status;
    // false in `cyclesEnded` when a cycle was still running and was left behind.
    int Run(bool& cyclesEnded);

    // IShellView
    void SetTokenText(const std::string& token) override;
    void SelectUrl(int index) override;
    void AppendLog(const std::string& line) override;
    void AddPrinter(const std::string& entry) override;
    std::string TokenText() const override;
    void SetUrlChoices(const std::vector<std::string>& choices) override;
    std::string SelectedUrl() const override;
    void SetWorkflowTimerEnabled(bool enabled) override;
    void EnableHideTimer() override;
    void EndEventLoop() override;

    // The keep-newest limit of the activity log.
    static constexpr size_t kMaxLogLines = 5000;

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM w, LPARAM l);
    LRESULT OnMessage(HWND window, UINT message, WPARAM w, LPARAM l);
    void CreateControls();
    HWND AddControl(HWND parent, const wchar_t* className, const wchar_t* text, DWORD style,
                    DWORD exStyle, int id, int x, int y, int width, int height, const char* hint);
    int Scale(int value) const;
    void Layout();
    void ShowForm();
    void btnCopyClick();
    void RunGuarded(void (TShell::*handler)());
    void OnCycleReport(const TCycleReport& report);
    void UpdateTray();

    HWND FHandle = nullptr;
    HWND FMemoLog = nullptr, FPanel1 = nullptr, FToken = nullptr, FUrl = nullptr,
         FPrinters = nullptr, FCopy = nullptr, FUpdate = nullptr, FTooltips = nullptr;
    HFONT FFont = nullptr;
    bool FOwnsFont = false;
    int FDpi = 96;
    UINT FShowMessage = 0, FTaskbarCreated = 0;
    std::vector<std::string> FUrlChoices;  // the fixed choices; a fourth may follow in the list
    std::deque<size_t> FLineLengths;       // UTF-16 length of each memo line, oldest first
    bool FLoopEnded = false;
    std::unique_ptr<IClock> FClock;
    TTrayIcon FTray;
    std::unique_ptr<TCycleThread> FCycles;
    std::unique_ptr<TShell> FShell;
    bool FHaveReport = false;
    TCycleReport FLastReport;
};

}  // namespace ruvelo::gui

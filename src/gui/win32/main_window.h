// The service's window on Windows: the activity log, the token and URL, the printer list with
// "Copiar", "Atualizar Configurações" and the notification-area icon. A thin view over
// TGuiService, which runs the shell and the cycles (on a worker thread).
#pragma once

#include <windows.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/stop_token.h"
#include "gui/gui_service.h"
#include "gui/memo_lines.h"
#include "gui/win32/tray_icon.h"

namespace ruvelo::gui {

// One per process, created and used on the user-interface thread only.
class TForm1 final : public ITrayWindow {
public:
    // Creates the window (hidden) and the service. Throws ERuveloError.
    explicit TForm1(TGuiOptions options);
    ~TForm1() override;
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    HWND Handle() const { return FHandle; }
    // Runs start-up, shows the window and the event loop until "Sair". Returns the exit status.
    int Run();
    // Any thread: show the window and bring it to the front (a second start on our settings).
    void RequestShow() const;
    // After Run: a cycle was given up at quit and may still use process-wide objects.
    bool CycleAbandoned() const { return FService && FService->CycleAbandoned(); }

    // ITrayWindow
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
    void ShowTrayState(const std::string& tooltip, bool warning) override;
    void WakeUp() override;

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM w, LPARAM l);
    LRESULT OnMessage(HWND window, UINT message, WPARAM w, LPARAM l);
    void CreateControls();
    HWND AddControl(HWND parent, const wchar_t* className, const std::string& text, DWORD style,
                    DWORD exStyle, int id, int x, int y, int width, int height,
                    const std::string& hint);
    int Scale(int value) const;
    void Layout();
    void ShowForm();
    void btnCopyClick();
    template <typename THandler>
    void RunGuarded(THandler handler);

    HWND FHandle = nullptr;
    HWND FMemoLog = nullptr, FPanel1 = nullptr, FToken = nullptr, FUrl = nullptr,
         FPrinters = nullptr, FTooltips = nullptr;
    HFONT FFont = nullptr;
    bool FOwnsFont = false;
    int FDpi = 96;
    UINT FTaskbarCreated = 0;
    TMemoLines FMemoLines;
    std::deque<size_t> FLineLengths;  // UTF-16 length of each memo line, oldest first
    bool FLoopEnded = false;
    TTrayIcon FTray;
    // Watched by the HTTP exchanges and printer waits of the cycle thread: "Sair" cuts a stalled
    // request short instead of waiting for its time-out.
    TStopToken FStop;
    std::unique_ptr<TStopScope> FStopScope;
    std::unique_ptr<TGuiService> FService;
};

}  // namespace ruvelo::gui

// The service behind a window, without a toolkit: the shell's start-up, update and quit on the
// user-interface thread, each workflow cycle on a worker thread, log lines and cycle results handed
// back through a queue that the window drains from its event loop, the tray's state and the URL
// list with its fourth choice. The Linux (Qt) and the Windows (Win32) windows are thin views over
// it.
#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/shell.h"
#include "core/clock.h"
#include "gui/cycle_runner.h"
#include "gui/tray_state.h"
#include "workflow/workflow_interface.h"

namespace ruvelo::gui {

// The window's side. Every operation but WakeUp is called on the user-interface thread only, from
// the TGuiService calls below. AppendLog receives the lines in order, already time-stamped.
// SetUrlChoices may be called again at every settings load (the fourth choice comes and goes);
// SelectUrl then follows with a position in that list.
class ITrayWindow : public IShellView {
public:
    // The tray icon's tooltip, and the warning picture instead of the normal one.
    virtual void ShowTrayState(const std::string& tooltip, bool warning) = 0;
    // Called from any thread, also while the user-interface thread waits inside a TGuiService
    // call: ask the event loop to call TGuiService::ProcessEvents soon. Must not block.
    virtual void WakeUp() = 0;
};

struct TGuiOptions {
    std::string ConfigFile;  // "" means "ruvelo.ini" next to the executable
    std::string LogsDir;     // exchange logs; "" means "logs" next to the executable
    int IntervalSeconds = kDefaultWorkflowIntervalSeconds;  // must be positive
    TWorkflowFactory Workflow;      // empty means the service's real workflow
    TListPorts ListPorts;           // empty means the device layer's list
    const IClock* Clock = nullptr;  // null means the system's; must outlive the service
    // Asks a running cycle to stop as SIGTERM asks the headless service, so a quit need not wait
    // for a stalled platform. Called on the user-interface thread while the cycle runs on the
    // worker. Empty: a cycle is never interrupted, and a quit waits at most kQuitGrace for it.
    std::function<void()> StopCycle;
};

// How long a quit waits for a running cycle before it gives the cycle up.
inline constexpr std::chrono::milliseconds kQuitGrace{1500};

// One per process (TEnvironment is process-wide). All operations run on the user-interface
// thread; none blocks for longer than kQuitGrace, and only MenuItem2Click waits at all.
class TGuiService final {
public:
    // Fills the URL choices. Raises ERuveloError for an invalid interval.
    TGuiService(ITrayWindow& window, TGuiOptions options);
    // Quits first if the program did not (same wait as MenuItem2Click).
    ~TGuiService();
    TGuiService(const TGuiService&) = delete;
    TGuiService& operator=(const TGuiService&) = delete;

    // Start-up (FormCreate): the window shows the log lines and the tray state before it returns.
    // Raises what start-up raised (the window shows it in an error dialog); the service is Idle.
    void FormCreate();
    // "Atualizar Configurações": saves and reloads the settings; never waits for a running cycle
    // (the next API request reads the new values; the printing configuration is reloaded before
    // the next cycle). Raises what the settings store raised; the service is untouched then.
    void btnUpdateClick();
    // "Sair": asks a running cycle to stop, waits for it at most kQuitGrace, gives it up after
    // that (see CycleAbandoned), destroys the workflow and ends the event loop.
    void MenuItem2Click();
    // The workflow timer fired: disables it and starts one cycle on the worker thread. When the
    // cycle ends, ProcessEvents updates the tray and enables the timer again, so the next cycle
    // starts the interval after this one ended.
    void tmrWorkflowTimer();

    // Shows the queued log lines and applies the cycles that ended, in order. Call it from the
    // event loop after WakeUp; calling it more often is harmless.
    void ProcessEvents();
    // Any thread: runs `task` on the user-interface thread at the next ProcessEvents (for example,
    // a second start asking the window to come to the front). Dropped once the service is gone.
    void Post(std::function<void()> task);

    bool Running() const { return FShell->Running(); }
    bool CycleRunning() const { return FRunner.Running(); }
    // True after a quit that gave up a cycle still running: the process must end with std::_Exit
    // once the window is gone, without destroying static objects that the cycle may still use.
    bool CycleAbandoned() const { return FAbandoned; }
    const TTrayState& TrayState() const { return FTrayState; }
    const std::string& ConfigFile() const { return FShell->ConfigFile(); }
    int IntervalSeconds() const { return FOptions.IntervalSeconds; }

private:
    class TViewAdapter;
    struct TChannel;

    std::unique_ptr<IWorkflow> MakeWorkflow(const TWorkflowFactory& inner);
    void CycleEnded(const TCycleSummary& summary);
    void ShowTray();
    void StopRunningCycle();

    ITrayWindow& FWindow;
    TGuiOptions FOptions;
    std::shared_ptr<const IClock> FClock;
    std::shared_ptr<TChannel> FChannel;
    TLogProc FCycleLog;
    std::unique_ptr<TViewAdapter> FView;
    std::shared_ptr<IWorkflow> FWorkflow;
    std::shared_ptr<std::atomic<bool>> FResetPending;
    TTrayState FTrayState;
    TCycleRunner FRunner;
    bool FQuitting = false;
    bool FAbandoned = false;
    std::unique_ptr<TShell> FShell;
};

}  // namespace ruvelo::gui

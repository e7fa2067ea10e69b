// The workflow's cycles on a thread of their own, so the window keeps answering while a cycle
// waits for the platform (up to 90 s a request) or for a printer. Toolkit-free: the window gives
// it a way to run a function on its own thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/clock.h"
#include "core/log.h"
#include "workflow/workflow_interface.h"

namespace ruvelo::gui {

// What the last cycle did, for the tray icon's tooltip.
struct TCycleReport {
    TDateTime Finished{};
    bool Failed = false;
    int Printed = 0;    // documents of the print queue handed to the printers without failure
    std::string Error;  // the failure's message when Failed
};

// The tooltip's text: "Ruvelo Printing Service", the state and the last cycle's time and result.
std::string TrayTooltip(bool running, const TCycleReport* last);

class TCycleThread final {
public:
    // Runs a function on the user-interface thread; callable from any thread. Functions posted
    // after the window is gone must be dropped by it.
    using TPost = std::function<void(std::function<void()>)>;
    using TReportSink = std::function<void(const TCycleReport&)>;  // on the UI thread

    TCycleThread(const IClock& clock, int intervalSeconds, TPost post, TReportSink report);
    // Stops as Stop(kQuitWait) does.
    ~TCycleThread();
    TCycleThread(const TCycleThread&) = delete;
    TCycleThread& operator=(const TCycleThread&) = delete;

    // Wraps the shell's workflow factory: the workflow it creates runs its cycles here and logs
    // through the user-interface thread; the shell gets a handle whose reset request is applied
    // before the next cycle and whose destruction stops the cycles.
    TWorkflowFactory Wrap(TWorkflowFactory real);

    // The workflow timer: enabled, a cycle starts `intervalSeconds` after the last one ended (or
    // after enabling). UI thread only.
    void SetEnabled(bool enabled);
    bool Enabled() const;

    // Asks the thread to end after the running cycle, without waiting.
    void RequestStop();
    // Ends the thread. A running cycle cannot be interrupted; when it has not ended within
    // `wait`, the thread is left to finish on its own (the process is about to exit) and false
    // is returned.
    bool Stop(std::chrono::milliseconds wait);

    static constexpr std::chrono::milliseconds kQuitWait{1500};

private:
    class THandle;
    void Loop();
    void ResetRequested();
    void Detach();

    struct TShared;  // what the thread needs, kept alive by it when it is left running
    const IClock& FClock;
    int FIntervalSeconds;
    std::shared_ptr<TShared> FShared;
    std::thread FThread;
};

}  // namespace ruvelo::gui

// Runs one job at a time on a thread of its own, so a workflow cycle that waits for the platform
// or a printer never blocks the window's event loop.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace ruvelo::gui {

// Used from one thread (the user-interface thread); the jobs run on the runner's thread.
class TCycleRunner final {
public:
    TCycleRunner();
    // Waits for a running job unless it was abandoned.
    ~TCycleRunner();
    TCycleRunner(const TCycleRunner&) = delete;
    TCycleRunner& operator=(const TCycleRunner&) = delete;

    // Starts `job` on a new thread and returns true; while a job runs, does nothing and returns
    // false. When the job has returned (an exception from it is swallowed) the runner is idle and
    // then `done` runs on the same thread, so `done` may already start the next job's bookkeeping.
    bool Start(std::function<void()> job, std::function<void()> done = {});
    // True from Start until the job has returned.
    bool Running() const;
    // Waits until no job runs or `timeout` has passed; true when none runs.
    bool WaitIdle(std::chrono::milliseconds timeout) const;
    // Gives a running job up: its thread is detached and nobody waits for it. What the job uses
    // must then be owned by the job itself; the process should end without running static
    // destructors (std::_Exit) while it may still run.
    void Abandon();

private:
    struct TState;
    std::shared_ptr<TState> FState;
    std::thread FThread;
};

}  // namespace ruvelo::gui

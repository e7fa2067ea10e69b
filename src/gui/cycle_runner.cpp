#include "gui/cycle_runner.h"

#include <condition_variable>
#include <mutex>

namespace ruvelo::gui {

// Shared with the job's thread, which may outlive the runner when the job is abandoned.
struct TCycleRunner::TState {
    std::mutex Mutex;
    std::condition_variable Idle;
    bool Running = false;
};

TCycleRunner::TCycleRunner() : FState(std::make_shared<TState>()) {}

TCycleRunner::~TCycleRunner() {
    if (FThread.joinable()) FThread.join();
}

bool TCycleRunner::Start(std::function<void()> job, std::function<void()> done) {
    {
        std::lock_guard lock(FState->Mutex);
        if (FState->Running) return false;
        FState->Running = true;
    }
    // The previous job's thread has at most its `done` left to run.
    if (FThread.joinable()) FThread.join();
    FThread = std::thread([state = FState, job = std::move(job), done = std::move(done)] {
        try {
            job();
        } catch (...) {
            // The job reports its own failures; nothing may escape a thread.
        }
        {
            std::lock_guard lock(state->Mutex);
            state->Running = false;
        }
        state->Idle.notify_all();
        try {
            if (done) done();
        } catch (...) {
        }
    });
    return true;
}

bool TCycleRunner::Running() const {
    std::lock_guard lock(FState->Mutex);
    return FState->Running;
}

bool TCycleRunner::WaitIdle(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(FState->Mutex);
    return FState->Idle.wait_for(lock, timeout, [this] { return !FState->Running; });
}

void TCycleRunner::Abandon() {
    if (FThread.joinable()) FThread.detach();
}

}  // namespace ruvelo::gui

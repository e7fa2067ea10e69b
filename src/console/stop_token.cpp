/*
 * FStop and FReload are guarded by FMutex, and FChanged wakes the waiters. The request methods set
 * a flag under the lock and notify after releasing it. FStop is never cleared. FReload is cleared
 * only by TakeReload, so a caller of WaitForEvent must take a reload, or the next wait returns
 * Reload at once.
 */
#include "console/stop_token.h"

namespace ruvelo {

void TStopToken::RequestStop() {
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FStop = true;
    }
    FChanged.notify_all();
}

bool TStopToken::StopRequested() const {
    std::lock_guard<std::mutex> lock(FMutex);
    return FStop;
}

// Returns true when a stop was requested before the timeout ran out.
bool TStopToken::WaitFor(std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(FMutex);
    // steady_clock under the hood: moving the wall clock does not shorten or stretch the wait.
    return FChanged.wait_for(lock, timeout, [this] { return FStop; });
}

void TStopToken::Wait() const {
    std::unique_lock<std::mutex> lock(FMutex);
    FChanged.wait(lock, [this] { return FStop; });
}

void TStopToken::RequestReload() {
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FReload = true;
    }
    FChanged.notify_all();
}

bool TStopToken::TakeReload() {
    std::lock_guard<std::mutex> lock(FMutex);
    const bool reload = FReload;
    FReload = false;
    return reload;
}

TStopToken::TEvent TStopToken::WaitForEvent(std::chrono::steady_clock::time_point deadline) const {
    std::unique_lock<std::mutex> lock(FMutex);
    FChanged.wait_until(lock, deadline, [this] { return FStop || FReload; });
    // When both flags are set, Stop wins over Reload. Timeout comes back only when neither flag is
    // set at the deadline.
    if (FStop) return TEvent::Stop;
    return FReload ? TEvent::Reload : TEvent::Timeout;
}

}  // namespace ruvelo

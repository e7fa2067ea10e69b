/*
 * Implements the token with one mutex and condition variable shared by stop and reload requests,
 * plus a process-wide pointer to the watched token that scopes swap in and restore. Waiters test
 * the flags under the mutex, so a request made between their check and their wait still wakes
 * them. The free functions read that pointer and fall back to plain sleeping while no scope is
 * open.
 */
#include "core/stop_token.h"

#include <thread>

namespace ruvelo {
namespace {

// Null while no scope is open; each TStopScope swaps its token in and puts the previous one back
// when it ends.
std::atomic<const TStopToken*> gWatched{nullptr};

}  // namespace

void TStopToken::RequestStop() {
    {
        // Under the mutex so a waiter between its check and its wait cannot miss the change.
        std::lock_guard<std::mutex> lock(FMutex);
        FStop.store(true, std::memory_order_release);
    }
    FChanged.notify_all();
}

bool TStopToken::WaitFor(std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(FMutex);
    // steady_clock under the hood: moving the wall clock does not shorten or stretch the wait.
    return FChanged.wait_for(lock, timeout, [this] { return FStop.load(); });
}

void TStopToken::Wait() const {
    std::unique_lock<std::mutex> lock(FMutex);
    FChanged.wait(lock, [this] { return FStop.load(); });
}

void TStopToken::RequestReload() {
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FReload = true;
    }
    FChanged.notify_all();
}

// Reads and clears in one locked step, so two reload requests made before one take count as a
// single reload.
bool TStopToken::TakeReload() {
    std::lock_guard<std::mutex> lock(FMutex);
    const bool reload = FReload;
    FReload = false;
    return reload;
}

TStopToken::TEvent TStopToken::WaitForEvent(std::chrono::steady_clock::time_point deadline) const {
    std::unique_lock<std::mutex> lock(FMutex);
    FChanged.wait_until(lock, deadline, [this] { return FStop.load() || FReload; });
    if (FStop.load()) return TEvent::Stop;
    return FReload ? TEvent::Reload : TEvent::Timeout;
}

TStopScope::TStopScope(const TStopToken& token) : FPrevious(gWatched.exchange(&token)) {}

TStopScope::~TStopScope() { gWatched.store(FPrevious); }

bool StopRequested() {
    const TStopToken* token = gWatched.load();
    return token != nullptr && token->StopRequested();
}

bool WaitForStop(std::chrono::milliseconds timeout) {
    const TStopToken* token = gWatched.load();
    if (token == nullptr) {
        std::this_thread::sleep_for(timeout);
        return false;
    }
    return token->WaitFor(timeout);
}

}  // namespace ruvelo

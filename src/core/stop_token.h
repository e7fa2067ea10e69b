// The stop request: one thread (a signal watcher, a window's quit) raises it; the service loop
// waits on it, and the blocking waits of the lower layers (HTTP exchanges, printer writes and
// status answers, spooler jobs) give up soon after it is raised.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace ruvelo {

// Thread-safe; not async-signal-safe (signal handlers go through TSignalStop). Once requested, a
// stop stays requested.
class TStopToken final {
public:
    void RequestStop();
    bool StopRequested() const { return FStop.load(std::memory_order_acquire); }
    // Waits until a stop is requested or `timeout` passed; true when a stop is requested.
    bool WaitFor(std::chrono::milliseconds timeout) const;
    void Wait() const;

    // A settings reload (SIGHUP) stays requested until TakeReload; WaitForEvent also wakes for it.
    void RequestReload();
    bool TakeReload();
    enum class TEvent { Timeout, Stop, Reload };
    // Waits until a stop or reload is requested or `deadline` passed; a stop wins over a reload.
    TEvent WaitForEvent(std::chrono::steady_clock::time_point deadline) const;

private:
    mutable std::mutex FMutex;
    mutable std::condition_variable FChanged;
    std::atomic<bool> FStop{false};
    bool FReload = false;  // under FMutex
};

// While a scope lives, its token is the one that the free functions below (and so every blocking
// wait below the workflow) watch, on every thread of the process. The headless service opens one
// around its loop; a window front-end that runs cycles on a worker thread opens one on the
// user-interface thread before starting the worker, requests the stop when the user quits, and
// joins the worker before the scope ends. Scopes nest (the inner one is watched until it ends);
// `token` must outlive the scope. Open and close scopes on one thread.
class TStopScope final {
public:
    explicit TStopScope(const TStopToken& token);
    ~TStopScope();
    TStopScope(const TStopScope&) = delete;
    TStopScope& operator=(const TStopScope&) = delete;

private:
    const TStopToken* FPrevious;
};

// True when the watched token has been requested; false while no scope is open. Cheap; any thread.
bool StopRequested();

// Sleeps up to `timeout`, waking early when the watched token is requested; true when a stop is
// requested. Without an open scope it simply sleeps.
bool WaitForStop(std::chrono::milliseconds timeout);

// Blocking waits that cannot be woken directly check StopRequested() at least this often, so a
// stop takes effect within about this time.
inline constexpr std::chrono::milliseconds kStopPollInterval{250};

}  // namespace ruvelo

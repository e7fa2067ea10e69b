// A stop request (and a settings-reload request) that one thread raises and the service loop
// waits on.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace ruvelo {

// Thread-safe; not async-signal-safe (signal handlers go through TSignalStop). Once requested, a
// stop stays requested.
class TStopToken final {
public:
    void RequestStop();
    bool StopRequested() const;
    // Waits until a stop is requested or `timeout` passed; true when a stop is requested.
    bool WaitFor(std::chrono::milliseconds timeout) const;
    void Wait() const;

    // A reload stays requested until TakeReload; WaitForEvent also wakes for it.
    void RequestReload();
    bool TakeReload();
    enum class TEvent { Timeout, Stop, Reload };
    // Waits until a stop or reload is requested or `deadline` passed; a stop wins over a reload.
    TEvent WaitForEvent(std::chrono::steady_clock::time_point deadline) const;

private:
    mutable std::mutex FMutex;
    mutable std::condition_variable FChanged;
    bool FStop = false;
    bool FReload = false;
};

}  // namespace ruvelo

// The console's Ctrl+C, Ctrl+Break and close events end the simulator commands' wait. The handler
// runs on a thread the system creates, so it only raises a flag and wakes the waiting thread.
#include <windows.h>

#include <condition_variable>
#include <mutex>

#include "simulator/termination_signals.h"

namespace ruvelo::simulator {

namespace {

// Static, so a handler thread that runs late never sees a destroyed instance.
std::mutex gMutex;
std::condition_variable gArrived;
bool gRequested = false;

BOOL WINAPI OnConsoleEvent(DWORD) {
    {
        std::lock_guard lock(gMutex);
        gRequested = true;
    }
    gArrived.notify_all();
    return TRUE;
}

}  // namespace

struct TTerminationSignals::TState {};

TTerminationSignals::TTerminationSignals() : FState(std::make_unique<TState>()) {
    {
        std::lock_guard lock(gMutex);
        gRequested = false;
    }
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

TTerminationSignals::~TTerminationSignals() { SetConsoleCtrlHandler(OnConsoleEvent, FALSE); }

void TTerminationSignals::Wait() {
    std::unique_lock lock(gMutex);
    gArrived.wait(lock, [] { return gRequested; });
}

}  // namespace ruvelo::simulator

// Console control events on Windows. The handler runs on a thread the system creates, so it may
// raise the stop request directly.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "console/signal_stop.h"
#include "core/errors.h"

namespace ruvelo {
namespace {

// Static, so a handler thread still running after the instance is gone never sees freed memory.
std::mutex gMutex;
std::condition_variable gFinishedChanged;
TStopToken* gStop = nullptr;
bool gFinished = false;
std::atomic<bool> gActive{false};

// The system allows about five seconds after a close event; stay inside it.
constexpr auto kCloseGrace = std::chrono::milliseconds(4500);

BOOL WINAPI OnConsoleEvent(DWORD event) {
    std::unique_lock<std::mutex> lock(gMutex);
    if (gStop == nullptr) return FALSE;
    gStop->RequestStop();
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        gFinishedChanged.wait_for(lock, kCloseGrace, [] { return gFinished; });
    }
    return TRUE;
}

}  // namespace

TSignalStop::TSignalStop(TStopToken& stop) {
    if (gActive.exchange(true)) throw ERuveloError("Tratamento de sinais já ativo");
    {
        std::lock_guard<std::mutex> lock(gMutex);
        gStop = &stop;
        gFinished = false;
    }
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

TSignalStop::~TSignalStop() {
    ServiceFinished();
    SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
    {
        std::lock_guard<std::mutex> lock(gMutex);
        gStop = nullptr;
    }
    gActive = false;
}

void TSignalStop::ServiceFinished() {
    {
        std::lock_guard<std::mutex> lock(gMutex);
        gFinished = true;
    }
    gFinishedChanged.notify_all();
}

}  // namespace ruvelo

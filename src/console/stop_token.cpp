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

bool TStopToken::WaitFor(std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(FMutex);
    // steady_clock under the hood: moving the wall clock does not shorten or stretch the wait.
    return FChanged.wait_for(lock, timeout, [this] { return FStop; });
}

void TStopToken::Wait() const {
    std::unique_lock<std::mutex> lock(FMutex);
    FChanged.wait(lock, [this] { return FStop; });
}

}  // namespace ruvelo

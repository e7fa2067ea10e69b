// Read rules shared by the serial and TCP transports.
#include "device/read_buffer.h"

#include <algorithm>
#include <chrono>

#include "core/stop_token.h"

namespace ruvelo::device {

namespace {

using TClock = std::chrono::steady_clock;

int RemainingMs(TClock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

TBytes TakeFront(TBytes& pending, size_t count) {
    TBytes result = pending.substr(0, count);
    pending.erase(0, count);
    return result;
}

}  // namespace

TBytes ReadAnswer(TBytes& pending, int timeoutMs, int NumBytes, const TBytes& Terminador,
                  const TRecvSome& recvSome) {
    const auto deadline = TClock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    char buffer[4096];
    // Reads one more piece; false when the time-out passed first.
    // The wait goes in slices so that a stop request ends it early, as if it had timed out.
    const auto receive = [&](int waitMs) {
        const auto until = TClock::now() + std::chrono::milliseconds(waitMs);
        for (;;) {
            const int slice =
                std::min(RemainingMs(until), static_cast<int>(kStopPollInterval.count()));
            const auto sliceEnd = TClock::now() + std::chrono::milliseconds(slice);
            const int got = recvSome(buffer, static_cast<int>(sizeof buffer), slice);
            if (got > 0) {
                pending.append(buffer, static_cast<size_t>(got));
                return true;
            }
            // Back early with nothing (the peer closed its side): nothing more will come.
            if (TClock::now() + std::chrono::milliseconds(1) < sliceEnd) return false;
            if (StopRequested() || RemainingMs(until) <= 0) return false;
        }
    };

    if (NumBytes > 0) {
        const auto wanted = static_cast<size_t>(NumBytes);
        while (pending.size() < wanted && receive(RemainingMs(deadline))) {
        }
        return TakeFront(pending, std::min(wanted, pending.size()));
    }
    if (!Terminador.empty()) {
        size_t searchFrom = 0;
        for (;;) {
            const size_t at = pending.find(Terminador, searchFrom);
            if (at != TBytes::npos) {
                TBytes answer = TakeFront(pending, at);
                pending.erase(0, Terminador.size());
                return answer;
            }
            // A terminator may straddle two pieces: search again from its possible start.
            searchFrom =
                pending.size() >= Terminador.size() ? pending.size() - Terminador.size() + 1 : 0;
            if (!receive(RemainingMs(deadline))) return TakeFront(pending, pending.size());
        }
    }
    if (pending.empty() && !receive(RemainingMs(deadline))) return {};
    // Whatever came with the first piece belongs to the same answer.
    while (receive(0)) {
    }
    return TakeFront(pending, pending.size());
}

}  // namespace ruvelo::device

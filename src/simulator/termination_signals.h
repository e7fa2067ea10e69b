// Waiting for Ctrl+C or SIGTERM in the simulator commands: the signals are blocked in the calling
// thread (and so in every thread it starts afterwards) and taken with sigwait, so no handler runs
// in the middle of a server thread.
#pragma once

#include <signal.h>

namespace ruvelo::simulator {

class TTerminationSignals final {
public:
    // Blocks SIGINT and SIGTERM; create it before starting any thread.
    TTerminationSignals();
    // Restores the previous signal mask.
    ~TTerminationSignals();
    TTerminationSignals(const TTerminationSignals&) = delete;
    TTerminationSignals& operator=(const TTerminationSignals&) = delete;

    // Returns the signal that arrived.
    int Wait();

private:
    sigset_t FSignals{};
    sigset_t FPrevious{};
};

}  // namespace ruvelo::simulator

// Waiting for Ctrl+C or SIGTERM in the simulator commands. On POSIX the signals are blocked in the
// calling thread (and so in every thread it starts afterwards) and taken with sigwait, so no
// handler runs in the middle of a server thread; on Windows the console's Ctrl+C, Ctrl+Break and
// close events end the wait.
#pragma once

#include <memory>

namespace ruvelo::simulator {

class TTerminationSignals final {
public:
    // Blocks SIGINT and SIGTERM (POSIX); create it before starting any thread.
    TTerminationSignals();
    // Restores the previous signal mask.
    ~TTerminationSignals();
    TTerminationSignals(const TTerminationSignals&) = delete;
    TTerminationSignals& operator=(const TTerminationSignals&) = delete;

    // Returns when a termination request arrived.
    void Wait();

private:
    struct TState;
    std::unique_ptr<TState> FState;
};

}  // namespace ruvelo::simulator

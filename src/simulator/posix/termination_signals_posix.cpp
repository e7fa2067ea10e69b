// Blocking and taking the termination signals of the simulator commands.
#include <pthread.h>
#include <signal.h>

#include "simulator/termination_signals.h"

namespace ruvelo::simulator {

struct TTerminationSignals::TState {
    sigset_t Signals{};
    sigset_t Previous{};
};

TTerminationSignals::TTerminationSignals() : FState(std::make_unique<TState>()) {
    sigemptyset(&FState->Signals);
    sigaddset(&FState->Signals, SIGINT);
    sigaddset(&FState->Signals, SIGTERM);
    // Blocks SIGINT and SIGTERM in the calling thread and saves the old mask in Previous for the
    // destructor; threads started afterwards inherit the block, so the signals stay pending until
    // sigwait takes them.
    pthread_sigmask(SIG_BLOCK, &FState->Signals, &FState->Previous);
}

TTerminationSignals::~TTerminationSignals() {
    pthread_sigmask(SIG_SETMASK, &FState->Previous, nullptr);
}

void TTerminationSignals::Wait() {
    for (;;) {
        int signal = 0;
        // A nonzero result is an error, not a signal, so the loop waits again; Wait returns only
        // after one of the two signals was taken.
        if (sigwait(&FState->Signals, &signal) == 0) return;
    }
}

}  // namespace ruvelo::simulator

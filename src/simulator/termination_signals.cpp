// Blocking and taking the termination signals of the simulator commands.
#include "simulator/termination_signals.h"

#include <pthread.h>

namespace ruvelo::simulator {

TTerminationSignals::TTerminationSignals() {
    sigemptyset(&FSignals);
    sigaddset(&FSignals, SIGINT);
    sigaddset(&FSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &FSignals, &FPrevious);
}

TTerminationSignals::~TTerminationSignals() { pthread_sigmask(SIG_SETMASK, &FPrevious, nullptr); }

int TTerminationSignals::Wait() {
    for (;;) {
        int signal = 0;
        if (sigwait(&FSignals, &signal) == 0) return signal;
    }
}

}  // namespace ruvelo::simulator

// Turns the operating system's quit requests into a stop request for the headless service.
#pragma once

#include "console/stop_token.h"

namespace ruvelo {

// While an instance lives, SIGINT and SIGTERM (on Windows: Ctrl+C, Ctrl+Break and the console's
// close, log-off and shut-down events) call `stop.RequestStop()`, and SIGHUP (POSIX only) calls
// `stop.RequestReload()`; the previous handling comes back when it is destroyed. At most one
// instance per process; `stop` must outlive it.
//
// On Windows the system ends the process as soon as the handler of a close, log-off or shut-down
// event returns, so that handler waits (a few seconds at most) until ServiceFinished is called.
class TSignalStop final {
public:
    explicit TSignalStop(TStopToken& stop);
    ~TSignalStop();
    TSignalStop(const TSignalStop&) = delete;
    TSignalStop& operator=(const TSignalStop&) = delete;

    // The service has ended; a waiting close handler may return.
    void ServiceFinished();
};

}  // namespace ruvelo

/*
 * Ignores SIGPIPE for the whole process, so writing to a closed pipe fails with EPIPE.
 */
#include <signal.h>

#include "console/console_streams.h"

namespace ruvelo {

void PrepareConsoleStreams() { signal(SIGPIPE, SIG_IGN); }

}  // namespace ruvelo

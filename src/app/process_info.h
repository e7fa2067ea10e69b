// Which process this is and whether another one still runs: how `status` tells a live service
// from the status file of one that crashed or was killed.
#pragma once

namespace ruvelo {

long long CurrentProcessId();

// True while a process with this id exists (also one of another user that we may not signal).
// An id the system has since given to another program reads as alive; the status file's state
// and time stamps tell the rest.
bool ProcessAlive(long long pid);

}  // namespace ruvelo

#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include "app/process_info.h"

namespace ruvelo {

long long CurrentProcessId() { return static_cast<long long>(getpid()); }

bool ProcessAlive(long long pid) {
    if (pid <= 0) return false;
    // Signal 0 only checks: EPERM means it exists but belongs to someone else (the service user).
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace ruvelo

/*
 * Answers process id questions on Windows: this process's id, and whether a given id still runs.
 */
#include <windows.h>

#include "app/process_info.h"

namespace ruvelo {

long long CurrentProcessId() { return static_cast<long long>(GetCurrentProcessId()); }

bool ProcessAlive(long long pid) {
    if (pid <= 0) return false;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    // Access denied means the process exists, so it counts as alive.
    if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    return running;
}

}  // namespace ruvelo

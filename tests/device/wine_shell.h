// Runs Unix commands from a test executable under wine. Wine starts Unix programs through
// CreateProcess but hands back no handle to wait on, so completion is signalled by a marker file.
#pragma once

#include <windows.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace ruvelo::testing {

inline bool UnixFileExists(const std::string& path) {
    return GetFileAttributesA(("Z:" + path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Runs `command` with /bin/sh and waits (at most 60 s) until it has finished. Returns false when
// it could not be started or did not finish in time.
inline bool UnixShell(const std::string& command) {
    static std::atomic<int> counter{0};
    const std::string marker = "/tmp/ruvelo-device-wine-done-" +
                               std::to_string(GetCurrentProcessId()) + "-" +
                               std::to_string(++counter);
    const std::string script = "(" + command + "); touch " + marker;
    std::wstring line = L"/bin/sh -c \"" + std::wstring(script.begin(), script.end()) + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(L"/bin/sh", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi)) {
        return false;
    }
    if (pi.hProcess != nullptr) CloseHandle(pi.hProcess);
    if (pi.hThread != nullptr) CloseHandle(pi.hThread);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!UnixFileExists(marker)) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    DeleteFileA(("Z:" + marker).c_str());
    return true;
}

}  // namespace ruvelo::testing

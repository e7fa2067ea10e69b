// One service per settings file: a lock file beside the settings file that the window and the
// headless service take before they start, so two of them never print every ticket twice.
#pragma once

#include <memory>
#include <string>

namespace ruvelo {

// "<settings file>.lock": the file is left in place at exit; only the lock on it matters.
std::string InstanceLockPath(const std::string& configFile);

// Held while it lives; the system releases it when the process ends, however it ends. One
// implementation per platform (posix/, windows/).
class TInstanceLock {
public:
    virtual ~TInstanceLock() = default;

    // Takes the lock of `configFile` without waiting. Returns null when another process (or another
    // lock object of this process) holds it. Raises ERuveloError with the system's description
    // when the lock file cannot be created or opened.
    static std::unique_ptr<TInstanceLock> TryAcquire(const std::string& configFile);
};

// The message for a start refused because the settings file is in use.
std::string InstanceInUseMessage(const std::string& configFile);

}  // namespace ruvelo

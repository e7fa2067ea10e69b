// The one process-wide holder of the client settings, read by the API client at every request.
// Thread-safe: a window saves new settings on its own thread while a cycle runs on another.
#pragma once

#include <mutex>
#include <string>

namespace ruvelo {

class TEnvironment final {
public:
    // The single instance: created on first use, lives until the process ends.
    static TEnvironment& Instance();

    std::string Token() const {
        std::lock_guard lock(FMutex);
        return FToken;
    }
    void SetToken(const std::string& value) {
        std::lock_guard lock(FMutex);
        FToken = value;
    }
    std::string Url() const {
        std::lock_guard lock(FMutex);
        return FUrl;
    }
    void SetUrl(const std::string& value) {
        std::lock_guard lock(FMutex);
        FUrl = value;
    }

    TEnvironment(const TEnvironment&) = delete;
    TEnvironment& operator=(const TEnvironment&) = delete;

private:
    TEnvironment() = default;
    mutable std::mutex FMutex;
    std::string FToken;
    std::string FUrl;
};

}  // namespace ruvelo

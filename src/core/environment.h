// The one process-wide holder of the client settings, read by the API client at every request.
#pragma once

#include <mutex>
#include <string>

namespace ruvelo {

// Thread-safe: a window saves new settings on its own thread while a cycle on a worker thread
// reads them for its next request. The getters return copies for that reason.
class TEnvironment final {
public:
    // The single instance: created on first use, lives until the process ends.
    static TEnvironment& Instance();

    std::string Token() const;
    void SetToken(const std::string& value);
    std::string Url() const;
    void SetUrl(const std::string& value);

    TEnvironment(const TEnvironment&) = delete;
    TEnvironment& operator=(const TEnvironment&) = delete;

private:
    TEnvironment() = default;
    mutable std::mutex FMutex;
    std::string FToken;
    std::string FUrl;
};

}  // namespace ruvelo

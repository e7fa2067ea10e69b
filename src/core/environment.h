// The one process-wide holder of the client settings, read by the API client at every request.
#pragma once

#include <string>

namespace ruvelo {

class TEnvironment final {
public:
    // The single instance: created on first use, lives until the process ends.
    static TEnvironment& Instance();

    const std::string& Token() const { return FToken; }
    void SetToken(const std::string& value) { FToken = value; }
    const std::string& Url() const { return FUrl; }
    void SetUrl(const std::string& value) { FUrl = value; }

    TEnvironment(const TEnvironment&) = delete;
    TEnvironment& operator=(const TEnvironment&) = delete;

private:
    TEnvironment() = default;
    std::string FToken;
    std::string FUrl;
};

}  // namespace ruvelo

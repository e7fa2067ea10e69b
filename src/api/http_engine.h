// The seam between the transport's own rules (redirects, decoding, lists, dump) and the platform's
// HTTP library, which runs one exchange at a time.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/errors.h"

namespace ruvelo {

struct THttpEngineSettings {
    int timeoutMs = 90000;  // each wait: the connection, and every stretch without data
    // The whole exchange: a server that drips a few bytes now and then is given up after this.
    int deadlineMs = 120000;
    std::string protocol = "1.0";
    std::string proxyHost;
    std::string proxyPort = "8080";
    std::string proxyUser;
    std::string proxyPass;
};

// One request as it goes out. `headerLines` are the lines after Host, in order, each
// "Name:value" or "Name: value" exactly as they must be sent.
struct THttpRequest {
    std::string method;
    std::string url;
    std::vector<std::string> headerLines;
    const TBytes* body = nullptr;  // null or empty: no body
};

struct THttpResponse {
    bool statusReceived = false;  // a status line arrived
    bool completed = false;       // the whole exchange finished without a transport error
    int code = 500;
    std::string reason;
    std::vector<std::string> headerLines;  // status line first, as received, no line ends
    TBytes body;
    std::string error;  // the library's description of a transport failure
};

class IHttpEngine {
public:
    virtual ~IHttpEngine() = default;
    // Never throws for network or HTTP outcomes; holds one connection across calls when it can.
    // Gives up (a transport failure) when the deadline passes or a stop is requested
    // (StopRequested), within about a second.
    virtual void Exchange(const THttpRequest& request, const THttpEngineSettings& settings,
                          THttpResponse& response) = 0;
};

// The platform's engine: libcurl on POSIX, WinHTTP on Windows.
std::unique_ptr<IHttpEngine> NewHttpEngine();

// The pieces of an http(s) URL the request block needs.
struct TUrlParts {
    std::string scheme;     // lower case
    std::string host;       // as written, brackets of an IPv6 literal kept
    std::string port;       // as written; empty when absent
    std::string pathQuery;  // from the first '/' or '?' on, without the fragment; "/" when absent
    bool defaultPort = true;
    std::string Authority() const;  // host, and ":port" when not the scheme's default
};
TUrlParts SplitUrl(const std::string& url);
// `location` resolved against `base` (absolute, scheme-relative, absolute path or relative path).
std::string ResolveLocation(const std::string& base, const std::string& location);

}  // namespace ruvelo

namespace ruvelo {
// A transport over a given engine (tests drive the redirect and decoding rules with a fake).
class IWebClient;
std::shared_ptr<IWebClient> NewWebClientWithEngine(std::unique_ptr<IHttpEngine> engine);
}  // namespace ruvelo

// A small HTTP/1.1 server on asio for the loopback test platform: one request per connection,
// answered with "Connection: close". It runs on Linux and on Windows alike (Debian ships no
// cpp-httplib for mingw-w64), so the demo works on a store PC too.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

namespace ruvelo::simulator {

struct THttpRequest {
    std::string Method;                          // "GET", "POST", ...
    std::string Path;                            // the target without the query string
    std::map<std::string, std::string> Headers;  // names in lower case
    std::string Body;
    // The header's value, "" when absent; `name` in lower case.
    std::string Header(const std::string& name) const;
};

struct THttpResponse {
    int Status = 200;
    std::string ContentType = "application/json";
    std::string ContentEncoding;  // "" sends no Content-Encoding header
    std::string Body;
    int DelayMs = 0;  // the answer leaves this long after the handler returned
};

// Called on the server's thread for every complete request; must not block (a delay goes into
// DelayMs). An exception becomes a 500 answer.
using THttpHandler = std::function<void(const THttpRequest&, THttpResponse&)>;

class THttpServer final {
public:
    explicit THttpServer(THttpHandler handler);
    ~THttpServer();  // stops
    THttpServer(const THttpServer&) = delete;
    THttpServer& operator=(const THttpServer&) = delete;

    // Binds `host` (dotted IPv4) and `port` (0 picks a free one) and serves on a thread of its
    // own. Returns the bound port. Throws ERuveloError when the address cannot be bound.
    int Start(const std::string& host, int port);
    // Closes the listener and every connection, delayed answers included, and waits for the
    // thread. Safe to call twice.
    void Stop();

private:
    struct TImpl;
    THttpHandler FHandler;
    std::unique_ptr<TImpl> FImpl;
    std::thread FThread;
};

}  // namespace ruvelo::simulator

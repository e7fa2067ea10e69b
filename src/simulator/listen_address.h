// The "HOST:PORT" argument of the test servers. They carry unauthenticated control endpoints and
// fake data, so they listen on IPv4 loopback only.
#pragma once

#include <string>

namespace ruvelo::simulator {

struct TListenAddress {
    std::string Host;  // dotted IPv4 loopback address ("localhost" becomes 127.0.0.1)
    int Port = 0;      // 0..65535; 0 picks a free port
};

// Parses "HOST:PORT" or ":PORT" (host 127.0.0.1). Throws ERuveloError with a Portuguese message
// for a malformed text, a port outside 0..65535 or a host that is not an IPv4 loopback address.
TListenAddress ParseListenAddress(const std::string& text);

// Throws ERuveloError unless `host` is an IPv4 loopback address (127.0.0.0/8) or "localhost";
// returns the dotted address.
std::string RequireLoopback(const std::string& host);

}  // namespace ruvelo::simulator

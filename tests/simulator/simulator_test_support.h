// Small helpers of the simulator and end-to-end tests: temporary folders, whole files, and a
// blocking loopback TCP client with time-outs.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace ruvelo::simulator {

// A new, empty folder under the system's temporary folder, unique to this process and call.
inline std::filesystem::path MakeTempDir(const std::string& stem) {
    // mkdtemp overwrites the trailing XXXXXX in place, so the pattern must be a writable string
    // whose data() is passed.
    std::string pattern =
        (std::filesystem::temp_directory_path() / ("ruvelo-" + stem + "-XXXXXX")).string();
    // Throws instead of returning a path that was never created.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string.
inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Owns one connected loopback socket and closes it on destruction. Copying is deleted so the
// descriptor cannot be closed twice.
class TTestSocket {
public:
    explicit TTestSocket(int port) : FFd(Connect(port)) {
        if (FFd < 0) throw std::runtime_error("connect failed");
    }
    ~TTestSocket() {
        if (FFd >= 0) ::close(FFd);
    }
    TTestSocket(const TTestSocket&) = delete;
    TTestSocket& operator=(const TTestSocket&) = delete;

    // Checks whether the port is listening by connecting and closing at once.
    static bool CanConnect(int port) {
        const int fd = Connect(port);
        if (fd < 0) return false;
        ::close(fd);
        return true;
    }

    void Send(const std::string& bytes) {
        // MSG_NOSIGNAL makes writing to a closed peer return an error instead of raising SIGPIPE.
        // A short send also counts as a failure.
        if (::send(FFd, bytes.data(), bytes.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(bytes.size())) {
            throw std::runtime_error("send failed");
        }
    }

    // Up to `count` bytes, waiting at most `timeout` in all; fewer when the time runs out.
    std::string Receive(size_t count,
                        std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) {
        std::string out;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (out.size() < count) {
            // The time left is recomputed on every pass, so the whole call, not each wait, is
            // bounded by the timeout.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd fd{FFd, POLLIN, 0};
            // A timeout or poll error ends the call with whatever has arrived.
            if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) break;
            char buffer[256];
            // Asks only for the bytes still wanted, so nothing past `count` is taken from the
            // socket.
            const ssize_t got = ::recv(FFd, buffer, std::min(sizeof buffer, count - out.size()), 0);
            // Zero means the peer closed the connection.
            if (got <= 0) break;
            out.append(buffer, static_cast<size_t>(got));
        }
        return out;
    }

private:
    // Returns a connected descriptor or -1. The port is narrowed to 16 bits and put in network
    // byte order.
    static int Connect(int port) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    int FFd;
};

}  // namespace ruvelo::simulator

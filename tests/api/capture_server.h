// A loopback listener that records each request's bytes exactly and answers with canned
// responses, one connection per request (POSIX only).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ruvelo::test {

class TCaptureServer {
public:
    TCaptureServer() {
        FListen = ::socket(AF_INET, SOCK_STREAM, 0);
        const int one = 1;
        ::setsockopt(FListen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(FListen, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::listen(FListen, 16);
        socklen_t length = sizeof(address);
        ::getsockname(FListen, reinterpret_cast<sockaddr*>(&address), &length);
        FPort = ntohs(address.sin_port);
        FThread = std::thread([this] { Serve(); });
    }
    TCaptureServer(const TCaptureServer&) = delete;
    TCaptureServer& operator=(const TCaptureServer&) = delete;
    ~TCaptureServer() {
        FStop = true;
        ::shutdown(FListen, SHUT_RDWR);
        ::close(FListen);
        FThread.join();
    }

    int Port() const { return FPort; }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(FPort) + path;
    }

    // Queues the raw bytes of the next answer; with none queued the server answers 200 "ok".
    // An empty string means: read the request, then keep silent until the client gives up.
    void Answer(std::string raw) {
        std::lock_guard<std::mutex> guard(FLock);
        FAnswers.push_back(std::move(raw));
    }
    std::vector<std::string> Requests() const {
        std::lock_guard<std::mutex> guard(FLock);
        return FRequests;
    }

private:
    void Serve() {
        while (!FStop) {
            const int client = ::accept(FListen, nullptr, nullptr);
            if (client < 0) {
                if (errno == EINTR) continue;
                return;
            }
            const std::string request = ReadRequest(client);
            std::string answer = "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok";
            {
                std::lock_guard<std::mutex> guard(FLock);
                FRequests.push_back(request);
                if (!FAnswers.empty()) {
                    answer = std::move(FAnswers.front());
                    FAnswers.pop_front();
                }
            }
            if (answer.empty()) {
                // Silent: wait for the client to close its end.
                char byte;
                while (::recv(client, &byte, 1, 0) > 0) {
                }
            } else {
                size_t sent = 0;
                while (sent < answer.size()) {
                    const ssize_t n =
                        ::send(client, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
                    if (n <= 0) break;
                    sent += static_cast<size_t>(n);
                }
            }
            ::close(client);
        }
    }

    // Headers up to the blank line, then Content-Length bytes of body.
    static std::string ReadRequest(int client) {
        std::string data;
        char buffer[4096];
        size_t headerEnd = std::string::npos;
        size_t wanted = 0;
        for (;;) {
            if (headerEnd == std::string::npos) {
                headerEnd = data.find("\r\n\r\n");
                if (headerEnd != std::string::npos) {
                    const size_t at = data.find("\r\nContent-Length: ");
                    const size_t length = at != std::string::npos && at < headerEnd
                                              ? std::stoul(data.substr(at + 18))
                                              : 0;
                    wanted = headerEnd + 4 + length;
                }
            }
            if (headerEnd != std::string::npos && data.size() >= wanted) return data;
            const ssize_t n = ::recv(client, buffer, sizeof(buffer), 0);
            if (n <= 0) return data;
            data.append(buffer, static_cast<size_t>(n));
        }
    }

    int FListen = -1;
    int FPort = 0;
    std::atomic<bool> FStop{false};
    mutable std::mutex FLock;
    std::deque<std::string> FAnswers;
    std::vector<std::string> FRequests;
    std::thread FThread;
};

}  // namespace ruvelo::test

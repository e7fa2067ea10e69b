// A loopback listener that records each request's bytes exactly and answers with canned
// responses, one connection per request.
#pragma once

#include <asio.hpp>

#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ruvelo::test {

class TCaptureServer {
public:
    TCaptureServer()
        : FAcceptor(FContext, asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0)) {
        FPort = FAcceptor.local_endpoint().port();
        FThread = std::thread([this] { Serve(); });
    }
    TCaptureServer(const TCaptureServer&) = delete;
    TCaptureServer& operator=(const TCaptureServer&) = delete;
    ~TCaptureServer() {
        {
            std::lock_guard<std::mutex> guard(FLock);
            FStop = true;
        }
        // Wake the blocked accept with a connection of our own.
        try {
            asio::io_context context;
            asio::ip::tcp::socket wake(context);
            wake.connect(asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), FPort));
        } catch (const std::exception&) {
        }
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
        FAnswers.push_back({std::move(raw), false});
    }
    // Queues an answer that sends `head` and then one more byte every 100 ms, for 10 s at most or
    // until the client gives up: a server that never stalls long enough for a stall check.
    void Drip(std::string head) {
        std::lock_guard<std::mutex> guard(FLock);
        FAnswers.push_back({std::move(head), true});
    }
    std::vector<std::string> Requests() const {
        std::lock_guard<std::mutex> guard(FLock);
        return FRequests;
    }

private:
    void Serve() {
        for (;;) {
            asio::ip::tcp::socket client(FContext);
            asio::error_code error;
            FAcceptor.accept(client, error);
            std::string answer = "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok";
            bool drip = false;
            {
                std::lock_guard<std::mutex> guard(FLock);
                if (FStop) return;
            }
            if (error) continue;
            const std::string request = ReadRequest(client);
            {
                std::lock_guard<std::mutex> guard(FLock);
                FRequests.push_back(request);
                if (!FAnswers.empty()) {
                    answer = std::move(FAnswers.front().first);
                    drip = FAnswers.front().second;
                    FAnswers.pop_front();
                }
            }
            if (drip) {
                asio::write(client, asio::buffer(answer), error);
                for (int i = 0; i < 100 && !error; ++i) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    asio::write(client, asio::buffer("x", 1), error);
                }
            } else if (answer.empty()) {
                // Silent until the client gives up and closes, or 10 s at most.
                client.non_blocking(true, error);
                char byte;
                for (int i = 0; i < 1000; ++i) {
                    client.read_some(asio::buffer(&byte, 1), error);
                    if (error && error != asio::error::would_block) break;
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
            } else {
                asio::write(client, asio::buffer(answer), error);
            }
            client.shutdown(asio::ip::tcp::socket::shutdown_both, error);
            client.close(error);
        }
    }

    // Headers up to the blank line, then Content-Length bytes of body.
    static std::string ReadRequest(asio::ip::tcp::socket& client) {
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
            asio::error_code error;
            const size_t n = client.read_some(asio::buffer(buffer), error);
            if (error || n == 0) return data;
            data.append(buffer, n);
        }
    }

    asio::io_context FContext;
    asio::ip::tcp::acceptor FAcceptor;
    int FPort = 0;
    bool FStop = false;
    mutable std::mutex FLock;
    std::deque<std::pair<std::string, bool>> FAnswers;  // raw answer, dripped
    std::vector<std::string> FRequests;
    std::thread FThread;
};

}  // namespace ruvelo::test

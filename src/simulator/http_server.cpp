// The loopback HTTP server: asynchronous on one thread, so a delayed answer (a platform stall)
// holds no thread and Stop ends everything at once by stopping the I/O context.
#include "simulator/http_server.h"

#include <algorithm>
#include <asio.hpp>
#include <cctype>
#include <exception>

#include "core/errors.h"

namespace ruvelo::simulator {

namespace {

using asio::ip::tcp;

// FBuffer is created with kMaxHead as its maximum size, so a head without a blank line inside 64
// KiB fails the read and the connection is dropped. Bodies above kMaxBody get a 413 answer.
constexpr size_t kMaxHead = 64 * 1024;
constexpr size_t kMaxBody = 16 * 1024 * 1024;

// Header names are stored lowercased, so lookups must use lowercase names.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    // A value made only of spaces and tabs becomes empty.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Any status not listed here is sent with the phrase "Status".
const char* Reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 204:
            return "No Content";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 409:
            return "Conflict";
        case 411:
            return "Length Required";
        case 413:
            return "Payload Too Large";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

// Parses the request line and headers; false on a malformed head.
bool ParseHead(const std::string& head, THttpRequest& request) {
    // The request line must have two spaces, and the query is cut from the target. The version
    // after the second space is not checked.
    size_t lineEnd = head.find("\r\n");
    const std::string line = head.substr(0, lineEnd);
    const size_t space1 = line.find(' ');
    const size_t space2 = line.find(' ', space1 == std::string::npos ? 0 : space1 + 1);
    if (space1 == std::string::npos || space2 == std::string::npos) return false;
    request.Method = line.substr(0, space1);
    const std::string target = line.substr(space1 + 1, space2 - space1 - 1);
    request.Path = target.substr(0, target.find('?'));
    if (request.Path.empty() || request.Path[0] != '/') return false;
    // Later duplicates of a header overwrite earlier ones. For example, "Content-Length: 12" is
    // stored under "content-length" as "12".
    while (lineEnd != std::string::npos && lineEnd + 2 < head.size()) {
        const size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const std::string header = head.substr(start, lineEnd - start);
        // The empty line that ends the head stops the loop.
        if (header.empty()) break;
        const size_t colon = header.find(':');
        if (colon == std::string::npos) return false;
        request.Headers[Lower(Trim(header.substr(0, colon)))] = Trim(header.substr(colon + 1));
    }
    return true;
}

}  // namespace

// Expects the lowercase name; a missing header gives an empty string.
std::string THttpRequest::Header(const std::string& name) const {
    const auto it = Headers.find(name);
    return it == Headers.end() ? "" : it->second;
}

struct THttpServer::TImpl {
    asio::io_context Io;
    tcp::acceptor Acceptor{Io};
    // Points at the owning server's FHandler, which lives as long as the server.
    THttpHandler* Handler = nullptr;

    // Each pending asynchronous handler captures a shared pointer to its session. The session and
    // its socket are freed once none remains.
    class TSession : public std::enable_shared_from_this<TSession> {
    public:
        TSession(tcp::socket socket, THttpHandler& handler)
            : FSocket(std::move(socket)),
              FBuffer(kMaxHead),
              FTimer(FSocket.get_executor()),
              FHandler(handler) {}

        void Begin() {
            auto self = shared_from_this();
            asio::async_read_until(FSocket, FBuffer, "\r\n\r\n",
                                   [self](std::error_code error, size_t length) {
                                       // Any read error drops the session without an answer. That
                                       // includes a closed connection or a head past kMaxHead.
                                       if (error) return;  // closed or head too long
                                       self->OnHead(length);
                                   });
        }

    private:
        // length runs through the blank line. Bytes read after it stay in FBuffer and may be the
        // start of the body.
        void OnHead(size_t length) {
            std::string head(
                asio::buffers_begin(FBuffer.data()),
                asio::buffers_begin(FBuffer.data()) + static_cast<std::ptrdiff_t>(length));
            FBuffer.consume(length);
            if (!ParseHead(head, FRequest)) return Answer(400, "requisição inválida");
            // Chunked or any other transfer coding is refused, since only Content-Length bodies
            // are read.
            if (!FRequest.Header("transfer-encoding").empty()) {
                return Answer(411, "Content-Length obrigatório");
            }
            // A request without Content-Length has an empty body (the service's POSTs).
            size_t bodyLength = 0;
            const std::string announced = FRequest.Header("content-length");
            if (!announced.empty()) {
                // The limit of nine digits keeps stoul from failing or overflowing before the
                // kMaxBody check.
                if (announced.size() > 9 ||
                    announced.find_first_not_of("0123456789") != std::string::npos) {
                    return Answer(400, "Content-Length inválido");
                }
                bodyLength = std::stoul(announced);
                if (bodyLength > kMaxBody) return Answer(413, "corpo grande demais");
            }
            // Bytes of the body may already sit in the buffer behind the head.
            const size_t buffered = std::min(bodyLength, FBuffer.size());
            FRequest.Body.assign(
                asio::buffers_begin(FBuffer.data()),
                asio::buffers_begin(FBuffer.data()) + static_cast<std::ptrdiff_t>(buffered));
            // Bytes past the body are discarded, because each connection carries one request.
            FBuffer.consume(FBuffer.size());
            if (buffered == bodyLength) return Dispatch();
            FRequest.Body.resize(bodyLength);
            auto self = shared_from_this();
            // Body is resized first so the remaining bytes are read straight into its storage.
            asio::async_read(FSocket, asio::buffer(&FRequest.Body[buffered], bodyLength - buffered),
                             [self](std::error_code error, size_t) {
                                 if (!error) self->Dispatch();
                             });
        }

        void Dispatch() {
            THttpResponse response;
            try {
                // Only std::exception types become a 500 answer whose body is the message.
                FHandler(FRequest, response);
            } catch (const std::exception& e) {
                response = THttpResponse{};
                response.Status = 500;
                response.Body = e.what();
                response.ContentType = "text/plain; charset=utf-8";
            }
            Send(response);
        }

        void Answer(int status, const std::string& message) {
            THttpResponse response;
            response.Status = status;
            response.ContentType = "text/plain; charset=utf-8";
            response.Body = message;
            Send(response);
        }

        void Send(const THttpResponse& response) {
            // Every answer closes the connection and carries an exact Content-Length.
            FOut = Format("HTTP/1.1 %d %s\r\nContent-Type: %s\r\nContent-Length: %zu\r\n",
                          response.Status, Reason(response.Status), response.ContentType.c_str(),
                          response.Body.size());
            if (!response.ContentEncoding.empty()) {
                FOut += "Content-Encoding: " + response.ContentEncoding + "\r\n";
            }
            FOut += "Connection: close\r\n\r\n";
            FOut += response.Body;
            auto self = shared_from_this();
            // A positive DelayMs holds the finished answer on a timer, so the I/O thread is not
            // blocked.
            if (response.DelayMs <= 0) return Write();
            FTimer.expires_after(std::chrono::milliseconds(response.DelayMs));
            FTimer.async_wait([self](std::error_code error) {
                if (!error) self->Write();
            });
        }

        void Write() {
            auto self = shared_from_this();
            // Whether the write succeeds or fails, the socket is shut down and closed. Errors from
            // that are ignored.
            asio::async_write(FSocket, asio::buffer(FOut), [self](std::error_code, size_t) {
                std::error_code ignored;
                self->FSocket.shutdown(tcp::socket::shutdown_both, ignored);
                self->FSocket.close(ignored);
            });
        }

        tcp::socket FSocket;
        asio::streambuf FBuffer;
        asio::steady_timer FTimer;
        THttpHandler& FHandler;
        THttpRequest FRequest;
        std::string FOut;
    };

    void Accept() {
        Acceptor.async_accept([this](std::error_code error, tcp::socket socket) {
            // After Stop has closed the acceptor, the loop ends instead of re-arming.
            if (!Acceptor.is_open()) return;
            if (!error) std::make_shared<TSession>(std::move(socket), *Handler)->Begin();
            // The next accept is armed even after a failed one.
            Accept();
        });
    }
};

THttpServer::THttpServer(THttpHandler handler) : FHandler(std::move(handler)) {}

THttpServer::~THttpServer() { Stop(); }

// Any running instance is stopped first. host must be an IPv4 literal. Port 0 lets the system
// choose a port, which is why the bound port is returned. Any setup failure throws ERuveloError.
int THttpServer::Start(const std::string& host, int port) {
    Stop();
    auto impl = std::make_unique<TImpl>();
    impl->Handler = &FHandler;
    std::error_code error;
    const asio::ip::address address = asio::ip::make_address_v4(host, error);
    const tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
    if (!error) impl->Acceptor.open(endpoint.protocol(), error);
    if (!error) impl->Acceptor.set_option(tcp::acceptor::reuse_address(true), error);
    if (!error) impl->Acceptor.bind(endpoint, error);
    if (!error) impl->Acceptor.listen(asio::socket_base::max_listen_connections, error);
    if (error) {
        throw ERuveloError(Format("Simulador: não foi possível escutar em %s:%d: %s", host.c_str(),
                                  port, error.message().c_str()));
    }
    const int bound = impl->Acceptor.local_endpoint().port();
    impl->Accept();
    FImpl = std::move(impl);
    // All sessions run on this single thread, so their handlers never run at the same time.
    FThread = std::thread([io = &FImpl->Io] { io->run(); });
    return bound;
}

void THttpServer::Stop() {
    if (!FImpl) return;
    // Stopping the context lets run return so the join cannot hang. The context is destroyed only
    // after the thread has left it.
    FImpl->Io.stop();
    if (FThread.joinable()) FThread.join();
    // Destroying the context destroys the pending handlers and with them every open connection.
    FImpl.reset();
}

}  // namespace ruvelo::simulator

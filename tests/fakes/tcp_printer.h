// A loopback TCP printer for tests: accepts connections on an ephemeral 127.0.0.1 port, keeps
// every byte it receives, and answers each real-time status request (10 04 n) with one byte, as a
// printer with paper and its cover closed would, and each information request (1D 49 n) as an
// Epson printer with an autocutter does, and the paper sensor request (1D 72 n) with paper present.
// Requests are kept out of Received().
#pragma once

#include <asio.hpp>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

namespace ruvelo::testing {

class TcpPrinter {
public:
    TcpPrinter() : FAcceptor(FContext, {asio::ip::make_address("127.0.0.1"), 0}) {
        Accept();
        FThread = std::thread([this] { FContext.run(); });
    }
    ~TcpPrinter() {
        FContext.stop();
        if (FThread.joinable()) FThread.join();
    }
    TcpPrinter(const TcpPrinter&) = delete;
    TcpPrinter& operator=(const TcpPrinter&) = delete;

    unsigned short Port() const { return FAcceptor.local_endpoint().port(); }
    std::string PortString() const { return "TCP:127.0.0.1:" + std::to_string(Port()); }

    // Everything received so far, with the status requests removed.
    std::string Received() const {
        std::lock_guard<std::mutex> lock(FMutex);
        return FPrinted;
    }
    // Waits until at least `size` printed bytes arrived (or the time is up).
    std::string WaitFor(size_t size, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (Received().size() >= size) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return Received();
    }

private:
    struct Session : std::enable_shared_from_this<Session> {
        Session(TcpPrinter& owner, asio::ip::tcp::socket socket)
            : Owner(owner), Socket(std::move(socket)) {}
        void Read() {
            auto self = shared_from_this();
            Socket.async_read_some(asio::buffer(Buffer), [self](asio::error_code ec, size_t n) {
                if (ec) return;
                self->Consume(std::string(self->Buffer, n));
                self->Read();
            });
        }
        void Consume(const std::string& bytes) {
            Pending += bytes;
            std::string answers;
            std::string printed;
            size_t i = 0;
            while (i < Pending.size()) {
                if (Pending[i] == '\x10') {
                    if (i + 1 >= Pending.size()) break;  // wait for the rest of the request
                    if (Pending[i + 1] == '\x04') {
                        if (i + 2 >= Pending.size()) break;
                        answers += '\x12';
                        i += 3;
                        continue;
                    }
                }
                if (Pending[i] == '\x1D') {
                    if (i + 1 >= Pending.size()) break;
                    if (Pending[i + 1] == 'r') {  // paper sensor: paper present
                        if (i + 2 >= Pending.size()) break;
                        answers += '\0';
                        i += 3;
                        continue;
                    }
                    if (Pending[i + 1] == 'I') {
                        if (i + 2 >= Pending.size()) break;
                        answers += InfoAnswer(Pending[i + 2]);
                        i += 3;
                        continue;
                    }
                }
                printed += Pending[i++];
            }
            Pending.erase(0, i);
            {
                std::lock_guard<std::mutex> lock(Owner.FMutex);
                Owner.FPrinted += printed;
            }
            if (!answers.empty()) asio::write(Socket, asio::buffer(answers));
        }
        static std::string InfoAnswer(char n) {
            switch (n) {
                case 'A':
                    return std::string("_1.00 ESC/POS\0", 15);
                case 'B':
                    return std::string("_EPSON\0", 7);
                case 'C':
                    return std::string("_TM-T20\0", 8);
                case 'D':
                    return std::string("_X5E1234567\0", 12);
                default:
                    return std::string("\x02", 1);  // printer type: autocutter only
            }
        }
        TcpPrinter& Owner;
        asio::ip::tcp::socket Socket;
        char Buffer[4096];
        std::string Pending;
    };

    void Accept() {
        FAcceptor.async_accept([this](asio::error_code ec, asio::ip::tcp::socket socket) {
            if (ec) return;
            std::make_shared<Session>(*this, std::move(socket))->Read();
            Accept();
        });
    }

    asio::io_context FContext;
    asio::ip::tcp::acceptor FAcceptor;
    std::thread FThread;
    mutable std::mutex FMutex;
    std::string FPrinted;
};

}  // namespace ruvelo::testing

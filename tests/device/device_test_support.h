// Shared pieces of the device tests: a temporary folder, fakes of the spooler and the serial
// line, a trace-log reader, and a loopback TCP listener (also used under wine).
#pragma once

#include <asio.hpp>
#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "device/device_platform.h"

namespace ruvelo::testing {

// A fresh folder under the system's temporary folder, removed with its contents.
class TTempDir {
public:
    // The steady-clock tick count plus a process-wide counter keep two folders made in the same
    // process from sharing a name.
    TTempDir() {
        static std::atomic<int> counter{0};
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        FPath = std::filesystem::temp_directory_path() /
                ("ruvelo-device-" + std::to_string(stamp) + "-" + std::to_string(++counter));
        // This overload of create_directories throws std::filesystem::filesystem_error on failure,
        // so a constructed TTempDir has an existing folder.
        std::filesystem::create_directories(FPath);
    }
    ~TTempDir() {
        // The error_code overload keeps the destructor from throwing when removal fails.
        std::error_code ignored;
        std::filesystem::remove_all(FPath, ignored);
    }
    // Copying is deleted so that only one object removes the folder.
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;
    const std::filesystem::path& Path() const { return FPath; }
    // Only joins the name onto the folder path; nothing is created.
    std::string File(const std::string& name) const { return (FPath / name).string(); }

private:
    std::filesystem::path FPath;
};

// Reads the whole file as raw bytes. A file that cannot be opened yields an empty string.
inline std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// The messages of a trace file, without the "-- dd/mm hh:nn:ss:zzz " prefix; a line that does not
// carry the prefix is returned as "BAD PREFIX: <line>" so the test shows it.
inline std::vector<std::string> TraceMessages(const std::string& path) {
    // Anchored at the line start: "-- ", two digits, '/', two digits, a space, then hh:nn:ss:zzz
    // and a space. It is static so it is compiled only once.
    static const std::regex prefix(R"(^-- \d\d/\d\d \d\d:\d\d:\d\d:\d\d\d )");
    std::vector<std::string> messages;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_search(line, m, prefix)) {
            // Because of the ^ anchor, m.length(0) is the prefix length, which is 22 characters
            // for "-- 01/02 03:04:05:678 ". In binary mode a '\r' before '\n' stays at the end of
            // the message.
            messages.push_back(line.substr(static_cast<size_t>(m.length(0))));
        } else {
            messages.push_back("BAD PREFIX: " + line);
        }
    }
    return messages;
}

// One job recorded by FakeSpooler.PrintRaw.
struct TFakeJob {
    std::string Printer;
    std::string Title;
    TBytes Data;
};

// PrinterNames and DefaultPrinterIndex return what the test put in Names and Default. PrintRaw
// appends to Jobs unless RefuseWith is set.
class FakeSpooler final : public IPrinterSpooler {
public:
    std::vector<std::string> Names;
    int Default = -1;
    std::vector<TFakeJob> Jobs;
    std::string RefuseWith;  // non-empty: PrintRaw throws this message

    std::vector<std::string> PrinterNames() override { return Names; }
    int DefaultPrinterIndex() override { return Default; }
    void PrintRaw(const std::string& printer, const std::string& title,
                  const TBytes& data) override {
        // A refused job is not recorded.
        if (!RefuseWith.empty()) throw ERuveloError(RefuseWith);
        Jobs.push_back({printer, title, data});
    }
};

// A serial line whose writes can be scripted: `Accept` lists how many bytes each Send takes (-1
// or an exhausted list: all of them).
class FakeSerialLine final : public ISerialLine {
public:
    // The state lives outside the line through a shared_ptr, so the test can script and inspect it
    // while the code under test owns the FakeSerialLine.
    struct TState {
        bool Open = false;
        std::string Port;
        // Every port opened, in order, including reopenings of the same port.
        std::vector<std::string> Opened;
        std::vector<TBytes> Writes;
        std::deque<int> Accept;
        TBytes Incoming;
        // One entry per Configure call, formatted as "baud dataBits parity stopCode softFlow
        // hardFlow". The booleans stream as 0 or 1, for example "9600 8 N 1 0 0".
        std::vector<std::string> Configured;
        bool Rts = false;
        bool Dtr = false;
        // Given the port being opened. A non-zero code makes Open throw ECommunicationError with
        // that code and leaves Open, Port and Opened untouched.
        std::function<int(const std::string&)> OpenError;  // returns an error code or 0
    };
    explicit FakeSerialLine(std::shared_ptr<TState> state) : S(std::move(state)) {}

    void Open(const std::string& port) override {
        if (S->OpenError) {
            if (const int code = S->OpenError(port); code != 0) {
                throw ECommunicationError(code, "fake");
            }
        }
        S->Open = true;
        S->Port = port;
        S->Opened.push_back(port);
    }
    // Only clears Open. Port and Opened keep their values.
    void Close() noexcept override { S->Open = false; }
    bool IsOpen() const override { return S->Open; }
    void Configure(int baud, int dataBits, char parity, int stopCode, bool softFlow,
                   bool hardFlow) override {
        std::ostringstream text;
        text << baud << ' ' << dataBits << ' ' << parity << ' ' << stopCode << ' ' << softFlow
             << ' ' << hardFlow;
        S->Configured.push_back(text.str());
    }
    void SetRTS(bool on) override { S->Rts = on; }
    void SetDTR(bool on) override { S->Dtr = on; }
    // CTS always reads false and DSR always reads true.
    bool CTS() override { return false; }
    bool DSR() override { return true; }
    // On a closed line, Send throws code 9994. Otherwise it records the whole buffer in Writes,
    // even when only part is reported as taken, and ignores the timeout. With Accept {3, -1} and
    // 10-byte sends, it returns 3, then 10, then 10 for every later send.
    int Send(const char* data, int size, int) override {
        if (!S->Open) throw ECommunicationError(9994, SerialLineErrorText(9994));
        int take = size;
        if (!S->Accept.empty()) {
            if (S->Accept.front() >= 0) take = std::min(size, S->Accept.front());
            S->Accept.pop_front();
        }
        S->Writes.emplace_back(data, static_cast<size_t>(size));
        return take;
    }
    // Hands out up to capacity bytes from the front of Incoming and removes them. An empty
    // Incoming returns 0 at once, whatever the timeout.
    int RecvSome(char* buffer, int capacity, int) override {
        const int n = std::min(capacity, static_cast<int>(S->Incoming.size()));
        S->Incoming.copy(buffer, static_cast<size_t>(n));
        S->Incoming.erase(0, static_cast<size_t>(n));
        return n;
    }
    int WaitingBytes() override { return static_cast<int>(S->Incoming.size()); }
    void Purge() override { S->Incoming.clear(); }
    // Codes 2 and 5 count as unavailable; every other code does not.
    bool IsUnavailableError(int code) const override { return code == 2 || code == 5; }
    std::vector<std::string> ExtraPortCandidates() const override { return {"/dev/ttyUSB0"}; }

private:
    std::shared_ptr<TState> S;
};

// Accepts connections on an ephemeral 127.0.0.1 port and keeps each connection's bytes. When
// `Answer` is set, every piece received is passed to it and what it returns is written back.
class TLoopbackListener {
public:
    using TAnswer = std::function<std::string(const std::string& received)>;

    // Port 0 lets the system pick a free port. Accept is queued before the worker thread starts,
    // so run has pending work and keeps running.
    explicit TLoopbackListener(TAnswer answer = {})
        : FAnswer(std::move(answer)),
          FAcceptor(FIo, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
        Accept();
        FThread = std::thread([this] { FIo.run(); });
    }
    // stop makes run return on the worker thread, which is joined before the members are
    // destroyed.
    ~TLoopbackListener() {
        FIo.stop();
        if (FThread.joinable()) FThread.join();
    }
    TLoopbackListener(const TLoopbackListener&) = delete;
    TLoopbackListener& operator=(const TLoopbackListener&) = delete;

    // Valid from construction, because the acceptor is bound in the initializer list.
    unsigned short Port() const { return FAcceptor.local_endpoint().port(); }

    // Returns a copy taken under the lock. Entries are indexed in the order connections were
    // accepted.
    std::vector<std::string> Connections() const {
        std::lock_guard<std::mutex> lock(FMutex);
        return FConnections;
    }
    // Concatenates the connections in accept order, not in the order their bytes arrived.
    std::string All() const {
        std::string all;
        for (const std::string& c : Connections()) all += c;
        return all;
    }
    // Waits until `size` bytes arrived in total or the limit passed; returns all bytes.
    std::string WaitFor(size_t size, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        // Polls every 10 ms. When the limit passes, the result can be shorter than size, and it
        // can also be longer.
        while (All().size() < size && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return All();
    }
    // Waits until `count` connections were closed by the peer.
    bool WaitClosed(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        // FClosed counts sessions whose read failed. That includes the end of stream after a peer
        // close and any other read error.
        while (FClosed.load() < count && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return FClosed.load() >= count;
    }

private:
    // One accepted connection. Each pending read handler holds a shared_ptr to it, so the session
    // lives while reads keep being queued and is freed after the read that fails.
    struct TSession : std::enable_shared_from_this<TSession> {
        TSession(TLoopbackListener& owner, asio::ip::tcp::socket socket, size_t index)
            : Owner(owner), Socket(std::move(socket)), Index(index) {}
        void Read() {
            auto self = shared_from_this();
            Socket.async_read_some(asio::buffer(Buffer), [self](asio::error_code ec, size_t n) {
                if (ec) {
                    ++self->Owner.FClosed;
                    return;
                }
                const std::string piece(self->Buffer.data(), n);
                {
                    std::lock_guard<std::mutex> lock(self->Owner.FMutex);
                    // The index is fixed at accept time and FConnections only grows, so it stays
                    // valid. The lock is needed because test threads read FConnections.
                    self->Owner.FConnections[self->Index] += piece;
                }
                if (self->Owner.FAnswer) {
                    // The reply lives in a shared_ptr captured by the write handler, so its buffer
                    // outlives the async write. Write errors are ignored, and the next read is
                    // queued without waiting for the write to finish.
                    auto reply = std::make_shared<std::string>(self->Owner.FAnswer(piece));
                    if (!reply->empty()) {
                        asio::async_write(self->Socket, asio::buffer(*reply),
                                          [self, reply](asio::error_code, size_t) {});
                    }
                }
                self->Read();
            });
        }
        TLoopbackListener& Owner;
        asio::ip::tcp::socket Socket;
        size_t Index;
        std::array<char, 4096> Buffer{};
    };

    // Each accepted connection gets a new empty slot before its session starts reading, and then
    // Accept queues the next accept. An error ends this chain.
    void Accept() {
        FAcceptor.async_accept([this](asio::error_code ec, asio::ip::tcp::socket socket) {
            if (ec) return;
            size_t index;
            {
                std::lock_guard<std::mutex> lock(FMutex);
                index = FConnections.size();
                FConnections.emplace_back();
            }
            std::make_shared<TSession>(*this, std::move(socket), index)->Read();
            Accept();
        });
    }

    TAnswer FAnswer;
    asio::io_context FIo;
    asio::ip::tcp::acceptor FAcceptor;
    std::thread FThread;
    mutable std::mutex FMutex;
    std::vector<std::string> FConnections;
    // Atomic because it is incremented on the io thread and read from the test thread in
    // WaitClosed.
    std::atomic<size_t> FClosed{0};
};

}  // namespace ruvelo::testing

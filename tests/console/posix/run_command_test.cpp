// ruvelo-print run and configure as real processes, against a loopback platform (cpp-httplib) and
// a loopback TCP printer: the first cycle's activity lines, a queued document printed and
// accepted, and SIGTERM ending the process with status 0.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/app_test_support.h"

// Passed to posix_spawn so that each child inherits the test's environment.
extern char** environ;

namespace ruvelo {
namespace {

using namespace std::chrono_literals;
using testing::ReadFileBytes;
using testing::TTempDir;
using testing::WriteFileBytes;
using Lines = std::vector<std::string>;

// The token the platform expects: Record compares every Authorization header with it. The tests
// also check it never appears in a child's stderr.
const std::string kToken = "e2e-token-0042";

// Standard base64 with '=' padding, used to embed the document in the print-queue reply. Three
// bytes give four characters; a one-byte tail gives two characters and "=="; a two-byte tail gives
// three characters and "=".
std::string Base64(const std::string& bytes) {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    // Only full groups of three bytes are handled here: i + 2 < size keeps the third index in
    // range. Each 24-bit value yields four 6-bit indices, highest first.
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned n = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                           static_cast<unsigned char>(bytes[i + 2]);
        for (int shift : {18, 12, 6, 0}) out += kAlphabet[(n >> shift) & 63];
    }
    // One or two bytes are left over; they are placed in the high bits of n, with zeros below.
    if (i < bytes.size()) {
        unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        // With two leftover bytes, the third character carries bits of the second byte; with one,
        // it is padding.
        out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// A printer on 127.0.0.1 that takes every connection and keeps what arrives. It never answers
// status requests, which the engine reads as "no news" after its time-out.
class TTcpPrinter {
public:
    // The address is zero-initialised, so sin_port is 0 and the system picks a free loopback port.
    // getsockname then reads that port back.
    TTcpPrinter() {
        FListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        // Any failure throws before the serving thread starts.
        if (bind(FListen, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            listen(FListen, 8) != 0 ||
            getsockname(FListen, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            throw std::runtime_error("printer listener");
        }
        FPort = ntohs(address.sin_port);
        // The thread starts only after FPort is set.
        FThread = std::thread([this] { Serve(); });
    }
    // Serve notices FStop within one 50 ms poll timeout. The listener is closed only after the
    // thread has ended.
    ~TTcpPrinter() {
        FStop = true;
        FThread.join();
        close(FListen);
    }
    int Port() const { return FPort; }
    std::string Received() {
        std::lock_guard<std::mutex> lock(FMutex);
        return FBytes;
    }

private:
    // One poll loop watches the listener in slot 0 and every accepted client. Bytes from all
    // clients are appended to a single buffer.
    void Serve() {
        std::vector<pollfd> fds{{FListen, POLLIN, 0}};
        while (!FStop) {
            // Time-outs and poll errors just loop again, which lets FStop be checked every 50 ms.
            if (poll(fds.data(), fds.size(), 50) <= 0) continue;
            // Walks the list back to front, so erasing a closed client does not shift the entries
            // still to be visited.
            for (size_t i = fds.size(); i-- > 0;) {
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                if (i == 0) {
                    // SOCK_CLOEXEC keeps spawned children from inheriting client sockets, just as
                    // it does for the listener.
                    const int client = accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
                    if (client >= 0) fds.push_back({client, POLLIN, 0});
                    continue;
                }
                char buffer[4096];
                const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
                if (n > 0) {
                    std::lock_guard<std::mutex> lock(FMutex);
                    FBytes.append(buffer, static_cast<size_t>(n));
                } else {
                    // A read of 0 (the peer closed) or an error closes the client and drops it
                    // from the list.
                    close(fds[i].fd);
                    fds.erase(fds.begin() + static_cast<std::ptrdiff_t>(i));
                }
            }
        }
        // Slot 0 is the listener, which the destructor closes.
        for (size_t i = 1; i < fds.size(); ++i) close(fds[i].fd);
    }

    int FListen = -1;
    int FPort = 0;
    std::atomic<bool> FStop{false};
    std::mutex FMutex;
    std::string FBytes;
    std::thread FThread;
};

// The platform: one indoor order 42 that becomes a queued document once asked to print, and
// leaves the queue once accepted.
class TPlatform {
public:
    // The platform's state is derived from the recorded calls. New-orders lists order 42 until
    // request-print is seen; the queue then holds its document until accept is seen.
    explicit TPlatform(int printerPort) {
        const std::string document = Base64("<ce>Pedido 42 - Mesa 7</ce>\n<corte>");
        FServer.Get("/stores/printing-configuration",
                    [this, printerPort](const httplib::Request& request, httplib::Response& reply) {
                        Record(request);
                        reply.set_content(
                            R"({"printing_configuration":{"printing_service_enabled":true,)"
                            R"("indoor_auto_accept":true,"indoor_play_sound":true,)"
                            R"("indoor_num_copies":1,"delivery_auto_accept":false,)"
                            R"("delivery_play_sound":false,"delivery_num_copies":1},)"
                            R"("printing_groups":[{"id":7,"name":"Cozinha","printer_path":)"
                            R"("TCP:127.0.0.1:)" +
                                std::to_string(printerPort) +
                                R"(","columns":48,"template":"","default":true}]})",
                            "application/json");
                    });
        FServer.Get(
            "/orders/new", [this](const httplib::Request& request, httplib::Response& reply) {
                Record(request);
                // exchange(0) makes the delay one-shot. NewOrdersStarted is set before the sleep,
                // so the test can signal while the reply is held back.
                if (const int delay = FNewOrdersDelayMs.exchange(0)) {
                    FNewOrdersStarted = true;
                    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
                }
                // Once request-print has been seen, no new orders are reported.
                reply.set_content(Requested() ? R"({"orders":[]})"
                                              : R"({"orders":[{"id":42,"service_type_id":1}]})",
                                  "application/json");
            });
        // The service posts no body and no Content-Length (as an HTTP/1.0 client may); a
        // handler that takes the content reader answers without waiting for a body.
        FServer.Post("/orders/42/request-print",
                     [this](const httplib::Request& request, httplib::Response& reply,
                            const httplib::ContentReader&) {
                         Record(request);
                         reply.set_content("{}", "application/json");
                     });
        FServer.Get("/orders/print-queue", [this, document](const httplib::Request& request,
                                                            httplib::Response& reply) {
            Record(request);
            // The document is queued only between request-print and accept.
            const bool queued = Requested() && !Seen("POST /orders/42/accept");
            reply.set_content(queued ? R"({"orders":[{"id":42,"service_type_id":1,"documents":[)"
                                       R"({"printer":"","printing_group_id":7,"document":")" +
                                           document + R"("}]}]})"
                                     : std::string(R"({"orders":[]})"),
                              "application/json");
        });
        FServer.Post("/orders/42/accept",
                     [this](const httplib::Request& request, httplib::Response& reply,
                            const httplib::ContentReader&) {
                         Record(request);
                         reply.set_content("{}", "application/json");
                     });
        // Binds to a free loopback port, then serves on its own thread.
        FPort = FServer.bind_to_any_port("127.0.0.1");
        FThread = std::thread([this] { FServer.listen_after_bind(); });
    }
    ~TPlatform() {
        FServer.stop();
        FThread.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(FPort); }
    Lines Calls() {
        std::lock_guard<std::mutex> lock(FMutex);
        return FCalls;
    }
    bool Seen(const std::string& call) {
        std::lock_guard<std::mutex> lock(FMutex);
        return std::find(FCalls.begin(), FCalls.end(), call) != FCalls.end();
    }
    // The next new-orders call answers only after `ms`; NewOrdersStarted tells it arrived.
    void DelayNextNewOrders(int ms) { FNewOrdersDelayMs = ms; }
    bool NewOrdersStarted() const { return FNewOrdersStarted; }
    // Becomes false once any request carried a different Authorization header, and never turns
    // true again.
    bool AllAuthorized() {
        std::lock_guard<std::mutex> lock(FMutex);
        return FAuthorized;
    }
    // The Authorization header of every request, in order.
    Lines Tokens() {
        std::lock_guard<std::mutex> lock(FMutex);
        return FTokens;
    }

private:
    bool Requested() { return Seen("POST /orders/42/request-print"); }
    // Records the method and path and the Authorization header, and updates FAuthorized, all under
    // one lock.
    void Record(const httplib::Request& request) {
        std::lock_guard<std::mutex> lock(FMutex);
        FCalls.push_back(request.method + " " + request.path);
        FTokens.push_back(request.get_header_value("Authorization"));
        FAuthorized = FAuthorized && request.get_header_value("Authorization") == kToken;
    }

    httplib::Server FServer;
    int FPort = 0;
    std::thread FThread;
    std::mutex FMutex;
    Lines FCalls;
    Lines FTokens;
    bool FAuthorized = true;
    // Atomics, because the handlers run on server threads while the test reads these values
    // without the mutex.
    std::atomic<int> FNewOrdersDelayMs{0};
    std::atomic<bool> FNewOrdersStarted{false};
};

// A child process with its standard output on a pipe, read line by line.
class TChild {
public:
    // Spawns args[0] with args as its argv and the working directory set to folder. Standard
    // output goes to a pipe; standard error goes to errFile, truncated at each spawn.
    TChild(const Lines& args, const std::string& folder, const std::string& errFile) {
        int pipeFds[2];
        // With O_CLOEXEC, the write end reaches the child only through dup2, which clears the flag
        // on the new descriptor. Once the parent closes its copy, reading gives EOF when the
        // child's output ends.
        if (pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        // Ignored signals survive exec; the child starts with the defaults a shell would give.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        // SIGPIPE, SIGINT and SIGTERM are reset to their default actions in the child.
        for (int signal : {SIGPIPE, SIGINT, SIGTERM}) sigaddset(&defaults, signal);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
        std::vector<char*> argv;
        for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        // posix_spawn does not search PATH, so argv[0] must be a path to the program.
        const int failed = posix_spawn(&FPid, argv[0], &actions, &attributes, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        // The parent's write end is closed so that reads see EOF once the child stops writing.
        close(pipeFds[1]);
        FOut = pipeFds[0];
        if (failed != 0) {
            close(FOut);
            throw std::runtime_error("cannot start " + args[0]);
        }
    }
    // A child not yet reaped by Wait is killed and reaped here.
    ~TChild() {
        if (FPid > 0) {
            kill(FPid, SIGKILL);
            waitpid(FPid, nullptr, 0);
        }
        if (FOut >= 0) close(FOut);
    }
    // The next line of standard output, or false when none came before the deadline or at EOF.
    bool ReadLine(std::string& line, std::chrono::steady_clock::time_point deadline) {
        // Returns a line already buffered first. Otherwise it reads more until a newline arrives,
        // the deadline passes, or EOF. The line is returned without its '\n'.
        for (;;) {
            const size_t newline = FBuffer.find('\n');
            if (newline != std::string::npos) {
                line = FBuffer.substr(0, newline);
                FBuffer.erase(0, newline + 1);
                return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd fd{FOut, POLLIN, 0};
            // A poll time-out or interruption loops back to recheck the deadline.
            if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
            char buffer[1024];
            const ssize_t n = read(FOut, buffer, sizeof buffer);
            // 0 is EOF, reached when the child's standard output is closed.
            if (n <= 0) return false;
            FBuffer.append(buffer, static_cast<size_t>(n));
        }
    }
    // Waits for the exit; the status, or -1 after the deadline.
    int Wait(std::chrono::seconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            // Polled every 20 ms without blocking. A child killed by a signal is reported as 128
            // plus the signal number.
            if (waitpid(FPid, &status, WNOHANG) == FPid) {
                FPid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(20ms);
        }
        // -1 means still running. FPid is kept, so the destructor will kill the child.
        return -1;
    }
    void Signal(int signal) { kill(FPid, signal); }
    // The reader goes away: further writes of the child meet a closed pipe.
    void CloseOutput() {
        // After this, ReadLine must not be called.
        close(FOut);
        FOut = -1;
    }

private:
    pid_t FPid = -1;
    int FOut = -1;
    std::string FBuffer;
};

class RunCommandTest : public ::testing::Test {
protected:
    const std::string Program = std::string(RUVELO_BIN_DIR) + "/ruvelo-print";
    TTempDir Dir;
    const std::string Config = Dir.File("ruvelo.ini");
    const std::string Err = Dir.File("stderr.txt");

    // The exchange logs of failed API calls, for failure messages.
    std::string ExchangeLogs() const {
        std::string all;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(Dir.File("logs"), ignored)) {
            all += entry.path().string() + ":\n" + ReadFileBytes(entry.path().string()) + "\n";
        }
        return all;
    }

    // Reads lines until `count` arrived or the deadline passed; strips the time stamps.
    static Lines ReadMessages(TChild& child, size_t count, std::chrono::seconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        Lines messages;
        std::string line;
        while (messages.size() < count && child.ReadLine(line, deadline)) {
            messages.push_back(testing::TRecordingView::StripStamp(line));
        }
        return messages;
    }
};

TEST_F(RunCommandTest, ConfigureThenRunPrintsAQueuedDocumentAndQuitsOnSigterm) {
    ASSERT_EQ(access(Program.c_str(), X_OK), 0) << Program << " is missing";
    // The printer is created before the platform, because the platform's configuration needs its
    // port.
    TTcpPrinter printer;
    TPlatform platform(printer.Port());

    {
        TChild configure(
            {Program, "configure", "--token", kToken, "--url", platform.Url(), "--config", Config},
            Dir.Path(), Err);
        // Four lines are asked for but three are expected. Configure's output must end after three
        // lines, so no extra line is printed.
        EXPECT_EQ(
            ReadMessages(configure, 4, 20s),
            (Lines{"Token e URL salvos com sucesso", "Novos valores das variaveis de ambiente",
                   "Token: **********0042 URL: " + platform.Url()}));
        EXPECT_EQ(configure.Wait(20s), 0);
    }
    EXPECT_EQ(ReadFileBytes(Config),
              "[client]\r\ntoken=" + kToken + "\r\nurl=" + platform.Url() + "\r\n");

    // A 2-second interval between cycles.
    TChild run({Program, "run", "--config", Config, "--logs", Dir.File("logs"), "--interval", "2"},
               Dir.Path(), Err);
    const Lines expected{"Listando impressoras disponiveis",
                         "Serviço iniciado",
                         "Verificando pedidos",
                         "Carregando configurações de impressão",
                         "Novos pedidos indoor: 1",
                         "Enviando order 42 para impressão",
                         "Pedidos na fila para impressão: 1",
                         "Verificando pedidos"};  // the second cycle: nothing left to do
    // Eight lines span two cycles: the first prints order 42, and the second finds nothing.
    EXPECT_EQ(ReadMessages(run, expected.size(), 60s), expected)
        << "stderr: " << ReadFileBytes(Err) << "\nexchange logs:\n"
        << ExchangeLogs();
    // The decoded document text reached the TCP printer.
    EXPECT_NE(printer.Received().find("Pedido 42 - Mesa 7"), std::string::npos);
    EXPECT_TRUE(platform.Seen("POST /orders/42/request-print"));
    EXPECT_TRUE(platform.Seen("POST /orders/42/accept"));
    EXPECT_TRUE(platform.AllAuthorized());

    // SIGTERM ends the service with status 0.
    run.Signal(SIGTERM);
    EXPECT_EQ(run.Wait(30s), 0) << ReadFileBytes(Err);
    EXPECT_EQ(ReadFileBytes(Err).find(kToken), std::string::npos);
}

TEST_F(RunCommandTest, SigtermDuringACycleLetsTheCycleFinishBeforeExit) {
    ASSERT_EQ(access(Program.c_str(), X_OK), 0) << Program << " is missing";
    TTcpPrinter printer;
    TPlatform platform(printer.Port());
    // Only the first new-orders call is held back, by 1.5 s.
    platform.DelayNextNewOrders(1500);
    WriteFileBytes(Config, "[client]\r\ntoken=" + kToken + "\r\nurl=" + platform.Url() + "\r\n");
    TChild run({Program, "run", "--config", Config, "--logs", Dir.File("logs"), "--interval", "1"},
               Dir.Path(), Err);
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    // Waits until the handler has started, so the signal falls inside the cycle.
    while (!platform.NewOrdersStarted() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(platform.NewOrdersStarted());
    run.Signal(SIGTERM);  // while the cycle waits for the platform
    // The whole cycle still runs: the order is printed and accepted, and no further cycle starts.
    EXPECT_EQ(ReadMessages(run, 100, 30s),
              (Lines{"Listando impressoras disponiveis", "Serviço iniciado", "Verificando pedidos",
                     "Carregando configurações de impressão", "Novos pedidos indoor: 1",
                     "Enviando order 42 para impressão", "Pedidos na fila para impressão: 1"}));
    EXPECT_EQ(run.Wait(20s), 0);
    EXPECT_TRUE(platform.Seen("POST /orders/42/accept"));
    EXPECT_NE(printer.Received().find("Pedido 42 - Mesa 7"), std::string::npos);
}

TEST_F(RunCommandTest, InvalidSettingsKeepTheProcessIdleUntilSigint) {
    ASSERT_EQ(access(Program.c_str(), X_OK), 0) << Program << " is missing";
    // Dir holds no settings file, so the service goes Idle.
    TChild run({Program, "run", "--config", Config, "--interval", "1"}, Dir.Path(), Err);
    EXPECT_EQ(
        ReadMessages(run, 5, 20s),
        (Lines{"Listando impressoras disponiveis", "O arquivo ruvelo.ini não existe",
               "Um novo arquivo será criado", "Url ou Token inválido", "Url ou Token inválido"}));
    // -1 after 2 s means the Idle process is still running.
    EXPECT_EQ(run.Wait(2s), -1);  // still running, Idle
    run.Signal(SIGINT);
    // SIGINT also ends the service with status 0.
    EXPECT_EQ(run.Wait(20s), 0);
    const std::string err = ReadFileBytes(Err);
    const size_t notice = err.find("Serviço parado");
    ASSERT_NE(notice, std::string::npos) << err;
    // The Idle notice is written to stderr exactly once.
    EXPECT_EQ(err.find("Serviço parado", notice + 1), std::string::npos) << "said only once";
}

TEST_F(RunCommandTest, AClosedOutputPipeDoesNotStopTheService) {
    ASSERT_EQ(access(Program.c_str(), X_OK), 0) << Program << " is missing";
    // Settings valid enough for the service to start.
    WriteFileBytes(Config, "[client]\r\ntoken=t-1\r\nurl=http://127.0.0.1:1\r\n");
    TChild run({Program, "run", "--config", Config, "--logs", Dir.File("logs"), "--interval", "1"},
               Dir.Path(), Err);
    EXPECT_EQ(ReadMessages(run, 2, 20s),
              (Lines{"Listando impressoras disponiveis", "Serviço iniciado"}));
    // The spawn reset SIGPIPE to its default action, so the service has to survive writes to the
    // closed pipe by its own means.
    run.CloseOutput();
    EXPECT_EQ(run.Wait(3s), -1) << "the service ended when its log reader went away";
    run.Signal(SIGTERM);
    EXPECT_EQ(run.Wait(20s), 0);
}

TEST_F(RunCommandTest, BadCommandLinesFailWithAMessage) {
    ASSERT_EQ(access(Program.c_str(), X_OK), 0) << Program << " is missing";
    // Covers a zero interval, a malformed interval, a missing value, an extra argument, and
    // configure without --url.
    const Lines cases[] = {
        {Program, "run", "--interval", "0"},    {Program, "run", "--interval", "3x"},
        {Program, "run", "--interval"},         {Program, "run", "extra"},
        {Program, "configure", "--token", "t"},
    };
    for (const auto& args : cases) {
        TChild child(args, Dir.Path(), Err);
        // stderr is truncated for each child, so each check reads only that child's output.
        EXPECT_EQ(child.Wait(20s), 2) << args.back();
        EXPECT_NE(ReadFileBytes(Err).find("ruvelo-print"), std::string::npos) << args.back();
    }
    // None of the rejected command lines wrote a settings file.
    EXPECT_FALSE(std::filesystem::exists(Config));
}

TEST_F(RunCommandTest, ConfigureWhileRunningChangesTheTokenOfTheNextRequest) {
    ASSERT_EQ(access(Program.c_str(), X_OK), 0) << Program << " is missing";
    TTcpPrinter printer;
    TPlatform platform(printer.Port());
    WriteFileBytes(Config, "[client]\r\ntoken=" + kToken + "\r\nurl=" + platform.Url() + "\r\n");
    const std::string logs = Dir.File("logs");
    TChild run({Program, "run", "--config", Config, "--logs", logs, "--interval", "1"}, Dir.Path(),
               Err);
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    // Waits until the running service has made its first request.
    while (platform.Tokens().empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_FALSE(platform.Tokens().empty()) << ReadFileBytes(Err);

    const std::string configureErr = Dir.File("configure.txt");
    // Configure is given the service's own logs folder, and reports on stderr that a service is
    // running there.
    TChild configure({Program, "configure", "--token", "new-token-7", "--url", platform.Url(),
                      "--config", Config, "--logs", logs},
                     Dir.Path(), configureErr);
    EXPECT_EQ(configure.Wait(20s), 0);
    EXPECT_NE(ReadFileBytes(configureErr).find("O serviço em execução (processo"),
              std::string::npos)
        << ReadFileBytes(configureErr);
    // The number of requests recorded before waiting for the new token.
    const size_t before = platform.Tokens().size();
    while (platform.Tokens().back() != "new-token-7" &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    const Lines tokens = platform.Tokens();
    ASSERT_EQ(tokens.back(), "new-token-7");
    // Once the new token is used, the old one never comes back; the configuration is reloaded.
    const auto first =
        std::find(tokens.begin() + static_cast<long>(before) - 1, tokens.end(), "new-token-7");
    EXPECT_EQ(std::find(first, tokens.end(), kToken), tokens.end());
    const Lines calls = platform.Calls();
    // The first request with the new token fetches the printing configuration: the reload
    // refetches it before anything else.
    EXPECT_EQ(calls[static_cast<size_t>(first - tokens.begin())],
              "GET /stores/printing-configuration");
    run.Signal(SIGTERM);
    EXPECT_EQ(run.Wait(20s), 0);
}

TEST_F(RunCommandTest, StatusExitCodesFollowTheService) {
    ASSERT_EQ(access(Program.c_str(), X_OK), 0) << Program << " is missing";
    const std::string logs = Dir.File("logs");
    std::string statusOut;  // standard output of the last status command
    // Each call reads the status command's output to EOF, then returns its exit code.
    auto status = [&](const Lines& extra = {}) {
        Lines args{Program, "status", "--logs", logs};
        args.insert(args.end(), extra.begin(), extra.end());
        TChild child(args, Dir.Path(), Dir.File("status-err.txt"));
        statusOut.clear();
        std::string line;
        while (child.ReadLine(line, std::chrono::steady_clock::now() + 20s)) {
            statusOut += line + "\n";
        }
        return child.Wait(20s);
    };
    // With no status file yet, the exit code is 3.
    EXPECT_EQ(status(), 3) << "no status file yet";

    TTcpPrinter printer;
    TPlatform platform(printer.Port());
    WriteFileBytes(Config, "[client]\r\ntoken=" + kToken + "\r\nurl=" + platform.Url() + "\r\n");
    TChild run({Program, "run", "--config", Config, "--logs", logs, "--interval", "1"}, Dir.Path(),
               Err);
    // Polls status every 100 ms for up to 30 s and returns the last code seen.
    auto waitFor = [&](int expected) {
        int last = -1;
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while ((last = status()) != expected && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(100ms);
        }
        return last;
    };
    EXPECT_EQ(waitFor(0), 0) << statusOut;
    EXPECT_EQ(status({"--config", Config}), 0);
    // A settings file other than the service's gives 3.
    EXPECT_EQ(status({"--config", Dir.File("other.ini")}), 3);

    // A platform nobody answers: the next cycles fail.
    WriteFileBytes(Config + ".new",
                   "[client]\r\ntoken=" + kToken + "\r\nurl=http://127.0.0.1:1\r\n");
    // The settings are replaced in one step, as the running service expects.
    std::filesystem::rename(Config + ".new", Config);
    EXPECT_EQ(waitFor(1), 1);
    // The status output carries the failed cycle's error text.
    EXPECT_NE(statusOut.find("Http Code: 500"), std::string::npos) << statusOut;

    run.Signal(SIGTERM);
    EXPECT_EQ(run.Wait(20s), 0);
    // Once the service has ended, status returns 3 again.
    EXPECT_EQ(status(), 3) << "the service has ended";
}

}  // namespace
}  // namespace ruvelo

// Delivery under faults: the real ruvelo-print process ("run --interval 1") against the loopback
// platform and printers that misbehave the way real ones do. A printer that closes the connection
// mid-ticket, one that stops reading under an 8 MB ticket, one that reports paper out only after
// the ticket; a print queue that lists an order twice, a document with broken Base64, a 50 MB
// error page, and finally a platform that stalls, stopped with SIGTERM. At the end every order is
// counted: printed once, twice, confirmed without its ticket, never printed.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "child_process.h"
#include "simulator/platform_simulator.h"
#include "simulator_test_support.h"

namespace ruvelo::simulator {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// How a fault printer treats one connection.
enum class TMode {
    Normal,
    CloseMidTicket,       // answers the status, takes ~500 bytes of the ticket, closes
    StopReading,          // answers the status, then reads nothing more
    PaperOutAfterTicket,  // status fine before the ticket; after it, the paper end is sensed
};

// A thermal printer on a loopback port that answers DLE EOT, GS I and GS r as an Epson printer
// does, in sequence with the data, and keeps each connection's printed bytes. The n-th connection
// that sends data follows script[n]; later ones are Normal.
class TFaultPrinter {
public:
    explicit TFaultPrinter(std::vector<TMode> script) : FScript(std::move(script)) {
        FListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int one = 1;
        ::setsockopt(FListener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(FListener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(FListener, 16) != 0) {
            throw std::runtime_error("listen failed");
        }
        socklen_t length = sizeof address;
        ::getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &length);
        FPort = ntohs(address.sin_port);
        FAccept = std::thread([this] { AcceptLoop(); });
    }
    ~TFaultPrinter() {
        FStop = true;
        ::shutdown(FListener, SHUT_RDWR);
        FAccept.join();
        for (std::thread& t : FSessions) t.join();
        ::close(FListener);
    }
    TFaultPrinter(const TFaultPrinter&) = delete;
    TFaultPrinter& operator=(const TFaultPrinter&) = delete;

    std::string PortString() const { return "TCP:127.0.0.1:" + std::to_string(FPort); }

    struct TJob {
        std::string Printed;    // data bytes, requests removed
        bool PaperOut = false;  // the printer reported the paper end for this job
    };
    std::vector<TJob> Jobs() const {
        std::lock_guard<std::mutex> lock(FMutex);
        return FJobs;
    }

private:
    void AcceptLoop() {
        while (!FStop) {
            const int fd = ::accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                if (FStop) return;
                continue;
            }
            FSessions.emplace_back([this, fd] { Serve(fd); });
        }
    }

    void Serve(int fd) {
        std::string pending;
        int job = -1;
        TMode mode = TMode::Normal;
        size_t taken = 0;
        char buffer[65536];
        for (;;) {
            if (FStop) break;
            if (mode == TMode::StopReading && taken > 0) {
                // Reads nothing more: the sender's buffers fill up.
                std::this_thread::sleep_for(50ms);
                continue;
            }
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            pending.append(buffer, static_cast<size_t>(n));
            std::string answers;
            std::string printed;
            size_t i = 0;
            while (i < pending.size()) {
                const char c = pending[i];
                if ((c == '\x10' || c == '\x1D') && i + 2 >= pending.size()) break;
                if (c == '\x10' && pending[i + 1] == '\x04') {
                    const bool out = mode == TMode::PaperOutAfterTicket && taken > 0;
                    const char n2 = pending[i + 2];
                    answers += n2 == 1   ? (out ? '\x1E' : '\x16')
                               : n2 == 2 ? (out ? '\x32' : '\x12')
                                         : (out ? '\x72' : '\x12');
                    i += 3;
                    continue;
                }
                if (c == '\x1D' && pending[i + 1] == 'I') {
                    answers +=
                        pending[i + 2] == '2' ? std::string("\x02", 1) : std::string("_EPSON\0", 7);
                    i += 3;
                    continue;
                }
                if (c == '\x1D' && pending[i + 1] == 'r') {
                    const bool out =
                        mode == TMode::PaperOutAfterTicket && taken + printed.size() > 0;
                    answers += out ? '\x0F' : '\0';
                    if (out) MarkPaperOut(job);
                    i += 3;
                    continue;
                }
                if (job < 0) {
                    // The first data byte opens the job, so a request in the same piece of the
                    // stream already belongs to it.
                    std::lock_guard<std::mutex> lock(FMutex);
                    job = static_cast<int>(FJobs.size());
                    FJobs.emplace_back();
                    mode = static_cast<size_t>(job) < FScript.size() ? FScript[job] : TMode::Normal;
                }
                printed += pending[i++];
            }
            pending.erase(0, i);
            if (!printed.empty()) {
                if (job < 0) {
                    std::lock_guard<std::mutex> lock(FMutex);
                    job = static_cast<int>(FJobs.size());
                    FJobs.emplace_back();
                    mode = static_cast<size_t>(job) < FScript.size() ? FScript[job] : TMode::Normal;
                }
                if (mode == TMode::CloseMidTicket && taken + printed.size() > 500) {
                    printed.resize(500 - std::min<size_t>(taken, 500));
                    Append(job, printed);
                    break;  // closes with the rest of the ticket unread
                }
                taken += printed.size();
                Append(job, printed);
            }
            if (!answers.empty() && ::send(fd, answers.data(), answers.size(), MSG_NOSIGNAL) < 0) {
                break;
            }
        }
        ::close(fd);
    }

    void Append(int job, const std::string& bytes) {
        std::lock_guard<std::mutex> lock(FMutex);
        FJobs[static_cast<size_t>(job)].Printed += bytes;
    }
    void MarkPaperOut(int job) {
        std::lock_guard<std::mutex> lock(FMutex);
        if (job >= 0) FJobs[static_cast<size_t>(job)].PaperOut = true;
    }

    std::vector<TMode> FScript;
    int FListener = -1;
    int FPort = 0;
    std::atomic<bool> FStop{false};
    std::thread FAccept;
    std::vector<std::thread> FSessions;
    mutable std::mutex FMutex;
    std::vector<TJob> FJobs;
};

uintmax_t FolderBytes(const fs::path& folder) {
    uintmax_t total = 0;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        total += it->file_size(error);
    }
    return total;
}

// One ticket: its order's marks at both ends, so a complete print is recognisable.
TSimulatorDocument Ticket(int group, const std::string& mark, size_t filler = 0) {
    TSimulatorDocument document;
    document.printing_group_id = group;
    document.Text =
        "<n>INICIO " + mark + "</n>\n" + std::string(filler, 'x') + "\nFIM " + mark + "\n<corte>";
    return document;
}

TEST(FaultRoadTest, NoOrderIsConfirmedWithoutItsTicketAndSigtermEndsADrippingExchange) {
    const fs::path dir = MakeTempDir("faults");
    TFaultPrinter closing({TMode::CloseMidTicket});
    TFaultPrinter deaf({TMode::StopReading});
    TFaultPrinter paperOut({TMode::PaperOutAfterTicket});
    TFaultPrinter normal({});
    TFaultPrinter* printers[] = {&closing, &deaf, &paperOut, &normal};

    TPlatformSimulator platform(TSimulatorOptions{"127.0.0.1", 0, "fault-token", {}, 7});
    nlohmann::json groups = nlohmann::json::array();
    for (int g = 1; g <= 4; ++g) {
        groups.push_back({{"id", g},
                          {"name", "Grupo " + std::to_string(g)},
                          {"printer_path", printers[g - 1]->PortString()},
                          {"columns", 48}});
    }
    platform.SetConfiguration({{"printing_configuration",
                                {{"printing_service_enabled", true},
                                 {"indoor_auto_accept", true},
                                 {"indoor_play_sound", false},
                                 {"indoor_num_copies", 1},
                                 {"delivery_auto_accept", true},
                                 {"delivery_play_sound", false},
                                 {"delivery_num_copies", 1}}},
                               {"printing_groups", groups}});

    // The orders, each with one ticket marked by its own name.
    struct TOrderPlan {
        std::string Mark;
        int Group;
        size_t Filler;
        bool Broken = false;  // its Base64 lost a character: never printable
        int Id = 0;
    };
    std::vector<TOrderPlan> orders = {
        {"FECHA", 1, 2000},          // the printer closes mid-ticket
        {"SURDA", 2, 8u << 20},      // the printer stops reading under 8 MB
        {"SEMPAPEL", 3, 1000},       // paper out sensed only after the ticket
        {"DUPLICADO", 4, 100},       // listed twice in one queue answer
        {"QUEBRADO", 4, 100, true},  // broken Base64
    };
    for (int extra = 1; extra <= 5; ++extra)
        orders.push_back({"NORMAL" + std::to_string(extra), 4, 300});
    for (TOrderPlan& order : orders) {
        TSimulatorDocument document = Ticket(order.Group, order.Mark, order.Filler);
        if (order.Broken) {
            // The Base64 text with one character deleted (4n+1 characters).
            std::string encoded;
            {
                static const char* alphabet =
                    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
                const std::string& t = document.Text;
                size_t k = 0;
                for (; k + 2 < t.size(); k += 3) {
                    const unsigned v = (static_cast<unsigned char>(t[k]) << 16) |
                                       (static_cast<unsigned char>(t[k + 1]) << 8) |
                                       static_cast<unsigned char>(t[k + 2]);
                    for (int shift = 18; shift >= 0; shift -= 6)
                        encoded += alphabet[(v >> shift) & 63];
                }
            }
            // A last group with padding, then one character lost in the middle: 4n+1 letters.
            encoded += "YQ==";
            encoded.erase(10, 1);
            document.Text = encoded;
            document.SendAsIs = true;
        }
        order.Id = platform.AddOrder(order.Group % 2 == 0 ? 2 : 1, {document});
    }
    // The first print-queue answer lists every order twice; the new-orders call fails twice with
    // a 50 MB error page.
    TSimulatorFault duplicate;
    duplicate.Operation = kOpPrintQueue;
    duplicate.Duplicate = true;
    platform.InjectFault(duplicate);
    TSimulatorFault huge;
    huge.Operation = kOpNewOrders;
    huge.Status = 500;
    huge.BodyBytes = 50u << 20;
    huge.Count = 2;
    platform.InjectFault(huge);
    platform.Start();
    std::ofstream(dir / "ruvelo.ini", std::ios::binary)
        << "[client]\r\ntoken=fault-token\r\nurl=" << platform.BaseUrl() << "\r\n";

    const std::string binary = std::string(RUVELO_BIN_DIR) + "/ruvelo-print";
    ASSERT_TRUE(fs::exists(binary)) << binary;
    TChildProcess service({binary, "run", "--config", (dir / "ruvelo.ini").string(), "--logs",
                           (dir / "logs").string(), "--interval", "1"},
                          (dir / "stdout.txt").string(), (dir / "stderr.txt").string());

    // Every printable order confirmed: the deaf printer's send gives up after 30 s of no
    // progress, so this takes about a minute at most.
    const auto printableAccepted = [&] {
        const TSimulatorState state = platform.State();
        const std::set<int> accepted(state.Accepted.begin(), state.Accepted.end());
        for (const TOrderPlan& order : orders) {
            if (!order.Broken && accepted.count(order.Id) == 0) return false;
        }
        return true;
    };
    const bool allAccepted = WaitUntil(printableAccepted, 150s, 100ms);
    EXPECT_TRUE(allAccepted) << ReadFile(dir / "stdout.txt") << ReadFile(dir / "stderr.txt");

    // A platform that stops answering, then SIGTERM: the exchange in progress must be cut short.
    // (A platform that drips bytes is given up by the exchange's overall deadline; the wire tests
    // of the transport show that one.)
    TSimulatorFault drip;
    drip.DelayMs = 120000;
    drip.Count = 1000;
    const int callsBefore = [&] {
        int total = 0;
        for (const auto& [name, count] : platform.State().Calls) total += count;
        return total;
    }();
    platform.InjectFault(drip);
    ASSERT_TRUE(WaitUntil(
        [&] {
            int total = 0;
            for (const auto& [name, count] : platform.State().Calls) total += count;
            return total > callsBefore;
        },
        20s, 100ms));
    std::this_thread::sleep_for(1500ms);  // well inside the dripping answer
    const auto signalled = std::chrono::steady_clock::now();
    service.Signal(SIGTERM);
    const int status = service.WaitExit(15s);
    const auto took = std::chrono::steady_clock::now() - signalled;
    EXPECT_EQ(status, 0);
    EXPECT_LT(took, 5s);
    platform.Stop();

    // The count.
    const TSimulatorState state = platform.State();
    const std::set<int> accepted(state.Accepted.begin(), state.Accepted.end());
    int once = 0, twice = 0, confirmedUnprinted = 0, neverPrinted = 0;
    for (const TOrderPlan& order : orders) {
        const std::string begin = "INICIO " + order.Mark;
        const std::string end = "FIM " + order.Mark;
        int complete = 0;
        bool any = false;
        for (const TFaultPrinter::TJob& job : printers[order.Group - 1]->Jobs()) {
            const size_t at = job.Printed.find(begin);
            if (at == std::string::npos) continue;
            any = true;
            // On paper: both marks and all the filler between them, and no paper end reported.
            const size_t last = job.Printed.find(end, at);
            if (last != std::string::npos && last - at >= order.Filler && !job.PaperOut) {
                ++complete;
            }
        }
        const bool confirmed = accepted.count(order.Id) > 0;
        if (order.Broken) {
            EXPECT_FALSE(any) << order.Mark << " was printed";
            EXPECT_FALSE(confirmed) << order.Mark << " was confirmed";
            continue;
        }
        if (complete == 1) ++once;
        if (complete >= 2) ++twice;
        if (confirmed && complete == 0) ++confirmedUnprinted;
        if (complete == 0) ++neverPrinted;
        EXPECT_EQ(complete, 1) << order.Mark;
    }
    std::printf(
        "[ figures  ] %zu printable orders: printed once %d, twice %d, confirmed "
        "unprinted %d, never printed %d; broken Base64 refused; SIGTERM exit %d in %lld ms\n",
        orders.size() - 1, once, twice, confirmedUnprinted, neverPrinted, status,
        static_cast<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    EXPECT_EQ(confirmedUnprinted, 0);
    EXPECT_EQ(neverPrinted, 0);
    EXPECT_EQ(twice, 0);  // no confirmation failed, so nothing needed a second print

    // Each fault left its trace, once, and the exchange logs stayed small.
    const std::string activity = ReadFile(dir / "stdout.txt");
    const auto count = [&](const std::string& text) {
        size_t n = 0;
        for (size_t at = activity.find(text); at != std::string::npos;
             at = activity.find(text, at + 1))
            ++n;
        return n;
    };
    const auto idOf = [&](const std::string& mark) {
        for (const TOrderPlan& order : orders) {
            if (order.Mark == mark) return order.Id;
        }
        return 0;
    };
    EXPECT_EQ(count(Format("Documento da ordem %d repetido na fila: já impresso neste ciclo",
                           idOf("DUPLICADO"))),
              1u);
    EXPECT_GE(
        count(Format("Documento da ordem %d com Base64 inválido: não impresso", idOf("QUEBRADO"))),
        1u);
    for (const char* mark : {"FECHA", "SURDA", "SEMPAPEL"}) {
        EXPECT_GE(count(Format("Falha ao imprimir e/ou confirmar a ordem %d", idOf(mark))), 1u)
            << mark;
    }
    EXPECT_LT(FolderBytes(dir / "logs"), 1u << 20);
    if (!HasFailure()) fs::remove_all(dir);
}

}  // namespace
}  // namespace ruvelo::simulator

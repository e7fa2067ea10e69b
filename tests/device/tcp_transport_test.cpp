// The TCP transport against a real listener on 127.0.0.1.
#include <gtest/gtest.h>

#include <asio.hpp>
#include <chrono>
#include <thread>

#include "core/stop_token.h"
#include "device/device_test_support.h"
#include "device/pos_device.h"
#include "device/pos_device_tcp.h"

namespace ruvelo {
namespace {

using namespace std::string_literals;
using testing::TLoopbackListener;
using testing::TraceMessages;
using testing::TTempDir;

std::string PortOf(const TLoopbackListener& listener) {
    return "TCP:127.0.0.1:" + std::to_string(listener.Port());
}

TBytes AllByteValues() {
    TBytes bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    return bytes;
}

TEST(TcpTransportTest, SendsBytesUnchangedInChunks) {
    TLoopbackListener listener;
    TTempDir dir;
    TPosDevice device;
    device.SetArqLOG(dir.File("trace.log"));
    device.SetPorta(PortOf(listener));
    device.Ativar();
    device.SetSendBytesCount(100);
    const TBytes data = AllByteValues();
    device.EnviaString(data);
    device.SetSendBytesCount(0);
    device.EnviaString("\x00"s + "end");
    EXPECT_EQ(listener.WaitFor(data.size() + 4), data + "\x00"s + "end");
    device.Desativar();
    EXPECT_TRUE(listener.WaitClosed(1));
    EXPECT_EQ(listener.Connections().size(), 1u);

    std::vector<std::string> chunks;
    for (const std::string& m : TraceMessages(dir.File("trace.log"))) {
        if (m.rfind("  BytesToSend:", 0) == 0 || m.rfind("  IP:", 0) == 0) chunks.push_back(m);
    }
    const std::vector<std::string> expected = {
        "  IP:127.0.0.1, Porta:" + std::to_string(listener.Port()) + ")", "  BytesToSend:100",
        "  BytesToSend:100", "  BytesToSend:100", "  BytesToSend:4"};
    EXPECT_EQ(chunks, expected);
}

TEST(TcpTransportTest, RefusedConnectionIsAnErrorAndLeavesTheFacadeInactive) {
    std::string port;
    {
        TLoopbackListener closedSoon;
        port = PortOf(closedSoon);
    }
    TPosDevice device;
    device.SetPorta(port);
    try {
        device.Ativar();
        ADD_FAILURE() << "connected to a closed port";
    } catch (const ERuveloError& e) {
        EXPECT_NE(std::string(e.what()).find("Erro de socket"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("127.0.0.1"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(device.Ativo());
    EXPECT_THROW(device.EnviaString("x"), ERuveloError);  // nothing is open
}

TEST(TcpTransportTest, ConnectionThatIsNotAnsweredEndsAtTheTimeOut) {
    // A listener that never accepts, with its one-place backlog taken: further connection
    // requests go unanswered, like a printer that is switched off.
    asio::io_context io;
    asio::ip::tcp::acceptor silent(io);
    silent.open(asio::ip::tcp::v4());
    silent.bind({asio::ip::make_address("127.0.0.1"), 0});
    silent.listen(0);
    asio::ip::tcp::socket filler(io);
    filler.connect(silent.local_endpoint());

    TPosDevice device;
    device.SetTimeOutMilissegundos(400);
    device.SetPorta("TCP:127.0.0.1:" + std::to_string(silent.local_endpoint().port()));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(device.Ativar(), ERuveloError);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(device.Ativo());
    EXPECT_LT(waited, std::chrono::seconds(5));
}

TEST(TcpTransportTest, ReadsByCountTerminatorAndTimeOut) {
    // A printer that answers the status request with one byte and the ID request with a
    // terminated text followed by more bytes.
    TLoopbackListener printer([](const std::string& received) -> std::string {
        if (received == "\x10\x04\x01") return "\x16";
        if (received == "\x1dI\x42") return "_TM-T20\0rest"s;
        return "";
    });
    TPosDevice device;
    device.SetPorta(PortOf(printer));
    device.Ativar();

    device.EnviaString("\x10\x04\x01");
    EXPECT_EQ(device.LeString(2000, 1), "\x16");

    device.EnviaString("\x1dI\x42");
    EXPECT_EQ(device.LeString(2000, 0, "\0"s), "_TM-T20");
    EXPECT_EQ(device.LeString(2000, 4), "rest");

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(device.LeString(300), "");
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(280));

    // Limpar drops an answer nobody read.
    device.EnviaString("\x10\x04\x01");
    printer.WaitFor(9);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the answer is on its way back
    device.Limpar();
    EXPECT_EQ(device.LeString(200), "");
}

TEST(TcpTransportTest, ClosingWithAnUnreadAnswerStillDeliversTheWholeTicket) {
    // A printer answers a status request nobody reads. Closing a socket with unread input resets
    // the connection, which throws away the part of the ticket still waiting to be sent. The
    // connection ends either by Desativar or by destroying an active facade (the engine's owner
    // does that at quit).
    for (const bool destroy : {false, true}) {
        TLoopbackListener printer([](const std::string& received) -> std::string {
            return received == "\x10\x04\x01" ? "\x16" : "";
        });
        const TBytes ticket(8 << 20, 'T');
        {
            TPosDevice device;
            device.SetPorta(PortOf(printer));
            device.Ativar();
            device.EnviaString("\x10\x04\x01");
            printer.WaitFor(3);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));  // answer back, unread
            device.EnviaString(ticket);
            if (!destroy) device.Desativar();
        }
        EXPECT_EQ(printer.WaitFor(3 + ticket.size()).size(), 3 + ticket.size())
            << (destroy ? "destroyed" : "deactivated");
    }
}

TEST(TcpTransportTest, BandwidthLimitStaysWithTheTransportAndSlowsTheSend) {
    TLoopbackListener listener;
    TPosDevice device;
    device.SetPorta(PortOf(listener));
    device.SetMaxBandwidth(2000);
    device.SetPorta("NULL");
    EXPECT_EQ(device.MaxBandwidth(), 0);  // the null transport has no limit of its own
    device.SetPorta(PortOf(listener));
    EXPECT_EQ(device.MaxBandwidth(), 2000);

    device.Ativar();
    device.SetSendBytesCount(100);
    const auto start = std::chrono::steady_clock::now();
    device.EnviaString(TBytes(1000, 'b'));  // 1000 bytes at 2000 bytes a second
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(450));
    EXPECT_EQ(listener.WaitFor(1000), TBytes(1000, 'b'));
}

// A printer that accepted the connection and then reads nothing: the kernel completes the
// handshake from the backlog, and the buffers fill up.
class TDeafPrinter {
public:
    TDeafPrinter() : FAcceptor(FIo, {asio::ip::make_address("127.0.0.1"), 0}) {}
    std::string PortString() const {
        return "TCP:127.0.0.1:" + std::to_string(FAcceptor.local_endpoint().port());
    }

private:
    asio::io_context FIo;
    asio::ip::tcp::acceptor FAcceptor;
};

const TBytes kHugeTicket(32 << 20, 'x');  // more than every socket buffer can hold

TEST(TcpTransportTest, PrinterThatStopsReadingFailsTheSendInsteadOfHanging) {
    TDeafPrinter printer;
    TPosDevice device;
    device.SetPorta(printer.PortString());
    device.Ativar();
    auto& tcp = dynamic_cast<TPosDeviceTCP&>(device.DispositivoAtual());
    EXPECT_EQ(tcp.SemProgressoMs(), 30000);
    tcp.SetSemProgressoMs(500);
    const auto start = std::chrono::steady_clock::now();
    try {
        device.EnviaString(kHugeTicket);
        FAIL() << "the send should have failed";
    } catch (const ERuveloError& e) {
        EXPECT_NE(std::string(e.what()).find("Erro de socket"), std::string::npos) << e.what();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(TcpTransportTest, StopRequestEndsAStuckSend) {
    TDeafPrinter printer;
    TPosDevice device;
    device.SetPorta(printer.PortString());
    device.Ativar();
    TStopToken stop;
    const TStopScope scope(stop);
    std::thread quitter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop.RequestStop();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(device.EnviaString(kHugeTicket), ERuveloError);
    const auto took = std::chrono::steady_clock::now() - start;
    quitter.join();
    EXPECT_LT(took, std::chrono::seconds(2));
}

TEST(TcpTransportTest, ReactivationOpensAFreshConnection) {
    TLoopbackListener listener;
    TPosDevice device;
    device.SetPorta(PortOf(listener));
    device.Ativar();
    device.EnviaString("one");
    device.Desativar();
    device.Ativar();
    device.EnviaString("two");
    device.Desativar();
    EXPECT_TRUE(listener.WaitClosed(2));
    const std::vector<std::string> expected = {"one", "two"};
    EXPECT_EQ(listener.Connections(), expected);
}

}  // namespace
}  // namespace ruvelo

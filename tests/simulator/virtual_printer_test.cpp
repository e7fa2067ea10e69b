// The virtual TCP printer: jobs on disk, real-time answers, switching off and on, and the
// simulator's tickets printed through the real engine and read back.
#include "simulator/virtual_printer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include "posprinter/pos_printer.h"
#include "posprinter/text_routines.h"
#include "simulator/listen_address.h"
#include "simulator/ticket_builder.h"
#include "simulator_test_support.h"

namespace ruvelo::simulator {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

class VirtualPrinterTest : public ::testing::Test {
protected:
    void SetUp() override { FDir = MakeTempDir("vprinter"); }
    void TearDown() override { std::filesystem::remove_all(FDir); }

    std::filesystem::path FDir;
};

TEST_F(VirtualPrinterTest, StoresEachConnectionAsNumberedBinAndTextFiles) {
    std::ofstream(FDir / "cozinha-0007.bin") << "old";  // a previous run's job stays untouched
    TVirtualPrinter printer({"127.0.0.1", 0, FDir, "cozinha", {}});
    printer.Start();
    const TBytes ticket = "\x1B@\x1B!\x08P\xE3o\x1B!\x00\n\x1DV\x00"s;
    {
        TTestSocket socket(printer.Port());
        socket.Send(ticket.substr(0, 5));
        socket.Send(ticket.substr(5));
    }
    { TTestSocket silent(printer.Port()); }  // a connection without bytes is no job
    ASSERT_TRUE(printer.WaitForJobs(1, 5s, true));
    {
        TTestSocket second(printer.Port());
        second.Send("x\n");
    }
    ASSERT_TRUE(printer.WaitForJobs(2, 5s, true));

    const auto jobs = printer.Jobs();
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].Number, 8);
    EXPECT_EQ(jobs[0].BinPath, FDir / "cozinha-0008.bin");
    EXPECT_EQ(ReadFile(jobs[0].BinPath), ticket);
    EXPECT_EQ(ReadFile(jobs[0].TxtPath), "[INIT][BOLD]Pão[/BOLD]\n[CUT]");
    EXPECT_EQ(ReadFile(FDir / "cozinha-0009.bin"), "x\n");
    EXPECT_EQ(ReadFile(FDir / "cozinha-0007.bin"), "old");
}

TEST_F(VirtualPrinterTest, AnswersStatusRequestsAsAPrinterWithPaper) {
    TVirtualPrinter printer({"127.0.0.1", 0, FDir, "", {}});
    printer.Start();
    TTestSocket socket(printer.Port());
    // Printer status, off-line cause, paper sensor; the last request arrives in two pieces.
    socket.Send("\x10\x04\x01\x10\x04\x02"s);
    EXPECT_EQ(socket.Receive(2), "\x16\x12"s);
    socket.Send("\x10"s);
    socket.Send("\x04\x04"s);
    EXPECT_EQ(socket.Receive(1), "\x12"s);
    socket.Send("\x1DI\x42"s);
    EXPECT_EQ(socket.Receive(8), "_Ruvelo\0"s);
    // Bytes inside a picture that look like a request are data, not a request.
    socket.Send("\x1D(L\x05\x00\x30\x70\x10\x04\x01"s + "\x10\x04\x04"s);
    EXPECT_EQ(socket.Receive(1), "\x12"s);

    // The paper sensor request (GS r 1) is answered in sequence with the data before it.
    socket.Send("ticket\x1Dr\x01"s);
    EXPECT_EQ(socket.Receive(1), "\x00"s);

    printer.SetPaperOut(true);
    socket.Send("\x10\x04\x01\x10\x04\x02\x10\x04\x04"s);
    EXPECT_EQ(socket.Receive(3), "\x1E\x32\x72"s);
    socket.Send("\x1Dr\x01"s);
    EXPECT_EQ(socket.Receive(1), "\x0F"s);
}

// The service keeps its connection open after a ticket; the ticket is announced at its cut.
TEST_F(VirtualPrinterTest, AnnouncesATicketAtItsCutWhileTheConnectionStaysOpen) {
    std::mutex mutex;
    std::vector<std::string> lines;
    TVirtualPrinter printer({"127.0.0.1", 0, FDir, "balcao", [&](const std::string& line) {
                                 std::lock_guard lock(mutex);
                                 lines.push_back(line);
                             }});
    printer.Start();
    TTestSocket socket(printer.Port());
    socket.Send("ticket\n\x1DV"s);
    socket.Send("\x00"s);
    auto count = [&] {
        std::lock_guard lock(mutex);
        return lines.size();
    };
    for (int i = 0; i < 100 && count() == 0; ++i) std::this_thread::sleep_for(20ms);
    ASSERT_EQ(count(), 1u);
    EXPECT_EQ(lines[0], "Impressora virtual balcao: trabalho 1 recebido (10 bytes) -> " +
                            (FDir / "balcao-0001.txt").string());
    socket.Send("more");
    printer.Stop();
    EXPECT_EQ(count(), 1u);  // one line per job
}

TEST_F(VirtualPrinterTest, StoppedPrinterRefusesConnectionsAndRestartsOnTheSamePort) {
    TVirtualPrinter printer({"127.0.0.1", 0, FDir, "", {}});
    printer.Start();
    const int port = printer.Port();
    TTestSocket open(port);
    open.Send("a");
    ASSERT_TRUE(printer.WaitForJobs(1, 5s));
    printer.Stop();  // also ends the open connection
    EXPECT_FALSE(TTestSocket::CanConnect(port));
    printer.Start();
    EXPECT_EQ(printer.Port(), port);
    {
        TTestSocket again(port);
        again.Send("b");
    }
    ASSERT_TRUE(printer.WaitForJobs(2, 5s, true));
    EXPECT_EQ(printer.Jobs()[1].Bytes, "b");
}

// A demo printer runs for hours: every ticket's connection thread must be let go of.
TEST_F(VirtualPrinterTest, FinishedConnectionsDoNotPileUpThreads) {
    auto threads = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                             std::filesystem::directory_iterator());
    };
    TVirtualPrinter printer({"127.0.0.1", 0, {}, "", {}});
    printer.Start();
    const auto before = threads();
    for (size_t i = 1; i <= 40; ++i) {
        {
            TTestSocket socket(printer.Port());
            socket.Send("x");
        }
        ASSERT_TRUE(printer.WaitForJobs(i, 5s, true));
    }
    {
        TTestSocket last(printer.Port());
        last.Send("y");
    }
    ASSERT_TRUE(printer.WaitForJobs(41, 5s, true));
    EXPECT_LE(threads(), before + 2);
}

TEST(ListenAddressTest, AcceptsLoopbackOnlyAndValidPorts) {
    EXPECT_EQ(ParseListenAddress("127.0.0.1:9100").Port, 9100);
    EXPECT_EQ(ParseListenAddress(":0").Host, "127.0.0.1");
    EXPECT_EQ(ParseListenAddress("localhost:80").Host, "127.0.0.1");
    EXPECT_EQ(ParseListenAddress("127.1.2.3:1").Host, "127.1.2.3");
    for (const char* bad : {"0.0.0.0:80", "10.0.0.1:80", "::1", "127.0.0.1:", "127.0.0.1:65536",
                            "127.0.0.1:12a", "127.0.0.1:-1", "nohost", "example.com:80"}) {
        EXPECT_THROW(ParseListenAddress(bad), ERuveloError) << bad;
    }
    TVirtualPrinter printer({"0.0.0.0", 0, {}, "", {}});
    EXPECT_THROW(printer.Start(), ERuveloError);
}

// The simulator's tickets go through the real engine with the service's printer settings, over
// TCP, and come back readable: accents, the pictures, the QR code, the barcode and the cut.
TEST_F(VirtualPrinterTest, SimulatorTicketsPrintThroughTheEngine) {
    TVirtualPrinter printer({"127.0.0.1", 0, FDir, "", {}});
    printer.Start();
    std::mt19937 random(7);
    const TTicketOrder order = RandomTicketOrder(4242, 2, "15/12/2026 12:30", random);

    TPosPrinter engine;
    engine.SetModelo(TPosPrinterModelo::ppEscPosEpson);
    engine.SetPaginaDeCodigo(TPosPaginaCodigo::pc1252);
    engine.SetPorta(Format("TCP:127.0.0.1:%d", printer.Port()));
    engine.SetColunasFonteNormal(42);
    engine.SetLinhasEntreCupons(30);
    engine.SetEspacoEntreLinhas(5);
    engine.SetCortaPapel(true);
    engine.SetVerificarImpressora(true);
    engine.Ativar();
    engine.Imprimir(BuildCustomerReceipt(order, 42), false, true, false, 1);
    engine.Imprimir(BuildKitchenTicket(order, 42), false, true, false, 1);
    engine.Desativar();
    ASSERT_TRUE(printer.WaitForJobs(1, 5s, true));

    const std::string text = ReadFile(printer.Jobs()[0].TxtPath);
    for (const std::string& expected :
         {"[STATUS 1]"s, "[CODEPAGE 16]"s, "[IMAGE 96×48]"s, "São Paulo"s, "Pedido 4242"s,
          "ENTREGA"s, "Taxa de entrega"s, "[QR:https://pedidos.ruvelo.com.br/acompanhar/4242]"s,
          "[BARCODE:CODE128:{BPED004242]"s, "[CUT]"s, "[IMAGE 48×24]"s, "COZINHA"s}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    }
    EXPECT_EQ(text.find("<"), std::string::npos) << "a tag reached the paper:\n" << text;
    // Item lines with prices fill the 42 columns exactly.
    std::istringstream lines(text);
    int priced = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("R$") == std::string::npos || line.find('[') != std::string::npos) continue;
        ++priced;
        EXPECT_EQ(Utf8ToCp1252(line).size(), 42u) << line;
    }
    EXPECT_GE(priced, 4);
}

}  // namespace
}  // namespace ruvelo::simulator

// The document printer and the print queue through the real engine to real ports: a loopback TCP
// printer and files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "fakes/fake_clock.h"
#include "fakes/fake_platform.h"
#include "fakes/tcp_printer.h"
#include "workflow/esc_pos_printer.h"
#include "workflow/workflow.h"

namespace ruvelo {
namespace {

namespace fs = std::filesystem;

// Line spacing 5, then character table 16 (Windows-1252).
const std::string kInit = "\x1B\x33\x05\x1B\x74\x10";

// Reads the whole file as bytes through stream iterators. A missing file gives an empty string.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class DocumentPrinterTest : public ::testing::Test {
protected:
    // The folder name combines gtest's random seed and the current test's name, so each test gets
    // its own folder. Anything left over from an earlier run with the same name is removed first.
    void SetUp() override {
        Dir = fs::temp_directory_path() /
              ("ruvelo-docprinter-" +
               std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(Dir);
        fs::create_directories(Dir);
    }
    void TearDown() override { fs::remove_all(Dir); }
    fs::path Dir;
};

TEST_F(DocumentPrinterTest, CopiesGoOutWithTheInitialisationOnTheFirstOnly) {
    testing::TcpPrinter printer;
    TEscPosPrinter document;
    // Configures the real ESC/POS printer for the loopback TCP printer's port at 48 columns.
    document.Configure(TPosPrinterModelo::ppEscPosEpson, printer.PortString(), 48);
    document.Print("Pedido 42\r\n", 2);
    // Worked: with 2 copies, the initialisation goes out once and the document twice. Each "\r\n"
    // is reduced to "\n", so the stream is kInit, then "Pedido 42\n", then "Pedido 42\n".
    const std::string expected = kInit + "Pedido 42\n" + "Pedido 42\n";
    // WaitFor blocks until that many bytes have arrived and returns them. The comparison then
    // checks the exact byte order.
    EXPECT_EQ(printer.WaitFor(expected.size()), expected);

    // Configuring again, even for the same port, starts a new initialised job.
    document.Configure(TPosPrinterModelo::ppEscPosEpson, printer.PortString(), 48);
    document.Print("x", 1);
    // The second job's bytes follow the first on the same fake printer. So the stream is the first
    // job, then a fresh kInit, then "x".
    EXPECT_EQ(printer.WaitFor(expected.size() + kInit.size() + 1), expected + kInit + "x");
}

TEST_F(DocumentPrinterTest, ActivationFailureBecomesOneMessageAndLeavesThePrinterInactive) {
    std::string deadPort;
    {
        testing::TcpPrinter closed;  // bound then released: nothing listens there any more
        deadPort = closed.PortString();
    }
    TEscPosPrinter document;
    // Configure must throw here. Reaching FAIL would mean activation succeeded on a port where
    // nothing listens.
    try {
        document.Configure(TPosPrinterModelo::ppEscPosEpson, deadPort, 48);
        FAIL() << "expected an activation failure";
    } catch (const ERuveloError& e) {
        // The message starts with a fixed prefix that names the port. The size check that follows
        // proves a non-empty reason comes after it.
        const std::string prefix = "Falha ao ativar a impressora " + deadPort + " com a mensagem ";
        EXPECT_EQ(std::string(e.what()).substr(0, prefix.size()), prefix) << e.what();
        EXPECT_GT(std::string(e.what()).size(), prefix.size());
    }
    EXPECT_THROW(document.Print("x", 1), EPosPrinterException);  // "Não está Ativo"
}

TEST_F(DocumentPrinterTest, ColumnsOutsideOneToAThousandAreLoggedAndPrintAtFortyEight) {
    // Each row holds three things: the columns asked for, the width the line is actually printed
    // at, and whether a log line is expected.
    struct Row {
        int Columns;
        int Printed;
        bool Logged;
    };
    // 0, a negative value, a huge value and 1001 all fall back to 48 and log one line. 1 and 1000
    // are the inclusive bounds and, like 32, are used as given with no log.
    const Row rows[] = {{0, 48, true}, {-5, 48, true},      {300000000, 48, true}, {1001, 48, true},
                        {1, 1, false}, {1000, 1000, false}, {32, 32, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Columns);
        std::vector<std::string> log;
        // Each row gets its own printer and log, so messages from one row cannot leak into the
        // next.
        TEscPosPrinter document([&log](const std::string& m) { log.push_back(m); });
        // The port is a file path, so the printed bytes can be read back from disk. Each row
        // writes its own file.
        const fs::path file = Dir / ("cols" + std::to_string(r.Columns) + ".prn");
        const std::string port = file.string();
        document.Configure(TPosPrinterModelo::ppEscPosEpson, port, r.Columns);
        document.Print("<ad>PEDIDO 42</ad>", 1);
        const std::string text = "PEDIDO 42";
        // Worked: at 48 columns the 9-character text gets 48 - 9 = 39 leading spaces, so it ends
        // at the right edge. At width 1 only "P" remains, because the text is cut to the width.
        const std::string line =
            r.Printed >= 9 ? std::string(static_cast<std::size_t>(r.Printed) - 9, ' ') + text
                           : text.substr(0, static_cast<std::size_t>(r.Printed));
        EXPECT_EQ(ReadFile(file), kInit + line);
        if (r.Logged) {
            // The expected log line is built with Format from the raw value asked for and the port
            // string.
            EXPECT_EQ(log, std::vector<std::string>{Format(
                               "Número de colunas inválido (%d) para a impressora %s: usando 48",
                               r.Columns, port.c_str())});
        } else {
            EXPECT_TRUE(log.empty());
        }
    }
}

TEST_F(DocumentPrinterTest, PartsLeftOutOfADocumentReachTheLog) {
    std::vector<std::string> log;
    TEscPosPrinter document([&log](const std::string& m) { log.push_back(m); });
    const fs::path file = Dir / "out.prn";
    document.Configure(TPosPrinterModelo::ppEscPosEpson, file.string(), 48);
    // A 300-byte code39 body is over the 255-byte limit. The barcode is left out, but the text on
    // both sides still prints, giving "AB".
    document.Print("A<code39>" + std::string(300, '1') + "</code39>B", 1);
    EXPECT_EQ(ReadFile(file), kInit + "AB");
    // Exactly one log line, which names the barcode type, its size and the limit.
    EXPECT_EQ(log,
              std::vector<std::string>{"Código de barras <code39> com 300 bytes excede o limite "
                                       "de 255 bytes: não impresso"});
}

class QueueThroughEngineTest : public DocumentPrinterTest {
protected:
    // Builds the engine with the fake platform and clock but the real TEscPosPrinter, so documents
    // reach real files and sockets. Platform keeps a raw pointer into the object the workflow now
    // owns.
    void SetUp() override {
        DocumentPrinterTest::SetUp();
        auto platform = std::make_unique<testing::FakePlatform>();
        Platform = platform.get();
        TWorkflowServices services;
        services.Api = std::move(platform);
        services.Clock = std::make_shared<testing::FakeClock>();
        // The printer and the workflow write to the same Log vector, so a test can look for either
        // one's messages there.
        services.Printer =
            std::make_unique<TEscPosPrinter>([this](const std::string& m) { Log.push_back(m); });
        Workflow = std::make_unique<TWorkflow>([this](const std::string& m) { Log.push_back(m); },
                                               std::move(services));
        // One copy per document, so each output holds the document exactly once after kInit.
        Platform->Config.indoor_num_copies = 1;
    }
    testing::FakePlatform* Platform = nullptr;
    std::vector<std::string> Log;
    std::unique_ptr<TWorkflow> Workflow;
};

TEST_F(QueueThroughEngineTest, TwoDocumentsOfOneOrderGoToTwoPrintersAndEachIsAccepted) {
    testing::TcpPrinter counter;
    const fs::path kitchen = Dir / "kitchen.prn";
    // Group 1 prints to a file at 48 columns and group 2 to the loopback TCP printer at 32.
    Platform->Groups = {{1, kitchen.string(), 48}, {2, counter.PortString(), 32}};
    // "Cozinha\n" and "Balcão" (Windows-1252), the second with line breaks every 4 characters.
    Platform->Queue = {{42, 1, {{"Q296aW5oYQo=", 1}, {"QmFs\r\nY+Nv\r\n", 2}}}};
    // A single cycle loads the configuration, asks for new orders, reads the queue, then prints
    // and accepts each document.
    Workflow->RunCycle();
    EXPECT_EQ(ReadFile(kitchen), kInit + "Cozinha\n");
    // Worked: 6 bytes follow kInit: "Balc", the single byte for ã, and "o". The line breaks inside
    // the Base64 do not reach the output.
    EXPECT_EQ(counter.WaitFor(kInit.size() + 6), kInit + "Balc\xE3o");
    // Accept is called once per document, so order 42, with two documents, is accepted twice.
    EXPECT_EQ(Platform->Calls, (std::vector<std::string>{"configuration", "new", "queue",
                                                         "accept 42", "accept 42"}));
}

TEST_F(QueueThroughEngineTest, GroupWithZeroColumnsPrintsAtFortyEightWithALogLine) {
    const fs::path file = Dir / "out.prn";
    Platform->Groups = {{1, file.string(), 0}};
    Platform->Queue = {{9, 1, {{"PGFkPlBFRElETyA0MjwvYWQ+", 1}}}};  // "<ad>PEDIDO 42</ad>"
    Workflow->RunCycle();
    // Worked: zero columns falls back to 48, so the right-aligned 9-character text gets 48 - 9 =
    // 39 spaces in front.
    EXPECT_EQ(ReadFile(file), kInit + std::string(39, ' ') + "PEDIDO 42");
    EXPECT_NE(std::find(Log.begin(), Log.end(),
                        "Número de colunas inválido (0) para a impressora " + file.string() +
                            ": usando 48"),
              Log.end());
    // The fallback does not stop the document: it is still accepted, and that is the last platform
    // call.
    EXPECT_EQ(Platform->Calls.back(), "accept 9");
}

TEST_F(QueueThroughEngineTest, FailedAcceptLeavesTheDocumentPrintedAndLogged) {
    const fs::path file = Dir / "out.prn";
    Platform->Groups = {{1, file.string(), 48}};
    Platform->Queue = {{7, 1, {{"UGVkaWRvIDc=", 1}}}};  // "Pedido 7"
    // The fake platform fails the acceptance of order 7.
    Platform->FailAccept = {7};
    Workflow->RunCycle();
    // The bytes reached the file before the acceptance failed, so the file still holds the printed
    // document.
    EXPECT_EQ(ReadFile(file), kInit + "Pedido 7");
    EXPECT_EQ(Log.back(), "Falha ao imprimir e/ou confirmar a ordem 7");
}

TEST_F(QueueThroughEngineTest, UnreachablePrinterEndsTheCycleWithTheActivationMessage) {
    std::string deadPort;
    {
        testing::TcpPrinter closed;
        deadPort = closed.PortString();
    }
    Platform->Groups = {{1, deadPort, 48}};
    // Two orders, both for the group on the unreachable port.
    Platform->Queue = {{1, 1, {{"YQ==", 1}}}, {2, 1, {{"Yg==", 1}}}};
    try {
        // The activation error leaves RunCycle as an exception. It is not logged per document.
        Workflow->RunCycle();
        FAIL() << "expected the cycle to end";
    } catch (const ERuveloError& e) {
        EXPECT_NE(std::string(e.what()).find("Falha ao ativar a impressora " + deadPort),
                  std::string::npos);
    }
    // No call comes after "queue", so neither order is accepted, the second one included.
    EXPECT_EQ(Platform->Calls, (std::vector<std::string>{"configuration", "new", "queue"}));
}

}  // namespace
}  // namespace ruvelo

// The simulator commands as a user starts them: "simulate", "virtual-printer" and "demo", each a
// real ruvelo-print process that serves on loopback and ends cleanly on Ctrl+C or SIGTERM.
#include <gtest/gtest.h>

#include <httplib.h>

#include <regex>

#include "child_process.h"
#include "core/errors.h"
#include "simulator_test_support.h"

namespace ruvelo::simulator {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
namespace fs = std::filesystem;

// Each test gets its own temporary folder, and the child's standard output and error are written
// to two files in it. The helpers below poll those files, because the process runs on its own and
// its output only reaches the test through them.
class SimulatorCommandsTest : public ::testing::Test {
protected:
    void SetUp() override { FDir = MakeTempDir("cli"); }
    void TearDown() override {
        // The folder is removed only after a passing test, so a failure leaves the child's output
        // and any stored jobs for inspection.
        if (!HasFailure()) fs::remove_all(FDir);
    }

    // Prepends the built ruvelo-print binary to the arguments, so callers pass only the subcommand
    // and its options. Every process started here writes to the same two output files.
    std::unique_ptr<TChildProcess> Start(std::vector<std::string> args) {
        args.insert(args.begin(), std::string(RUVELO_BIN_DIR) + "/ruvelo-print");
        return std::make_unique<TChildProcess>(args, Out(), Err());
    }
    std::string Out() const { return (FDir / "stdout.txt").string(); }
    std::string Err() const { return (FDir / "stderr.txt").string(); }

    // Waits for `pattern` in the standard output and returns its first group.
    std::string WaitForOutput(const std::string& pattern) {
        // The whole standard output is read again and searched on every try. A line printed
        // earlier therefore still matches on later calls, which is why the demo test can wait for
        // several messages one after another.
        const std::regex expression(pattern);
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < deadline) {
            std::smatch match;
            const std::string text = ReadFile(Out());
            if (std::regex_search(text, match, expression))
                return match.size() > 1 ? match[1].str() : std::string();
            std::this_thread::sleep_for(50ms);
        }
        // A timeout is a non-fatal failure that returns an empty string. Callers that need the
        // value check it themselves, for example with ASSERT_FALSE(port.empty()).
        ADD_FAILURE() << "no \"" << pattern << "\" in:\n" << ReadFile(Out()) << ReadFile(Err());
        return "";
    }

    fs::path FDir;
};

TEST_F(SimulatorCommandsTest, SimulateServesThePlatformUntilSigterm) {
    // Port 0 lets the system choose a free port. The simulator prints its base URL, and the regex
    // captures the chosen number from it.
    auto process = Start({"simulate", "--listen", "127.0.0.1:0", "--token", "abc"});
    const std::string port = WaitForOutput(R"(http://127\.0\.0\.1:(\d+))");
    ASSERT_FALSE(port.empty());
    httplib::Client client("127.0.0.1", std::stoi(port));
    // The control endpoint creates an order without a token. The orders endpoint then answers 200
    // only when the Authorization header matches the "--token" value, and 401 for any other value.
    ASSERT_EQ(client.Post("/_control/orders", "{}", "application/json")->status, 200);
    EXPECT_EQ(client.Get("/orders/new", {{"Authorization", "abc"}})->status, 200);
    EXPECT_EQ(client.Get("/orders/new", {{"Authorization", "xyz"}})->status, 401);
    process->Signal(SIGTERM);
    EXPECT_EQ(process->WaitExit(10s), 0);
}

TEST_F(SimulatorCommandsTest, VirtualPrinterStoresJobsUntilCtrlC) {
    // Port 0 again; the printer reports its own loopback address in the same "TCP:host:port" form
    // that the service uses for printer paths.
    auto process = Start({"virtual-printer", "--listen", ":0", "--out", (FDir / "jobs").string()});
    const std::string port = WaitForOutput(R"(TCP:127\.0\.0\.1:(\d+))");
    ASSERT_FALSE(port.empty());
    {
        // The inner braces close the connection before the test waits for the "job received"
        // message.
        TTestSocket socket(std::stoi(port));
        // The string is "ol", byte 0xE1, a newline and GS V 0, the full-cut sequence. The
        // std::string literal keeps the final zero byte, which a plain C string would drop.
        socket.Send("ol\xE1\n\x1DV\x00"s);
    }
    WaitForOutput("trabalho 1 recebido");
    // The stored text file shows 0xE1 read as "á" in Windows-1252 and the cut as the "[CUT]"
    // marker.
    EXPECT_EQ(ReadFile(FDir / "jobs" / "0001.txt"), "olá\n[CUT]");
    process->Signal(SIGINT);
    EXPECT_EQ(process->WaitExit(10s), 0);
}

TEST_F(SimulatorCommandsTest, BadCommandLinesAreRefusedWithAMessage) {
    // Each line is refused for a different reason: no --listen at all, an address that is not
    // loopback, a port above 65535, no --out folder, and an option that "demo" does not know.
    const std::vector<std::vector<std::string>> bad = {
        {"simulate"},
        {"simulate", "--listen", "0.0.0.0:8080"},
        {"simulate", "--listen", "127.0.0.1:99999"},
        {"virtual-printer", "--listen", "127.0.0.1:0"},
        {"virtual-printer", "--listen", "192.168.0.1:9100", "--out", "x"},
        {"demo", "--bogus"},
    };
    for (const auto& args : bad) {
        auto process = Start(args);
        EXPECT_NE(process->WaitExit(10s), 0) << args[0];
        EXPECT_NE(ReadFile(Err()).find("ruvelo-print"), std::string::npos) << args[0];
    }
}

// What a new user sees: within a minute, orders accepted on standard output and tickets in the
// output folder; Ctrl+C ends it cleanly.
TEST_F(SimulatorCommandsTest, DemoPrintsTicketsAndStopsOnCtrlC) {
    const fs::path out = FDir / "demo-out";
    auto process = Start({"demo", "--out", out.string()});
    // The queue message with a count of 2 comes before the files; the loop below then waits up to
    // 20 s for the second ticket of each printer.
    WaitForOutput("Pedidos na fila para impressão: 2");
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!(fs::exists(out / "balcao-0002.txt") && fs::exists(out / "cozinha-0002.txt")) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(fs::exists(out / "cozinha-0002.txt")) << ReadFile(Out()) << ReadFile(Err());
    ASSERT_TRUE(fs::exists(out / "balcao-0002.txt")) << ReadFile(Out()) << ReadFile(Err());
    // The first receipt must hold the QR marker for the order-tracking address.
    const std::string receipt = ReadFile(out / "balcao-0001.txt");
    EXPECT_NE(receipt.find("[QR:https://pedidos.ruvelo.com.br/acompanhar/"), std::string::npos)
        << receipt;
    process->Signal(SIGINT);
    EXPECT_EQ(process->WaitExit(15s), 0);
    // The closing message goes to standard error, not standard output.
    EXPECT_NE(ReadFile(Err()).find("Demonstração encerrada"), std::string::npos) << ReadFile(Err());
}

}  // namespace
}  // namespace ruvelo::simulator

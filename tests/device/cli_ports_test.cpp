// ruvelo-print "ports" and "send" driven as a user would, against the real CUPS and files.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "device/device_test_support.h"

namespace ruvelo {
namespace {

using namespace std::string_literals;
using testing::TLoopbackListener;
using testing::TTempDir;

// Result of one ruvelo-print run. Status stays -1 when popen fails or the process does not exit
// normally.
struct TRun {
    int Status = -1;
    std::string Output;  // stdout and stderr together
};

// Runs the built ruvelo-print from RUVELO_BIN_DIR through the shell. The arguments are appended as
// given and stderr is merged into the pipe, which is read to the end.
TRun RunPrint(const std::string& arguments) {
    TRun run;
    const std::string command =
        std::string(RUVELO_BIN_DIR) + "/ruvelo-print " + arguments + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.Output.append(buffer, n);
    const int status = ::pclose(pipe);
    // WEXITSTATUS only means something after a normal exit, so death by a signal is reported as
    // -1.
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Splits on '\n'. A trailing newline adds no empty last line, because getline stops at the end of
// the stream.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A raw queue to a loopback listener, removed by the destructor.
class TQueue {
public:
    explicit TQueue(unsigned short port) {
        // The process id plus this counter keeps queue names distinct within one test process and
        // across test processes running at the same time.
        static std::atomic<int> counter{0};
        Name = "rvcli_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
        // -E enables the queue and lets it accept jobs. -v points it at the raw socket of the
        // loopback listener. Created is true only when lpadmin exits with 0.
        Created = std::system(("lpadmin -p " + Name + " -E -v socket://127.0.0.1:" +
                               std::to_string(port) + " >/dev/null 2>&1")
                                  .c_str()) == 0;
    }
    // Cancels and purges any jobs left, then deletes the queue. Failures are ignored, including
    // when the queue was never created.
    ~TQueue() {
        std::system(("cancel -a -x " + Name + " >/dev/null 2>&1").c_str());
        std::system(("lpadmin -x " + Name + " >/dev/null 2>&1").c_str());
    }
    std::string Name;
    bool Created = false;
};

TEST(CliPortsTest, PortsAreNumberedFromOneWithPrintersFirst) {
    ASSERT_EQ(std::system("lpstat -r 2>/dev/null | grep -q 'is running'"), 0)
        << "CUPS não está rodando: execute tools/test-services.sh";
    TLoopbackListener printer;
    TQueue queue(printer.Port());
    ASSERT_TRUE(queue.Created);
    const TRun run = RunPrint("ports");
    ASSERT_EQ(run.Status, 0) << run.Output;
    const std::vector<std::string> lines = Lines(run.Output);
    bool found = false;
    bool serialSeen = false;
    // Each line must read "<n> - <port>" with n counting from 1, so line index 0 must start with
    // "1 - ".
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string prefix = std::to_string(i + 1) + " - ";
        ASSERT_EQ(lines[i].rfind(prefix, 0), 0u) << lines[i];
        const std::string port = lines[i].substr(prefix.size());
        found = found || port == "RAW:" + queue.Name;
        // Printer ports carry the RAW: prefix. Once a port without it appears, no RAW: port may
        // follow.
        const bool isPrinter = port.rfind("RAW:", 0) == 0;
        EXPECT_FALSE(isPrinter && serialSeen) << "printer after a serial port: " << port;
        serialSeen = serialSeen || !isPrinter;
    }
    EXPECT_TRUE(found) << run.Output;
}

TEST(CliPortsTest, SendWritesTheFileUnchanged) {
    TTempDir dir;
    TBytes bytes;
    // All 256 byte values, so any translation of line ends or other bytes on the way would show in
    // the comparison.
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    { std::ofstream(dir.File("ticket.bin"), std::ios::binary) << bytes; }

    const TRun toFile =
        RunPrint("send --port FILE:" + dir.File("out.prn") + " " + dir.File("ticket.bin"));
    EXPECT_EQ(toFile.Status, 0) << toFile.Output;
    EXPECT_EQ(testing::ReadFileBytes(dir.File("out.prn")), bytes);

    TLoopbackListener printer;
    TQueue queue(printer.Port());
    ASSERT_TRUE(queue.Created);
    const TRun toSpooler = RunPrint("send --port RAW:" + queue.Name + " " + dir.File("ticket.bin"));
    EXPECT_EQ(toSpooler.Status, 0) << toSpooler.Output;
    // CUPS delivers the job to the listener asynchronously, so WaitFor polls until 256 bytes have
    // arrived or 20 s have passed.
    EXPECT_EQ(printer.WaitFor(bytes.size()), bytes);
}

TEST(CliPortsTest, SendErrorsExitWithTheMessage) {
    TTempDir dir;
    { std::ofstream(dir.File("t.bin")) << "x"; }
    struct TCase {
        std::string Arguments;
        std::string Message;
        // 1 is the default for errors raised while running the command.
        int Status = 1;  // 2: the command line itself is wrong
    };
    // The cases are an unknown port name, a queue that does not exist, an input file that cannot
    // be read, a missing --port (a usage error with status 2), and an output folder that does not
    // exist, whose message comes from the system.
    const TCase cases[] = {
        {"send --port Inexistente " + dir.File("t.bin"), "Porta não definida"},
        {"send --port RAW:rvcli_nao_existe " + dir.File("t.bin"),
         "Impressora não encontrada [rvcli_nao_existe]"},
        {"send --port FILE:" + dir.File("x.prn") + " " + dir.File("missing.bin"),
         "não foi possível ler o arquivo"},
        {"send " + dir.File("t.bin"), "uso: ruvelo-print send", 2},
        {"send --port FILE:" + dir.File("nope/x.prn") + " " + dir.File("t.bin"),
         "No such file or directory"},
    };
    for (const TCase& c : cases) {
        const TRun run = RunPrint(c.Arguments);
        EXPECT_EQ(run.Status, c.Status) << c.Arguments;
        // Only a substring is checked, so the output may carry other text around the message.
        EXPECT_NE(run.Output.find(c.Message), std::string::npos) << c.Arguments << "\n"
                                                                 << run.Output;
    }
}

}  // namespace
}  // namespace ruvelo

// The loopback platform, the virtual printer and "ruvelo-print demo" on Windows (under wine):
// Winsock, the wake-up that stops waiting threads, and the whole demo printing its tickets.
#include <windows.h>

#include <gtest/gtest.h>

#include <asio.hpp>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "simulator/platform_simulator.h"
#include "simulator/virtual_printer.h"

namespace ruvelo::simulator {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using asio::ip::tcp;

// Builds a new folder under the system temp directory. Its name joins the stem, this process's ID
// and the milliseconds since boot, so test processes running side by side get different folders.
// create_directories throws if the folder cannot be made.
fs::path NewTempDir(const std::string& stem) {
    const fs::path path =
        fs::temp_directory_path() / (stem + "-" + std::to_string(GetCurrentProcessId()) + "-" +
                                     std::to_string(GetTickCount64()));
    fs::create_directories(path);
    return path;
}

// Reads in binary mode, so the bytes come back exactly as stored. A file that cannot be opened
// gives an empty string.
std::string ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// One HTTP exchange with the platform: the whole answer, head and body.
std::string Exchange(int port, const std::string& request) {
    asio::io_context io;
    tcp::socket socket(io);
    socket.connect({asio::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(port)});
    asio::write(socket, asio::buffer(request));
    std::string answer;
    std::error_code error;
    char buffer[4096];
    // Reads until read_some reports an error. The end of stream, when the platform closes the
    // connection, is what ends the loop, so the answer is complete only once the server has closed
    // its side.
    for (;;) {
        const size_t got = socket.read_some(asio::buffer(buffer), error);
        if (error) break;
        answer.append(buffer, got);
    }
    return answer;
}

TEST(WindowsSimulatorTest, PlatformAnswersTheServicesCallsOverWinsock) {
    // Port 0 leaves the choice of port to the system. Every request below reaches the server
    // through Port().
    TPlatformSimulator platform({"127.0.0.1", 0, "segredo", {}, 1});
    platform.Start();
    const int id = platform.CreateOrder(1);
    const std::string news =
        Exchange(platform.Port(), "GET /orders/new HTTP/1.1\r\nAuthorization: segredo\r\n\r\n");
    // rfind(x, 0) == 0 is true only when the answer starts with x. A status text that turned up
    // later in the body would not count.
    EXPECT_EQ(news.rfind("HTTP/1.1 200", 0), 0u) << news;
    // The order just created must appear in the JSON list of new orders, matched as "id": followed
    // by its number.
    EXPECT_NE(news.find("\"id\":" + std::to_string(id)), std::string::npos) << news;
    // The service's POST carries no body and no Content-Length: answered at once.
    const std::string queued =
        Exchange(platform.Port(), "POST /orders/" + std::to_string(id) +
                                      "/request-print HTTP/1.0\r\nAuthorization: segredo\r\n\r\n");
    EXPECT_EQ(queued.rfind("HTTP/1.1 200", 0), 0u) << queued;
    // After the POST, the queue holds exactly the order asked for and nothing else.
    EXPECT_EQ(platform.State().Queued, std::vector<int>{id});
    // Any Authorization value other than the configured one must get a 401 status line.
    EXPECT_EQ(Exchange(platform.Port(), "GET /orders/new HTTP/1.1\r\nAuthorization: x\r\n\r\n")
                  .rfind("HTTP/1.1 401", 0),
              0u);

    // A stalled answer does not hold Stop.
    TSimulatorFault stall;
    // A 60-second delay is far longer than the 5-second bound checked at the end. The test passes
    // only if Stop cuts the stalled answer short instead of waiting it out.
    stall.DelayMs = 60000;
    platform.InjectFault(stall);
    std::thread client([&] {
        Exchange(platform.Port(), "GET /orders/new HTTP/1.1\r\nAuthorization: segredo\r\n\r\n");
    });
    // Polls up to 250 times at 20 ms (5 s) until the platform reports one fault served. This makes
    // sure Stop is called while the client is really being held.
    ASSERT_TRUE([&] {
        for (int i = 0; i < 250 && platform.State().FaultsServed == 0; ++i)
            std::this_thread::sleep_for(20ms);
        return platform.State().FaultsServed == 1;
    }());
    const auto before = std::chrono::steady_clock::now();
    // Stop has to close the held connection so that the client's read ends with an error and join
    // returns. Both have to finish inside the 5-second bound.
    platform.Stop();
    client.join();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
}

TEST(WindowsSimulatorTest, VirtualPrinterAnswersStatusKeepsJobsAndStopsWithAConnectionOpen) {
    const fs::path dir = NewTempDir("ruvelo-vp");
    // Jobs are written under the fresh folder. Port 0 again lets the system choose, and Port()
    // reads the result back.
    TVirtualPrinter printer({"127.0.0.1", 0, dir, "cozinha", {}});
    printer.Start();
    asio::io_context io;
    tcp::socket socket(io);
    socket.connect(
        {asio::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(printer.Port())});
    // The length is given explicitly, so the string is exactly these 9 bytes, sent in one write.
    // The printer answers this stream with a single status byte.
    asio::write(socket, asio::buffer(std::string("\x1b@Ol\xe1\n\x10\x04\x01", 9)));
    char status = 0;
    // asio::read blocks until exactly one byte has arrived, or throws if the connection ends
    // first.
    asio::read(socket, asio::buffer(&status, 1));
    EXPECT_EQ(status, 0x16);
    // Waits up to 5 s for the printer to finish one job. The job files are read only after Stop,
    // below.
    ASSERT_TRUE(printer.WaitForJobs(1, 5s));

    const auto before = std::chrono::steady_clock::now();
    printer.Stop();  // the connection is still open: the wake-up must end its wait
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
    EXPECT_FALSE(printer.Running());
    const std::vector<TPrintJob> jobs = printer.Jobs();
    ASSERT_EQ(jobs.size(), 1u);
    // The binary file keeps the bytes as they were received, so its first 6 bytes match the sent
    // prefix byte for byte.
    EXPECT_EQ(ReadWhole(jobs[0].BinPath).substr(0, 6), std::string("\x1b@Ol\xe1\n"));
    // The text file is a converted rendering of the job, so it must contain "Olá" as written in
    // this source file.
    EXPECT_NE(ReadWhole(jobs[0].TxtPath).find("Olá"), std::string::npos);
    fs::remove_all(dir);
}

TEST(WindowsSimulatorTest, DemoCommandPrintsTicketsOnTheVirtualPrinters) {
    const fs::path dir = NewTempDir("ruvelo-demo-test");
    // The build directory is given as an absolute path with forward slashes. A "Z:" drive prefix
    // and backslashes turn it into a drive path that CreateProcessW can start.
    std::wstring program = L"Z:" + fs::path(RUVELO_BIN_DIR "/ruvelo-print.exe").wstring();
    for (wchar_t& c : program) {
        if (c == L'/') c = L'\\';
    }
    // Both paths are quoted, so any spaces in them survive when the command line is split into
    // arguments.
    std::wstring line = L"\"" + program + L"\" demo --out \"" + (dir / "out").wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command-line buffer. That is why it gets line.data() from
    // a non-const wstring and not a literal.
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                               nullptr, nullptr, &startup, &process))
        << GetLastError();
    // The two orders the demo starts with reach both printers at its first cycle (3 s).
    bool printed = false;
    // Polls up to 1000 times at 30 ms (30 s) for the first ticket file of each of the two
    // printers.
    for (int i = 0; i < 1000 && !printed; ++i) {
        printed = fs::exists(dir / "out" / "cozinha-0001.txt") &&
                  fs::exists(dir / "out" / "balcao-0001.txt");
        if (!printed) std::this_thread::sleep_for(30ms);
    }
    // The demo does not exit by itself, so it is terminated and waited on for up to 10 s, and its
    // handles are closed. The ASSERT comes after this cleanup, so a failed wait does not leave the
    // process running.
    TerminateProcess(process.hProcess, 0);
    WaitForSingleObject(process.hProcess, 10000);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    ASSERT_TRUE(printed);
    // The kitchen ticket's text rendering must contain a marker ending in "CUT]".
    EXPECT_NE(ReadWhole(dir / "out" / "cozinha-0001.txt").find("CUT]"), std::string::npos);
    std::error_code ignored;
    // The error_code overload stops remove_all from throwing, for example when a file is still
    // held open.
    fs::remove_all(dir, ignored);
}

}  // namespace
}  // namespace ruvelo::simulator

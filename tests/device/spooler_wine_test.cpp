// The Windows spooler transport and ruvelo-print.exe under wine, printing through wine's spooler
// into a CUPS raw queue that sends to a listener inside this test process. The queue is created
// with the Linux tools (wine starts Unix programs too); each print runs in a fresh Windows process
// because a process sees the printers that existed when it started.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>

#include "device/device_test_support.h"
#include "device/wine_shell.h"

namespace ruvelo {
namespace {

using testing::TLoopbackListener;

struct TRun {
    DWORD Status = 9999;
    std::string Output;
};

// Runs `commandLine` (application `application`, may be a Unix path) and collects its standard
// output and error.
TRun RunProcess(const std::wstring& application, std::wstring commandLine) {
    TRun run;
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return run;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = writeEnd;
    si.hStdError = writeEnd;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION pi{};
    const BOOL started =
        CreateProcessW(application.empty() ? nullptr : application.c_str(), commandLine.data(),
                       nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    CloseHandle(writeEnd);
    if (started) {
        char buffer[4096];
        DWORD n = 0;
        while (ReadFile(readEnd, buffer, sizeof buffer, &n, nullptr) && n > 0) {
            run.Output.append(buffer, n);
        }
        WaitForSingleObject(pi.hProcess, 60000);
        GetExitCodeProcess(pi.hProcess, &run.Status);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
    CloseHandle(readEnd);
    return run;
}

std::wstring BinDir() {
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dir(path, n);
    return dir.substr(0, dir.find_last_of(L"\\/") + 1);
}

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// A CUPS raw queue to a loopback listener of this process, removed afterwards.
class TQueue {
public:
    explicit TQueue(unsigned short port) {
        Name = "rvwine_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++FCount);
        Created = testing::UnixShell("lpadmin -p " + Name + " -E -v socket://127.0.0.1:" +
                                     std::to_string(port) + " >/dev/null 2>&1");
    }
    ~TQueue() {
        testing::UnixShell("cancel -a -x " + Name + " >/dev/null 2>&1; lpadmin -x " + Name +
                           " >/dev/null 2>&1");
    }
    std::string Name;
    bool Created = false;

private:
    static inline int FCount = 0;
};

// Wine copies the CUPS queues into a new process's printer list only when no other wine process
// has its spooler loaded; while one does (another test), a new queue stays invisible. So the
// Windows side is started again, for up to half a minute, until it sees the queue.
template <class Start, class Listed>
TRun RunUntilListed(Start start, Listed listed) {
    TRun run = start();
    for (int attempt = 0; attempt < 30 && !listed(run); ++attempt) {
        Sleep(1000);
        run = start();
    }
    return run;
}

std::string Pattern() {
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    return bytes;
}

TEST(SpoolerWineTest, RawJobThroughTheWindowsSpoolerArrivesUnchanged) {
    TLoopbackListener printer;
    TQueue queue(printer.Port());
    ASSERT_TRUE(queue.Created) << "lpadmin não terminou";
    const std::wstring child = BinDir() + L"spooler_wine_child.exe";
    const TRun run =
        RunUntilListed([&] { return RunProcess(child, L"\"" + child + L"\" " + Wide(queue.Name)); },
                       [](const TRun& r) { return r.Status != 2; });
    ASSERT_EQ(run.Status, 0u) << run.Output
                              << "(status 2: fila ausente - CUPS rodando? tools/test-services.sh)";
    EXPECT_EQ(printer.WaitFor(256), Pattern());
}

TEST(SpoolerWineTest, PortsAndSendOfTheWindowsCommandLine) {
    TLoopbackListener printer;
    TQueue queue(printer.Port());
    ASSERT_TRUE(queue.Created) << "lpadmin não terminou";
    const std::wstring exe = BinDir() + L"ruvelo-print.exe";

    const TRun ports = RunUntilListed(
        [&] { return RunProcess(exe, L"\"" + exe + L"\" ports"); },
        [&](const TRun& r) { return r.Output.find(" - RAW:" + queue.Name) != std::string::npos; });
    EXPECT_EQ(ports.Status, 0u) << ports.Output;
    EXPECT_NE(ports.Output.find(" - RAW:" + queue.Name), std::string::npos) << ports.Output;
    EXPECT_EQ(ports.Output.rfind("1 - ", 0), 0u) << ports.Output;

    testing::TTempDir dir;
    const std::string file = dir.File("ticket.bin");
    { std::ofstream(file, std::ios::binary) << Pattern(); }
    const TRun send = RunProcess(
        exe, L"\"" + exe + L"\" send --port RAW:" + Wide(queue.Name) + L" \"" + Wide(file) + L"\"");
    EXPECT_EQ(send.Status, 0u) << send.Output;
    EXPECT_EQ(printer.WaitFor(256), Pattern());

    const TRun missing = RunProcess(
        exe, L"\"" + exe + L"\" send --port RAW:rvwine_nao_existe \"" + Wide(file) + L"\"");
    EXPECT_EQ(missing.Status, 1u);
    EXPECT_NE(missing.Output.find("Impressora não encontrada [rvwine_nao_existe]"),
              std::string::npos)
        << missing.Output;
}

}  // namespace
}  // namespace ruvelo

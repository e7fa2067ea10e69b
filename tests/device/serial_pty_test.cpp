// The serial transport on a socat pseudo-terminal pair whose links sit under /dev/, the way a
// USB-serial printer appears. The far end is read and written by the test or by a fake printer.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "device/device_test_support.h"
#include "device/pos_device.h"

extern char** environ;

namespace ruvelo {
namespace {

using namespace std::string_literals;

// socat linking two pseudo-terminals; killed (by its pid) with the object.
class TSocatPair {
public:
    TSocatPair() {
        static std::atomic<int> counter{0};
        const std::string base =
            "/dev/rvdev-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
        A = base + "-a";
        B = base + "-b";
        const std::string left = "pty,raw,echo=0,link=" + A;
        const std::string right = "pty,raw,echo=0,link=" + B;
        const char* argv[] = {"socat", left.c_str(), right.c_str(), nullptr};
        if (::posix_spawnp(&FPid, "socat", nullptr, nullptr, const_cast<char**>(argv), environ) !=
            0) {
            FPid = -1;
            return;
        }
        for (int i = 0; i < 500 && !(std::filesystem::exists(A) && std::filesystem::exists(B));
             ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~TSocatPair() {
        if (FPid > 0) {
            ::kill(FPid, SIGTERM);
            ::waitpid(FPid, nullptr, 0);
        }
    }
    bool Ready() const {
        return FPid > 0 && std::filesystem::exists(A) && std::filesystem::exists(B);
    }

    std::string A;
    std::string B;

private:
    pid_t FPid = -1;
};

// The printer's end of the line, in raw mode.
class TFarEnd {
public:
    explicit TFarEnd(const std::string& path) {
        FFd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (FFd < 0) return;
        termios tio{};
        ::tcgetattr(FFd, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(FFd, TCSANOW, &tio);  // TCSAFLUSH would drop bytes already queued
    }
    ~TFarEnd() {
        if (FFd >= 0) ::close(FFd);
    }
    bool Ok() const { return FFd >= 0; }
    void Write(const std::string& bytes) {
        ASSERT_EQ(::write(FFd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Reads until `size` bytes arrived or the limit passed.
    std::string Read(size_t size, int limitMs = 5000) {
        std::string got;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        char buffer[512];
        while (got.size() < size && std::chrono::steady_clock::now() < end) {
            pollfd p{FFd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const ssize_t n = ::read(FFd, buffer, sizeof buffer);
            if (n > 0) got.append(buffer, static_cast<size_t>(n));
        }
        return got;
    }
    int Fd() const { return FFd; }

private:
    int FFd = -1;
};

class SerialPtyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Pair.Ready()) << "socat não criou o par de pseudo-terminais (socat instalado?)";
        ASSERT_TRUE(Far.Ok());
    }
    TSocatPair Pair;
    TFarEnd Far{Pair.B};
};

TEST_F(SerialPtyTest, PathUnderDevIsASerialPortAndCarriesEveryByte) {
    TPosDevice device;
    device.SetPorta(Pair.A);
    ASSERT_EQ(device.DeviceType(), TPosDeviceType::dtSerial);
    device.Ativar();
    TBytes all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    device.SetSendBytesCount(64);
    device.EnviaString(all + all);
    EXPECT_EQ(Far.Read(512), all + all);
    device.Desativar();
}

TEST_F(SerialPtyTest, ReadsByCountTerminatorAndTimeOut) {
    TPosDevice device;
    device.SetPorta(Pair.A);
    device.Ativar();
    Far.Write("ID\r12\0Z"s);
    EXPECT_EQ(device.LeString(2000, 0, "\r"), "ID");
    EXPECT_EQ(device.LeString(2000, 3), "12\0"s);
    EXPECT_EQ(device.LeString(2000), "Z");

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(device.LeString(500), "");
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(480));
    EXPECT_LT(waited, std::chrono::seconds(3));
    device.Desativar();
}

TEST_F(SerialPtyTest, FakePrinterAnswersTheStatusRequest) {
    std::atomic<bool> stop{false};
    std::thread printer([&] {
        std::string pending;
        while (!stop) {
            pending += Far.Read(1, 50);
            const size_t at = pending.find("\x10\x04");
            if (at != std::string::npos && pending.size() >= at + 3) {
                Far.Write("\x12");  // online, paper present
                pending.erase(0, at + 3);
            }
        }
    });
    TPosDevice device;
    device.SetPorta(Pair.A);
    device.Ativar();
    device.Limpar();
    device.EnviaString("\x10\x04\x01");
    EXPECT_EQ(device.LeString(2000, 1), "\x12");
    device.EnviaString("\x10\x04\x02");
    EXPECT_EQ(device.LeString(2000, 1), "\x12");
    stop = true;
    printer.join();
    device.Desativar();
}

TEST_F(SerialPtyTest, PortInUseOrMissingFailsAtActivation) {
    TPosDevice first;
    first.SetPorta(Pair.A);
    first.Ativar();
    TPosDevice second;
    second.SetPorta(Pair.A);
    EXPECT_THROW(second.Ativar(), ECommunicationError);
    EXPECT_FALSE(second.Ativo());
    first.Desativar();
    EXPECT_NO_THROW(second.Ativar());  // released by Desativar
    second.Desativar();

    TPosDevice missing;
    missing.SetPorta(Pair.A + "-nao-existe");
    try {
        missing.Ativar();
        ADD_FAILURE() << "opened a missing port";
    } catch (const ECommunicationError& e) {
        EXPECT_EQ(e.Code(), ENOENT);
        EXPECT_EQ(std::string(e.what()), "Communication error 2: No such file or directory");
    }
    EXPECT_FALSE(missing.Ativo());
}

TEST_F(SerialPtyTest, WriteThatTheLineDoesNotTakeFailsAtTheDeadlockTimeOut) {
    TPosDevice device;
    device.SetPorta(Pair.A);
    device.SetTimeOutMilissegundos(300);
    device.Ativar();
    // Nobody reads the far end: the line fills up and the write must give up, not hang.
    const auto start = std::chrono::steady_clock::now();
    try {
        device.EnviaString(TBytes(4 << 20, 'x'));
        ADD_FAILURE() << "4 MiB taken by a line nobody reads";
    } catch (const ECommunicationError& e) {
        EXPECT_EQ(e.Code(), 9997);
        EXPECT_EQ(std::string(e.what()), "Communication error 9997: Timeout during operation");
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    device.Desativar();
}

TEST_F(SerialPtyTest, PortSearchAppendsUsbSerialDevicesThatOpen) {
    // A USB-serial adapter as the kernel names it, pointing at our pseudo-terminal.
    const std::string usb = "/dev/ttyUSB" + std::to_string(::getpid());
    std::filesystem::create_symlink(Pair.A, usb);
    struct TRemove {
        std::string Path;
        ~TRemove() { ::unlink(Path.c_str()); }
    } remove{usb};
    const auto search = [] {
        TPosDevice device;
        std::vector<std::string> list = {"RAW:Caixa"};
        device.AcharPortasSeriais(list, 64);
        return list;
    };
    const auto contains = [](const std::vector<std::string>& list, const std::string& port) {
        return std::find(list.begin(), list.end(), port) != list.end();
    };

    std::vector<std::string> list = search();
    EXPECT_EQ(list.front(), "RAW:Caixa");
    EXPECT_TRUE(contains(list, usb));
    for (size_t i = 1; i < list.size(); ++i) {
        EXPECT_TRUE(list[i].rfind("COM", 0) == 0 || list[i].rfind("/dev/tty", 0) == 0) << list[i];
    }

    TPosDevice holder;  // a port in use is not offered
    holder.SetPorta(usb);
    holder.Ativar();
    EXPECT_FALSE(contains(search(), usb));
    holder.Desativar();
    EXPECT_TRUE(contains(search(), usb));
}

TEST_F(SerialPtyTest, LineSettingsApplyToTheOpenPort) {
    TPosDevice device;
    device.SetPorta(Pair.A);
    device.Ativar();
    device.SetBaud(19200);
    const auto speed = [&] {
        const int fd = ::open(Pair.A.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        termios tio{};
        ::tcgetattr(fd, &tio);
        ::close(fd);
        return ::cfgetospeed(&tio);
    };
    EXPECT_EQ(speed(), static_cast<speed_t>(B19200));
    // Some pseudo-terminals refuse 7 data bits; then the setting must stay as the line has it.
    try {
        device.SetData(7);
        EXPECT_EQ(device.Data(), 7);
    } catch (const ECommunicationError&) {
        EXPECT_EQ(device.Data(), 8);
    }
    device.Desativar();
    device.SetBaud(9600);  // stored while closed, applied at the next activation
    device.Ativar();
    EXPECT_EQ(speed(), static_cast<speed_t>(B9600));
}

// Printers run at rates without a termios constant; and a port another program holds (its UUCP
// lock file names a live process) is refused with error 16 before we touch it.
TEST_F(SerialPtyTest, AnyRateFrom50To4000000AndPortsLockedByAnotherProgram) {
    TPosDevice device;
    device.SetPorta(Pair.A);
    device.Ativar();
    for (int baud : {50, 250000, 31250, 4000000}) {
        SCOPED_TRACE(baud);
        EXPECT_NO_THROW(device.SetBaud(baud));
        EXPECT_EQ(device.Baud(), baud);
    }
    for (int baud : {49, 4000001}) {
        EXPECT_THROW(device.SetBaud(baud), ERuveloError) << baud;
    }
    device.Desativar();

    char* real = ::realpath(Pair.A.c_str(), nullptr);
    ASSERT_NE(real, nullptr);
    std::string name = std::string(real).substr(5);  // "pts/N"
    ::free(real);
    std::replace(name.begin(), name.end(), '/', '_');
    const std::string lock = "/var/lock/LCK.." + name;
    ASSERT_FALSE(std::filesystem::exists(lock)) << lock;
    std::filesystem::create_directories("/var/lock");
    // A live process other than us: our parent.
    { std::ofstream(lock) << Format("%10d\n", static_cast<int>(::getppid())); }
    TPosDevice other;
    other.SetPorta(Pair.A);
    try {
        other.Ativar();
        ADD_FAILURE() << "opened a port locked by another program";
    } catch (const ECommunicationError& e) {
        EXPECT_EQ(e.Code(), 16);
    }
    // A stale lock of a process that is gone does not keep the port.
    { std::ofstream(lock) << Format("%10d\n", 999999); }
    EXPECT_NO_THROW(other.Ativar());
    other.Desativar();
    std::filesystem::remove(lock);
}

}  // namespace
}  // namespace ruvelo

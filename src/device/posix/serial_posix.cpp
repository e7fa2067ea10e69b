// Serial line over termios. "COMn" is /dev/ttyS(n-1); any other name is a device path.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "device/device_platform.h"
#include "device/os_support.h"

namespace ruvelo {

namespace device {
// Returns 0 on success or an error code that Configure hands to ThrowLineError; it is called only
// for rates that SpeedOf has no constant for.
int SetCustomBaud(int fd, int baud);  // serial_speed_linux.cpp
}  // namespace device

namespace {

// Configure rejects any rate outside this range before the lookup, so SpeedOf and SetCustomBaud
// only ever see rates from 50 to 4 000 000.
constexpr int kMinBaud = 50;
constexpr int kMaxBaud = 4000000;

// True when a UUCP lock file names a live process other than us: another program (a modem
// tool, a terminal, another service) holds the port. Stale locks of dead processes are ignored.
bool LockedByAnotherProgram(const std::string& path) {
    // Lock names to look for: one for the path as given and one for its real path when it
    // resolves, so a lock taken through a link to the port and one taken on its target are both
    // found.
    std::vector<std::string> names;
    const auto add = [&names](const std::string& device) {
        // "/dev/ttyS0" gives "ttyS0"; "/dev/serial/x" keeps its inner steps and becomes "serial_x"
        // after the slashes are replaced; a path outside /dev such as "/tmp/pty" keeps only its
        // last step, "pty".
        std::string name = device.compare(0, 5, "/dev/") == 0 ? device.substr(5) : device;
        const size_t slash = name.rfind('/');
        if (device.compare(0, 5, "/dev/") != 0 && slash != std::string::npos) {
            name = name.substr(slash + 1);
        }
        std::replace(name.begin(), name.end(), '/', '_');
        names.push_back(name);
    };
    add(path);
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        add(real);
        ::free(real);
    }
    // Every name is tried in both lock folders, and the first live holder found ends the search.
    for (const char* folder : {"/var/lock/", "/run/lock/"}) {
        for (const std::string& name : names) {
            const int fd = ::open((folder + ("LCK.." + name)).c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) continue;
            char text[64] = {};
            // At most 63 bytes are read, so the buffer stays NUL-terminated for strtol.
            const ssize_t n = ::read(fd, text, sizeof text - 1);
            ::close(fd);
            // Binary (4-byte) or ASCII (10 characters) PID, as the UUCP variants write them.
            long pid = 0;
            // Exactly 4 bytes read are taken as a binary int in host byte order; any other length
            // is parsed as decimal, where strtol skips leading spaces and stops at the newline.
            if (n == 4) {
                int binary = 0;
                std::memcpy(&binary, text, 4);
                pid = binary;
            } else if (n > 0) {
                pid = std::strtol(text, nullptr, 10);
            }
            // Signal 0 only probes whether the process exists; EPERM means it exists under another
            // user, so it still counts. Our own PID is excluded so a lock we wrote does not block
            // us.
            if (pid > 0 && pid != ::getpid() &&
                (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM)) {
                return true;
            }
        }
    }
    return false;
}

using TClock = std::chrono::steady_clock;

// The text that SerialLineErrorText has for the code comes first; when it is empty, the system's
// description is used, so both the line's own codes and errno values get a message.
[[noreturn]] void ThrowLineError(int code) {
    const char* own = SerialLineErrorText(code);
    throw ECommunicationError(code, *own != '\0' ? own : device::OsErrorText(code));
}

// The decimal number of `digits`, or -1 when it is not one or is too large for a port.
int PortNumber(std::string_view digits) {
    int n = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    return error == std::errc() && end == digits.data() + digits.size() ? n : -1;
}

std::string DevicePath(const std::string& port) {
    // "COM1" becomes "/dev/ttyS0" and "COM10" becomes "/dev/ttyS9"; "COM", "COM0" and "COMx" fall
    // through unchanged and are used as paths.
    if (port.size() > 3 && port.compare(0, 3, "COM") == 0) {
        const int n = PortNumber(std::string_view(port).substr(3));
        if (n >= 1) return "/dev/ttyS" + std::to_string(n - 1);
    }
    return port;
}

// Exact rates map to their termios constants; B0 marks a rate without one, which Configure treats
// as a custom rate.
speed_t SpeedOf(int baud) {
    switch (baud) {
        case 50:
            return B50;
        case 75:
            return B75;
        case 110:
            return B110;
        case 134:
            return B134;
        case 150:
            return B150;
        case 200:
            return B200;
        case 300:
            return B300;
        case 600:
            return B600;
        case 1200:
            return B1200;
        case 1800:
            return B1800;
        case 2400:
            return B2400;
        case 4800:
            return B4800;
        case 9600:
            return B9600;
        case 19200:
            return B19200;
        case 38400:
            return B38400;
        case 57600:
            return B57600;
        case 115200:
            return B115200;
        case 230400:
            return B230400;
        case 460800:
            return B460800;
        case 500000:
            return B500000;
        case 576000:
            return B576000;
        case 921600:
            return B921600;
        case 1000000:
            return B1000000;
        case 1152000:
            return B1152000;
        case 1500000:
            return B1500000;
        case 2000000:
            return B2000000;
        case 2500000:
            return B2500000;
        case 3000000:
            return B3000000;
        case 3500000:
            return B3500000;
        case 4000000:
            return B4000000;
        default:
            return B0;
    }
}

class TSerialLinePosix final : public ISerialLine {
public:
    ~TSerialLinePosix() override { Close(); }

    // The steps run in order: lock-file check, non-blocking open, flock, driver exclusivity, then
    // raw mode. Each failure closes the descriptor before throwing, and FFd is set only after
    // every step succeeds, so a failed Open leaves the line closed.
    void Open(const std::string& port) override {
        // Reopening drops any descriptor held from before.
        Close();
        const std::string path = DevicePath(port);
        if (LockedByAnotherProgram(path)) ThrowLineError(EBUSY);
        int fd;
        do {
            // Non-blocking, so Send and RecvSome can wait with poll under their own time-outs
            // instead of inside read or write.
            fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) ThrowLineError(errno);
        // Exclusive use, as on Windows: a second opener (another program, or the port search)
        // is refused while we hold the port.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            ThrowLineError(EBUSY);
        }
        // Exclusive at the driver too, at once: later openers (but root) get EBUSY.
        ::ioctl(fd, TIOCEXCL);
        termios tio{};
        if (::tcgetattr(fd, &tio) != 0) {
            const int code = errno;
            ::close(fd);
            ThrowLineError(code);
        }
        ::cfmakeraw(&tio);
        // Raw mode turns off echo, line editing and byte translation. CLOCAL ignores the modem
        // status lines and CREAD enables the receiver.
        tio.c_cflag |= CLOCAL | CREAD;
        // With VMIN and VTIME at 0, read returns at once with whatever is there.
        tio.c_cc[VMIN] = 0;
        tio.c_cc[VTIME] = 0;
        if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
            const int code = errno;
            ::close(fd);
            ThrowLineError(code);
        }
        FFd = fd;
        // Pseudo-terminals have no modem lines; the printer cable does.
        SetModemLine(TIOCM_RTS | TIOCM_DTR, true);
        ::tcflush(FFd, TCIOFLUSH);
    }

    void Close() noexcept override {
        if (FFd < 0) return;
        ::close(FFd);  // not retried on EINTR: the descriptor is gone either way
        FFd = -1;
    }

    bool IsOpen() const override { return FFd >= 0; }

    void Configure(int baud, int dataBits, char parity, int stopCode, bool softFlow,
                   bool hardFlow) override {
        // The current attributes are read first and only the fields this method owns are
        // rewritten. Data bits other than 5, 6 or 7 become 8.
        RequireOpen();
        termios tio{};
        if (::tcgetattr(FFd, &tio) != 0) ThrowLineError(errno);
        if (baud < kMinBaud || baud > kMaxBaud) ThrowLineError(9993);
        // A rate without its own constant (a printer set to 250 000, say) is set exactly
        // through termios2 once the rest of the settings are in place.
        const speed_t speed = SpeedOf(baud);
        // For a custom rate, B38400 only fills the termios speed until SetCustomBaud sets the
        // exact value after tcsetattr.
        const bool custom = speed == B0;
        ::cfsetispeed(&tio, custom ? B38400 : speed);
        ::cfsetospeed(&tio, custom ? B38400 : speed);
        // Size, parity, stop and hardware-flow bits are all cleared first, so a setting turned off
        // since the last call does not survive.
        tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
        switch (dataBits) {
            case 5:
                tio.c_cflag |= CS5;
                break;
            case 6:
                tio.c_cflag |= CS6;
                break;
            case 7:
                tio.c_cflag |= CS7;
                break;
            default:
                tio.c_cflag |= CS8;
                break;
        }
        // 'M' (mark) and 'S' (space) use CMSPAR stick parity; 'N' or any other character leaves
        // parity off.
        switch (parity) {
            case 'O':
                tio.c_cflag |= PARENB | PARODD;
                break;
            case 'E':
                tio.c_cflag |= PARENB;
                break;
            case 'M':
                tio.c_cflag |= PARENB | PARODD | CMSPAR;
                break;
            case 'S':
                tio.c_cflag |= PARENB | CMSPAR;
                break;
            default:
                break;
        }
        // termios has no 1.5 stop bits: like the UARTs, two stop bits stand for it.
        if (stopCode != 0) tio.c_cflag |= CSTOPB;
        if (hardFlow) tio.c_cflag |= CRTSCTS;
        // IXANY is always cleared and never set again; soft flow sets IXON and IXOFF together.
        tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
        if (softFlow) tio.c_iflag |= IXON | IXOFF;
        if (::tcsetattr(FFd, TCSANOW, &tio) != 0) ThrowLineError(errno);
        if (custom) {
            const int error = device::SetCustomBaud(FFd, baud);
            if (error != 0) ThrowLineError(error);
        }
    }

    void SetRTS(bool on) override {
        RequireOpen();
        SetModemLine(TIOCM_RTS, on);
    }
    void SetDTR(bool on) override {
        RequireOpen();
        SetModemLine(TIOCM_DTR, on);
    }
    bool CTS() override { return ModemLine(TIOCM_CTS); }
    bool DSR() override { return ModemLine(TIOCM_DSR); }

    // The deadline counts from the start of the call, not from the last progress. With deadlockMs
    // 3000, a line that takes 100 bytes at once and then nothing until 3 s have passed still
    // fails, and the count of bytes already written is lost with the exception. A deadlockMs of 0
    // or less waits forever (poll with -1).
    int Send(const char* data, int size, int deadlockMs) override {
        RequireOpen();
        const auto deadline = TClock::now() + std::chrono::milliseconds(deadlockMs);
        int written = 0;
        while (written < size) {
            const ssize_t n = ::write(FFd, data + written, static_cast<size_t>(size - written));
            if (n > 0) {
                written += static_cast<int>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno != EAGAIN) ThrowLineError(errno);
            const int left = RemainingMs(deadline);
            if (deadlockMs > 0 && left == 0) {
                // The line took nothing more within the deadlock time-out: abort what is queued.
                ::tcflush(FFd, TCOFLUSH);
                ThrowLineError(9997);
            }
            pollfd p{FFd, POLLOUT, 0};
            // An interrupted poll just loops, and the next write and deadline check run again.
            if (::poll(&p, 1, deadlockMs > 0 ? left : -1) < 0 && errno != EINTR) {
                ThrowLineError(errno);
            }
        }
        return written;
    }

    // Returns the first bytes available, or 0 when the time-out passes with nothing. With
    // timeoutMs 0 or less, it makes one read attempt and then returns 0.
    int RecvSome(char* buffer, int capacity, int timeoutMs) override {
        RequireOpen();
        const auto deadline = TClock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
        for (;;) {
            const ssize_t n = ::read(FFd, buffer, static_cast<size_t>(capacity));
            if (n > 0) return static_cast<int>(n);
            if (n < 0 && errno == EINTR) continue;
            // EIO: the far end of a pseudo-terminal is closed; nothing can arrive.
            if (n < 0 && errno != EAGAIN && errno != EIO) ThrowLineError(errno);
            const int left = RemainingMs(deadline);
            if (left == 0) return 0;
            pollfd p{FFd, POLLIN, 0};
            const int ready = ::poll(&p, 1, left);
            if (ready < 0 && errno != EINTR) ThrowLineError(errno);
            // Hang-up or error without readable data.
            if (ready > 0 && (p.revents & (POLLHUP | POLLERR)) != 0 && (p.revents & POLLIN) == 0) {
                // Hang-up without data: wait out the time-out rather than spin.
                ::poll(nullptr, 0, RemainingMs(deadline));
                return 0;
            }
        }
    }

    // The count the driver holds in its input queue; bytes a caller already buffered are not
    // included.
    int WaitingBytes() override {
        RequireOpen();
        int count = 0;
        if (::ioctl(FFd, FIONREAD, &count) != 0) ThrowLineError(errno);
        return count;
    }

    void Purge() override {
        RequireOpen();
        ::tcflush(FFd, TCIOFLUSH);
    }

    bool IsUnavailableError(int) const override {
        // Only a port that really opens is worth offering on Linux; absent UARTs answer EIO,
        // missing nodes ENOENT, ports in use EBUSY.
        return true;
    }

    // Lists the ttyUSBn and ttyACMn nodes present in /dev. Bare "ttyUSB" fails the size check and
    // "ttyUSB1a" fails PortNumber.
    std::vector<std::string> ExtraPortCandidates() const override {
        std::vector<std::pair<std::string, int>> found;
        if (DIR* dir = ::opendir("/dev")) {
            while (const dirent* entry = ::readdir(dir)) {
                const std::string name = entry->d_name;
                for (const char* prefix : {"ttyUSB", "ttyACM"}) {
                    const std::string p = prefix;
                    if (name.size() > p.size() && name.compare(0, p.size(), p) == 0) {
                        const int n = PortNumber(std::string_view(name).substr(p.size()));
                        if (n >= 0) found.emplace_back(p, n);
                    }
                }
            }
            ::closedir(dir);
        }
        // Pairs sort by prefix and then by number, so the ttyACM nodes come first and ttyUSB2
        // comes before ttyUSB10, which a string sort would reverse.
        std::sort(found.begin(), found.end());
        std::vector<std::string> paths;
        for (const auto& [prefix, n] : found) {
            paths.push_back("/dev/" + prefix + std::to_string(n));
        }
        return paths;
    }

private:
    // Clamped at 0, so a passed deadline reads as 0, which Send and RecvSome take as expired.
    static int RemainingMs(TClock::time_point deadline) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
        return left > 0 ? static_cast<int>(left) : 0;
    }

    void RequireOpen() const {
        if (FFd < 0) ThrowLineError(9994);
    }

    void SetModemLine(int bits, bool on) {
        // ENOTTY and EINVAL are ignored, so devices without modem lines still open and accept RTS
        // and DTR calls.
        if (::ioctl(FFd, on ? TIOCMBIS : TIOCMBIC, &bits) != 0 && errno != ENOTTY &&
            errno != EINVAL) {
            ThrowLineError(errno);
        }
    }

    bool ModemLine(int bit) {
        // Never throws: a closed line or a failed query reads as false.
        if (FFd < 0) return false;
        int bits = 0;
        if (::ioctl(FFd, TIOCMGET, &bits) != 0) return false;
        return (bits & bit) != 0;
    }

    int FFd = -1;
};

}  // namespace

// The line starts closed; every operation except Close, IsOpen, CTS, DSR and the port search needs
// Open first.
std::unique_ptr<ISerialLine> CreateSystemSerialLine() {
    return std::make_unique<TSerialLinePosix>();
}

}  // namespace ruvelo

// POSIX side of the device layer's small helpers: error texts, trace time, files, port forms.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <ctime>

#include "device/os_support.h"

namespace ruvelo::device {

namespace {

bool StartsWith(const std::string& s, const char* prefix) {
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

}  // namespace

std::string OsErrorText(int code) {
    char buffer[256];
    // GNU strerror_r returns the text, which may or may not be the buffer.
    return ::strerror_r(code, buffer, sizeof buffer);
}

void ThrowOsError(const std::string& operation, const std::string& target, int code) {
    throw ERuveloError(Format("%s %s: %s (%d)", operation.c_str(), target.c_str(),
                              OsErrorText(code).c_str(), code));
}

std::string TraceTimestamp() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm local{};
    ::localtime_r(&seconds, &local);
    return Format("%02d/%02d %02d:%02d:%02d:%03d", local.tm_mday, local.tm_mon + 1, local.tm_hour,
                  local.tm_min, local.tm_sec, static_cast<int>(ms));
}

void AppendToFileQuietly(const std::string& path, const std::string& text) noexcept {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) return;
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
}

TPosDeviceType PlatformPortType(const std::string& porta) {
    if (StartsWith(porta, "/dev/usb/lp") || StartsWith(porta, "/dev/lp")) {
        return TPosDeviceType::dtParallel;
    }
    if (StartsWith(porta, "/dev/")) return TPosDeviceType::dtSerial;
    if (StartsWith(porta, "/")) return TPosDeviceType::dtFile;
    return TPosDeviceType::dtNenhum;
}

std::string PlatformParallelPath(const std::string& name) {
    if (!StartsWith(name, "LPT")) return name;
    // "LPT1" names the first parallel port, as COM1 names /dev/ttyS0; any other LPT form would
    // otherwise become a regular file in the working folder that swallows the tickets.
    std::string digits = name.substr(3);
    if (!digits.empty() && digits.back() == ':') digits.pop_back();
    int n = 0;
    const char* first = digits.data();
    const char* last = digits.data() + digits.size();
    const auto [end, error] = std::from_chars(first, last, n);
    if (digits.empty() || error != std::errc() || end != last || n < 1 || digits[0] == '+') {
        throw ERuveloError(
            Format("Porta paralela inválida: %s (use LPT1, LPT2, ...)", name.c_str()));
    }
    return "/dev/lp" + std::to_string(n - 1);
}

namespace {

bool InsideSystemFolder(const std::string& path) {
    static const char* const kFolders[] = {"/etc",  "/usr",  "/bin", "/sbin",
                                           "/boot", "/proc", "/sys", "/var/lib"};
    for (const char* folder : kFolders) {
        const size_t n = std::strlen(folder);
        if (path.compare(0, n, folder) == 0 && (path.size() == n || path[n] == '/')) return true;
    }
    // /lib, /lib32, /lib64, /libx32 and whatever else a distribution puts there.
    return StartsWith(path, "/lib");
}

// `path` without empty and "." steps; false when it has a ".." step.
bool Normalize(const std::string& path, std::string& out) {
    out.clear();
    size_t at = 0;
    while (at < path.size()) {
        size_t next = path.find('/', at);
        if (next == std::string::npos) next = path.size();
        const std::string step = path.substr(at, next - at);
        at = next + 1;
        if (step.empty() || step == ".") continue;
        if (step == "..") return false;
        out += "/" + step;
    }
    if (out.empty()) out = "/";
    return true;
}

}  // namespace

void CheckFilePrinterPath(const std::string& path) {
    std::string normal;
    if (path.empty() || path[0] != '/' || path.find('\\') != std::string::npos ||
        !Normalize(path, normal)) {
        throw ERuveloError(
            Format("Caminho de impressora inválido: %s (use um caminho absoluto, sem \"..\")",
                   path.c_str()));
    }
    if (StartsWith(normal, "/dev/")) return;
    // The folder as it really is, so a link to /etc somewhere else does not get past the check.
    const size_t slash = normal.rfind('/');
    std::string folder = slash == 0 ? "/" : normal.substr(0, slash);
    char resolved[PATH_MAX];
    if (::realpath(folder.c_str(), resolved) != nullptr) folder = resolved;
    if (InsideSystemFolder(normal) || InsideSystemFolder(folder + "/")) {
        throw ERuveloError(Format("Caminho de impressora em pasta do sistema: %s", path.c_str()));
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        throw ERuveloError(Format("Caminho de impressora é um link simbólico: %s", path.c_str()));
    }
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void DeleteFileOrThrow(const std::string& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) ThrowOsError("DeleteFile", path, errno);
}

TFileWriter::TFileWriter(const std::string& path, bool append) : FPath(path), FHandle(-1) {
    // A name under /dev/ is a device (a parallel or USB printer port): it is opened only when it
    // exists, never created, or an unplugged printer would turn into a regular file that swallows
    // the tickets. Anything else must be a plain file: the open neither follows a link nor waits
    // for the reader of a FIFO, and what it opened is checked before a byte is written.
    const bool device = StartsWith(path, "/dev/");
    const int flags =
        O_WRONLY | O_CLOEXEC |
        (device ? 0 : O_CREAT | O_NOFOLLOW | O_NONBLOCK | (append ? O_APPEND : O_TRUNC));
    int fd;
    do {
        fd = ::open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) ThrowOsError("Erro abrindo", path, errno);
    const auto fail = [&](int code) {
        ::close(fd);
        ThrowOsError("Erro abrindo", path, code);
    };
    if (!device) {
        struct stat st {};
        if (::fstat(fd, &st) != 0) fail(errno);
        if (!S_ISREG(st.st_mode)) fail(EINVAL);
        if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) fail(errno);
    }
    // Other writers are denied while we write, as the Windows share mode does.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) fail(errno);
    FHandle = fd;
}

TFileWriter::~TFileWriter() {
    if (FHandle >= 0) ::close(static_cast<int>(FHandle));
}

void TFileWriter::Write(const char* data, int size) {
    int done = 0;
    while (done < size) {
        const ssize_t n =
            ::write(static_cast<int>(FHandle), data + done, static_cast<size_t>(size - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ThrowOsError("Erro gravando em", FPath, errno);
        done += static_cast<int>(n);
    }
}

void TFileWriter::Close() {
    if (FHandle < 0) return;
    const int fd = static_cast<int>(FHandle);
    FHandle = -1;
    if (::close(fd) != 0 && errno != EINTR) ThrowOsError("Erro gravando em", FPath, errno);
}

}  // namespace ruvelo::device

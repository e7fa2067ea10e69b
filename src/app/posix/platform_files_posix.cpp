// POSIX file work for the settings store: open/read/write/fsync/rename, EINTR retried.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <vector>

#include "app/platform_files.h"
#include "core/errors.h"

namespace ruvelo {
namespace {

[[noreturn]] void ThrowPosixError(const char* action, const std::string& path, int error) {
    throw ERuveloError(
        Format("Erro ao %s o arquivo %s: %s", action, path.c_str(), strerror(error)));
}

class TFd final {
public:
    explicit TFd(int fd) : FFd(fd) {}
    ~TFd() { Close(); }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return FFd; }
    // Closes now so the caller sees the error (a delayed write failure shows up here on NFS).
    int Close() {
        if (FFd < 0) return 0;
        const int result = close(FFd);
        FFd = -1;
        return result;
    }

private:
    int FFd;
};

std::string DirOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::string& content) {
    int fd;
    do {
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno == ENOENT) return false;
        ThrowPosixError("abrir", path, errno);
    }
    TFd file(fd);
    content.clear();
    char buffer[8192];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            ThrowPosixError("ler", path, errno);
        }
        if (n == 0) break;
        content.append(buffer, static_cast<size_t>(n));
    }
    return true;
}

bool FileExists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

namespace {

// The file a write of `path` must replace: a symbolic link is written through to its target
// (followed up to a few times, relative targets against the link's folder), so the link stays.
std::string WriteTarget(const std::string& path) {
    std::string target = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return target;
        std::vector<char> buffer(PATH_MAX);
        const ssize_t n = readlink(target.c_str(), buffer.data(), buffer.size());
        if (n < 0 || static_cast<size_t>(n) >= buffer.size())
            ThrowPosixError("gravar", path, errno);
        const std::string link(buffer.data(), static_cast<size_t>(n));
        target = link[0] == '/' ? link : DirOf(target) + "/" + link;
    }
    ThrowPosixError("gravar", path, ELOOP);
}

}  // namespace

void ReplaceFileAtomically(const std::string& path, const std::string& content) {
    static std::atomic<unsigned> counter{0};
    const std::string target = WriteTarget(path);
    // An existing file keeps its owner, group and owner's rights; one that is read-only (no write
    // bit, whoever we are, as the read-only attribute on Windows) or that we may not write is not
    // replaced: the write fails with the file error, as writing it in place would.
    struct stat existing {};
    const bool exists = stat(target.c_str(), &existing) == 0;
    if (exists) {
        if (!S_ISREG(existing.st_mode)) ThrowPosixError("gravar", path, EINVAL);
        if ((existing.st_mode & 0222) == 0) ThrowPosixError("gravar", path, EACCES);
        if (access(target.c_str(), W_OK) != 0) ThrowPosixError("gravar", path, errno);
    }
    const std::string temp =
        target + Format(".%ld.%u.tmp", static_cast<long>(getpid()), counter.fetch_add(1));
    int fd;
    do {
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) ThrowPosixError("gravar", path, errno);
    TFd file(fd);
    auto fail = [&](int error) {
        file.Close();
        unlink(temp.c_str());
        ThrowPosixError("gravar", path, error);
    };
    if (exists) {
        // The owner's rights stay; group and others lose theirs, since the file holds the token.
        if (fchmod(fd, existing.st_mode & 0700) != 0) fail(errno);
        // Only root may give a file away; anyone else already owns what it may replace.
        if (fchown(fd, existing.st_uid, existing.st_gid) != 0 && geteuid() == 0) fail(errno);
    }
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno);
        }
        done += static_cast<size_t>(n);
    }
    if (fsync(fd) != 0) fail(errno);
    if (file.Close() != 0) fail(errno);
    if (rename(temp.c_str(), target.c_str()) != 0) {
        const int error = errno;
        unlink(temp.c_str());
        ThrowPosixError("gravar", path, error);
    }
    // Make the rename itself durable; a failure here leaves a complete file either way.
    const int dir = open(DirOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
}

std::string ExecutableDir() {
    std::vector<char> buffer(PATH_MAX);
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) ThrowPosixError("localizar", "/proc/self/exe", errno);
        if (static_cast<size_t>(n) < buffer.size()) {
            const std::string exe(buffer.data(), static_cast<size_t>(n));
            return exe.substr(0, exe.rfind('/') + 1);
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string FileNameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace ruvelo

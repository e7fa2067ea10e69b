// The instance lock on POSIX: flock() on the lock file. The lock belongs to the open file, so a
// second open in the same process is refused too, and a crashed process leaves no stale lock.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
#include <unistd.h>

#include "app/instance_lock.h"
#include "core/errors.h"

namespace ruvelo {
namespace {

class TFlockInstanceLock final : public TInstanceLock {
public:
    explicit TFlockInstanceLock(int fd) : FFd(fd) {}
    ~TFlockInstanceLock() override { close(FFd); }
    TFlockInstanceLock(const TFlockInstanceLock&) = delete;
    TFlockInstanceLock& operator=(const TFlockInstanceLock&) = delete;

private:
    int FFd;
};

}  // namespace

std::unique_ptr<TInstanceLock> TInstanceLock::TryAcquire(const std::string& configFile) {
    const std::string path = InstanceLockPath(configFile);
    int fd;
    do {
        fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        throw ERuveloError(Format("Erro ao abrir o arquivo %s: %s", path.c_str(), strerror(errno)));
    }
    int result;
    do {
        result = flock(fd, LOCK_EX | LOCK_NB);
    } while (result < 0 && errno == EINTR);
    if (result < 0) {
        const int error = errno;
        close(fd);
        if (error == EWOULDBLOCK) return nullptr;
        throw ERuveloError(
            Format("Erro ao travar o arquivo %s: %s", path.c_str(), strerror(error)));
    }
    return std::make_unique<TFlockInstanceLock>(fd);
}

}  // namespace ruvelo

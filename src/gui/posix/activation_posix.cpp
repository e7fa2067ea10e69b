// The activation channel on Linux: a Unix socket in the abstract namespace (no file to clean up,
// no path length limit), named per user so two users' windows never meet. A later start connects
// and closes; the listener's thread calls back for each connection.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <thread>

#include "core/errors.h"
#include "gui/single_instance.h"

namespace ruvelo::gui {
namespace {

// Builds the per-user abstract address "<name>-<uid>". The returned length counts only the bytes
// used, because an abstract name is not NUL-terminated and any trailing zero bytes would become
// part of the name. Example: "ruvelo-tray-0123456789abcdef" with uid 1000 gives 33 bytes and a
// length of offsetof(sun_path) + 1 + 33. Longer names are cut to fit the space after the leading
// zero byte.
socklen_t AbstractAddress(const std::string& name, sockaddr_un& address) {
    const std::string full = name + "-" + std::to_string(getuid());
    address = {};
    address.sun_family = AF_UNIX;
    // sun_path[0] stays 0: the abstract namespace.
    const size_t length = std::min(full.size(), sizeof(address.sun_path) - 1);
    memcpy(address.sun_path + 1, full.data(), length);
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
}

// Owns three descriptors: the listening socket and the read and write ends of a pipe. Its thread
// polls the socket and the pipe's read end together; a byte written to the pipe is the only way to
// stop that thread.
class TPosixActivationListener final : public TActivationListener {
public:
    TPosixActivationListener(int listener, int wakeRead, int wakeWrite,
                             std::function<void()> activate)
        : FListener(listener), FWakeRead(wakeRead), FWakeWrite(wakeWrite) {
        // The thread starts last, after the descriptor members are set, so Loop never sees them
        // uninitialised; `activate` is moved into the thread.
        FThread = std::thread([this, activate = std::move(activate)] { Loop(activate); });
    }
    // The stop byte wakes the blocked poll. The join comes before any close, so the loop never
    // polls a descriptor that has already been closed or reused.
    ~TPosixActivationListener() override {
        const char stop = 1;
        while (write(FWakeWrite, &stop, 1) < 0 && errno == EINTR) {
        }
        FThread.join();
        close(FListener);
        close(FWakeRead);
        close(FWakeWrite);
    }
    TPosixActivationListener(const TPosixActivationListener&) = delete;
    TPosixActivationListener& operator=(const TPosixActivationListener&) = delete;

private:
    void Loop(const std::function<void()>& activate) {
        for (;;) {
            // The array is rebuilt on each pass because poll overwrites revents.
            pollfd fds[2] = {{FListener, POLLIN, 0}, {FWakeRead, POLLIN, 0}};
            // A signal only restarts the wait. Any other poll error ends the thread, and later
            // starts then go unanswered.
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            // Any event on the pipe, whether data or hang-up, ends the loop. It is checked before
            // the socket, so a stop wins over a pending connection.
            if (fds[1].revents != 0) return;
            if ((fds[0].revents & POLLIN) == 0) continue;
            // The connection carries no data; its arrival is the whole request, so it is closed at
            // once.
            const int client = accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            close(client);
            // An exception escaping the thread function would call std::terminate, so the
            // handler's errors are dropped and the loop keeps listening.
            try {
                activate();
            } catch (...) {
            }
        }
    }

    int FListener, FWakeRead, FWakeWrite;
    std::thread FThread;
};

}  // namespace

std::unique_ptr<TActivationListener> ListenForActivation(const std::string& name,
                                                         std::function<void()> activate) {
    sockaddr_un address;
    const socklen_t length = AbstractAddress(name, address);
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) {
        throw ERuveloError(Format("Erro ao abrir o canal %s: %s", name.c_str(), strerror(errno)));
    }
    // bind fails while another process holds the same name. errno is saved before close in each
    // error path, because close may change it.
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), length) < 0 ||
        listen(listener, 4) < 0) {
        const int error = errno;
        close(listener);
        throw ERuveloError(Format("Erro ao abrir o canal %s: %s", name.c_str(), strerror(error)));
    }
    int wake[2];
    if (pipe2(wake, O_CLOEXEC) < 0) {
        const int error = errno;
        close(listener);
        throw ERuveloError(Format("Erro ao abrir o canal %s: %s", name.c_str(), strerror(error)));
    }
    // The new object takes ownership of all three descriptors and closes them in its destructor.
    return std::make_unique<TPosixActivationListener>(listener, wake[0], wake[1],
                                                      std::move(activate));
}

// Success only means some process accepted the connection on that name; nothing is sent over it.
bool SendActivation(const std::string& name) {
    sockaddr_un address;
    const socklen_t length = AbstractAddress(name, address);
    const int client = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (client < 0) return false;
    int result;
    do {
        result = connect(client, reinterpret_cast<sockaddr*>(&address), length);
    } while (result < 0 && errno == EINTR);
    close(client);
    return result == 0;
}

}  // namespace ruvelo::gui

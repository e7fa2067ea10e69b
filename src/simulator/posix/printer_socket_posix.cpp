// The virtual printer's sockets on POSIX; the wake-up is a pipe.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/errors.h"
#include "simulator/printer_socket.h"

namespace ruvelo::simulator {

namespace {

// strerror reads errno when the message is built, so callers must restore errno before calling.
[[noreturn]] void ThrowSocketError(const char* what, const std::string& where) {
    throw ERuveloError(
        Format("Impressora virtual: %s %s falhou: %s", what, where.c_str(), std::strerror(errno)));
}

int Fd(TSocketHandle socket) { return static_cast<int>(socket); }

}  // namespace

// port is in and out: 0 on entry comes back as the port the kernel chose, read through
// getsockname. SO_REUSEADDR lets a restarted printer rebind while old connections linger in
// TIME_WAIT.
TSocketHandle ListenOn(const std::string& host, int& port) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) ThrowSocketError("socket", host);
    const int one = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, host.c_str(), &address.sin_addr);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 16) != 0) {
        // close may overwrite errno, so the bind or listen error is saved and put back.
        const int saved = errno;
        ::close(listener);
        errno = saved;
        ThrowSocketError("bind", Format("%s:%d", host.c_str(), port));
    }
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return listener;
}

// Returns kNoSocket on failure instead of throwing.
TSocketHandle AcceptOn(TSocketHandle listener) {
    const int fd = ::accept4(Fd(listener), nullptr, nullptr, SOCK_CLOEXEC);
    return fd < 0 ? kNoSocket : fd;
}

// Retries when a signal interrupts the call. 0 means the peer closed; a negative value is an
// error.
long ReceiveFrom(TSocketHandle socket, char* buffer, size_t size) {
    for (;;) {
        const ssize_t got = ::recv(Fd(socket), buffer, size, 0);
        if (got < 0 && errno == EINTR) continue;
        return static_cast<long>(got);
    }
}

long SendTo(TSocketHandle socket, const char* data, size_t size) {
    for (;;) {
        // MSG_NOSIGNAL makes a write to a closed peer fail with EPIPE instead of raising SIGPIPE.
        const ssize_t sent = ::send(Fd(socket), data, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        return static_cast<long>(sent);
    }
}

void CloseSocket(TSocketHandle& socket) {
    if (socket != kNoSocket) {
        ::close(Fd(socket));
        socket = kNoSocket;
    }
}

// Raise writes one byte to the pipe and WaitReadable polls both ends. The byte is never read, so
// once raised, every later WaitReadable returns false.
TWakeUp::TWakeUp() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) ThrowSocketError("pipe", "");
    FRead = fds[0];
    FWrite = fds[1];
}

TWakeUp::~TWakeUp() {
    CloseSocket(FRead);
    CloseSocket(FWrite);
}

void TWakeUp::Raise() {
    const char wake = 'x';
    while (::write(Fd(FWrite), &wake, 1) < 0 && errno == EINTR) {
    }
}

bool TWakeUp::WaitReadable(TSocketHandle socket) const {
    for (;;) {
        pollfd fds[2] = {{Fd(socket), POLLIN, 0}, {Fd(FRead), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // The wake-up is checked first, so a stop wins even when data is waiting.
        if (fds[1].revents != 0) return false;
        if (fds[0].revents != 0) return true;
    }
}

}  // namespace ruvelo::simulator

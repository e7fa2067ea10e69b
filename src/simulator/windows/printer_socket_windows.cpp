// The virtual printer's sockets on Windows (Winsock). There are no pipes to poll, so the wake-up
// is a loopback datagram socket that sends itself one datagram and never reads it.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <mutex>

#include "core/errors.h"
#include "simulator/printer_socket.h"

namespace ruvelo::simulator {

namespace {

// WSAGetLastError is read when this runs, so any Winsock call made between the failure and this
// throw must restore the error code, as BindLoopback does around closesocket.
[[noreturn]] void ThrowSocketError(const char* what, const std::string& where) {
    throw ERuveloError(Format("Impressora virtual: %s %s falhou: erro %d do Winsock", what,
                              where.c_str(), WSAGetLastError()));
}

SOCKET Sock(TSocketHandle socket) { return static_cast<SOCKET>(socket); }

void StartWinsock() {
    // Winsock must be started before the first socket call; call_once runs WSAStartup once,
    // whichever thread gets here first.
    static std::once_flag once;
    std::call_once(once, [] {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    });
}

// Binds a socket of `type` to host:port; stores the bound port back.
SOCKET BindLoopback(int type, const std::string& host, int& port) {
    StartWinsock();
    const SOCKET socket = ::socket(AF_INET, type, 0);
    if (socket == INVALID_SOCKET) ThrowSocketError("socket", host);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(port));
    ::inet_pton(AF_INET, host.c_str(), &address.sin_addr);
    if (::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        // closesocket may overwrite the error code, so the bind failure's code is saved and put
        // back for the message.
        const int saved = WSAGetLastError();
        ::closesocket(socket);
        WSASetLastError(saved);
        ThrowSocketError("bind", Format("%s:%d", host.c_str(), port));
    }
    // With port 0 the system picks a free port; getsockname reads the one actually bound so
    // ListenOn and TWakeUp learn it (0 in, for example 50123 out).
    int length = sizeof address;
    ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return socket;
}

}  // namespace

TSocketHandle ListenOn(const std::string& host, int& port) {
    const SOCKET listener = BindLoopback(SOCK_STREAM, host, port);
    if (::listen(listener, 16) != 0) {
        ::closesocket(listener);
        ThrowSocketError("listen", Format("%s:%d", host.c_str(), port));
    }
    return static_cast<TSocketHandle>(listener);
}

TSocketHandle AcceptOn(TSocketHandle listener) {
    const SOCKET socket = ::accept(Sock(listener), nullptr, nullptr);
    // Any failure, including a listener already closed, becomes kNoSocket, the one value the
    // accept loop has to test.
    return socket == INVALID_SOCKET ? kNoSocket : static_cast<TSocketHandle>(socket);
}

// Passes recv's result through: the byte count, 0 when the peer closed, SOCKET_ERROR (-1) on
// failure.
long ReceiveFrom(TSocketHandle socket, char* buffer, size_t size) {
    return ::recv(Sock(socket), buffer, static_cast<int>(size), 0);
}

long SendTo(TSocketHandle socket, const char* data, size_t size) {
    return ::send(Sock(socket), data, static_cast<int>(size), 0);
}

void CloseSocket(TSocketHandle& socket) {
    if (socket != kNoSocket) {
        ::closesocket(Sock(socket));
        // Resetting the handle makes a second close a no-op.
        socket = kNoSocket;
    }
}

TWakeUp::TWakeUp() {
    int port = 0;
    // The reader sits on a free loopback port and the writer is connected to it, so Raise's
    // datagram queues on the reader; it is never read, so the reader stays readable after one
    // Raise.
    FRead = static_cast<TSocketHandle>(BindLoopback(SOCK_DGRAM, "127.0.0.1", port));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const SOCKET writer = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (writer == INVALID_SOCKET ||
        ::connect(writer, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (writer != INVALID_SOCKET) ::closesocket(writer);
        CloseSocket(FRead);
        ThrowSocketError("socket", "127.0.0.1");
    }
    FWrite = static_cast<TSocketHandle>(writer);
}

TWakeUp::~TWakeUp() {
    CloseSocket(FRead);
    CloseSocket(FWrite);
}

void TWakeUp::Raise() {
    const char wake = 'x';
    ::send(Sock(FWrite), &wake, 1, 0);
}

bool TWakeUp::WaitReadable(TSocketHandle socket) const {
    for (;;) {
        WSAPOLLFD fds[2] = {{Sock(socket), POLLRDNORM, 0}, {Sock(FRead), POLLRDNORM, 0}};
        if (::WSAPoll(fds, 2, -1) < 0) return false;
        // The wake-up is checked before the socket, so a raised wake-up wins even when data is
        // waiting too; a poll error also gives false.
        if (fds[1].revents != 0) return false;
        if (fds[0].revents != 0) return true;
    }
}

}  // namespace ruvelo::simulator

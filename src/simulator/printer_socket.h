// The few socket calls of the virtual printer, one implementation per platform (posix/,
// windows/): a loopback listener, accepting, receiving and sending, and a wake-up that ends every
// wait at once when the printer is switched off.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ruvelo::simulator {

using TSocketHandle = std::intptr_t;
inline constexpr TSocketHandle kNoSocket = -1;

// Listens on `host` (dotted IPv4) and `port` (0 picks a free one, which is stored back into
// `port`). Throws ERuveloError with the system's description.
TSocketHandle ListenOn(const std::string& host, int& port);
// A new connection, or kNoSocket when accepting failed.
TSocketHandle AcceptOn(TSocketHandle listener);
// Bytes received (> 0), 0 when the peer closed, < 0 on an error. Retries interrupted calls.
long ReceiveFrom(TSocketHandle socket, char* buffer, size_t size);
// Bytes sent (> 0), or <= 0 when the peer went away. Never raises a signal.
long SendTo(TSocketHandle socket, const char* data, size_t size);
void CloseSocket(TSocketHandle& socket);  // sets it to kNoSocket; no-op on kNoSocket

// Once raised, a wake-up stays raised: every wait on it returns at once.
class TWakeUp final {
public:
    TWakeUp();  // throws ERuveloError
    ~TWakeUp();
    TWakeUp(const TWakeUp&) = delete;
    TWakeUp& operator=(const TWakeUp&) = delete;
    void Raise();
    // Waits until `socket` has something to read (true) or the wake-up is raised (false).
    bool WaitReadable(TSocketHandle socket) const;

private:
    TSocketHandle FRead = kNoSocket, FWrite = kNoSocket;
};

}  // namespace ruvelo::simulator

// SIGINT/SIGTERM on POSIX: the handler only writes a byte to a pipe (the one thing that is safe
// there); a watcher thread reads it and raises the stop request.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "console/signal_stop.h"
#include "core/errors.h"

namespace ruvelo {
namespace {

// The bytes sent through the pipe: the handler writes kSignalled or kHangUp, and the destructor
// writes kQuit to end the watcher.
constexpr char kSignalled = 'S';
constexpr char kHangUp = 'H';
constexpr char kQuit = 'Q';

struct TState {
    int Pipe[2] = {-1, -1};
    struct sigaction OldInt {};
    struct sigaction OldTerm {};
    struct sigaction OldHup {};
    std::thread Watcher;
};

// The handler reads this, so it is atomic. It stays -1 until the pipe exists and again once the
// watcher has been joined, so a late signal writes nothing.
std::atomic<int> gWriteFd{-1};
TState gState;
std::atomic<bool> gActive{false};

void OnSignal(int signal) {
    // write may change errno, and the interrupted code must find its own value again.
    const int saved = errno;
    const int fd = gWriteFd.load();
    if (fd >= 0) {
        ssize_t ignored = write(fd, signal == SIGHUP ? &kHangUp : &kSignalled, 1);
        (void)ignored;
    }
    errno = saved;
}

// Retries a write cut short by a signal, so the quit byte is not lost.
void WriteByte(int fd, char byte) {
    while (write(fd, &byte, 1) < 0 && errno == EINTR) {
    }
}

}  // namespace

TSignalStop::TSignalStop(TStopToken& stop) {
    // A second live instance is refused. If the pipe cannot be made, the flag is cleared so a
    // later instance may try again.
    if (gActive.exchange(true)) throw ERuveloError("Tratamento de sinais já ativo");
    if (pipe2(gState.Pipe, O_CLOEXEC) != 0) {
        gActive = false;
        throw ERuveloError("Não foi possível preparar o tratamento de sinais");
    }
    const int readFd = gState.Pipe[0];
    // The watcher starts before the handler is installed, so every byte a signal writes has a
    // reader. It ends on kQuit, on end of file or on a read error.
    gState.Watcher = std::thread([readFd, &stop] {
        for (;;) {
            char byte = 0;
            const ssize_t n = read(readFd, &byte, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0 || byte == kQuit) return;
            if (byte == kHangUp) {
                stop.RequestReload();
            } else {
                stop.RequestStop();
            }
        }
    });
    gWriteFd = gState.Pipe[1];
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART resumes interrupted system calls instead of making them fail with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &gState.OldInt);
    sigaction(SIGTERM, &action, &gState.OldTerm);
    sigaction(SIGHUP, &action, &gState.OldHup);
}

TSignalStop::~TSignalStop() {
    // The old handlers come back first, so no new signal writes into the pipe while it is being
    // shut down.
    sigaction(SIGINT, &gState.OldInt, nullptr);
    sigaction(SIGTERM, &gState.OldTerm, nullptr);
    sigaction(SIGHUP, &gState.OldHup, nullptr);
    WriteByte(gState.Pipe[1], kQuit);
    gState.Watcher.join();
    gWriteFd = -1;
    close(gState.Pipe[0]);
    close(gState.Pipe[1]);
    gState.Pipe[0] = gState.Pipe[1] = -1;
    gActive = false;
}

// Nothing to release here, because the POSIX handler never blocks.
void TSignalStop::ServiceFinished() {}

}  // namespace ruvelo

// The activation channel on Windows: a named pipe per settings file. A later start opens the pipe
// and closes it; the listener's thread calls back for each connection. The pipe is limited to the
// local machine.
#include <windows.h>

#include <atomic>
#include <thread>

#include "core/errors.h"
#include "gui/single_instance.h"

namespace ruvelo::gui {
namespace {

std::wstring PipeName(const std::string& name) {
    std::wstring wide = L"\\\\.\\pipe\\";
    for (const char c : name) wide += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return wide;
}

HANDLE NewPipeInstance(const std::wstring& name, bool first) {
    DWORD mode = PIPE_ACCESS_INBOUND;
    // The first instance claims the name, so no other program can sit on it before us.
    if (first) mode |= FILE_FLAG_FIRST_PIPE_INSTANCE;
    return CreateNamedPipeW(name.c_str(), mode,
                            PIPE_TYPE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                            PIPE_UNLIMITED_INSTANCES, 0, 16, 0, nullptr);
}

class TWindowsActivationListener final : public TActivationListener {
public:
    TWindowsActivationListener(std::wstring name, HANDLE pipe, std::function<void()> activate)
        : FName(std::move(name)) {
        FThread =
            std::thread([this, pipe, activate = std::move(activate)] { Loop(pipe, activate); });
    }
    ~TWindowsActivationListener() override {
        FStopping = true;
        // Unblocks ConnectNamedPipe with a connection of our own.
        HANDLE self =
            CreateFileW(FName.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (self != INVALID_HANDLE_VALUE) CloseHandle(self);
        FThread.join();
    }
    TWindowsActivationListener(const TWindowsActivationListener&) = delete;
    TWindowsActivationListener& operator=(const TWindowsActivationListener&) = delete;

private:
    void Loop(HANDLE pipe, const std::function<void()>& activate) {
        while (pipe != INVALID_HANDLE_VALUE) {
            // A start that opened and closed the pipe before we waited shows as connected
            // (ERROR_PIPE_CONNECTED) or as already gone (ERROR_NO_DATA): both count.
            bool connected = ConnectNamedPipe(pipe, nullptr) != 0;
            if (!connected) {
                const DWORD error = GetLastError();
                connected = error == ERROR_PIPE_CONNECTED || error == ERROR_NO_DATA;
            }
            DisconnectNamedPipe(pipe);
            if (FStopping) break;
            if (connected) {
                try {
                    activate();
                } catch (...) {
                }
            }
            // A fresh instance for the next start, then the old one goes.
            HANDLE next = NewPipeInstance(FName, false);
            CloseHandle(pipe);
            pipe = next;
        }
        if (pipe != INVALID_HANDLE_VALUE) CloseHandle(pipe);
    }

    std::wstring FName;
    std::atomic<bool> FStopping{false};
    std::thread FThread;
};

}  // namespace

std::unique_ptr<TActivationListener> ListenForActivation(const std::string& name,
                                                         std::function<void()> activate) {
    std::wstring pipeName = PipeName(name);
    HANDLE pipe = NewPipeInstance(pipeName, true);
    if (pipe == INVALID_HANDLE_VALUE) {
        throw ERuveloError(Format("Erro ao abrir o canal %s: erro %lu", name.c_str(),
                                  static_cast<unsigned long>(GetLastError())));
    }
    return std::make_unique<TWindowsActivationListener>(std::move(pipeName), pipe,
                                                        std::move(activate));
}

bool SendActivation(const std::string& name) {
    const std::wstring pipeName = PipeName(name);
    for (int attempt = 0; attempt < 10; ++attempt) {
        HANDLE pipe =
            CreateFileW(pipeName.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (pipe != INVALID_HANDLE_VALUE) {
            CloseHandle(pipe);
            return true;
        }
        // Busy: the listener is between two connections.
        if (GetLastError() != ERROR_PIPE_BUSY || !WaitNamedPipeW(pipeName.c_str(), 200)) break;
    }
    return false;
}

}  // namespace ruvelo::gui

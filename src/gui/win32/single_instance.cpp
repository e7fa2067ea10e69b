// The lock file: opened for writing without sharing write access, so a second opener for writing
// fails while the first lives; readers may still read the window handle in it. The system closes
// the handle (and deletes the file) when the process ends in any way.
#include "gui/win32/single_instance.h"

#include <string>

#include "core/errors.h"
#include "device/windows/win_text.h"

namespace ruvelo::gui {

TSingleInstance::TSingleInstance(const std::string& configFile) : FLockFile(configFile + ".lock") {
    const std::wstring path = device::Widen(FLockFile);
    FFile = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (FFile == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) {
            throw ERuveloError(Format("Não foi possível criar o arquivo de trava %s (erro %lu)",
                                      FLockFile.c_str(), error));
        }
    }
}

TSingleInstance::~TSingleInstance() {
    if (FFile != INVALID_HANDLE_VALUE) CloseHandle(FFile);
}

void TSingleInstance::Publish(HWND window) {
    if (FFile == INVALID_HANDLE_VALUE) return;
    const std::string text =
        std::to_string(static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(window)));
    SetFilePointer(FFile, 0, nullptr, FILE_BEGIN);
    DWORD written = 0;
    WriteFile(FFile, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    SetEndOfFile(FFile);
    FlushFileBuffers(FFile);
}

HWND TSingleInstance::HolderWindow() const {
    const std::wstring path = device::Widen(FLockFile);
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    char buffer[32] = {};
    DWORD got = 0;
    ReadFile(file, buffer, sizeof buffer - 1, &got, nullptr);
    CloseHandle(file);
    const unsigned long long value = std::strtoull(buffer, nullptr, 10);
    HWND window = reinterpret_cast<HWND>(static_cast<UINT_PTR>(value));
    return value != 0 && IsWindow(window) ? window : nullptr;
}

}  // namespace ruvelo::gui

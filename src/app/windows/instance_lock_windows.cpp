// The instance lock on Windows: LockFileEx on the lock file's first byte. The system drops the
// lock with the handle, so a crashed process leaves no stale lock.
#include <windows.h>

#include <string>

#include "app/instance_lock.h"
#include "core/errors.h"

namespace ruvelo {
namespace {

// The first call gives the UTF-16 length, and the second fills a buffer of exactly that size. An
// empty string returns at once because a zero length makes the call fail.
std::wstring WidenPath(const std::string& text) {
    if (text.empty()) return {};
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

std::string SystemMessage(DWORD error) {
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address through &buffer,
    // hence the cast; LocalFree releases it.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text;
    if (length > 0 && buffer != nullptr) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), nullptr,
                                             0, nullptr, nullptr);
        text.resize(static_cast<size_t>(size));
        WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), text.data(), size,
                            nullptr, nullptr);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    }
    if (buffer != nullptr) LocalFree(buffer);
    // Without a system text, the message is "erro " followed by the decimal code.
    return text.empty() ? Format("erro %lu", static_cast<unsigned long>(error)) : text;
}

// Holds the locked handle; destroying it closes the handle, which releases the lock.
class TWindowsInstanceLock final : public TInstanceLock {
public:
    explicit TWindowsInstanceLock(HANDLE file) : FFile(file) {}
    ~TWindowsInstanceLock() override { CloseHandle(FFile); }
    TWindowsInstanceLock(const TWindowsInstanceLock&) = delete;
    TWindowsInstanceLock& operator=(const TWindowsInstanceLock&) = delete;

private:
    HANDLE FFile;
};

}  // namespace

std::unique_ptr<TInstanceLock> TInstanceLock::TryAcquire(const std::string& configFile) {
    const std::string path = InstanceLockPath(configFile);
    // OPEN_ALWAYS creates the lock file when it is missing. The share flags let every instance
    // open it, so exclusion comes from the byte lock and not from opening.
    HANDLE file = CreateFileW(WidenPath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        throw ERuveloError(Format("Erro ao abrir o arquivo %s: %s", path.c_str(),
                                  SystemMessage(GetLastError()).c_str()));
    }
    OVERLAPPED where{};
    // One byte at offset zero is locked exclusively, and FAIL_IMMEDIATELY makes the call fail at
    // once instead of waiting.
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where)) {
        const DWORD error = GetLastError();
        CloseHandle(file);
        // A lock held elsewhere means another instance is running, so the result is null rather
        // than an error; the handle is closed on both paths.
        if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) return nullptr;
        throw ERuveloError(
            Format("Erro ao travar o arquivo %s: %s", path.c_str(), SystemMessage(error).c_str()));
    }
    return std::make_unique<TWindowsInstanceLock>(file);
}

}  // namespace ruvelo

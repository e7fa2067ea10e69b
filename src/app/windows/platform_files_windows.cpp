// Windows file work for the settings store: wide-character paths, FlushFileBuffers and
// MoveFileExW(MOVEFILE_REPLACE_EXISTING) for the atomic replacement.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "app/platform_files.h"
#include "core/errors.h"

namespace ruvelo {
namespace {

// The first call gives the UTF-16 length, and the second fills a buffer of that size. Empty input
// returns at once because a zero length makes the call fail.
std::wstring Widen(const std::string& text) {
    if (text.empty()) return std::wstring();
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

// Makes the same two passes, from UTF-16 to UTF-8.
std::string Narrow(const std::wstring& wide) {
    if (wide.empty()) return std::string();
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size,
                        nullptr, nullptr);
    return text;
}

// Trailing line breaks, spaces and periods are dropped so the text can end the error message;
// without a system text the decimal code is used.
std::string SystemMessage(DWORD error) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string message;
    if (length > 0 && buffer != nullptr) {
        message = Narrow(std::wstring(buffer, length));
        while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                    message.back() == ' ' || message.back() == '.')) {
            message.pop_back();
        }
    }
    if (buffer != nullptr) LocalFree(buffer);
    if (message.empty()) message = Format("erro %lu", static_cast<unsigned long>(error));
    return message;
}

// Each file error becomes one ERuveloError naming the action, the path and the system's text.
[[noreturn]] void ThrowWindowsError(const char* action, const std::string& path, DWORD error) {
    throw ERuveloError(
        Format("Erro ao %s o arquivo %s: %s", action, path.c_str(), SystemMessage(error).c_str()));
}

// Owns one handle. INVALID_HANDLE_VALUE marks it empty, so a second Close and the destructor after
// an explicit Close do nothing.
class THandle final {
public:
    explicit THandle(HANDLE handle) : FHandle(handle) {}
    ~THandle() { Close(); }
    THandle(const THandle&) = delete;
    THandle& operator=(const THandle&) = delete;
    HANDLE Get() const { return FHandle; }
    // Reports whether CloseHandle succeeded; ReplaceFileAtomically checks this result before
    // moving the file.
    bool Close() {
        if (FHandle == INVALID_HANDLE_VALUE) return true;
        const bool ok = CloseHandle(FHandle) != 0;
        FHandle = INVALID_HANDLE_VALUE;
        return ok;
    }

private:
    HANDLE FHandle;
};

}  // namespace

// Only a missing file returns false and leaves content untouched; a missing folder or any other
// open or read error raises. Content is cleared after the open and filled by 8 KiB reads until
// ReadFile reports zero bytes, the end of the file.
bool ReadWholeFile(const std::string& path, std::string& content) {
    THandle file(CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.Get() == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) return false;
        ThrowWindowsError("abrir", path, error);
    }
    content.clear();
    char buffer[8192];
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(file.Get(), buffer, sizeof buffer, &n, nullptr)) {
            ThrowWindowsError("ler", path, GetLastError());
        }
        if (n == 0) break;
        content.append(buffer, n);
    }
    return true;
}

bool FileExists(const std::string& path) {
    // Any attributes count, so a folder with that name also exists.
    return GetFileAttributesW(Widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

namespace {

// The file a write of `path` must replace: a link is written through to its final target.
std::wstring WriteTarget(const std::string& path) {
    const std::wstring wide = Widen(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    // A plain file, or one not there yet, is written at its own path.
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        return wide;
    }
    // Opened without FILE_FLAG_OPEN_REPARSE_POINT, so the handle is the link's final target;
    // BACKUP_SEMANTICS lets this also open folders.
    THandle link(CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (link.Get() == INVALID_HANDLE_VALUE) ThrowWindowsError("gravar", path, GetLastError());
    wchar_t buffer[MAX_PATH * 4];
    const DWORD n = GetFinalPathNameByHandleW(link.Get(), buffer, MAX_PATH * 4, 0);
    // A result as large as the buffer or larger means the path did not fit.
    if (n == 0 || n >= MAX_PATH * 4) ThrowWindowsError("gravar", path, GetLastError());
    std::wstring target(buffer, n);
    // Drops the prefix the call adds, so "\\?\UNC\server\share\f" becomes "\\server\share\f" and
    // "\\?\C:\f" becomes "C:\f".
    if (target.rfind(L"\\\\?\\UNC\\", 0) == 0) {
        target = L"\\\\" + target.substr(8);
    } else if (target.rfind(L"\\\\?\\", 0) == 0) {
        target = target.substr(4);
    }
    return target;
}

}  // namespace

void ReplaceFileAtomically(const std::string& path, const std::string& content) {
    // Gives each call in the process its own number, so concurrent saves never share a temporary
    // file.
    static std::atomic<unsigned> counter{0};
    const std::wstring target = WriteTarget(path);
    // A read-only file is not replaced: the write fails with the file error, as on POSIX. Its
    // other attributes (hidden, archive) are given back after the move.
    const DWORD existing = GetFileAttributesW(target.c_str());
    if (existing != INVALID_FILE_ATTRIBUTES) {
        if (existing & FILE_ATTRIBUTE_DIRECTORY)
            ThrowWindowsError("gravar", path, ERROR_ACCESS_DENIED);
        if (existing & FILE_ATTRIBUTE_READONLY)
            ThrowWindowsError("gravar", path, ERROR_ACCESS_DENIED);
    }
    // The temporary file sits beside the target so the move stays on one volume; for example
    // "C:\app\ruvelo.ini" is first written as "C:\app\ruvelo.ini.4120.0.tmp".
    const std::wstring temp =
        target + Widen(Format(".%lu.%u.tmp", static_cast<unsigned long>(GetCurrentProcessId()),
                              counter.fetch_add(1)));
    // CREATE_NEW fails rather than reuse a leftover file, and sharing 0 keeps others out while it
    // is written.
    THandle file(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.Get() == INVALID_HANDLE_VALUE) ThrowWindowsError("gravar", path, GetLastError());
    // Closes before deleting, since the file is held without sharing, then raises.
    auto fail = [&](DWORD error) {
        file.Close();
        DeleteFileW(temp.c_str());
        ThrowWindowsError("gravar", path, error);
    };
    size_t done = 0;
    while (done < content.size()) {
        DWORD n = 0;
        // At most 1 MiB goes in each call, so the count fits a DWORD; a short write continues from
        // done.
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(content.size() - done, 1 << 20));
        if (!WriteFile(file.Get(), content.data() + done, chunk, &n, nullptr)) {
            fail(GetLastError());
        }
        done += n;
    }
    // The data reaches the disk before the rename exposes it, so the target holds either the old
    // content or the new.
    if (!FlushFileBuffers(file.Get())) fail(GetLastError());
    if (!file.Close()) fail(GetLastError());
    // WRITE_THROUGH makes the call return only after the move is flushed.
    if (!MoveFileExW(temp.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = GetLastError();
        DeleteFileW(temp.c_str());
        ThrowWindowsError("gravar", path, error);
    }
    // Only hidden and system are restored, and a failure to restore them is not reported.
    const DWORD keep = existing == INVALID_FILE_ATTRIBUTES
                           ? 0
                           : existing & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    if (keep != 0) SetFileAttributesW(target.c_str(), keep);
}

std::string ExecutableDir() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        // When the path is cut short, n equals the buffer's size, so the buffer doubles (260, 520,
        // and so on) until the path fits.
        const DWORD n =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) ThrowWindowsError("localizar", "do programa", GetLastError());
        if (n < buffer.size()) {
            const std::string exe = Narrow(std::wstring(buffer.data(), n));
            // Keeps the trailing separator, so "C:\app\ruvelo.exe" gives "C:\app\".
            return exe.substr(0, exe.find_last_of("\\/") + 1);
        }
        buffer.resize(buffer.size() * 2);
    }
}

// Both separators count, so "C:\app/ruvelo.ini" gives "ruvelo.ini"; a bare name is returned whole.
std::string FileNameOf(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace ruvelo

// Windows side of the device layer's small helpers: error texts, trace time, files.
#include <windows.h>

#include <cwctype>

#include "device/os_support.h"
#include "device/windows/win_text.h"

namespace ruvelo::device {

namespace {

HANDLE AsHandle(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

}  // namespace

// FormatMessageW allocates the text itself (FORMAT_MESSAGE_ALLOCATE_BUFFER), hence the address of
// `text` passed as the buffer and the LocalFree below. Trailing CR, LF, spaces and periods are cut
// so the text fits inside a longer sentence: "Access is denied.\r\n" becomes "Access is denied".
// When the system has no text for the code, the result is "Erro do sistema <code>".
std::string OsErrorText(int code) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // `n` counts characters without the terminator; the text is used only when the call returned
    // both a length and a buffer.
    std::wstring message = n > 0 && text != nullptr ? std::wstring(text, n) : std::wstring();
    if (text != nullptr) LocalFree(text);
    while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' ||
                                message.back() == L' ' || message.back() == L'.')) {
        message.pop_back();
    }
    if (message.empty()) return Format("Erro do sistema %d", code);
    return Narrow(message);
}

// The message reads "<operation> <target>: <system text> (<code>)", for example "Erro abrindo
// C:\out.txt: Access is denied (5)".
void ThrowOsError(const std::string& operation, const std::string& target, int code) {
    throw ERuveloError(Format("%s %s: %s (%d)", operation.c_str(), target.c_str(),
                              OsErrorText(code).c_str(), code));
}

// Day and month first, then hours:minutes:seconds:milliseconds, each zero-padded, with no year.
std::string TraceTimestamp() {
    SYSTEMTIME t;
    GetLocalTime(&t);
    return Format("%02u/%02u %02u:%02u:%02u:%03u", t.wDay, t.wMonth, t.wHour, t.wMinute, t.wSecond,
                  t.wMilliseconds);
}

// Each call opens, appends and closes, so no handle stays open between trace lines.
// FILE_APPEND_DATA makes every write land at the end even when other processes share the file.
// OPEN_ALWAYS creates a missing file. Failures to open or write are dropped without a trace.
void AppendToFileQuietly(const std::string& path, const std::string& text) noexcept {
    HANDLE h =
        CreateFileW(Widen(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(h);
}

// Windows guesses no device type from a port name.
TPosDeviceType PlatformPortType(const std::string&) { return TPosDeviceType::dtNenhum; }

std::string PlatformParallelPath(const std::string& name) { return name; }

namespace {

// The first call returns the size needed including the terminator, and the second returns the
// length without it. Any other result, such as 0 or a size that grew between the calls, falls back
// to the path as given.
std::wstring FullPath(const std::wstring& path) {
    const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0) return path;
    std::wstring full(size, L'\0');
    const DWORD n = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
    full.resize(n < size ? n : 0);
    return full.empty() ? path : full;
}

// `path` lies in `folder` or is the folder, letter case ignored.
bool Inside(const std::wstring& path, std::wstring folder) {
    while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
    // An empty folder, such as an unset environment variable, never matches.
    if (folder.empty() || path.size() < folder.size()) return false;
    if (CompareStringOrdinal(path.c_str(), static_cast<int>(folder.size()), folder.c_str(),
                             static_cast<int>(folder.size()), TRUE) != CSTR_EQUAL) {
        return false;
    }
    // The prefix must end at a separator or at the end of the path, so "C:\Windows" matches
    // "C:\Windows\x" but not "C:\WindowsApps\x".
    return path.size() == folder.size() || path[folder.size()] == L'\\' ||
           path[folder.size()] == L'/';
}

// On a buffer too small, the call returns the size required, which is at least the capacity, so
// such a variable counts as unset and yields an empty string.
std::wstring Environment(const wchar_t* name) {
    wchar_t buffer[MAX_PATH * 2];
    const DWORD n = GetEnvironmentVariableW(name, buffer, MAX_PATH * 2);
    return n > 0 && n < MAX_PATH * 2 ? std::wstring(buffer, n) : std::wstring();
}

}  // namespace

void CheckFilePrinterPath(const std::string& path) {
    const std::wstring wide = Widen(path);
    // A drive path ("C:\...") or a share ("\\server\share\..."): a relative name would land
    // wherever the service happens to be started from.
    const bool drive = wide.size() >= 3 && iswalpha(wide[0]) && wide[1] == L':' &&
                       (wide[2] == L'\\' || wide[2] == L'/');
    const bool share = wide.size() >= 3 && (wide[0] == L'\\' || wide[0] == L'/') &&
                       (wide[1] == L'\\' || wide[1] == L'/');
    // Splits on either slash and flags a segment only when it is exactly "..". "C:\a\..\b" fails,
    // while "a..b" or "..." pass. The loop runs up to `at == size`, so the last segment is checked
    // too.
    bool parent = false;
    size_t at = 0;
    while (at <= wide.size()) {
        size_t next = wide.find_first_of(L"\\/", at);
        if (next == std::wstring::npos) next = wide.size();
        if (wide.compare(at, next - at, L"..") == 0) parent = true;
        at = next + 1;
    }
    if (!(drive || share) || parent) {
        throw ERuveloError(
            Format("Caminho de impressora inválido: %s (use um caminho absoluto, sem \"..\")",
                   path.c_str()));
    }
    // Resolves "." segments and mixed slashes before comparing against the system folders.
    const std::wstring full = FullPath(wide);
    wchar_t windows[MAX_PATH];
    const UINT n = GetSystemWindowsDirectoryW(windows, MAX_PATH);
    // The Windows folder is used only when the call succeeded and fit the buffer; otherwise its
    // entry is empty and Inside skips it.
    const std::wstring folders[] = {n > 0 && n < MAX_PATH ? std::wstring(windows, n) : L"",
                                    Environment(L"ProgramFiles"), Environment(L"ProgramFiles(x86)"),
                                    Environment(L"ProgramW6432")};
    for (const std::wstring& folder : folders) {
        if (Inside(full, folder)) {
            throw ERuveloError(
                Format("Caminho de impressora em pasta do sistema: %s", path.c_str()));
        }
    }
    // Only the path itself is checked. A file that does not exist yet has no attributes and
    // passes.
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        throw ERuveloError(Format("Caminho de impressora é um link simbólico: %s", path.c_str()));
    }
}

bool FileExists(const std::string& path) {
    return GetFileAttributesW(Widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Directories and device entries both count as not regular.
bool IsRegularFile(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(Widen(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

void DeleteFileOrThrow(const std::string& path) {
    // A file already missing is not an error.
    if (!DeleteFileW(Widen(path).c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
        ThrowOsError("DeleteFile", path, static_cast<int>(GetLastError()));
    }
}

TFileWriter::TFileWriter(const std::string& path, bool append)
    : FPath(path), FHandle(reinterpret_cast<intptr_t>(INVALID_HANDLE_VALUE)) {
    // Readers may look; other writers are denied while we write.
    HANDLE h = CreateFileW(Widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           append ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        ThrowOsError("Erro abrindo", path, static_cast<int>(GetLastError()));
    // OPEN_ALWAYS leaves the pointer at the start, so appending moves it to the end once. On
    // failure the handle is closed here, because a constructor that throws never runs its
    // destructor.
    if (append) {
        LARGE_INTEGER zero{};
        if (!SetFilePointerEx(h, zero, nullptr, FILE_END)) {
            const DWORD code = GetLastError();
            CloseHandle(h);
            ThrowOsError("Erro abrindo", path, static_cast<int>(code));
        }
    }
    FHandle = reinterpret_cast<intptr_t>(h);
}

TFileWriter::~TFileWriter() {
    if (AsHandle(FHandle) != INVALID_HANDLE_VALUE) CloseHandle(AsHandle(FHandle));
}

// WriteFile may take only part of the buffer, so the loop continues from where it stopped. A call
// that reports success with zero bytes is turned into ERROR_WRITE_FAULT instead of looping
// forever.
void TFileWriter::Write(const char* data, int size) {
    int done = 0;
    while (done < size) {
        DWORD written = 0;
        if (!WriteFile(AsHandle(FHandle), data + done, static_cast<DWORD>(size - done), &written,
                       nullptr)) {
            ThrowOsError("Erro gravando em", FPath, static_cast<int>(GetLastError()));
        }
        if (written == 0) ThrowOsError("Erro gravando em", FPath, ERROR_WRITE_FAULT);
        done += static_cast<int>(written);
    }
}

void TFileWriter::Close() {
    HANDLE h = AsHandle(FHandle);
    if (h == INVALID_HANDLE_VALUE) return;
    // The handle is marked closed before CloseHandle, so a throwing Close never leads the
    // destructor to close it again.
    FHandle = reinterpret_cast<intptr_t>(INVALID_HANDLE_VALUE);
    if (!CloseHandle(h)) ThrowOsError("Erro gravando em", FPath, static_cast<int>(GetLastError()));
}

}  // namespace ruvelo::device

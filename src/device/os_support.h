// Small operating-system helpers of the device layer, one implementation per platform
// (posix/os_support_posix.cpp, windows/os_support_windows.cpp).
#pragma once

#include <cstdint>
#include <string>

#include "core/errors.h"
#include "device/pos_device.h"

namespace ruvelo::device {

// The system's description of an error code (errno on Linux, GetLastError on Windows), UTF-8.
std::string OsErrorText(int code);

// Throws ERuveloError "<operation> <target>: <description> (<code>)". The one way OS errors leave
// the device layer, apart from the serial line's own ECommunicationError.
[[noreturn]] void ThrowOsError(const std::string& operation, const std::string& target, int code);

// Local time as "dd/mm hh:nn:ss:zzz" for trace lines.
std::string TraceTimestamp();

// Appends `text` to the file `path`, creating it; errors are ignored (the trace must never fail a
// print).
void AppendToFileQuietly(const std::string& path, const std::string& text) noexcept;

// What the platform adds to the port grammar for strings the common rules reject: dtNenhum when
// nothing. Linux: /dev/usb/lp* and /dev/lp* parallel, other /dev/ paths serial, absolute paths
// files.
TPosDeviceType PlatformPortType(const std::string& porta);

// The file name behind a parallel port string after "FILE:" is removed: Linux maps "LPTn" and
// "LPTn:" to /dev/lp(n-1) and refuses every other "LPT" form (ERuveloError), so a parallel port
// never becomes a regular file; Windows keeps the name.
std::string PlatformParallelPath(const std::string& name);

// Refuses (ERuveloError with a clear message) a file printer's path that could harm the PC: a
// relative path or one with a ".." step, a symbolic link, or a path inside the system's folders
// (Linux: /etc, /usr, /bin, /sbin, /lib*, /boot, /proc, /sys, /var/lib; Windows: the Windows
// folder and the Program Files folders). A path under /dev/ on Linux is a device and is allowed.
void CheckFilePrinterPath(const std::string& path);

bool FileExists(const std::string& path);
// True for a plain file: not a folder, a device or any other special node.
bool IsRegularFile(const std::string& path);
// Throws through ThrowOsError.
void DeleteFileOrThrow(const std::string& path);

// A file or device opened for writing with other writers denied; closed by the destructor.
class TFileWriter {
public:
    // append: open an existing file at its end; otherwise create or truncate it in place (an
    // existing file keeps its owner and rights, and one we may not write is not replaced). On
    // Linux a path under /dev/ is a device and must exist; any other path must be a regular file
    // or nothing: a symbolic link is not followed, and a FIFO or other special node is refused
    // without waiting for a reader. Throws through ThrowOsError.
    TFileWriter(const std::string& path, bool append);
    ~TFileWriter();
    TFileWriter(const TFileWriter&) = delete;
    TFileWriter& operator=(const TFileWriter&) = delete;
    // Writes all of it or throws.
    void Write(const char* data, int size);
    // Closes and reports a failure to flush; the destructor closes quietly otherwise.
    void Close();

private:
    std::string FPath;
    intptr_t FHandle;
};

}  // namespace ruvelo::device

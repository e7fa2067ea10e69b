// The operating-system seams of the device layer: the print spooler and the serial line. The
// system implementations live in posix/ and windows/; tests hand fakes to TPosDevice.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/errors.h"

namespace ruvelo {

// The print spooler of the operating system.
class IPrinterSpooler {
public:
    virtual ~IPrinterSpooler() = default;
    // Installed printers in the spooler's order; shared connections on Windows are named
    // "\\server\printer".
    virtual std::vector<std::string> PrinterNames() = 0;
    // Index of the system's default printer in PrinterNames(), or -1 when there is none.
    virtual int DefaultPrinterIndex() = 0;
    // One raw job on `printer` titled `title` holding exactly `data` (0x00 included; an empty
    // `data` still makes a job). Throws ERuveloError with the system's description when the
    // spooler refuses the job or takes fewer bytes than given: a job is never reported printed
    // when it was not.
    virtual void PrintRaw(const std::string& printer, const std::string& title,
                          const TBytes& data) = 0;
};

// A line error: "Communication error %d: %s" with the code and its description. Codes below 9991
// are the operating system's (2 = no such port on Windows, ENOENT on Linux); 9991..10003 are the
// line's own (9997 = a write that exceeded the deadlock time-out).
class ECommunicationError : public ERuveloError {
public:
    ECommunicationError(int code, const std::string& description);
    int Code() const noexcept { return FCode; }
    const char* ClassName() const noexcept override { return "ECommunicationError"; }

private:
    int FCode;
};

// The description of the line's own codes ("Timeout during operation" for 9997).
const char* SerialLineErrorText(int code);

// A serial line. Every failure throws ECommunicationError. Not thread-safe.
class ISerialLine {
public:
    virtual ~ISerialLine() = default;
    // Opens `port` for exclusive reading and writing ("COMn" is mapped by the platform), raises
    // RTS and DTR and purges. Opening an open line closes it first.
    virtual void Open(const std::string& port) = 0;
    virtual void Close() noexcept = 0;
    virtual bool IsOpen() const = 0;
    // parity: 'N', 'O', 'E', 'M', 'S'; stopCode: 0 one, 1 one and a half, 2 two stop bits.
    virtual void Configure(int baud, int dataBits, char parity, int stopCode, bool softFlow,
                           bool hardFlow) = 0;
    virtual void SetRTS(bool on) = 0;
    virtual void SetDTR(bool on) = 0;
    virtual bool CTS() = 0;
    virtual bool DSR() = 0;
    // Writes up to `size` bytes, waiting at most `deadlockMs` for the line to take them; returns
    // the bytes written (0 when the line took none). A write still pending at the deadline is
    // aborted and fails with code 9997.
    virtual int Send(const char* data, int size, int deadlockMs) = 0;
    // Waits at most `timeoutMs` for input and reads what is there, up to `capacity` bytes;
    // returns 0 on time-out.
    virtual int RecvSome(char* buffer, int capacity, int timeoutMs) = 0;
    // Bytes received and not read yet.
    virtual int WaitingBytes() = 0;
    // Aborts pending transfers and empties both buffers.
    virtual void Purge() = 0;

    // For the port search: whether an Open failure with `code` means the port is absent, in use
    // or refused (not listed), rather than present.
    virtual bool IsUnavailableError(int code) const = 0;
    // Further ports to probe after COM1..COMn, by path (Linux: /dev/ttyUSB*, /dev/ttyACM*).
    virtual std::vector<std::string> ExtraPortCandidates() const = 0;
};

struct TPosDevicePlatform {
    std::shared_ptr<IPrinterSpooler> Spooler;
    std::function<std::unique_ptr<ISerialLine>()> NewSerialLine;
};

// The system's implementations (posix/ or windows/, chosen by CMake).
std::shared_ptr<IPrinterSpooler> CreateSystemSpooler();
std::unique_ptr<ISerialLine> CreateSystemSerialLine();

}  // namespace ruvelo

// Serial line over the Windows communications API. "COMn" is opened as \\.\COMn so ports above 9
// work.
#include <windows.h>

#include <string>
#include <vector>

#include "device/device_platform.h"
#include "device/os_support.h"
#include "device/windows/win_text.h"

namespace ruvelo {

namespace {

// SerialLineErrorText yields an empty string for codes it has no own text for; those fall back to
// the system's message.
[[noreturn]] void ThrowLineError(int code) {
    const char* own = SerialLineErrorText(code);
    throw ECommunicationError(code, *own != '\0' ? own : device::OsErrorText(code));
}

[[noreturn]] void ThrowLastError() { ThrowLineError(static_cast<int>(GetLastError())); }

std::string DevicePath(const std::string& port) {
    if (port.size() > 3 && port.compare(0, 3, "COM") == 0) return "\\\\.\\" + port;
    return port;
}

class TSerialLineWindows final : public ISerialLine {
public:
    ~TSerialLineWindows() override { Close(); }

    // Any line already open is closed first. Share mode 0 opens the port exclusively. After
    // opening, RTS and DTR are raised and anything queued in either direction is discarded.
    void Open(const std::string& port) override {
        Close();
        HANDLE h =
            CreateFileW(device::Widen(DevicePath(port)).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) ThrowLastError();
        FHandle = h;
        SetupComm(FHandle, 4096, 4096);
        EscapeCommFunction(FHandle, SETRTS);
        EscapeCommFunction(FHandle, SETDTR);
        PurgeComm(FHandle, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
    }

    void Close() noexcept override {
        if (FHandle == INVALID_HANDLE_VALUE) return;
        CloseHandle(FHandle);
        FHandle = INVALID_HANDLE_VALUE;
    }

    bool IsOpen() const override { return FHandle != INVALID_HANDLE_VALUE; }

    void Configure(int baud, int dataBits, char parity, int stopCode, bool softFlow,
                   bool hardFlow) override {
        RequireOpen();
        // The current state is read first so that fields not set here keep their values.
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        if (!GetCommState(FHandle, &dcb)) ThrowLastError();
        dcb.BaudRate = static_cast<DWORD>(baud);
        dcb.ByteSize = static_cast<BYTE>(dataBits);
        dcb.fBinary = TRUE;
        switch (parity) {
            case 'O':
                dcb.Parity = ODDPARITY;
                break;
            case 'E':
                dcb.Parity = EVENPARITY;
                break;
            case 'M':
                dcb.Parity = MARKPARITY;
                break;
            case 'S':
                dcb.Parity = SPACEPARITY;
                break;
            // Any parity letter other than O, E, M or S means no parity.
            default:
                dcb.Parity = NOPARITY;
                break;
        }
        dcb.fParity = dcb.Parity != NOPARITY;
        // stopCode 1 gives 1.5 stop bits, 2 gives two, and anything else gives one.
        dcb.StopBits = stopCode == 1 ? ONE5STOPBITS : stopCode == 2 ? TWOSTOPBITS : ONESTOPBIT;
        dcb.fOutX = softFlow;
        dcb.fInX = softFlow;
        dcb.fOutxCtsFlow = hardFlow;
        dcb.fRtsControl = hardFlow ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
        dcb.fDtrControl = DTR_CONTROL_ENABLE;
        if (!SetCommState(FHandle, &dcb)) ThrowLastError();
    }

    void SetRTS(bool on) override {
        RequireOpen();
        if (!EscapeCommFunction(FHandle, on ? SETRTS : CLRRTS)) ThrowLastError();
    }
    void SetDTR(bool on) override {
        RequireOpen();
        if (!EscapeCommFunction(FHandle, on ? SETDTR : CLRDTR)) ThrowLastError();
    }
    bool CTS() override { return ModemLine(MS_CTS_ON); }
    bool DSR() override { return ModemLine(MS_DSR_ON); }

    int Send(const char* data, int size, int deadlockMs) override {
        RequireOpen();
        COMMTIMEOUTS t{};
        // With deadlockMs ≤ 0 both write time-outs are 0, so WriteFile waits until every byte is
        // taken.
        t.WriteTotalTimeoutConstant = deadlockMs > 0 ? static_cast<DWORD>(deadlockMs) : 0;
        ApplyTimeouts(t, true);
        DWORD written = 0;
        if (!WriteFile(FHandle, data, static_cast<DWORD>(size), &written, nullptr)) {
            ThrowLastError();
        }
        if (static_cast<int>(written) < size && deadlockMs > 0) {
            // The line took less than asked within the deadlock time-out: abort the rest.
            PurgeComm(FHandle, PURGE_TXABORT | PURGE_TXCLEAR);
            ThrowLineError(9997);
        }
        return static_cast<int>(written);
    }

    int RecvSome(char* buffer, int capacity, int timeoutMs) override {
        RequireOpen();
        // MAXDWORD/MAXDWORD/constant: return as soon as any byte is there, or after the constant.
        COMMTIMEOUTS t{};
        t.ReadIntervalTimeout = MAXDWORD;
        t.ReadTotalTimeoutMultiplier = MAXDWORD;
        // The "return on first byte" mode needs a constant above zero, so a non-positive wait
        // still becomes 1 ms. A time-out returns 0 bytes without error, as TRecvSome expects.
        t.ReadTotalTimeoutConstant = timeoutMs > 0 ? static_cast<DWORD>(timeoutMs) : 1;
        ApplyTimeouts(t, false);
        DWORD got = 0;
        if (!ReadFile(FHandle, buffer, static_cast<DWORD>(capacity), &got, nullptr)) {
            ThrowLastError();
        }
        return static_cast<int>(got);
    }

    int WaitingBytes() override {
        RequireOpen();
        DWORD errors = 0;
        COMSTAT stat{};
        // ClearCommError also resets the port's error state so that later I/O can go on; cbInQue
        // is the count of bytes received but not yet read.
        if (!ClearCommError(FHandle, &errors, &stat)) ThrowLastError();
        return static_cast<int>(stat.cbInQue);
    }

    void Purge() override {
        RequireOpen();
        if (!PurgeComm(FHandle, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR)) {
            ThrowLastError();
        }
    }

    // Codes that mean the port is absent or held elsewhere, as distinct from a fault on an open
    // line.
    bool IsUnavailableError(int code) const override {
        return code == ERROR_FILE_NOT_FOUND || code == ERROR_ACCESS_DENIED ||
               code == ERROR_INVALID_DATA;
    }

    std::vector<std::string> ExtraPortCandidates() const override { return {}; }

private:
    void RequireOpen() const {
        // Every operation except Close, IsOpen and the modem-line reads throws 9994 on a closed
        // line.
        if (FHandle == INVALID_HANDLE_VALUE) ThrowLineError(9994);
    }

    // Keeps the read settings when changing the write ones and the other way round.
    void ApplyTimeouts(const COMMTIMEOUTS& wanted, bool forWrite) {
        COMMTIMEOUTS t{};
        GetCommTimeouts(FHandle, &t);
        if (forWrite) {
            t.WriteTotalTimeoutConstant = wanted.WriteTotalTimeoutConstant;
            // The multiplier is zeroed so the write time-out stays fixed whatever the size of the
            // data.
            t.WriteTotalTimeoutMultiplier = 0;
        } else {
            t.ReadIntervalTimeout = wanted.ReadIntervalTimeout;
            t.ReadTotalTimeoutMultiplier = wanted.ReadTotalTimeoutMultiplier;
            t.ReadTotalTimeoutConstant = wanted.ReadTotalTimeoutConstant;
        }
        if (!SetCommTimeouts(FHandle, &t)) ThrowLastError();
    }

    // Reports false both on a closed line and on a failed status query; it never throws.
    bool ModemLine(DWORD bit) {
        if (FHandle == INVALID_HANDLE_VALUE) return false;
        DWORD status = 0;
        if (!GetCommModemStatus(FHandle, &status)) return false;
        return (status & bit) != 0;
    }

    HANDLE FHandle = INVALID_HANDLE_VALUE;
};

}  // namespace

std::unique_ptr<ISerialLine> CreateSystemSerialLine() {
    return std::make_unique<TSerialLineWindows>();
}

}  // namespace ruvelo

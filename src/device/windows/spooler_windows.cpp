// The print spooler on Windows: EnumPrinters for the list, raw documents through WritePrinter.
#include <windows.h>
#include <winspool.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "device/device_platform.h"
#include "device/os_support.h"
#include "device/windows/win_text.h"

namespace ruvelo {

namespace {

// Reads GetLastError before Format or OsErrorText can run and overwrite it, so the message shows
// the code of the call that failed, both as system text and as a number.
[[noreturn]] void ThrowSpoolerError(const char* what, const std::string& printer) {
    const DWORD code = GetLastError();
    throw ERuveloError(Format("Erro do spooler ao %s [%s]: %s (%lu)", what, printer.c_str(),
                              device::OsErrorText(static_cast<int>(code)).c_str(), code));
}

// An open printer, closed by the destructor.
class TPrinterHandle {
public:
    // The wide name is kept in a local string because OpenPrinterW takes a non-const pointer into
    // it; on failure the handle is reset to null before the throw.
    explicit TPrinterHandle(const std::string& printer) {
        std::wstring name = device::Widen(printer);
        if (!OpenPrinterW(name.data(), &FHandle, nullptr)) {
            FHandle = nullptr;
            ThrowSpoolerError("abrir a impressora", printer);
        }
    }
    ~TPrinterHandle() {
        if (FHandle != nullptr) ClosePrinter(FHandle);
    }
    // Copying is deleted so that exactly one object owns the handle and closes it once.
    TPrinterHandle(const TPrinterHandle&) = delete;
    TPrinterHandle& operator=(const TPrinterHandle&) = delete;
    HANDLE Get() const { return FHandle; }

private:
    HANDLE FHandle = nullptr;
};

class TSpoolerWindows final : public IPrinterSpooler {
public:
    std::vector<std::string> PrinterNames() override {
        const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
        DWORD needed = 0;
        DWORD count = 0;
        // With a null buffer and size 0 this call only reports the bytes needed; its failure
        // result is ignored on purpose. Level 4 returns short entries that hold the printer name.
        EnumPrintersW(flags, nullptr, 4, nullptr, 0, &needed, &count);
        std::vector<std::string> names;
        // No bytes needed means no printers, so the list is empty and no error is raised.
        if (needed == 0) return names;
        std::vector<BYTE> buffer(needed);
        if (!EnumPrintersW(flags, nullptr, 4, buffer.data(), needed, &needed, &count)) {
            ThrowSpoolerError("listar as impressoras", "");
        }
        // The buffer starts with `count` fixed-size entries, and their name pointers point further
        // into the same buffer, so each name is copied out before the buffer is freed.
        const auto* info = reinterpret_cast<const PRINTER_INFO_4W*>(buffer.data());
        for (DWORD i = 0; i < count; ++i) {
            names.push_back(device::Narrow(info[i].pPrinterName ? info[i].pPrinterName : L""));
        }
        return names;
    }

    // Returns the default printer's position in the PrinterNames order, or -1 when there is no
    // default or it is not in the list.
    int DefaultPrinterIndex() override {
        DWORD size = 0;
        GetDefaultPrinterW(nullptr, &size);
        if (size == 0) return -1;
        // `size` counts the terminating NUL; the resize drops it and any padding, e.g. "Caixa"
        // reports 6 and keeps 5 characters, so the comparison below can match.
        std::wstring name(size, L'\0');
        if (!GetDefaultPrinterW(name.data(), &size)) return -1;
        name.resize(wcslen(name.c_str()));
        const std::string wanted = device::Narrow(name);
        const std::vector<std::string> names = PrinterNames();
        for (size_t i = 0; i < names.size(); ++i) {
            if (names[i] == wanted) return static_cast<int>(i);
        }
        return -1;
    }

    void PrintRaw(const std::string& printer, const std::string& title,
                  const TBytes& data) override {
        // The handle lives for the whole job, and its destructor closes the printer on every exit,
        // including after any throw below.
        TPrinterHandle handle(printer);
        std::wstring docName = device::Widen(title);
        std::wstring dataType = L"RAW";
        // The "RAW" datatype asks the spooler to pass the bytes to the printer unchanged.
        DOC_INFO_1W doc{docName.data(), nullptr, dataType.data()};
        if (StartDocPrinterW(handle.Get(), 1, reinterpret_cast<BYTE*>(&doc)) == 0) {
            ThrowSpoolerError("iniciar o documento", printer);
        }
        // From here on a failure deletes the job, so a half-sent ticket never prints.
        const auto fail = [&](const char* what) {
            // Keeps the failing call's error code across AbortPrinter, which may change the last
            // error, so the thrown message reports the original failure.
            const DWORD code = GetLastError();
            AbortPrinter(handle.Get());
            SetLastError(code);
            ThrowSpoolerError(what, printer);
        };
        if (!StartPagePrinter(handle.Get())) fail("iniciar a página");
        size_t done = 0;
        while (done < data.size()) {
            DWORD written = 0;
            // Each write is capped at 2^30 bytes so the count fits a DWORD; e.g. 3 GiB of data
            // goes out in three 1 GiB calls.
            const DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size() - done, 1u << 30));
            if (!WritePrinter(handle.Get(), const_cast<char*>(data.data() + done), chunk,
                              &written)) {
                fail("enviar os dados");
            }
            // A successful write of zero bytes would loop forever, so it is reported as a write
            // fault and the job is aborted.
            if (written == 0) {
                SetLastError(ERROR_WRITE_FAULT);
                fail("enviar os dados");
            }
            done += written;
        }
        // The page is ended before the document, the reverse of how they were started.
        if (!EndPagePrinter(handle.Get())) fail("concluir a página");
        if (!EndDocPrinter(handle.Get())) fail("concluir o documento");
    }
};

}  // namespace

// Returns the Windows spooler as the platform implementation of IPrinterSpooler.
std::shared_ptr<IPrinterSpooler> CreateSystemSpooler() {
    return std::make_shared<TSpoolerWindows>();
}

}  // namespace ruvelo

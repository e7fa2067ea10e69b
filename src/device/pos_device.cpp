// The device facade: port grammar, transport selection, trace log.
#include "device/pos_device.h"

#include <algorithm>

#include "device/device_platform.h"
#include "device/os_support.h"
#include "device/pos_device_class.h"
#include "device/pos_device_hook.h"
#include "device/pos_device_lpt.h"
#include "device/pos_device_raw.h"
#include "device/pos_device_serial.h"
#include "device/pos_device_tcp.h"
#include "device/pos_device_usb.h"
#include "posprinter/text_routines.h"

namespace ruvelo {

namespace {

// Upper-cases only ASCII a..z; bytes of UTF-8 text pass unchanged, so accented letters in printer
// names are left alone.
std::string UpperAscii(std::string_view s) {
    std::string result(s);
    for (char& c : result) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return result;
}

// substr clamps at the end, so a text shorter than the prefix simply compares unequal instead of
// throwing.
bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// The size check comes first and spares both upper-cased copies when the lengths differ.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && UpperAscii(a) == UpperAscii(b);
}

// Blanks and control characters at both ends go; bytes above 0x7F are text.
std::string TrimControls(const std::string& s) {
    // Cast to unsigned so bytes above 0x7F, which are negative in a signed char, are not taken for
    // blanks.
    const auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    size_t first = 0;
    size_t last = s.size();
    while (first < last && isBlank(s[first])) ++first;
    while (last > first && isBlank(s[last - 1])) --last;
    return s.substr(first, last - first);
}

}  // namespace

const char* DeviceTypeName(TPosDeviceType type) {
    switch (type) {
        case TPosDeviceType::dtNenhum:
            return "dtNenhum";
        case TPosDeviceType::dtFile:
            return "dtFile";
        case TPosDeviceType::dtSerial:
            return "dtSerial";
        case TPosDeviceType::dtParallel:
            return "dtParallel";
        case TPosDeviceType::dtTCP:
            return "dtTCP";
        case TPosDeviceType::dtRawPrinter:
            return "dtRawPrinter";
        case TPosDeviceType::dtHook:
            return "dtHook";
        case TPosDeviceType::dtUSB:
            return "dtUSB";
        case TPosDeviceType::dtBlueTooth:
            return "dtBlueTooth";
    }
    // Reached only for a value outside the enumeration.
    return "dtNenhum";
}

// File, parallel and spooler transports are write-only; every other type, dtNenhum included, may
// be asked to read.
bool DeviceTypePodeLer(TPosDeviceType type) {
    return type != TPosDeviceType::dtFile && type != TPosDeviceType::dtParallel &&
           type != TPosDeviceType::dtRawPrinter;
}

const char* SerialParityName(TPosSerialParity parity) {
    switch (parity) {
        case TPosSerialParity::pNone:
            return "pNone";
        case TPosSerialParity::pOdd:
            return "pOdd";
        case TPosSerialParity::pEven:
            return "pEven";
        case TPosSerialParity::pMark:
            return "pMark";
        case TPosSerialParity::pSpace:
            return "pSpace";
    }
    return "pNone";
}

const char* SerialStopName(TPosSerialStop stop) {
    switch (stop) {
        case TPosSerialStop::s1:
            return "s1";
        case TPosSerialStop::s1eMeio:
            return "s1eMeio";
        case TPosSerialStop::s2:
            return "s2";
    }
    return "s1";
}

const char* HandShakeName(TPosHandShake handShake) {
    switch (handShake) {
        case TPosHandShake::hsNenhum:
            return "hsNenhum";
        case TPosHandShake::hsXON_XOFF:
            return "hsXON_XOFF";
        case TPosHandShake::hsRTS_CTS:
            return "hsRTS_CTS";
        case TPosHandShake::hsDTR_DSR:
            return "hsDTR_DSR";
    }
    return "hsNenhum";
}

// A fresh system spooler is created for each call, independent of any TPosDevice.
std::vector<std::string> ListarImpressoras() { return CreateSystemSpooler()->PrinterNames(); }

std::vector<std::string> ListarPortas() {
    std::vector<std::string> portas;
    for (const std::string& name : ListarImpressoras()) portas.push_back("RAW:" + name);
    // A throwaway device on the system platform serves only the serial probe, with 64 as the last
    // COM number tried.
    TPosDevice device;
    std::vector<std::string> seriais;
    device.AcharPortasSeriais(seriais, 64);
    portas.insert(portas.end(), seriais.begin(), seriais.end());
    return portas;
}

TPosDevice::TPosDevice() { Construir(TPosDevicePlatform{}); }

TPosDevice::TPosDevice(const TPosDevicePlatform& platform) { Construir(platform); }

// Every transport is built up front with a back pointer to this facade; only the serial one
// receives a line now, from the factory, which falls back to the system's line when the platform
// leaves it empty. The spooler stays empty until Spooler() first needs it, and the null transport
// is selected until a port is set.
void TPosDevice::Construir(const TPosDevicePlatform& platform) {
    FSpooler = platform.Spooler;
    FNewSerialLine = platform.NewSerialLine;
    if (!FNewSerialLine) FNewSerialLine = [] { return CreateSystemSerialLine(); };
    FNulo = std::make_unique<TPosDeviceClass>(this);
    FSerial = std::make_unique<TPosDeviceSerial>(this, NewSerialLine());
    FTCP = std::make_unique<TPosDeviceTCP>(this);
    FLPT = std::make_unique<TPosDeviceLPT>(this);
    FHook = std::make_unique<TPosDeviceHook>(this);
    FRaw = std::make_unique<TPosDeviceRaw>(this);
    FUSB = std::make_unique<TPosDeviceWinUSB>(this);
    FDispositivoAtual = FNulo.get();
    GravaLog("SetDefaultValues");
}

TPosDevice::~TPosDevice() {
    try {
        // Tracing can throw (allocation, formatting), and a destructor must not, so anything it
        // raises is swallowed.
        GravaLog("Destroy");
    } catch (...) {
    }
}

IPrinterSpooler& TPosDevice::Spooler() const {
    // The spooler is reached only when a port needs it, so a machine without one can still use
    // serial, TCP and file ports.
    if (!FSpooler) FSpooler = CreateSystemSpooler();
    return *FSpooler;
}

std::unique_ptr<ISerialLine> TPosDevice::NewSerialLine() const { return FNewSerialLine(); }

// File and parallel ports share one transport; Bluetooth has none of its own and lands on the null
// transport, as dtNenhum does.
TPosDeviceClass* TPosDevice::TransportOf(TPosDeviceType type) const {
    switch (type) {
        case TPosDeviceType::dtFile:
        case TPosDeviceType::dtParallel:
            return FLPT.get();
        case TPosDeviceType::dtSerial:
            return FSerial.get();
        case TPosDeviceType::dtTCP:
            return FTCP.get();
        case TPosDeviceType::dtRawPrinter:
            return FRaw.get();
        case TPosDeviceType::dtHook:
            return FHook.get();
        case TPosDeviceType::dtUSB:
            return FUSB.get();
        case TPosDeviceType::dtNenhum:
        case TPosDeviceType::dtBlueTooth:
            return FNulo.get();
    }
    return FNulo.get();
}

// Each line reads "-- <dd/mm hh:nn:ss:zzz> <message>"; nothing is formatted at all while ArqLOG is
// empty.
void TPosDevice::GravaLog(std::string_view message) {
    if (FArqLOG.empty()) return;
    std::string line = "-- " + device::TraceTimestamp() + " ";
    line.append(message);
    line += '\n';
    device::AppendToFileQuietly(FArqLOG, line);
}

void TPosDevice::DoException(const std::string& message) {
    GravaLog(std::string("ERuveloError: ") + message);
    // Remembered so that the facade, which traces what passes through it, does not trace it twice.
    FUltimoErro = std::make_exception_ptr(ERuveloError(message));
    std::rethrow_exception(FUltimoErro);
}

void TPosDevice::TraceAndRethrow() {
    // Pointer comparison tells whether this is the very exception DoException already traced; the
    // marker is cleared either way so a later, unrelated throw is not mistaken for it.
    const std::exception_ptr current = std::current_exception();
    const bool traced = current == FUltimoErro;
    FUltimoErro = nullptr;
    if (traced) std::rethrow_exception(current);
    // Rethrowing inside a try sorts the exception by type: ERuveloError is traced with its own
    // class name, other std::exception as "Exception", anything else leaves untraced. Every branch
    // rethrows the original object unchanged.
    try {
        throw;
    } catch (const ERuveloError& e) {
        GravaLog(std::string(e.ClassName()) + ": " + e.what());
        throw;
    } catch (const std::exception& e) {
        GravaLog(std::string("Exception: ") + e.what());
        throw;
    }
}

TPosDeviceType TPosDevice::DeduzirTipoPorta(const std::string& APorta) {
    GravaLog("DeduzirTipoPorta(" + APorta + ")");
    const std::string u = UpperAscii(APorta);
    const std::string_view u4 = std::string_view(u).substr(0, 4);
    TPosDeviceType result = TPosDeviceType::dtNenhum;
    std::string lower7 = APorta.substr(0, 7);
    std::transform(lower7.begin(), lower7.end(), lower7.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; });

    // Kept in a lambda so the spooler's printer list is fetched only when every cheaper rule
    // before it failed; an empty port never matches.
    const auto isInstalledPrinter = [&] {
        if (APorta.empty()) return false;
        for (const std::string& name : Spooler().PrinterNames()) {
            if (EqualsIgnoringCase(name, APorta)) return true;
        }
        return false;
    };

    // Order decides overlaps: "COM1.TXT" is a file because the .TXT suffix is tested before COM,
    // and a shared printer "\\server\lp" hits the installed-printer rule before the
    // backslash-means-file rule. "tcp:host:9100" matches TCP: after upper-casing.
    if (APorta == "*") {
        result = TPosDeviceType::dtRawPrinter;
    } else if (u4 == "NULL") {
        result = TPosDeviceType::dtNenhum;
    } else if (u4 == "TCP:") {
        result = TPosDeviceType::dtTCP;
    } else if (u4 == "RAW:") {
        result = TPosDeviceType::dtRawPrinter;
    } else if (u4 == "BTH:") {
        result = TPosDeviceType::dtBlueTooth;
    } else if (u.size() >= 4 && u.compare(u.size() - 4, 4, ".TXT") == 0) {
        result = TPosDeviceType::dtFile;
    } else if (StartsWith(u, "FILE:")) {
        result = TPosDeviceType::dtFile;
    } else if (StartsWith(u, "LPT")) {
        result = TPosDeviceType::dtParallel;
    } else if (StartsWith(u, "COM")) {
        result = TPosDeviceType::dtSerial;
    } else if (StartsWith(APorta, "\\\\.\\")) {
        result = TPosDeviceType::dtSerial;
    } else if (StartsWith(u, "DLL")) {
        result = TPosDeviceType::dtHook;
    } else if (StartsWith(u, "USB") || lower7 == "\\\\?\\usb") {
        result = TPosDeviceType::dtUSB;
    } else if (isInstalledPrinter()) {
        result = TPosDeviceType::dtRawPrinter;
    } else if (APorta.find('\\') != std::string::npos) {
        result = TPosDeviceType::dtFile;
    } else {
        // Last resort: the platform may still recognise the text (on Linux, device and absolute
        // paths); otherwise it is dtNenhum.
        result = device::PlatformPortType(APorta);
    }
    GravaLog(std::string("  ") + DeviceTypeName(result));
    return result;
}

void TPosDevice::SetPorta(const std::string& value) {
    // Compared before trimming: an identical value is a no-op even while active, but a padded copy
    // of the stored port counts as a change.
    if (value == FPorta) return;
    GravaLog("SetPorta(" + value + ")");
    if (FAtivo) DoException("Não é possível mudar a Porta com o Dispositivo Ativo");
    std::string porta = TrimControls(value);
    const std::string upper = UpperAscii(porta);
    // Only COM and LPT ports are stored upper-cased, so "com3" becomes "COM3"; every other port
    // keeps its letter case.
    if (StartsWith(upper, "LPT") || StartsWith(upper, "COM")) porta = upper;
    // The port is stored first because SetDeviceType reads FPorta; if deduction throws (the
    // spooler can fail), the old port comes back and FDeviceType was never assigned, so the facade
    // is as before.
    const std::string previous = FPorta;
    FPorta = porta;
    try {
        // The type comes from this very port, so the consistency check always passes.
        SetDeviceType(DeduzirTipoPorta(FPorta));
    } catch (...) {
        FPorta = previous;
        TraceAndRethrow();
    }
}

void TPosDevice::SetDeviceType(TPosDeviceType value) {
    // Re-selecting the current type skips the check and leaves the transport as it is.
    if (value == FDeviceType) return;
    GravaLog(std::string("SetDeviceType(") + DeviceTypeName(value) + ")");
    switch (value) {
        case TPosDeviceType::dtTCP:
        case TPosDeviceType::dtRawPrinter:
        case TPosDeviceType::dtHook:
        case TPosDeviceType::dtUSB:
        case TPosDeviceType::dtBlueTooth:
            // Each of these types has its own prefix or rule, so the port must deduce to exactly
            // this type.
            if (DeduzirTipoPorta(FPorta) != value) {
                DoException("Tipo de dispositivo informado não condiz com o valor da Porta");
            }
            break;
        case TPosDeviceType::dtFile:
        // File and serial may be swapped either way, letting a caller override a port that deduced
        // to the other; dtNenhum and dtParallel are accepted for any port.
        case TPosDeviceType::dtSerial: {
            const TPosDeviceType deduced = DeduzirTipoPorta(FPorta);
            if (deduced != TPosDeviceType::dtFile && deduced != TPosDeviceType::dtSerial) {
                DoException("Tipo de dispositivo informado não condiz com o valor da Porta");
            }
            break;
        }
        case TPosDeviceType::dtNenhum:
        case TPosDeviceType::dtParallel:
            break;
    }
    FDeviceType = value;
    FDispositivoAtual = TransportOf(value);
}

void TPosDevice::Ativar() {
    if (FAtivo) return;
    // The + 2 drops the "dt" prefix, so the trace reads "Ativar - Porta RawPrinter: RAW:lp".
    GravaLog(std::string("Ativar - Porta ") + (DeviceTypeName(FDeviceType) + 2) + ": " + FPorta);
    // dtNenhum passes only for a NULL... port; an empty port, or any other that deduced to
    // nothing, is refused before the transport is touched.
    if (FPorta.empty() ||
        (FDeviceType == TPosDeviceType::dtNenhum && !StartsWith(UpperAscii(FPorta), "NULL"))) {
        DoException("Porta não definida");
    }
    try {
        // The facade's own timeout goes to the transport here, so a value set while another
        // transport was selected still applies.
        FDispositivoAtual->Conectar(FPorta, FTimeOutMilissegundos);
    } catch (...) {
        TraceAndRethrow();
    }
    FAtivo = true;
}

void TPosDevice::Desativar() {
    if (!FAtivo) return;
    GravaLog("Desativar");
    FDispositivoAtual->Desconectar(true);
    FAtivo = false;
}

void TPosDevice::EnviaString(const TBytes& AString) {
    // Traced before sending, so the log shows the bytes even when the transport then fails.
    GravaLog("EnviaString(" + TranslateUnprintable(AString) + ")");
    try {
        FDispositivoAtual->EnviaString(AString);
    } catch (...) {
        TraceAndRethrow();
    }
}

TBytes TPosDevice::LeString(int ATimeOutMilissegundos, int NumBytes, const TBytes& Terminador) {
    // Example: LeString(0) with the default 3000 ms waits 3000 ms; LeString(500) waits 500.
    const int timeOut = ATimeOutMilissegundos > 0 ? ATimeOutMilissegundos : FTimeOutMilissegundos;
    GravaLog(Format("LeString(%d, %d, %s)", timeOut, NumBytes,
                    TranslateUnprintable(Terminador).c_str()));
    TBytes result;
    try {
        result = FDispositivoAtual->LeString(timeOut, NumBytes, Terminador);
    } catch (...) {
        TraceAndRethrow();
    }
    // Reached only on success; a failed read leaves just the request line and the error line.
    GravaLog("  " + TranslateUnprintable(result));
    return result;
}

void TPosDevice::Limpar() {
    GravaLog("Limpar");
    try {
        FDispositivoAtual->Limpar();
    } catch (...) {
        TraceAndRethrow();
    }
}

void TPosDevice::SetTimeOutMilissegundos(int value) {
    if (value == FTimeOutMilissegundos) return;
    GravaLog(Format("SetTimeOutMilissegundos(%d)", value));
    FTimeOutMilissegundos = value;
    // Only the selected transport is told; Ativar passes the stored value again when it connects.
    FDispositivoAtual->SetTimeOutMilissegundos(value);
}

// Whole seconds rounded down, at least 1: 3000 ms gives 3, 2500 gives 2, 400 gives 1.
int TPosDevice::TimeOut() const { return std::max(1, FTimeOutMilissegundos / 1000); }

void TPosDevice::SetNomeDocumento(const std::string& value) {
    GravaLog("SetNomeDocumento(" + value + ")");
    // Trimmed like the port; a result that ends up empty later reads as "TPosDevice".
    FNomeDocumento = TrimControls(value);
}

const std::string& TPosDevice::GetNomeDocumento() {
    // Fills the default in lazily, so after this call NomeDocumento() also returns "TPosDevice".
    if (FNomeDocumento.empty()) FNomeDocumento = "TPosDevice";
    return FNomeDocumento;
}

// These settings always live in the serial transport, whatever port is selected, so they survive
// switching ports.
int TPosDevice::Baud() const { return FSerial->Baud(); }
void TPosDevice::SetBaud(int value) { FSerial->SetBaud(value); }
int TPosDevice::Data() const { return FSerial->Data(); }
void TPosDevice::SetData(int value) { FSerial->SetData(value); }
TPosSerialParity TPosDevice::Parity() const { return FSerial->Parity(); }
void TPosDevice::SetParity(TPosSerialParity value) { FSerial->SetParity(value); }
TPosSerialStop TPosDevice::Stop() const { return FSerial->Stop(); }
void TPosDevice::SetStop(TPosSerialStop value) { FSerial->SetStop(value); }
TPosHandShake TPosDevice::HandShake() const { return FSerial->HandShake(); }
void TPosDevice::SetHandShake(TPosHandShake value) { FSerial->SetHandShake(value); }
bool TPosDevice::SoftFlow() const { return FSerial->SoftFlow(); }
void TPosDevice::SetSoftFlow(bool value) { FSerial->SetSoftFlow(value); }
bool TPosDevice::HardFlow() const { return FSerial->HardFlow(); }
void TPosDevice::SetHardFlow(bool value) { FSerial->SetHardFlow(value); }
void TPosDevice::SetOnStatus(THookSerialStatus value) { FSerial->SetOnStatus(std::move(value)); }

// The limit belongs to the selected transport: after a port change, the value read comes from the
// new one.
int TPosDevice::MaxBandwidth() const { return FDispositivoAtual->GetMaxBandwidth(); }

void TPosDevice::SetMaxBandwidth(int value) {
    GravaLog(Format("SetMaxBandwidth(%d)", value));
    FDispositivoAtual->SetMaxBandwidth(value);
}

std::string TPosDevice::DeviceToString(bool OnlyException) {
    // Always the serial transport's summary, even when a TCP or file port is selected.
    return FSerial->ParametrosSerial(OnlyException);
}

void TPosDevice::AcharPortasSeriais(std::vector<std::string>& Lista, int UltimaPorta) {
    GravaLog(Format("AcharPortasSeriais(%d)", UltimaPorta));
    FSerial->AcharPortasSeriais(Lista, UltimaPorta);
}

void TPosDevice::IdentificarDispositivoUSB(std::uint8_t& TipoHardware, int& Protocolo) {
    // No USB device enumeration in this build: nothing is ever identified, so the engine keeps
    // the configured model and treats the port as a printer.
    TipoHardware = 0;
    Protocolo = 0;
}

}  // namespace ruvelo

// The device facade: the one object through which the printing engine reaches a printer. It holds
// a port string, deduces the transport from it, owns one instance of every transport and forwards
// opening, closing, sending and reading to the selected one.
//
// Port strings (first rule that matches, letters compared upper-cased):
//   "*"                      default printer of the spooler        dtRawPrinter
//   NULL...                  nothing is opened, nothing is sent    dtNenhum
//   TCP:host[:port]          TCP socket, port 9100 by default      dtTCP
//   RAW:printer              raw spooler job on an installed printer dtRawPrinter
//   BTH:...                  accepted, sends nothing               dtBlueTooth
//   ...TXT / FILE:path       file, emptied at each activation      dtFile
//   LPT...                   parallel port device                  dtParallel
//   COMn / \\.\name          serial port                           dtSerial
//   DLL...                   the four hook events                  dtHook
//   USB... / \\?\usb...      USB printer (no USB access in this build: Ativar fails) dtUSB
//   an installed printer's name (any letter case)                  dtRawPrinter
//   a text holding a backslash                                     dtFile
//   anything else                                                  dtNenhum ("Porta não definida")
// On Linux "COMn" opens /dev/ttyS(n-1) and "LPTn" /dev/lp(n-1), and forms that Windows would
// reject gain a meaning too: /dev/usb/lp* and /dev/lp* are parallel ports, other paths under /dev/
// are serial ports (ttyS, ttyUSB, ttyACM, pseudo-terminal links), and any other absolute path is
// a file.
//
// Threading: one caller thread at a time; no locks, no background work.
// Errors: every failure is an ERuveloError (the general class) carrying a Portuguese message or the
// operating system's description of the error; the facade's state stays as it was before the call.
// Tests that need a scriptable printer can use a "DLL" port with the four hook events, and a
// TPosDevicePlatform holding fakes of the spooler and the serial line.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.h"

namespace ruvelo {

// Which transport serves a port. The ordinals and the names ("dtRawPrinter") are part of the
// trace log and of the engine's activation log.
enum class TPosDeviceType : std::uint8_t {
    dtNenhum,
    dtFile,
    dtSerial,
    dtParallel,
    dtTCP,
    dtRawPrinter,
    dtHook,
    dtUSB,
    dtBlueTooth,
};

// "dtRawPrinter" etc.; the engine shows it without the two-letter prefix ("RawPrinter").
const char* DeviceTypeName(TPosDeviceType type);

// True when the transport of this type can carry answers back from the printer (dtNenhum,
// dtSerial, dtTCP, dtHook, dtUSB, dtBlueTooth); false for the write-only dtFile, dtParallel and
// dtRawPrinter, on which the engine must not send status queries.
bool DeviceTypePodeLer(TPosDeviceType type);

enum class TPosSerialParity : std::uint8_t { pNone, pOdd, pEven, pMark, pSpace };
enum class TPosSerialStop : std::uint8_t { s1, s1eMeio, s2 };
enum class TPosHandShake : std::uint8_t { hsNenhum, hsXON_XOFF, hsRTS_CTS, hsDTR_DSR };

const char* SerialParityName(TPosSerialParity parity);  // "pEven"
const char* SerialStopName(TPosSerialStop stop);        // "s1eMeio"
const char* HandShakeName(TPosHandShake handShake);     // "hsRTS_CTS"

// What the serial line reports through OnStatus.
enum class THookSerialReason : std::uint8_t { hrConnect, hrClose, hrWriteCount, hrReadCount };
using THookSerialStatus = std::function<void(THookSerialReason reason, const std::string& value)>;

// The hook transport's events ("DLL" ports). An event that is not set does nothing.
using TPosDeviceHookAtivar =
    std::function<void(const std::string& APort, const std::string& Params)>;
using TPosDeviceHookDesativar = std::function<void(const std::string& APort)>;
using TPosDeviceHookEnviaString = std::function<void(const TBytes& cmd)>;
// Called repeatedly by LeString until enough bytes arrived or the time-out passed; `Retorno`
// starts empty and receives the piece read.
using TPosDeviceHookLeString = std::function<void(int NumBytes, int ATimeOut, TBytes& Retorno)>;

class TPosDeviceClass;
class TPosDeviceSerial;
class TPosDeviceTCP;
class TPosDeviceLPT;
class TPosDeviceHook;
class TPosDeviceRaw;
class TPosDeviceWinUSB;
class IPrinterSpooler;
class ISerialLine;

// The operating-system services behind the transports. Empty members take the system's own; tests
// put fakes in. Defined in device/device_platform.h.
struct TPosDevicePlatform;

// The installed printers as the spooler reports them, in its order (CUPS destinations on Linux,
// local printers and connections on Windows). Errors of the spooler raise ERuveloError.
std::vector<std::string> ListarImpressoras();

// The port list the shell shows: "RAW:<printer>" for every installed printer in the spooler's
// order, then the serial ports that AcharPortasSeriais finds with UltimaPorta 64.
std::vector<std::string> ListarPortas();

class TPosDevice {
public:
    TPosDevice();
    explicit TPosDevice(const TPosDevicePlatform& platform);
    // Does not deactivate (the owner does); frees the transports, which release what they hold.
    ~TPosDevice();
    TPosDevice(const TPosDevice&) = delete;
    TPosDevice& operator=(const TPosDevice&) = delete;

    // The port string, trimmed; "COM"/"LPT" ports stored upper-cased. Writing it while Ativo
    // fails with "Não é possível mudar a Porta com o Dispositivo Ativo" unless the value equals the
    // stored one. Writing selects the transport (DeduzirTipoPorta).
    const std::string& Porta() const { return FPorta; }
    void SetPorta(const std::string& value);

    TPosDeviceType DeviceType() const { return FDeviceType; }
    // Fails with "Tipo de dispositivo informado não condiz com o valor da Porta" when the type does
    // not match the port; only moves the selection, never opens or closes anything.
    void SetDeviceType(TPosDeviceType value);

    // The port grammar (see the top of this file). Looks up the spooler's printer list only when no
    // earlier rule matched.
    TPosDeviceType DeduzirTipoPorta(const std::string& APorta);

    // Opens the selected transport. Fails with "Porta não definida" for an empty or unrecognised
    // port, or with the transport's error; Ativo stays false on failure. No-op when Ativo.
    void Ativar();
    // Closes the selected transport, ignoring its errors. No-op when not Ativo.
    void Desativar();
    bool Ativo() const { return FAtivo; }

    // Returns once the transport has taken all the bytes, or throws. Does not check Ativo: the
    // spooler transport prints even when inactive; the others fail when not open. Every call on a
    // spooler port is one print job.
    void EnviaString(const TBytes& AString);
    // Reads what arrives: NumBytes > 0 reads that many bytes, else a non-empty Terminador reads up
    // to it (not returned), else whatever arrives within the time-out. ATimeOutMilissegundos <= 0
    // uses TimeOutMilissegundos. A read that times out returns what arrived (possibly empty);
    // write-only transports return empty at once.
    TBytes LeString(int ATimeOutMilissegundos = 0, int NumBytes = 0, const TBytes& Terminador = {});
    // Discards pending input of the selected transport.
    void Limpar();

    int TimeOutMilissegundos() const { return FTimeOutMilissegundos; }
    void SetTimeOutMilissegundos(int value);
    // TimeOutMilissegundos in whole seconds, at least 1.
    int TimeOut() const;

    // Chunk size for sending (0 = all at once) and pause after each chunk in milliseconds.
    int SendBytesCount() const { return FSendBytesCount; }
    void SetSendBytesCount(int value) { FSendBytesCount = value; }
    int SendBytesInterval() const { return FSendBytesInterval; }
    void SetSendBytesInterval(int value) { FSendBytesInterval = value; }

    // Kept for compatibility; this layer has no message loop to pump.
    bool ProcessMessages() const { return FProcessMessages; }
    void SetProcessMessages(bool value) { FProcessMessages = value; }

    // Spooler document name; empty means "TPosDevice".
    const std::string& NomeDocumento() const { return FNomeDocumento; }
    void SetNomeDocumento(const std::string& value);
    const std::string& GetNomeDocumento();

    // Trace file; empty (the default) writes nothing. Lines are appended, write errors ignored.
    const std::string& ArqLOG() const { return FArqLOG; }
    void SetArqLOG(const std::string& value) { FArqLOG = value; }

    // Serial line settings; they live in the serial transport whatever the port is, and are applied
    // at once when the line is open. Baud outside 50..4000000 and Data outside 5..8 fail.
    int Baud() const;
    void SetBaud(int value);
    int Data() const;
    void SetData(int value);
    TPosSerialParity Parity() const;
    void SetParity(TPosSerialParity value);
    TPosSerialStop Stop() const;
    void SetStop(TPosSerialStop value);
    TPosHandShake HandShake() const;
    void SetHandShake(TPosHandShake value);
    bool SoftFlow() const;
    void SetSoftFlow(bool value);
    bool HardFlow() const;
    void SetHardFlow(bool value);
    // Sending speed limit of the selected transport (bytes per second, 0 = none).
    int MaxBandwidth() const;
    void SetMaxBandwidth(int value);
    void SetOnStatus(THookSerialStatus value);

    void SetHookAtivar(TPosDeviceHookAtivar value) { FHookAtivar = std::move(value); }
    void SetHookDesativar(TPosDeviceHookDesativar value) { FHookDesativar = std::move(value); }
    void SetHookEnviaString(TPosDeviceHookEnviaString value) {
        FHookEnviaString = std::move(value);
    }
    void SetHookLeString(TPosDeviceHookLeString value) { FHookLeString = std::move(value); }
    const TPosDeviceHookAtivar& HookAtivar() const { return FHookAtivar; }
    const TPosDeviceHookDesativar& HookDesativar() const { return FHookDesativar; }
    const TPosDeviceHookEnviaString& HookEnviaString() const { return FHookEnviaString; }
    const TPosDeviceHookLeString& HookLeString() const { return FHookLeString; }

    // Serial parameter summary ("BAUD=9600 DATA=8 PARITY=N STOP=1 HANDSHAKE= ..."); with
    // OnlyException true only the settings that differ from their defaults.
    std::string DeviceToString(bool OnlyException);

    // Appends to Lista the serial ports that can be opened now: "COM1".."COM<UltimaPorta>" (on
    // Linux COMn is /dev/ttyS(n-1)), then, on Linux, the /dev/ttyUSB* and /dev/ttyACM* paths that
    // open. Ports in use by another program are left out. Never throws for a single port.
    void AcharPortasSeriais(std::vector<std::string>& Lista, int UltimaPorta);

    bool PortaSerial() const { return FDeviceType == TPosDeviceType::dtSerial; }
    bool PortaTCP() const { return FDeviceType == TPosDeviceType::dtTCP; }
    bool PortaArquivo() const { return FDeviceType == TPosDeviceType::dtFile; }
    bool PortaHook() const { return FDeviceType == TPosDeviceType::dtHook; }
    // Whether the selected transport can answer reads (DeviceTypePodeLer of DeviceType).
    bool PodeLer() const { return DeviceTypePodeLer(FDeviceType); }

    // For dtSerial and dtUSB: identifies the USB device behind the port. Kind 2 or more means a
    // device that is not a printer; Protocolo > 0 names a printer model. Both stay 0 when nothing
    // is identified (always the case in this build) and for every other type.
    void IdentificarDispositivoUSB(std::uint8_t& TipoHardware, int& Protocolo);

    // --- for the transports ------------------------------------------------------------------
    // Writes one trace line when ArqLOG is set.
    void GravaLog(std::string_view message);
    // Writes the error trace line and throws ERuveloError(message).
    [[noreturn]] void DoException(const std::string& message);
    // Writes the error trace line for an exception raised below and rethrows it unchanged.
    [[noreturn]] void TraceAndRethrow();
    TPosDeviceClass& DispositivoAtual() const { return *FDispositivoAtual; }
    TPosDeviceSerial& Serial() const { return *FSerial; }
    // The spooler, created on first use when none was given.
    IPrinterSpooler& Spooler() const;
    // A fresh serial line of the platform (the transport's own and the port probe's).
    std::unique_ptr<ISerialLine> NewSerialLine() const;

private:
    void Construir(const TPosDevicePlatform& platform);
    TPosDeviceClass* TransportOf(TPosDeviceType type) const;

    mutable std::shared_ptr<IPrinterSpooler> FSpooler;
    std::function<std::unique_ptr<ISerialLine>()> FNewSerialLine;

    std::unique_ptr<TPosDeviceClass> FNulo;
    std::unique_ptr<TPosDeviceSerial> FSerial;
    std::unique_ptr<TPosDeviceTCP> FTCP;
    std::unique_ptr<TPosDeviceLPT> FLPT;
    std::unique_ptr<TPosDeviceHook> FHook;
    std::unique_ptr<TPosDeviceRaw> FRaw;
    std::unique_ptr<TPosDeviceWinUSB> FUSB;
    TPosDeviceClass* FDispositivoAtual = nullptr;
    std::exception_ptr FUltimoErro;  // last error DoException traced

    std::string FPorta;
    std::string FNomeDocumento;
    TPosDeviceType FDeviceType = TPosDeviceType::dtNenhum;
    int FTimeOutMilissegundos = 3000;
    bool FAtivo = false;
    int FSendBytesCount = 0;
    int FSendBytesInterval = 0;
    bool FProcessMessages = true;
    std::string FArqLOG;

    TPosDeviceHookAtivar FHookAtivar;
    TPosDeviceHookDesativar FHookDesativar;
    TPosDeviceHookEnviaString FHookEnviaString;
    TPosDeviceHookLeString FHookLeString;
};

}  // namespace ruvelo

// Serial transport: line settings, chunked sends with the fail count, reads, the port search.
#include "device/pos_device_serial.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "device/read_buffer.h"

namespace ruvelo {

namespace {

using TClock = std::chrono::steady_clock;

// Zero or negative times do not sleep.
void Pause(int ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

// The code is kept apart from the message, so AcharPortasSeriais can ask the line whether it means
// an unavailable port.
ECommunicationError::ECommunicationError(int code, const std::string& description)
    : ERuveloError(Format("Communication error %d: %s", code, description.c_str())), FCode(code) {}

// Codes without a text give an empty string.
const char* SerialLineErrorText(int code) {
    switch (code) {
        case 0:
            return "OK";
        case 9991:
            return "Port owned by other process";
        case 9992:
            return "Instance already in use";
        case 9993:
            return "Wrong parameter at call";
        case 9994:
            return "Instance not yet connected";
        case 9995:
            return "No device answer detected";
        case 9996:
            return "Maximal buffer length exceeded";
        case 9997:
            return "Timeout during operation";
        case 9998:
            return "Reading of data failed";
        case 9999:
            return "Receive framing error";
        case 10000:
            return "Receive Overrun Error";
        case 10001:
            return "Receive Queue overflow";
        case 10002:
            return "Receive Parity Error";
        case 10003:
            return "Tranceive Queue is full";
        default:
            return "";
    }
}

// The transport owns the line and closes it on destruction.
TPosDeviceSerial::TPosDeviceSerial(TPosDevice* dono, std::unique_ptr<ISerialLine> linha)
    : TPosDeviceClass(dono), FLinha(std::move(linha)) {}

TPosDeviceSerial::~TPosDeviceSerial() {
    if (FLinha) FLinha->Close();
}

void TPosDeviceSerial::Status(THookSerialReason reason, const std::string& value) {
    if (FOnStatus) FOnStatus(reason, value);
}

// Order matters. The base stores the port, any line still open is closed quietly, and the time-out
// becomes the send deadline. The line is then opened, configured and purged, and only then is
// hrConnect reported.
void TPosDeviceSerial::Conectar(const std::string& APorta, int ATimeOutMilissegundos) {
    TPosDeviceClass::Conectar(APorta, ATimeOutMilissegundos);
    Desconectar(true);
    FDeadlock = ATimeOutMilissegundos;
    FPendente.clear();
    FLinha->Open(APorta);
    try {
        ConfigurarSerial();
        Limpar();
    } catch (...) {
        // A line that cannot take the settings is closed again, so no handle outlives the error.
        FLinha->Close();
        throw;
    }
    Status(THookSerialReason::hrConnect, APorta);
}

// hrClose is reported only when a line was really open; held-over read bytes are dropped either
// way.
void TPosDeviceSerial::Desconectar(bool IgnorarErros) {
    TPosDeviceClass::Desconectar(IgnorarErros);
    if (FLinha->IsOpen()) {
        FLinha->Close();
        Status(THookSerialReason::hrClose, Porta());
    }
    FPendente.clear();
}

// Without RTS/CTS or DTR/DSR handshake the line is ready at once. A time-out of 0 or less still
// returns false before any check. Otherwise the signal is polled every 10 ms.
bool TPosDeviceSerial::AguardaPronto(int ATimeOutMilissegundos) {
    if (!FLinha->IsOpen()) return false;
    const auto deadline = TClock::now() + std::chrono::milliseconds(ATimeOutMilissegundos);
    for (;;) {
        if (TClock::now() >= deadline) return false;
        bool ready = true;
        if (FHandShake == TPosHandShake::hsRTS_CTS) ready = FLinha->CTS();
        if (FHandShake == TPosHandShake::hsDTR_DSR) ready = FLinha->DSR();
        if (ready) return true;
        Pause(10);
    }
}

int TPosDeviceSerial::BytesDisponiveis() {
    // Bytes kept over from earlier reads count as available along with the driver's queue.
    return static_cast<int>(FPendente.size()) + (FLinha->IsOpen() ? FLinha->WaitingBytes() : 0);
}

void TPosDeviceSerial::EnviaString(const TBytes& AString) {
    TPosDevice& dono = Dono();
    dono.GravaLog("  TPosDeviceSerial.EnviaString");
    const int total = static_cast<int>(AString.size());
    const int chunk = dono.SendBytesCount() > 0 ? dono.SendBytesCount() : total;
    int at = 0;
    int fails = 0;
    // The send gives up after 10 writes in a row that moved nothing. Any write that moves bytes
    // resets the count, so a slow line that keeps progressing does not fail.
    while (at < total && fails < 10) {
        dono.GravaLog(Format("  BytesToSend:%d", chunk));
        const int written =
            FLinha->Send(AString.data() + at, std::min(chunk, total - at), FDeadlock);
        // Example: 96 bytes written with FMaxBandwidth 960 pause 100 ms. The product is taken in
        // 64 bits, so large writes do not overflow it.
        if (written > 0) {
            fails = 0;
            Status(THookSerialReason::hrWriteCount, std::to_string(written));
            // A bandwidth limit spaces the writes so the line never carries more per second.
            if (FMaxBandwidth > 0) Pause(static_cast<int>(1000LL * written / FMaxBandwidth));
        } else {
            ++fails;
            dono.GravaLog(Format("  FailCount:%d", fails));
        }
        // The configured interval follows every attempt, failed ones included.
        if (dono.SendBytesInterval() > 0) {
            dono.GravaLog(Format("  Sleep(%d)", dono.SendBytesInterval()));
            Pause(dono.SendBytesInterval());
        }
        // A negative result counts as nothing written.
        at += std::max(written, 0);
    }
    // Only the exhausted fail count reports an error; an empty string sends nothing and returns
    // quietly.
    if (fails >= 10)
        dono.DoException(Format("Erro ao enviar dados para a porta: %s", Porta().c_str()));
}

TBytes TPosDeviceSerial::LeString(int ATimeOutMilissegundos, int NumBytes,
                                  const TBytes& Terminador) {
    // FPendente is passed as the buffer kept between calls; BytesDisponiveis, Limpar and
    // Desconectar also read or clear it. hrReadCount is reported only for a non-empty answer.
    TBytes answer = device::ReadAnswer(FPendente, ATimeOutMilissegundos, NumBytes, Terminador,
                                       [this](char* buffer, int capacity, int timeoutMs) {
                                           return FLinha->RecvSome(buffer, capacity, timeoutMs);
                                       });
    if (!answer.empty()) Status(THookSerialReason::hrReadCount, std::to_string(answer.size()));
    return answer;
}

// Unlike the base, nothing is read here. Held-over bytes are dropped and the driver's buffers
// purged, and a closed line is left untouched.
void TPosDeviceSerial::Limpar() {
    FPendente.clear();
    if (FLinha->IsOpen()) FLinha->Purge();
}

void TPosDeviceSerial::ConfigurarSerial() {
    // A closed line only keeps the stored values, which are applied at the next Conectar.
    if (!FLinha->IsOpen()) return;
    TPosDevice& dono = Dono();
    dono.GravaLog("  ConfigurarSerial");
    FLinha->Configure(FBaud, FData, FParity, FStop, FSoftFlow, FHardFlow);
    // Handshake signals are raised after the line settings. XON/XOFF raises no signal; it reaches
    // the line as FSoftFlow in Configure.
    if (FHandShake == TPosHandShake::hsRTS_CTS) {
        dono.GravaLog("  Serial.RTS");
        FLinha->SetRTS(true);
    } else if (FHandShake == TPosHandShake::hsDTR_DSR) {
        dono.GravaLog("  Serial.DTR");
        FLinha->SetDTR(true);
    }
}

// The setters store first and configure afterwards; when an open line refuses the new setting
// the old value comes back, so the stored settings always describe the line.
void TPosDeviceSerial::SetBaud(int value) {
    // Setting the current value again neither traces nor touches the line.
    if (value == FBaud) return;
    TPosDevice& dono = Dono();
    dono.GravaLog(Format("SetBaud(%d)", value));
    if (value < 50 || value > 4000000) {
        dono.DoException(
            "Valor deve estar na faixa de 50 a 4000000.\n"
            "Normalmente os equipamentos Seriais utilizam: 9600");
    }
    // The old value is kept so that a failed ConfigurarSerial can restore it before the owner's
    // TraceAndRethrow.
    const auto previous = FBaud;
    FBaud = value;
    try {
        ConfigurarSerial();
    } catch (...) {
        FBaud = previous;
        dono.TraceAndRethrow();
    }
}

void TPosDeviceSerial::SetData(int value) {
    if (value == FData) return;
    TPosDevice& dono = Dono();
    dono.GravaLog(Format("SetData(%d)", value));
    if (value < 5 || value > 8) {
        dono.DoException(
            "Valor deve estar na faixa de 5 a 8.\n"
            "Normalmente os equipamentos Seriais utilizam: 7 ou 8");
    }
    const auto previous = FData;
    FData = value;
    try {
        ConfigurarSerial();
    } catch (...) {
        FData = previous;
        dono.TraceAndRethrow();
    }
}

TPosSerialParity TPosDeviceSerial::Parity() const {
    // Unknown stored letters read back as no parity.
    switch (FParity) {
        case 'E':
            return TPosSerialParity::pEven;
        case 'M':
            return TPosSerialParity::pMark;
        case 'O':
            return TPosSerialParity::pOdd;
        case 'S':
            return TPosSerialParity::pSpace;
        default:
            return TPosSerialParity::pNone;
    }
}

void TPosDeviceSerial::SetParity(TPosSerialParity value) {
    if (value == Parity()) return;
    TPosDevice& dono = Dono();
    dono.GravaLog(std::string("SetParity(") + SerialParityName(value) + ")");
    // The table is indexed by the enum's numeric value. Each position must match what Parity()
    // maps back, for example position 1 holds 'O' for pOdd.
    static constexpr char kParity[] = {'N', 'O', 'E', 'M', 'S'};
    const auto previous = FParity;
    FParity = kParity[static_cast<int>(value)];
    try {
        ConfigurarSerial();
    } catch (...) {
        FParity = previous;
        dono.TraceAndRethrow();
    }
}

TPosSerialStop TPosDeviceSerial::Stop() const {
    if (FStop == 1) return TPosSerialStop::s1eMeio;
    if (FStop == 2) return TPosSerialStop::s2;
    return TPosSerialStop::s1;
}

void TPosDeviceSerial::SetStop(TPosSerialStop value) {
    if (value == Stop()) return;
    TPosDevice& dono = Dono();
    dono.GravaLog(std::string("SetStop(") + SerialStopName(value) + ")");
    const auto previous = FStop;
    // FStop holds the enum's number, and Stop() expects s1eMeio as 1 and s2 as 2. Any other stored
    // number reads back as one stop bit.
    FStop = static_cast<int>(value);
    try {
        ConfigurarSerial();
    } catch (...) {
        FStop = previous;
        dono.TraceAndRethrow();
    }
}

// There is no early return for an unchanged value, so each call reconfigures the line. The three
// related fields are saved and restored together.
void TPosDeviceSerial::SetHandShake(TPosHandShake value) {
    TPosDevice& dono = Dono();
    dono.GravaLog(std::string("SetHandShake(") + HandShakeName(value) + ")");
    const bool hardFlow = FHardFlow;
    const bool softFlow = FSoftFlow;
    const TPosHandShake handShake = FHandShake;
    // The flow flags follow the handshake: RTS/CTS sets HardFlow, XON/XOFF sets SoftFlow, and the
    // other two clear both.
    FHardFlow = value == TPosHandShake::hsRTS_CTS;
    FSoftFlow = value == TPosHandShake::hsXON_XOFF;
    FHandShake = value;
    try {
        ConfigurarSerial();
    } catch (...) {
        FHardFlow = hardFlow;
        FSoftFlow = softFlow;
        FHandShake = handShake;
        dono.TraceAndRethrow();
    }
}

void TPosDeviceSerial::SetHardFlow(bool value) {
    Dono().GravaLog(std::string("SetHardFlow(") + (value ? "True" : "False") + ")");
    if (value) {
        SetHandShake(TPosHandShake::hsRTS_CTS);
    } else if (FHandShake == TPosHandShake::hsRTS_CTS) {
        SetHandShake(TPosHandShake::hsNenhum);
    }
}

void TPosDeviceSerial::SetSoftFlow(bool value) {
    Dono().GravaLog(std::string("SetSoftFlow(") + (value ? "True" : "False") + ")");
    if (value) {
        SetHandShake(TPosHandShake::hsXON_XOFF);
    } else if (FHandShake == TPosHandShake::hsXON_XOFF) {
        SetHandShake(TPosHandShake::hsNenhum);
    }
}

std::string TPosDeviceSerial::ParametrosSerial(bool ApenasExcecoes) {
    TPosDevice& dono = Dono();
    std::string s;
    const auto item = [&](bool isDefault, const std::string& text) {
        // With ApenasExcecoes, items at their default are left out. Example: baud 19200 with
        // everything else at its default gives BAUD=19200.
        if (!(ApenasExcecoes && isDefault)) s += " " + text;
    };
    item(FBaud == 9600, "BAUD=" + std::to_string(FBaud));
    item(FData == 8, "DATA=" + std::to_string(FData));
    item(FParity == 'N', std::string("PARITY=") + FParity);
    const char* stop = FStop == 1 ? "1,5" : FStop == 2 ? "2" : "1";
    item(FStop == 0, std::string("STOP=") + stop);
    const char* handShake = FHandShake == TPosHandShake::hsXON_XOFF  ? "XON/XOFF"
                            : FHandShake == TPosHandShake::hsRTS_CTS ? "RTS/CTS"
                            : FHandShake == TPosHandShake::hsDTR_DSR ? "DTR/DSR"
                                                                     : "";
    // With no handshake and ApenasExcecoes false, this prints HANDSHAKE= with an empty value.
    item(FHandShake == TPosHandShake::hsNenhum, std::string("HANDSHAKE=") + handShake);
    // The flow flags are added whenever they are set, even when only exceptions are asked for.
    if (FHardFlow) s += " HARDFLOW";
    if (FSoftFlow) s += " SOFTFLOW";
    // Bandwidth is read from the facade, not from this transport's FMaxBandwidth.
    const int bandwidth = dono.MaxBandwidth();
    item(bandwidth == 0, "MAXBANDWIDTH=" + std::to_string(bandwidth));
    item(dono.SendBytesCount() == 0, "SENDBYTESCOUNT=" + std::to_string(dono.SendBytesCount()));
    item(dono.SendBytesInterval() == 0,
         "SENDBYTESINTERVAL=" + std::to_string(dono.SendBytesInterval()));
    // Drops the leading space added by the first item.
    if (!s.empty()) s.erase(0, 1);
    dono.GravaLog("  DeviceToString: " + s);
    return s;
}

void TPosDeviceSerial::AcharPortasSeriais(std::vector<std::string>& Lista, int UltimaPorta) {
    if (UltimaPorta <= 0) return;
    // A line of its own: probing must not disturb the transport's line.
    std::unique_ptr<ISerialLine> probe = Dono().NewSerialLine();
    // Each COMn up to UltimaPorta is opened and closed in turn. Results are appended to Lista
    // without clearing it.
    for (int n = 1; n <= UltimaPorta; ++n) {
        const std::string name = "COM" + std::to_string(n);
        try {
            probe->Open(name);
            Lista.push_back(name);
        } catch (const ECommunicationError& e) {
            // A port whose open fails with a communication error that the line does not class as
            // unavailable is still listed. Other exceptions skip the port.
            if (!probe->IsUnavailableError(e.Code())) Lista.push_back(name);
        } catch (...) {
        }
        probe->Close();
    }
    // Extra candidates from the line are listed only when they open.
    for (const std::string& path : probe->ExtraPortCandidates()) {
        try {
            probe->Open(path);
            Lista.push_back(path);
        } catch (...) {
        }
        probe->Close();
    }
}

}  // namespace ruvelo

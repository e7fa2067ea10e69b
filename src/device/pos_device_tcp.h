// TCP transport: "TCP:host[:port]", port 9100 when none is given.
#pragma once

#include <memory>

#include "device/pos_device_class.h"

namespace ruvelo {

// Can read answers back. Socket errors raise ERuveloError with the code and the system's
// description; a connection failure leaves nothing open.
class TPosDeviceTCP final : public TPosDeviceClass {
public:
    explicit TPosDeviceTCP(TPosDevice* dono);
    ~TPosDeviceTCP() override;
    const char* ClassName() const override { return "TPosDeviceTCP"; }

    int GetMaxBandwidth() override { return FMaxBandwidth; }
    // The connection time-out of the next Conectar.
    int GetTimeOutMilissegundos() override { return FTimeOut; }
    void SetMaxBandwidth(int value) override { FMaxBandwidth = value; }
    void SetTimeOutMilissegundos(int value) override { FTimeOut = value; }
    void Conectar(const std::string& APorta, int ATimeOutMilissegundos) override;
    void Desconectar(bool IgnorarErros) override;
    int BytesDisponiveis() override;
    // Fails (socket error, port closed) when the printer takes nothing for SemProgressoMs, or at
    // once when a stop is requested (StopRequested).
    void EnviaString(const TBytes& AString) override;
    TBytes LeString(int ATimeOutMilissegundos, int NumBytes, const TBytes& Terminador) override;
    // Discards what was received and not read yet.
    void Limpar() override;

    // How long a send may make no progress before it fails; 30 s unless changed.
    int SemProgressoMs() const { return FSemProgressoMs; }
    void SetSemProgressoMs(int value) { FSemProgressoMs = value; }

    const std::string& IP() const { return FIP; }
    const std::string& NumeroPorta() const { return FNumeroPorta; }

    // Splits "TCP:host[:port]" into host and port ("9100" when empty; at most 5 characters).
    static void SepararPorta(const std::string& APorta, std::string& ip, std::string& numeroPorta);

private:
    // Shuts the sending side down, drops unread input and closes, so the close never resets the
    // connection; never throws.
    void Fechar() noexcept;
    void EnviaComPrazo(const char* data, size_t size);
    void Abortar() noexcept;

    struct TSocket;
    std::unique_ptr<TSocket> FSocket;
    std::string FIP;
    std::string FNumeroPorta = "9100";
    int FTimeOut = 3000;
    int FMaxBandwidth = 0;
    int FSemProgressoMs = 30000;
};

}  // namespace ruvelo

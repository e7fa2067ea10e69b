// Serial transport: "COMn" ports and serial device paths, with the line settings of the facade.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "device/device_platform.h"
#include "device/pos_device.h"
#include "device/pos_device_class.h"

namespace ruvelo {

// Owns one serial line. Settings written while the line is closed apply at the next Conectar;
// while it is open they apply at once. Line errors are ECommunicationError.
class TPosDeviceSerial final : public TPosDeviceClass {
public:
    TPosDeviceSerial(TPosDevice* dono, std::unique_ptr<ISerialLine> linha);
    ~TPosDeviceSerial() override;
    const char* ClassName() const override { return "TPosDeviceSerial"; }

    int GetMaxBandwidth() override { return FMaxBandwidth; }
    // The deadlock time-out: how long one write may take.
    int GetTimeOutMilissegundos() override { return FDeadlock; }
    void SetMaxBandwidth(int value) override { FMaxBandwidth = value; }
    void SetTimeOutMilissegundos(int value) override { FDeadlock = value; }
    void Conectar(const std::string& APorta, int ATimeOutMilissegundos) override;
    void Desconectar(bool IgnorarErros) override;
    bool AguardaPronto(int ATimeOutMilissegundos) override;
    int BytesDisponiveis() override;
    // Chunks of SendBytesCount; ten writes in a row that take nothing fail with
    // "Erro ao enviar dados para a porta: %s".
    void EnviaString(const TBytes& AString) override;
    TBytes LeString(int ATimeOutMilissegundos, int NumBytes, const TBytes& Terminador) override;
    // Purges the line and what this transport buffered.
    void Limpar() override;

    int Baud() const { return FBaud; }
    void SetBaud(int value);
    int Data() const { return FData; }
    void SetData(int value);
    TPosSerialParity Parity() const;
    void SetParity(TPosSerialParity value);
    TPosSerialStop Stop() const;
    void SetStop(TPosSerialStop value);
    TPosHandShake HandShake() const { return FHandShake; }
    void SetHandShake(TPosHandShake value);
    bool HardFlow() const { return FHardFlow; }
    void SetHardFlow(bool value);
    bool SoftFlow() const { return FSoftFlow; }
    void SetSoftFlow(bool value);
    void SetOnStatus(THookSerialStatus value) { FOnStatus = std::move(value); }

    // Applies the settings to an open line and raises RTS or DTR for their handshakes.
    void ConfigurarSerial();
    // "BAUD=9600 DATA=8 PARITY=N STOP=1 HANDSHAKE= ..."; ApenasExcecoes leaves defaults out.
    std::string ParametrosSerial(bool ApenasExcecoes);
    // See TPosDevice::AcharPortasSeriais.
    void AcharPortasSeriais(std::vector<std::string>& Lista, int UltimaPorta);

    bool LinhaAberta() const { return FLinha->IsOpen(); }

private:
    void Status(THookSerialReason reason, const std::string& value);

    std::unique_ptr<ISerialLine> FLinha;
    TBytes FPendente;  // received bytes read from the line but not returned yet
    bool FHardFlow = false;
    bool FSoftFlow = false;
    TPosHandShake FHandShake = TPosHandShake::hsNenhum;
    char FParity = 'N';
    int FData = 8;
    int FBaud = 9600;
    int FStop = 0;
    int FDeadlock = 3000;
    int FMaxBandwidth = 0;
    THookSerialStatus FOnStatus;
};

}  // namespace ruvelo

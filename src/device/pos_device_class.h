// The transport interface of the device layer and the null transport (the base class itself).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/errors.h"

namespace ruvelo {

class TPosDevice;

// Base of every transport. A transport belongs to one TPosDevice (its Dono), writes its trace
// lines through it and reads the facade's chunking settings from it. The base behaviour is the
// null transport: opening and closing only trace, sending does nothing, reading returns empty.
class TPosDeviceClass {
public:
    // Fails with "Dono de TPosDeviceClass deve ser TPosDevice" for a null owner.
    explicit TPosDeviceClass(TPosDevice* dono);
    virtual ~TPosDeviceClass() = default;
    TPosDeviceClass(const TPosDeviceClass&) = delete;
    TPosDeviceClass& operator=(const TPosDeviceClass&) = delete;

    // The class name shown in the trace ("TPosDeviceSerial").
    virtual const char* ClassName() const { return "TPosDeviceClass"; }

    virtual int GetMaxBandwidth() { return 0; }
    virtual int GetTimeOutMilissegundos() { return 100; }
    virtual void SetMaxBandwidth(int /*value*/) {}
    virtual void SetTimeOutMilissegundos(int /*value*/) {}
    // Traces and keeps APorta; transports open their resource after calling it.
    virtual void Conectar(const std::string& APorta, int ATimeOutMilissegundos);
    // Must not throw when IgnorarErros is true.
    virtual void Desconectar(bool IgnorarErros);
    virtual bool AguardaPronto(int /*ATimeOutMilissegundos*/) { return true; }
    virtual int BytesDisponiveis() { return 0; }
    virtual void EnviaString(const TBytes& /*AString*/) {}
    virtual void EnviaUmByte(std::uint8_t AByte);
    virtual TBytes LeString(int ATimeOutMilissegundos, int NumBytes, const TBytes& Terminador);
    // The first byte read, or 0 when nothing arrived.
    virtual std::uint8_t LeUmByte(int ATimeOutMilissegundos);
    // Reads with a 100 ms time-out until a read returns empty.
    virtual void Limpar();

    TPosDevice& Dono() const { return FDono; }
    const std::string& Porta() const { return FPorta; }

protected:
    // Sends `data` in chunks of the facade's SendBytesCount (all at once when 0), tracing
    // "  BytesToSend:" with the chunk size and pausing SendBytesInterval after each chunk.
    // `write` must take the whole chunk or throw.
    void EnviaEmBlocos(const TBytes& data, const std::function<void(const char*, int)>& write);

private:
    TPosDevice& FDono;
    std::string FPorta;
};

}  // namespace ruvelo

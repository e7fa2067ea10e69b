// File and parallel-port transport: files are emptied at activation and appended at each send;
// parallel devices are opened for each send and never deleted.
#pragma once

#include "device/pos_device_class.h"

namespace ruvelo {

// Write-only; nothing stays open between sends.
class TPosDeviceLPT final : public TPosDeviceClass {
public:
    using TPosDeviceClass::TPosDeviceClass;
    const char* ClassName() const override { return "TPosDeviceLPT"; }

    // Deletes an existing file (dtFile only), then creates it or opens the device once, so a name
    // that cannot be opened fails here.
    void Conectar(const std::string& APorta, int ATimeOutMilissegundos) override;
    // Opens, writes in SendBytesCount chunks, closes; file system errors pass through.
    void EnviaString(const TBytes& AString) override;

    // The file behind a port: without a "FILE:" prefix; on Linux "LPTn" is /dev/lp(n-1).
    static std::string ObterNomeArquivo(const std::string& APorta);

    // The sending-thread mode is not built: a send never outlives the call.
    bool UsarThread() const { return false; }
};

}  // namespace ruvelo

// File and parallel-port transport.
#include "device/pos_device_lpt.h"

#include "device/os_support.h"
#include "device/pos_device.h"

namespace ruvelo {

std::string TPosDeviceLPT::ObterNomeArquivo(const std::string& APorta) {
    std::string upper5 = APorta.substr(0, 5);
    for (char& c : upper5) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    if (upper5 == "FILE:") return APorta.substr(5);
    return device::PlatformParallelPath(APorta);
}

void TPosDeviceLPT::Conectar(const std::string& APorta, int ATimeOutMilissegundos) {
    TPosDeviceClass::Conectar(APorta, ATimeOutMilissegundos);
    TPosDevice& dono = Dono();
    const std::string nome = ObterNomeArquivo(APorta);
    dono.GravaLog("  NomeArq: " + nome);
    if (dono.DeviceType() == TPosDeviceType::dtFile) device::CheckFilePrinterPath(nome);
    // Each activation starts with an empty file, emptied in place rather than deleted: the file
    // keeps its owner and rights, and one the service may not write stays untouched. A parallel
    // port, or a device named as a file ("FILE:/dev/usb/lp0"), is only opened. Opening now makes
    // a bad name fail at activation.
    device::TFileWriter writer(nome, false);
    writer.Close();
}

void TPosDeviceLPT::EnviaString(const TBytes& AString) {
    TPosDevice& dono = Dono();
    dono.GravaLog("  TPosDeviceLPT.EnviaString ");
    const std::string nome = ObterNomeArquivo(Porta());
    const bool append = dono.DeviceType() == TPosDeviceType::dtFile && device::FileExists(nome);
    // Nothing stays open between sends; the writer closes also when a write fails.
    device::TFileWriter writer(nome, append);
    EnviaEmBlocos(AString, [&writer](const char* data, int size) { writer.Write(data, size); });
    writer.Close();
}

}  // namespace ruvelo

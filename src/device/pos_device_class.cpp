// Base transport: the null transport's behaviour and the chunked send shared by the transports.
#include "device/pos_device_class.h"

#include <chrono>
#include <thread>

#include "device/pos_device.h"

namespace ruvelo {

// FDono is a reference, so it has to be bound in the initializer list. The immediately invoked
// lambda checks the owner first, and a null owner throws before the reference is bound.
TPosDeviceClass::TPosDeviceClass(TPosDevice* dono)
    : FDono([dono]() -> TPosDevice& {
          if (dono == nullptr) throw ERuveloError("Dono de TPosDeviceClass deve ser TPosDevice");
          return *dono;
      }()) {}

void TPosDeviceClass::Conectar(const std::string& APorta, int ATimeOutMilissegundos) {
    FDono.GravaLog(
        Format("   %s.Conectar(%s, %d)", ClassName(), APorta.c_str(), ATimeOutMilissegundos));
    FPorta = APorta;
}

void TPosDeviceClass::Desconectar(bool IgnorarErros) {
    FDono.GravaLog(Format("   %s.Desconectar(%s)", ClassName(), IgnorarErros ? "True" : "False"));
}

void TPosDeviceClass::EnviaUmByte(std::uint8_t AByte) {
    // The byte goes through the virtual EnviaString, so each transport sends it its own way.
    EnviaString(TBytes(1, static_cast<char>(AByte)));
}

TBytes TPosDeviceClass::LeString(int, int, const TBytes&) { return {}; }

std::uint8_t TPosDeviceClass::LeUmByte(int ATimeOutMilissegundos) {
    const TBytes answer = LeString(ATimeOutMilissegundos, 1, {});
    return answer.empty() ? 0 : static_cast<std::uint8_t>(answer[0]);
}

void TPosDeviceClass::Limpar() {
    // With the base LeString this stops at once. Transports whose LeString returns data are
    // drained until one 100 ms read comes back empty.
    while (!LeString(100, 0, {}).empty()) {
    }
}

void TPosDeviceClass::EnviaEmBlocos(const TBytes& data,
                                    const std::function<void(const char*, int)>& write) {
    const int total = static_cast<int>(data.size());
    // Example: 10 bytes with SendBytesCount 4 are written as 4, 4 and 2, and each write is traced
    // as BytesToSend:4. The pause also follows the last chunk. Empty data writes nothing.
    const int chunk = FDono.SendBytesCount() > 0 ? FDono.SendBytesCount() : total;
    const int interval = FDono.SendBytesInterval();
    for (int at = 0; at < total; at += chunk) {
        FDono.GravaLog(Format("  BytesToSend:%d", chunk));
        write(data.data() + at, std::min(chunk, total - at));
        if (interval > 0) {
            FDono.GravaLog(Format("  Sleep(%d)", interval));
            std::this_thread::sleep_for(std::chrono::milliseconds(interval));
        }
    }
}

}  // namespace ruvelo

// Hook transport: the facade's four hook events stand in for a printer.
#include "device/pos_device_hook.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "device/pos_device.h"

namespace ruvelo {

void TPosDeviceHook::Conectar(const std::string& APorta, int ATimeOutMilissegundos) {
    TPosDeviceClass::Conectar(APorta, ATimeOutMilissegundos);
    TPosDevice& dono = Dono();
    // The activation hook gets the port and the settings text from DeviceToString(false). Without
    // a hook, activation only traces.
    if (dono.HookAtivar()) dono.HookAtivar()(APorta, dono.DeviceToString(false));
}

void TPosDeviceHook::Desconectar(bool IgnorarErros) {
    TPosDeviceClass::Desconectar(IgnorarErros);
    TPosDevice& dono = Dono();
    if (!dono.HookDesativar()) return;
    try {
        dono.HookDesativar()(Porta());
    } catch (...) {
        // Errors from the deactivation hook are swallowed only when the caller asked to ignore
        // them.
        if (!IgnorarErros) throw;
    }
}

void TPosDeviceHook::EnviaString(const TBytes& AString) {
    TPosDevice& dono = Dono();
    dono.GravaLog("  TPosDeviceHook.EnviaString");
    if (dono.HookEnviaString()) dono.HookEnviaString()(AString);
}

TBytes TPosDeviceHook::LeString(int ATimeOutMilissegundos, int NumBytes, const TBytes& Terminador) {
    TPosDevice& dono = Dono();
    TBytes result;
    if (!dono.HookLeString()) return result;
    // NumBytes of 0 or less still waits for one byte.
    size_t wanted = static_cast<size_t>(std::max(NumBytes, 1));
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(ATimeOutMilissegundos);
    for (;;) {
        TBytes piece;
        // The deadline is only checked between calls, and each call is handed the whole time-out.
        dono.HookLeString()(static_cast<int>(wanted), ATimeOutMilissegundos, piece);
        if (!Terminador.empty() && piece.size() >= Terminador.size() &&
            piece.compare(piece.size() - Terminador.size(), Terminador.size(), Terminador) == 0) {
            // A terminator at the end of a piece is cut off. Setting wanted to 0 then ends the
            // loop once this piece is kept.
            piece.resize(piece.size() - Terminador.size());
            wanted = 0;
        }
        result += piece;
        // A hook that answers at once with nothing must not turn the wait into a busy loop.
        if (piece.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Pieces add up: wanting 3 bytes, pieces of 2 and then 1 end the loop on the second call.
        if (result.size() >= wanted || std::chrono::steady_clock::now() >= deadline) break;
    }
    return result;
}

}  // namespace ruvelo

// Hook transport ("DLL" ports): forwards everything to the facade's four hook events.
#pragma once

#include "device/pos_device_class.h"

namespace ruvelo {

class TPosDeviceHook final : public TPosDeviceClass {
public:
    using TPosDeviceClass::TPosDeviceClass;
    const char* ClassName() const override { return "TPosDeviceHook"; }

    void Conectar(const std::string& APorta, int ATimeOutMilissegundos) override;
    void Desconectar(bool IgnorarErros) override;
    void EnviaString(const TBytes& AString) override;
    // Calls HookLeString until enough bytes arrived, the terminator was seen or the time-out
    // passed.
    TBytes LeString(int ATimeOutMilissegundos, int NumBytes, const TBytes& Terminador) override;
};

}  // namespace ruvelo

// USB printer transport ("USB..." and "\\?\usb..." ports). This build has no USB device access:
// activation fails with a clear message instead of pretending to print.
#pragma once

#include "device/pos_device_class.h"

namespace ruvelo {

class TPosDeviceWinUSB final : public TPosDeviceClass {
public:
    using TPosDeviceClass::TPosDeviceClass;
    const char* ClassName() const override { return "TPosDeviceWinUSB"; }

    // Fails with "Dispositivo USB não encontrado [%s]".
    void Conectar(const std::string& APorta, int ATimeOutMilissegundos) override;
    // Fails the same way: nothing is ever open.
    void EnviaString(const TBytes& AString) override;
};

}  // namespace ruvelo

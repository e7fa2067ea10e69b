// USB printer transport without USB device access: refuses to open rather than lose tickets.
#include "device/pos_device_usb.h"

#include "device/pos_device.h"

namespace ruvelo {

void TPosDeviceWinUSB::Conectar(const std::string& APorta, int ATimeOutMilissegundos) {
    TPosDeviceClass::Conectar(APorta, ATimeOutMilissegundos);
    Dono().DoException(Format("Dispositivo USB não encontrado [%s]", APorta.c_str()));
}

void TPosDeviceWinUSB::EnviaString(const TBytes&) {
    Dono().GravaLog("  TPosDeviceWinUSB.EnviaString");
    Dono().DoException(Format("Dispositivo USB não encontrado [%s]", Porta().c_str()));
}

}  // namespace ruvelo

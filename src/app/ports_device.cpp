// The port list from the device layer.
#include "app/shell.h"
#include "device/pos_device.h"

namespace ruvelo {

TListPorts SystemListPorts() {
    return [] { return ListarPortas(); };
}

}  // namespace ruvelo

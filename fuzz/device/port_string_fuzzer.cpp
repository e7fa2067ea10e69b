// Port strings are typed by hand in the settings and come from the platform's printing groups:
// any text must select one transport the same way every time, and splitting it into the
// transport's parts must stay within the text, without touching a device or a file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/errors.h"
#include "device/device_platform.h"
#include "device/pos_device.h"
#include "device/pos_device_lpt.h"
#include "device/pos_device_tcp.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

// Installed printers whose names look like other port forms, so the spooler rule is reached.
class TFuzzSpooler final : public ruvelo::IPrinterSpooler {
public:
    std::vector<std::string> PrinterNames() override {
        return {"EPSON TM-T20", "Cozinha 2", "\\\\caixa\\Balcão", "com", "lpt.txt"};
    }
    int DefaultPrinterIndex() override { return 0; }
    void PrintRaw(const std::string&, const std::string&, const ruvelo::TBytes&) override {
        std::abort();  // nothing in here may print
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ruvelo;
    const std::string porta(reinterpret_cast<const char*>(data), size);
    TPosDevicePlatform platform;
    platform.Spooler = std::make_shared<TFuzzSpooler>();
    TPosDevice device(platform);

    const TPosDeviceType deduced = device.DeduzirTipoPorta(porta);
    Check(device.DeduzirTipoPorta(porta) == deduced);
    try {
        device.SetPorta(porta);
    } catch (const ERuveloError&) {
        Check(device.Porta().empty() && device.DeviceType() == TPosDeviceType::dtNenhum);
        return 0;
    }
    const std::string stored = device.Porta();
    Check(stored.size() <= porta.size());
    Check(device.DeviceType() == device.DeduzirTipoPorta(stored));
    // Selecting the type the port already has, or the same port again, changes nothing.
    device.SetDeviceType(device.DeviceType());
    device.SetPorta(stored);
    Check(device.Porta() == stored);

    switch (device.DeviceType()) {
        case TPosDeviceType::dtTCP: {
            std::string ip;
            std::string numero;
            TPosDeviceTCP::SepararPorta(stored, ip, numero);
            Check(!numero.empty() && numero.size() <= 5 && ip.size() <= stored.size());
            break;
        }
        case TPosDeviceType::dtFile:
        case TPosDeviceType::dtParallel:
            try {
                Check(!TPosDeviceLPT::ObterNomeArquivo(stored).empty() || stored.size() <= 5);
            } catch (const ERuveloError&) {
                // A parallel-port form that names no port is refused, never made a file.
                Check(stored.size() >= 3 && (stored[0] | 0x20) == 'l' &&
                      (stored[1] | 0x20) == 'p' && (stored[2] | 0x20) == 't');
            }
            break;
        default:
            break;
    }
    (void)device.DeviceToString(false);
    return 0;
}

// Spooler transport: printer lookup and one raw job per send.
#include "device/pos_device_raw.h"

#include "device/device_platform.h"
#include "device/pos_device.h"

namespace ruvelo {

namespace {

std::string UpperAscii(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    return s;
}

// "\\server\printer" -> "printer"; "\\printer" -> "printer".
std::string ShortConnectionName(const std::string& entry) {
    std::string rest = entry.substr(2);
    const size_t slash = rest.find('\\');
    return slash == std::string::npos ? rest : rest.substr(slash + 1);
}

}  // namespace

int TPosDeviceRaw::GetPrinterIndex() { return Resolver(nullptr); }

int TPosDeviceRaw::Resolver(std::string* printerName) {
    TPosDevice& dono = Dono();
    dono.GravaLog("GetPrinterIndex");
    // The facade's port, not the one of the last Conectar: a send through an inactive facade
    // still prints on the configured printer.
    std::string name = dono.Porta();
    if (UpperAscii(name.substr(0, 4)) == "RAW:") name = name.substr(4);

    IPrinterSpooler& spooler = dono.Spooler();
    const std::vector<std::string> printers = spooler.PrinterNames();
    int index = -1;
    if (name != "*") {
        const std::string wanted = UpperAscii(name);
        for (size_t i = 0; i < printers.size() && index < 0; ++i) {
            if (UpperAscii(printers[i]) == wanted) index = static_cast<int>(i);
        }
        // A shared printer reached through a connection answers to its short name too, so a
        // ticket configured as RAW:Caixa prints on \\SERVIDOR\Caixa.
        for (size_t i = 0; i < printers.size() && index < 0; ++i) {
            if (printers[i].compare(0, 2, "\\\\") == 0 &&
                UpperAscii(ShortConnectionName(printers[i])) == wanted) {
                index = static_cast<int>(i);
            }
        }
        if (index < 0) dono.DoException(Format("Impressora não encontrada [%s]", name.c_str()));
    } else {
        index = spooler.DefaultPrinterIndex();
        if (index < 0 || index >= static_cast<int>(printers.size())) {
            if (printers.empty()) dono.DoException("Erro Nenhuma impressora Padrão foi detectada");
            index = 0;
        }
    }
    dono.GravaLog(Format("  %d", index));
    if (printerName != nullptr) *printerName = printers[static_cast<size_t>(index)];
    return index;
}

void TPosDeviceRaw::Conectar(const std::string& APorta, int ATimeOutMilissegundos) {
    TPosDeviceClass::Conectar(APorta, ATimeOutMilissegundos);
    GetPrinterIndex();
}

void TPosDeviceRaw::EnviaString(const TBytes& AString) {
    TPosDevice& dono = Dono();
    dono.GravaLog("  TPosDeviceRaw.EnviaString");
    // The printer is resolved at every send: the list may have changed since activation.
    std::string printer;
    Resolver(&printer);
    dono.Spooler().PrintRaw(printer, dono.GetNomeDocumento(), AString);
}

}  // namespace ruvelo

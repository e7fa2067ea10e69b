// Spooler transport: every send is one raw print job on an installed printer.
#pragma once

#include "device/pos_device_class.h"

namespace ruvelo {

// Write-only. Ports "RAW:<printer>", "*" (the default printer) and bare installed-printer names.
// The printer is looked up again at every send, so a printer removed after activation fails there.
class TPosDeviceRaw final : public TPosDeviceClass {
public:
    using TPosDeviceClass::TPosDeviceClass;
    const char* ClassName() const override { return "TPosDeviceRaw"; }

    // Proves that the printer exists ("Impressora não encontrada [%s]").
    void Conectar(const std::string& APorta, int ATimeOutMilissegundos) override;
    // One job titled GetNomeDocumento holding exactly AString; ignores the chunking settings and
    // does not need Conectar. Throws when the spooler refuses the job.
    void EnviaString(const TBytes& AString) override;

    // Index of the target printer in the spooler's list: exact name ignoring case, then the short
    // name of a "\\server\printer" connection, "*" the default printer (or the first one).
    int GetPrinterIndex();

private:
    // GetPrinterIndex that also hands back the printer's name from the same list.
    int Resolver(std::string* printerName);
};

}  // namespace ruvelo

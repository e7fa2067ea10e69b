// The document printer: points the POS printing engine at one document's printer with the
// service's fixed settings and prints the document in the requested number of copies.
#pragma once

#include <memory>
#include <string>

#include "core/errors.h"
#include "posprinter/pos_types.h"

namespace ruvelo {

class TPosPrinter;

// What the print queue needs of a printer; TEscPosPrinter is the real one.
class IDocumentPrinter {
public:
    virtual ~IDocumentPrinter() = default;
    // Deactivates, reconfigures and activates. Any failure becomes one ERuveloError
    // "Falha ao ativar a impressora <port> com a mensagem <cause>" and leaves the printer inactive.
    virtual void Configure(TPosPrinterModelo model, const std::string& port, int columns) = 0;
    // Prints a tag-language text `copies` times (nothing for 0 or less); the engine's exceptions
    // pass through unchanged.
    virtual void Print(const TBytes& text, int copies) = 0;
    // One copy of the bytes the last Print sent, or would have sent when it failed before
    // sending; empty when the printer cannot tell (the print history then keeps no bytes).
    virtual TBytes LastDocumentBytes() const { return {}; }
};

// The bytes one copy of a tag-language text becomes with the document printer's settings and
// `columns`, as a freshly configured printer receives them (initialisation first).
TBytes RenderDocumentBytes(const TBytes& text, int columns);

class TEscPosPrinter final : public IDocumentPrinter {
public:
    TEscPosPrinter();
    ~TEscPosPrinter() override;
    TEscPosPrinter(const TEscPosPrinter&) = delete;
    TEscPosPrinter& operator=(const TEscPosPrinter&) = delete;

    void Configure(TPosPrinterModelo model, const std::string& port, int columns) override;
    void Print(const TBytes& text, int copies) override;
    TBytes LastDocumentBytes() const override { return FLastBytes; }

    // The component, for callers that watch or capture what it sends.
    TPosPrinter& PosPrinter() { return *FPosPrinter; }

private:
    std::unique_ptr<TPosPrinter> FPosPrinter;
    int FColumns = 48;
    TBytes FLastBytes;
};

}  // namespace ruvelo

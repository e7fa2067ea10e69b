// The document printer: points the POS printing engine at one document's printer with the
// service's fixed settings and prints the document in the requested number of copies.
#pragma once

#include <memory>
#include <string>

#include "core/errors.h"
#include "core/log.h"
#include "posprinter/pos_types.h"

namespace ruvelo {

class TPosPrinter;

// What the print queue needs of a printer; TEscPosPrinter is the real one.
class IDocumentPrinter {
public:
    virtual ~IDocumentPrinter() = default;
    // Deactivates, reconfigures and activates. Any failure becomes one ERuveloError
    // "Falha ao ativar a impressora <port> com a mensagem <cause>" and leaves the printer inactive.
    // A column count outside 1..1000 is logged and replaced by the engine's default of 48.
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
    // `log` (may be empty) receives the lines about a document that could not print as written:
    // a bad column count, a code too long for its symbol, a picture cut short.
    explicit TEscPosPrinter(TLogProc log = {});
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
    TLogProc FLog;
    int FColumns = 48;
    TBytes FLastBytes;
};

}  // namespace ruvelo

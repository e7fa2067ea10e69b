#include "workflow/esc_pos_printer.h"

#include <exception>

#include "posprinter/pos_printer.h"

namespace ruvelo {

namespace {

constexpr int kColunasPadrao = 48;
// No receipt printer has more; the count sizes every aligned line the engine builds.
constexpr int kColunasMaximo = 1000;

}  // namespace

TEscPosPrinter::TEscPosPrinter(TLogProc log)
    : FPosPrinter(std::make_unique<TPosPrinter>()), FLog(std::move(log)) {
    FPosPrinter->OnWarning = [this](const std::string& message) {
        if (FLog) FLog(message);
    };
}

TEscPosPrinter::~TEscPosPrinter() = default;

void TEscPosPrinter::Configure(TPosPrinterModelo model, const std::string& port, int columns) {
    try {
        FPosPrinter->Desativar();
        FPosPrinter->SetModelo(model);
        FPosPrinter->SetPaginaDeCodigo(TPosPaginaCodigo::pc1252);
        FPosPrinter->SetPorta(port);
        if (columns < 1 || columns > kColunasMaximo) {
            // 0 would erase every aligned line and a huge count would pad them to gigabytes.
            if (FLog) {
                FLog(Format("Número de colunas inválido (%d) para a impressora %s: usando %d",
                            columns, port.c_str(), kColunasPadrao));
            }
            columns = kColunasPadrao;
        }
        FPosPrinter->SetColunasFonteNormal(columns);
        FColumns = columns;
        FPosPrinter->SetLinhasEntreCupons(30);
        FPosPrinter->SetEspacoEntreLinhas(5);
        FPosPrinter->SetCortaPapel(true);
        FPosPrinter->SetVerificarImpressora(true);
        FPosPrinter->Ativar();
    } catch (const std::exception& e) {
        // Leave the port closed whatever state the failure left it in; a failure to close must
        // not hide the activation message.
        try {
            FPosPrinter->Desativar();
        } catch (...) {
        }
        throw ERuveloError(
            Format("Falha ao ativar a impressora %s com a mensagem %s", port.c_str(), e.what()));
    }
}

void TEscPosPrinter::Print(const TBytes& text, int copies) {
    // The first write is one whole copy with the initialisation in front: what the print history
    // keeps. Whoever watches the component's writes still sees every one of them.
    FLastBytes.clear();
    bool captured = false;
    TPosGravarLog watcher = FPosPrinter->OnEnviarStringDevice;
    FPosPrinter->OnEnviarStringDevice = [this, &captured, &watcher](const std::string& bytes,
                                                                    bool& handled) {
        if (!captured) {
            FLastBytes = bytes;
            captured = true;
        }
        if (watcher) watcher(bytes, handled);
    };
    struct TRestore {
        TPosPrinter& Printer;
        TPosGravarLog& Watcher;
        ~TRestore() { Printer.OnEnviarStringDevice = std::move(Watcher); }
    } restore{*FPosPrinter, watcher};
    // Nothing sent (a refused status, no copies): keep what would have been sent. A document the
    // engine cannot translate keeps no bytes, and that must not hide the print's own outcome.
    auto keepUnsent = [&] {
        if (captured) return;
        try {
            FLastBytes = RenderDocumentBytes(text, FColumns);
        } catch (const std::exception&) {
            FLastBytes.clear();
        }
    };
    try {
        FPosPrinter->Imprimir(text, /*PulaLinha=*/false, /*DecodificarTags=*/true,
                              /*CodificarPagina=*/false, copies);
    } catch (...) {
        keepUnsent();
        throw;
    }
    keepUnsent();
}

TBytes RenderDocumentBytes(const TBytes& text, int columns) {
    TPosPrinter printer;
    printer.SetModelo(TPosPrinterModelo::ppEscPosEpson);
    printer.SetPaginaDeCodigo(TPosPaginaCodigo::pc1252);
    printer.SetColunasFonteNormal(columns);
    printer.SetLinhasEntreCupons(30);
    printer.SetEspacoEntreLinhas(5);
    printer.SetCortaPapel(true);
    printer.SetPorta("NULL");  // opens nothing: the bytes are taken before they would be written
    TBytes out;
    printer.OnEnviarStringDevice = [&out](const std::string& bytes, bool& handled) {
        out += bytes;
        handled = true;
    };
    printer.Ativar();
    printer.Imprimir(text, false, true, false, 1);
    printer.Desativar();
    return out;
}

}  // namespace ruvelo

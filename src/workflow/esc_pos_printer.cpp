#include "workflow/esc_pos_printer.h"

#include <exception>

#include "posprinter/pos_printer.h"

namespace ruvelo {

TEscPosPrinter::TEscPosPrinter() : FPosPrinter(std::make_unique<TPosPrinter>()) {}

TEscPosPrinter::~TEscPosPrinter() = default;

void TEscPosPrinter::Configure(TPosPrinterModelo model, const std::string& port, int columns) {
    try {
        FPosPrinter->Desativar();
        FPosPrinter->SetModelo(model);
        FPosPrinter->SetPaginaDeCodigo(TPosPaginaCodigo::pc1252);
        FPosPrinter->SetPorta(port);
        FPosPrinter->SetColunasFonteNormal(columns);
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
    FPosPrinter->Imprimir(text, /*PulaLinha=*/false, /*DecodificarTags=*/true,
                          /*CodificarPagina=*/false, copies);
}

}  // namespace ruvelo

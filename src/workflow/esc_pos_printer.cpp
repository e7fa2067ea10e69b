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

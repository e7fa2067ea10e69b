// Document bytes through the whole print pipeline (line ends, tags, Epson commands): no crash, no
// sanitizer report, and the same bytes every time.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "posprinter/pos_printer.h"

namespace {

// Renders like the document printer does; errors a document may legitimately cause (a missing
// picture, a bad BMP) count as a result too.
ruvelo::TBytes Render(const ruvelo::TBytes& documento) {
    using namespace ruvelo;
    TPosPrinter impressora;
    impressora.SetModelo(TPosPrinterModelo::ppEscPosEpson);
    impressora.SetPaginaDeCodigo(TPosPaginaCodigo::pc1252);
    impressora.SetColunasFonteNormal(documento.empty() ? 48 : 1 + documento[0] % 64);
    impressora.SetLinhasEntreCupons(3);
    impressora.SetEspacoEntreLinhas(5);
    impressora.SetPorta("NULL");
    TBytes saida;
    impressora.OnEnviarStringDevice = [&saida](const std::string& bytes, bool& tratado) {
        saida += bytes;
        tratado = true;
    };
    try {
        impressora.Ativar();
        impressora.Imprimir(documento, false, true, false, 2);
        impressora.Buffer().Add(documento);
        impressora.Imprimir({}, true, true, true, 1);
    } catch (const ERuveloError& e) {
        saida += "\n!";
        saida += e.what();
    }
    return saida;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ruvelo::TBytes documento(reinterpret_cast<const char*>(data), size);
    if (Render(documento) != Render(documento)) std::abort();
    return 0;
}

// The plain-text dialect: the base of every command set.
#include "posprinter/pos_printer_class.h"

#include "escpos/pos_image.h"

namespace ruvelo {

// Both image loaders route their truncation notice through here, so the owner's Warn receives one
// formatted line giving the blank row count and the full image height.
void TPosPrinterClass::AvisarImagemTruncada(int faltando, int altura) const {
    FPosPrinter.Warn(
        Format("Imagem BMP truncada: %d de %d linhas impressas em branco", faltando, altura));
}

// Only a reference is stored; the owner must outlive this dialect, and its settings are read at
// each call, never copied.
TPosPrinterClass::TPosPrinterClass(IPosPrinterOwner& owner) : FPosPrinter(owner) {}

// The base dialect performs no hook work and translates no tag, reporting false for both tag
// overloads.
void TPosPrinterClass::AntesDeDecodificarTags(TBytes&) {}
void TPosPrinterClass::AoAdicionarTexto(std::string_view) {}
void TPosPrinterClass::DepoisDeDecodificarTags(TBytes&) {}
bool TPosPrinterClass::TraduzirTag(const std::string&, TBytes&) { return false; }
bool TPosPrinterClass::TraduzirTagBloco(const std::string&, const TBytes&, TBytes&) {
    return false;
}
TBytes TPosPrinterClass::ComandoCodBarras(const std::string&, const TBytes&) { return {}; }
TBytes TPosPrinterClass::ComandoQrCode(const TBytes&) { return {}; }

// A spacing of 0 selects the dialect's default spacing command. Any other value is the prefix
// followed by one raw byte: Espacos 30 gives the prefix plus byte 0x1E.
TBytes TPosPrinterClass::ComandoEspacoEntreLinhas(uint8_t Espacos) {
    if (Espacos == 0) return Cmd.EspacoEntreLinhasPadrao;
    // Without a prefix the spacing byte alone would print as a character.
    if (Cmd.PrefixoEspacoEntreLinhas.empty()) return {};
    return Cmd.PrefixoEspacoEntreLinhas + static_cast<char>(Espacos);
}

TBytes TPosPrinterClass::ComandoPaginaCodigo(TPosPaginaCodigo) { return {}; }
TBytes TPosPrinterClass::ComandoGaveta(int) { return {}; }

// Spacing comes first, then the code page; the base code-page command is empty, so here only the
// spacing bytes are sent.
TBytes TPosPrinterClass::ComandoInicializa() {
    return ComandoEspacoEntreLinhas(FPosPrinter.EspacoEntreLinhas()) +
           ComandoPaginaCodigo(FPosPrinter.PaginaDeCodigo());
}

// Each line is a space followed by the line-feed command. With the default "\x0A", NLinhas 3 gives
// six bytes, matching the reserve of 3 * (1 + 1). Zero or negative counts return empty.
TBytes TPosPrinterClass::ComandoPuloLinhas(int NLinhas) {
    TBytes out;
    if (NLinhas > 0) out.reserve(static_cast<std::size_t>(NLinhas) * (1 + Cmd.PuloDeLinha.size()));
    for (int i = 0; i < NLinhas; ++i) {
        out += ' ';
        out += Cmd.PuloDeLinha;
    }
    return out;
}

// ftNormal has no command of its own. Turning ftFonteB off sends the font A command. The final
// return covers any value outside the listed cases.
TBytes TPosPrinterClass::ComandoFonte(TPosTipoFonte TipoFonte, bool Ligar) {
    switch (TipoFonte) {
        case TPosTipoFonte::ftNormal:
            return {};
        case TPosTipoFonte::ftCondensado:
            return Ligar ? Cmd.LigaCondensado : Cmd.DesligaCondensado;
        case TPosTipoFonte::ftExpandido:
            return Ligar ? Cmd.LigaExpandido : Cmd.DesligaExpandido;
        case TPosTipoFonte::ftNegrito:
            return Ligar ? Cmd.LigaNegrito : Cmd.DesligaNegrito;
        case TPosTipoFonte::ftSublinhado:
            return Ligar ? Cmd.LigaSublinhado : Cmd.DesligaSublinhado;
        case TPosTipoFonte::ftInvertido:
            return Ligar ? Cmd.LigaFonteInvertida : Cmd.DesligaFonteInvertida;
        case TPosTipoFonte::ftItalico:
            return Ligar ? Cmd.LigaItalico : Cmd.DesligaItalico;
        case TPosTipoFonte::ftFonteB:
            return Ligar ? Cmd.FonteTipoB : Cmd.FonteTipoA;
        case TPosTipoFonte::ftAlturaDupla:
            return Ligar ? Cmd.LigaAlturaDupla : Cmd.DesligaAlturaDupla;
    }
    return {};
}

TBytes TPosPrinterClass::ComandoConfiguraModoPagina() { return {}; }
TBytes TPosPrinterClass::ComandoPosicionaModoPagina(TPosPoint) { return {}; }
TBytes TPosPrinterClass::ComandoCarregaCheque(bool, uint8_t) { return {}; }
TBytes TPosPrinterClass::ComandoEjetarCheque() { return {}; }
void TPosPrinterClass::Configurar() {}
void TPosPrinterClass::LerStatus(TPosPrinterStatus&) {}
std::string TPosPrinterClass::LerInfo() { return {}; }
TBytes TPosPrinterClass::ComandoLerCMC7(uint8_t) { return {}; }
std::string TPosPrinterClass::LeituraCheque() { return {}; }
TBytes TPosPrinterClass::ComandoImprimirImagemRasterStr(const TBytes&, int, int) { return {}; }
TBytes TPosPrinterClass::ComandoLogo() { return {}; }
TBytes TPosPrinterClass::ComandoGravarLogoRasterStr(const TBytes&, int, int) { return {}; }
TBytes TPosPrinterClass::ComandoApagarLogo() { return {}; }

// In the base dialect, only C0 control bytes and DEL count as commands, each one byte long; `font`
// is never changed.
std::size_t TPosPrinterClass::CommandLength(std::string_view s, std::size_t pos,
                                            TPosFonteStatus&) const {
    const auto b = static_cast<unsigned char>(s[pos]);
    return b < 0x20 || b == 0x7F ? 1 : 0;
}

// Font changes go to a throwaway status, so counting printable bytes leaves the caller's font
// untouched. For example, "AB\nC" from pos 0 gives 2.
std::size_t TPosPrinterClass::TextLength(std::string_view s, std::size_t pos) const {
    std::size_t fim = pos;
    TPosFonteStatus rascunho;
    while (fim < s.size() && CommandLength(s, fim, rascunho) == 0) ++fim;
    return fim - pos;
}

// The name is trimmed of surrounding whitespace. A blank name skips loading and passes an empty 0
// by 0 raster to the raster command.
TBytes TPosPrinterClass::ComandoImprimirImagemArquivo(const std::string& ArquivoBMP) {
    const auto first = ArquivoBMP.find_first_not_of(" \t\r\n");
    int width = 0;
    int height = 0;
    TBytes raster;
    if (first != std::string::npos) {
        const auto last = ArquivoBMP.find_last_not_of(" \t\r\n");
        const std::string nome = ArquivoBMP.substr(first, last - first + 1);
        const TPicture picture = CarregarImagemArquivo(nome);
        ConverteBitmapParaRaster(picture, true, width, height, raster, 127);
        // Rows missing from a truncated file are reported against the converted height.
        if (picture.MissingRows > 0) AvisarImagemTruncada(picture.MissingRows, height);
    }
    return ComandoImprimirImagemRasterStr(raster, width, height);
}

// Unlike the file version, this path always converts, and the converter reports missing rows
// through `faltando`.
TBytes TPosPrinterClass::ComandoImprimirImagemStream(const TBytes& ABMPStream) {
    int width = 0;
    int height = 0;
    TBytes raster;
    int faltando = 0;
    ConverteBMPParaRaster(ABMPStream, true, width, height, raster, &faltando);
    if (faltando > 0) AvisarImagemTruncada(faltando, height);
    return ComandoImprimirImagemRasterStr(raster, width, height);
}

}  // namespace ruvelo

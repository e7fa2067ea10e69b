// Names of the engine's enumerations, as they appear in its diagnostic log.
#include "posprinter/pos_types.h"

#include <array>
#include <cstddef>

namespace ruvelo {

// The value's ordinal indexes kNames directly, so the array must list the names in the declaration
// order of TPosTipoStatus; an ordinal past the 14 names gives "".
const char* TipoStatusName(TPosTipoStatus value) {
    static constexpr std::array<const char*, 14> kNames = {
        "stErro",       "stApenasEscrita",  "stPoucoPapel",  "stSemPapel",    "stGavetaAberta",
        "stImprimindo", "stOffLine",        "stTampaAberta", "stErroLeitura", "stSlip",
        "stMICR",       "stAguardandoSlip", "stTOF",         "stBOF"};
    const auto i = static_cast<std::size_t>(value);
    return i < kNames.size() ? kNames[i] : "";
}

// The numbers are the ones IconvName in the iconv converter accepts: pcUTF8 gives 65001, read
// there as UTF-8, and pcNone gives 0, read there as Windows-1252.
int CodigoPaginaCodigo(TPosPaginaCodigo value) {
    switch (value) {
        case TPosPaginaCodigo::pcNone:
            return 0;
        case TPosPaginaCodigo::pc437:
            return 437;
        case TPosPaginaCodigo::pc850:
            return 850;
        case TPosPaginaCodigo::pc852:
            return 852;
        case TPosPaginaCodigo::pc860:
            return 860;
        case TPosPaginaCodigo::pcUTF8:
            return 65001;
        case TPosPaginaCodigo::pc1252:
            return 1252;
    }
    // Reached only by a value outside the seven enumerators, such as a cast byte; it gets 0 like
    // pcNone.
    return 0;
}

// Indexed by ordinal like TipoStatusName, so the 14 names must follow the declaration order of
// TPosPrinterModelo.
const char* PrinterModeloName(TPosPrinterModelo value) {
    static constexpr std::array<const char*, 14> kNames = {
        "ppTexto",       "ppEscPosEpson", "ppEscBematech", "ppEscDaruma",  "ppEscVox",
        "ppEscDiebold",  "ppEscEpsonP2",  "ppCustomPos",   "ppEscPosStar", "ppEscZJiang",
        "ppEscGPrinter", "ppEscDatecs",   "ppEscSunmi",    "ppExterno"};
    const auto i = static_cast<std::size_t>(value);
    return i < kNames.size() ? kNames[i] : "";
}

const char* TipoCorteName(TPosTipoCorte value) {
    // Any value other than ctParcial, including an out-of-range cast, is named "ctTotal".
    return value == TPosTipoCorte::ctParcial ? "ctParcial" : "ctTotal";
}

}  // namespace ruvelo

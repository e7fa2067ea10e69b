// Enumerations and small value types shared by the POS printer component and its dialects.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace ruvelo {

// A set of up to 16 enumeration values held as bits (bit n = ordinal n).
template <typename E>
class TEnumSet16 {
public:
    constexpr TEnumSet16() = default;
    // Each value is ORed in, so duplicates are harmless: {ftNegrito, ftSublinhado} sets bits 3 and
    // 4, giving Bits() == 24.
    constexpr TEnumSet16(std::initializer_list<E> values) {
        for (E v : values) Incluir(v);
    }
    constexpr bool Contem(E v) const { return (FBits & Bit(v)) != 0; }
    constexpr void Incluir(E v) { FBits = static_cast<uint16_t>(FBits | Bit(v)); }
    constexpr void Excluir(E v) { FBits = static_cast<uint16_t>(FBits & ~Bit(v)); }
    // Toggles the value's bit: it is removed if present and added if absent.
    constexpr void Alternar(E v) { FBits = static_cast<uint16_t>(FBits ^ Bit(v)); }
    constexpr bool Vazio() const { return FBits == 0; }
    constexpr uint16_t Bits() const { return FBits; }
    // The raw bits are taken unchecked, so bits above the last enumerator survive and show up in
    // Bits() and in equality.
    static constexpr TEnumSet16 FromBits(uint16_t bits) {
        TEnumSet16 s;
        s.FBits = bits;
        return s;
    }
    // Two sets are equal exactly when their 16-bit masks are equal.
    friend constexpr bool operator==(TEnumSet16, TEnumSet16) = default;

private:
    // Ordinals must stay below 16: a higher bit is lost in the cast to uint16_t, leaving the set
    // unchanged.
    static constexpr uint16_t Bit(E v) {
        return static_cast<uint16_t>(1u << static_cast<unsigned>(v));
    }
    uint16_t FBits = 0;
};

// The ordinal is the bit number in the component's font state.
enum class TPosTipoFonte : uint8_t {
    // ftNormal has ordinal 0 and so owns bit 0, which makes "normal" a member of its own and not
    // the empty set.
    ftNormal,
    ftCondensado,
    ftExpandido,
    ftNegrito,
    ftSublinhado,
    ftInvertido,
    ftItalico,
    ftFonteB,
    ftAlturaDupla,
};
using TPosFonteStatus = TEnumSet16<TPosTipoFonte>;

// The 14 ordinals 0..13 fit the 16-bit set, and kNames in TipoStatusName depends on this order.
enum class TPosTipoStatus : uint8_t {
    stErro,
    stApenasEscrita,
    stPoucoPapel,
    stSemPapel,
    stGavetaAberta,
    stImprimindo,
    stOffLine,
    stTampaAberta,
    stErroLeitura,
    stSlip,
    stMICR,
    stAguardandoSlip,
    stTOF,
    stBOF,
};
using TPosPrinterStatus = TEnumSet16<TPosTipoStatus>;
const char* TipoStatusName(TPosTipoStatus value);  // "stSemPapel"

// CodigoPaginaCodigo maps these through a switch, so their order does not matter.
enum class TPosPaginaCodigo : uint8_t { pcNone, pc437, pc850, pc852, pc860, pcUTF8, pc1252 };
// 0, 437, 850, 852, 860, 65001, 1252.
int CodigoPaginaCodigo(TPosPaginaCodigo value);

// Must keep the order of kNames in PrinterModeloName; its 14 ordinals also fit a TEnumSet16.
enum class TPosPrinterModelo : uint8_t {
    ppTexto,
    ppEscPosEpson,
    ppEscBematech,
    ppEscDaruma,
    ppEscVox,
    ppEscDiebold,
    ppEscEpsonP2,
    ppCustomPos,
    ppEscPosStar,
    ppEscZJiang,
    ppEscGPrinter,
    ppEscDatecs,
    ppEscSunmi,
    ppExterno,
};
const char* PrinterModeloName(TPosPrinterModelo value);  // "ppEscPosEpson"

// ctTotal has ordinal 0, so a value-initialized TPosTipoCorte is a full cut.
enum class TPosTipoCorte : uint8_t { ctTotal, ctParcial };
const char* TipoCorteName(TPosTipoCorte value);  // "ctTotal"

enum class TPosDirecao : uint8_t {
    dirEsquerdaParaDireita,
    dirTopoParaBaixo,
    dirDireitaParaEsquerda,
    dirBaixoParaTopo,
};

struct TPosPoint {
    int32_t X = 0;
    int32_t Y = 0;
};

}  // namespace ruvelo

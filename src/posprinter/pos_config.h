// The component's five configuration objects. Writes to the QR code settings are clamped to the
// ranges the printers accept; the others are stored as given.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "posprinter/pos_types.h"

namespace ruvelo {

// Plain storage for barcode settings: every setter keeps its value unchecked. TraduzirBloco passes
// in whatever number the tag gave, or the current value when the text is not a number.
class TPosConfigBarras {
public:
    bool MostrarCodigo() const { return FMostrarCodigo; }
    void SetMostrarCodigo(bool value) { FMostrarCodigo = value; }
    int32_t Altura() const { return FAltura; }
    void SetAltura(int32_t value) { FAltura = value; }
    int32_t LarguraLinha() const { return FLarguraLinha; }
    void SetLarguraLinha(int32_t value) { FLarguraLinha = value; }
    int32_t Margem() const { return FMargem; }
    void SetMargem(int32_t value) { FMargem = value; }

private:
    bool FMostrarCodigo = false;
    int32_t FAltura = 0;
    int32_t FLarguraLinha = 0;
    int32_t FMargem = 0;
};

class TPosConfigQRCode {
public:
    int32_t ErrorLevel() const { return FErrorLevel; }
    // Each QR setter clamps. For example, SetErrorLevel(-1) stores 0, SetLarguraModulo(20) stores
    // 16 and SetTipo(0) stores 1. The defaults are already inside these ranges.
    void SetErrorLevel(int32_t value) { FErrorLevel = std::clamp<int32_t>(value, 0, 3); }
    int32_t LarguraModulo() const { return FLarguraModulo; }
    void SetLarguraModulo(int32_t value) { FLarguraModulo = std::clamp<int32_t>(value, 1, 16); }
    int32_t Tipo() const { return FTipo; }
    void SetTipo(int32_t value) { FTipo = std::clamp<int32_t>(value, 1, 2); }

private:
    int32_t FErrorLevel = 0;
    int32_t FLarguraModulo = 4;
    int32_t FTipo = 2;
};

// Logo settings are bytes: TraduzirBloco keeps only the low 8 bits of the number in a tag, so 300
// becomes 44. IgnorarLogo makes the logo tag translate to nothing.
class TPosConfigLogo {
public:
    uint8_t FatorX() const { return FFatorX; }
    void SetFatorX(uint8_t value) { FFatorX = value; }
    uint8_t FatorY() const { return FFatorY; }
    void SetFatorY(uint8_t value) { FFatorY = value; }
    bool IgnorarLogo() const { return FIgnorarLogo; }
    void SetIgnorarLogo(bool value) { FIgnorarLogo = value; }
    uint8_t KeyCode1() const { return FKeyCode1; }
    void SetKeyCode1(uint8_t value) { FKeyCode1 = value; }
    uint8_t KeyCode2() const { return FKeyCode2; }
    void SetKeyCode2(uint8_t value) { FKeyCode2 = value; }

private:
    uint8_t FFatorX = 1;
    uint8_t FFatorY = 1;
    bool FIgnorarLogo = false;
    // Both key codes start at 32.
    uint8_t FKeyCode1 = 32;
    uint8_t FKeyCode2 = 32;
};

// When SinalInvertido is on, LerStatusImpressora flips the drawer-open flag it read, once per
// status read. The two times are stored as bytes without a range check.
class TPosConfigGaveta {
public:
    bool SinalInvertido() const { return FSinalInvertido; }
    void SetSinalInvertido(bool value) { FSinalInvertido = value; }
    uint8_t TempoOFF() const { return FTempoOFF; }
    void SetTempoOFF(uint8_t value) { FTempoOFF = value; }
    uint8_t TempoON() const { return FTempoON; }
    void SetTempoON(uint8_t value) { FTempoON = value; }

private:
    bool FSinalInvertido = false;
    uint8_t FTempoOFF = 200;
    uint8_t FTempoON = 50;
};

// Page-mode region, spacing and direction, stored as given. They are filled by the page-mode block
// tags and read by the dialect when it builds the configure command.
class TPosConfigModoPagina {
public:
    // Values above 3 are kept as given; the dialect decides what to send for them.
    TPosDirecao Direcao() const { return FDirecao; }
    void SetDirecao(TPosDirecao value) { FDirecao = value; }
    uint8_t EspacoEntreLinhas() const { return FEspacoEntreLinhas; }
    void SetEspacoEntreLinhas(uint8_t value) { FEspacoEntreLinhas = value; }
    int32_t Largura() const { return FLargura; }
    void SetLargura(int32_t value) { FLargura = value; }
    int32_t Altura() const { return FAltura; }
    void SetAltura(int32_t value) { FAltura = value; }
    int32_t Esquerda() const { return FEsquerda; }
    void SetEsquerda(int32_t value) { FEsquerda = value; }
    int32_t Topo() const { return FTopo; }
    void SetTopo(int32_t value) { FTopo = value; }

private:
    // Left to right is the default direction. A tag's direction number is cut to its low byte
    // before the cast, so -1 arrives as 255.
    TPosDirecao FDirecao = TPosDirecao::dirEsquerdaParaDireita;
    uint8_t FEspacoEntreLinhas = 0;
    int32_t FLargura = 0;
    int32_t FAltura = 0;
    int32_t FEsquerda = 0;
    int32_t FTopo = 0;
};

}  // namespace ruvelo

// The Epson ESC/POS bytes for barcodes, QR codes, raster pictures and the stored logo. The dialect
// (TEscPosEpson) calls these with its component's settings read at call time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/errors.h"

namespace ruvelo {

// The component settings the logo and picture commands read.
struct TEpsonLogoSettings {
    uint8_t KeyCode1 = 32;
    uint8_t KeyCode2 = 32;
    uint8_t FatorX = 1;
    uint8_t FatorY = 1;
};

// Raises EPosPrinterException "KeyCode1 deve estar entre 32 a 126" (then KeyCode2) when out of
// range.
void ValidaKeyCodes(const TEpsonLogoSettings& logo);

// Barcodes (GS k function B): an unknown tag returns ACodigo as plain text. Code 128 data that
// gets the code-set prefix has its own "{" doubled, so the printer reads it as a character. Data
// the one-byte length cannot announce (over 255 bytes) gives no bytes at all, and the reason in
// `ARecusa` when given: a cut code would print other data than the document's.
TBytes ComandoCodBarrasEscPosEpson(const std::string& ATag, const TBytes& ACodigo,
                                   bool AMostrarCodigo, int AAltura, int ALarguraLinha,
                                   std::string* ARecusa = nullptr);
TBytes ComandoCodBarrasEscPosNo128ABC(const std::string& ATag, const TBytes& ACodigo,
                                      bool AMostrarCodigo, int AAltura, int ALarguraLinha);
// ConfigQRCode values: Tipo 1..2, LarguraModulo 1..16, ErrorLevel 0..3. Data that no symbol of
// that error level can hold (version 40, in the densest mode the data allows) gives no bytes and
// the reason in `ARecusa` when given: the printer would store it and print nothing, or another
// code.
TBytes EpsonQrCode(const TBytes& ACodigo, int Tipo, int LarguraModulo, int ErrorLevel,
                   std::string* ARecusa = nullptr);
// The most bytes of `ACodigo`'s kind (digits, QR alphanumerics, anything) a QR code of the error
// level (0..3 for L, M, Q, H) holds.
std::size_t QrCodeCapacidade(const TBytes& ACodigo, int ErrorLevel);

// Picture in the print buffer: GS ( L / GS 8 L when logo.KeyCode2 != 0, else ESC * columns.
// `lineSpacing16` and `lineSpacingNormal` are the dialect's ComandoEspacoEntreLinhas(16) and
// ComandoEspacoEntreLinhas(EspacoEntreLinhas), used around the legacy column form.
// Every picture and logo command raises EPosImage when the raster does not hold exactly
// ceil(W / 8) * H bytes or a side exceeds 65535 dots, as the printer would read another amount.
TBytes EpsonImprimirImagemRasterStr(const TBytes& RasterStr, int AWidth, int AHeight,
                                    const TEpsonLogoSettings& logo, const TBytes& lineSpacing16,
                                    const TBytes& lineSpacingNormal);
TBytes ComandoImprimirImagemColumnStr(const TBytes& RasterStr, int AWidth, int AHeight,
                                      const TBytes& lineSpacing16, const TBytes& lineSpacingNormal,
                                      bool AddLF = true);
TBytes EpsonComandoLogo(const TEpsonLogoSettings& logo);
TBytes EpsonGravarLogoRasterStr(const TBytes& RasterStr, int AWidth, int AHeight,
                                const TEpsonLogoSettings& logo);
TBytes EpsonApagarLogo(const TEpsonLogoSettings& logo);
TBytes ComandoGravarLogoColumnStr(const TBytes& RasterStr, int AWidth, int AHeight,
                                  uint8_t KeyCode);

}  // namespace ruvelo

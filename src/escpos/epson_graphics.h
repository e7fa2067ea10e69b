// The Epson ESC/POS bytes for barcodes, QR codes, raster pictures and the stored logo. The dialect
// (TEscPosEpson) calls these with its component's settings read at call time.
#pragma once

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

// Barcodes (GS k function B): an unknown tag returns ACodigo as plain text. Data beyond 255 bytes
// is cut so that the length byte matches what is sent.
TBytes ComandoCodBarrasEscPosEpson(const std::string& ATag, const TBytes& ACodigo,
                                   bool AMostrarCodigo, int AAltura, int ALarguraLinha);
TBytes ComandoCodBarrasEscPosNo128ABC(const std::string& ATag, const TBytes& ACodigo,
                                      bool AMostrarCodigo, int AAltura, int ALarguraLinha);
// ConfigQRCode values: Tipo 1..2, LarguraModulo 1..16, ErrorLevel 0..3. Data beyond 65532 bytes
// is cut so that the store function's length matches what is sent.
TBytes EpsonQrCode(const TBytes& ACodigo, int Tipo, int LarguraModulo, int ErrorLevel);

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

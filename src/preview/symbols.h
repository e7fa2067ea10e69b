// Barcodes and QR codes as the printer draws them. Where no barcode library exists for the
// platform the functions return an empty picture and the renderer draws a labelled box instead.
#pragma once

#include <string>

#include "preview/mono_image.h"

namespace ruvelo::preview {

// A GS k barcode: `symbology` is m of function B (65 UPC-A ... 73 CODE128; function A's 0..6 are
// passed as 65..71), `data` the bytes the printer received, with CODE128's "{A"/"{B"/"{C" code-set
// selectors. Bars are `moduleWidth` dots per module and `height` dots tall. `hri` receives the
// human-readable text the printer prints with it. An empty picture means the printer would refuse
// the data (or no library here).
TMonoImage DrawBarcode(unsigned symbology, const TBytes& data, int moduleWidth, int height,
                       std::string& hri);

// A QR code (model 2) of `data` with modules of `moduleSize` dots and error-correction level
// 0..3 (L, M, Q, H), without quiet zone. Empty when the data does not fit (or no library here).
TMonoImage DrawQrCode(const TBytes& data, int moduleSize, int errorLevel);

// Whether the pictures above are real symbols in this build.
bool SymbolsAvailable();

}  // namespace ruvelo::preview

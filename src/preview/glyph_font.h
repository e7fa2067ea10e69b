// The printer's character generator: DejaVu Sans Mono, built into the program, rasterised into the
// cells of the two ESC/POS fonts, and the printer's character tables.
#pragma once

#include <array>
#include <cstdint>

#include "preview/mono_image.h"

namespace ruvelo::preview {

enum class TPrinterFont : uint8_t { FontA, FontB };

struct TCellSize {
    int Width;
    int Height;
};

// Font A is 12 x 24 dots, font B 9 x 17, as on Epson 203 dpi receipt printers.
TCellSize CellSize(TPrinterFont font);

// The glyph of one Unicode code point in a cell of `font`, thresholded to dots; bold strikes it a
// second time one dot to the right, as the printer's emphasised mode does. A character the font
// lacks gets the font's missing-glyph box. The picture lives as long as the process and may be
// used from any thread.
const TMonoImage& Glyph(TPrinterFont font, char32_t codePoint, bool bold);

// The 256 code points of a printer character table (ESC t n): 0 PC437, 2 PC850, 3 PC860,
// 16 WPC1252, 18 PC852; any other table reads as WPC1252. Bytes below 0x20 map to themselves.
const std::array<char32_t, 256>& CharacterTable(int escTNumber);

// The font's metrics, so a caller can check a cell against the font's own rasterisation: the
// scale (pixels per font unit) and the baseline row of `font`'s cell.
float FontScale(TPrinterFont font);
int FontBaseline(TPrinterFont font);

}  // namespace ruvelo::preview

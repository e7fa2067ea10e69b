// Rasterises DejaVu Sans Mono with stb_truetype once per character and font, and builds the
// character tables from the system's code-page converters.
#include "preview/glyph_font.h"

#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "posprinter/text_routines.h"

#include "preview/stb_truetype_static.h"

// The font file's bytes, defined in another translation unit; Font() parses them once and every
// glyph is cut from that parse.
extern const unsigned char kDejaVuSansMono[];
extern const std::size_t kDejaVuSansMono_size;

namespace ruvelo::preview {
namespace {

// The parsed font with the two metrics the cell layout needs, both in font units: FontScale
// divides the cell width by Advance, and FontBaseline uses Descent.
struct TFont {
    stbtt_fontinfo Info{};
    int Advance = 0;  // every glyph of a monospaced font has the same advance
    int Descent = 0;  // negative, in font units
};

// A function-local static, so the font is parsed once even with several threads calling. If
// stbtt_InitFont fails the exception leaves the initialiser, and by C++ rules the next call tries
// the initialisation again.
const TFont& Font() {
    static const TFont font = [] {
        TFont f;
        if (stbtt_InitFont(&f.Info, kDejaVuSansMono,
                           stbtt_GetFontOffsetForIndex(kDejaVuSansMono, 0)) == 0) {
            throw ERuveloError("Fonte embutida inválida");
        }
        int lsb = 0;
        // The left side bearing, ascent and line gap are read only because the stb_truetype calls
        // need somewhere to write them.
        stbtt_GetCodepointHMetrics(&f.Info, 'M', &f.Advance, &lsb);
        int ascent = 0, lineGap = 0;
        stbtt_GetFontVMetrics(&f.Info, &ascent, &f.Descent, &lineGap);
        return f;
    }();
    return font;
}

// Orders keys by font, then code point, then bold, so each combination gets exactly one slot in
// Glyph's cache.
struct TGlyphKey {
    TPrinterFont Font;
    char32_t CodePoint;
    bool Bold;
    bool operator<(const TGlyphKey& o) const {
        if (Font != o.Font) return Font < o.Font;
        if (CodePoint != o.CodePoint) return CodePoint < o.CodePoint;
        return Bold < o.Bold;
    }
};

// Builds a blank cell, then thresholds stb_truetype's 0..255 coverage at 128. The glyph box is
// relative to the pen origin, with y0 negative above the baseline, so a dot lands at (x0 + x,
// baseline + y0 + y). Bold also sets the dot one column to the right. Dots falling outside the
// cell are dropped by Set, not clipped here.
std::unique_ptr<TMonoImage> Rasterise(TPrinterFont font, char32_t codePoint, bool bold) {
    const TFont& f = Font();
    const TCellSize cell = CellSize(font);
    const float scale = FontScale(font);
    const int baseline = FontBaseline(font);
    auto image = std::make_unique<TMonoImage>(cell.Width, cell.Height);
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    const int glyph = stbtt_FindGlyphIndex(&f.Info, static_cast<int>(codePoint));
    stbtt_GetGlyphBitmapBox(&f.Info, glyph, scale, scale, &x0, &y0, &x1, &y1);
    const int w = x1 - x0, h = y1 - y0;
    // Blank glyphs such as the space have an empty box and leave the cell blank.
    if (w > 0 && h > 0) {
        std::vector<unsigned char> coverage(static_cast<size_t>(w) * static_cast<size_t>(h));
        stbtt_MakeGlyphBitmap(&f.Info, coverage.data(), w, h, w, scale, scale, glyph);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                if (coverage[static_cast<size_t>(y) * static_cast<size_t>(w) +
                             static_cast<size_t>(x)] >= 128) {
                    image->Set(x0 + x, baseline + y0 + y);
                    if (bold) image->Set(x0 + x + 1, baseline + y0 + y);
                }
            }
        }
    }
    return image;
}

// Starts from the identity, so bytes below 0x80 map to themselves. Each high byte is converted on
// its own to UTF-8. If the converter throws, the table uses the WPC1252 answer for that byte.
// Example: a two-byte answer C3 A9 gives ((0x03) << 6) | 0x29 = U+00E9. Four-byte or empty answers
// stay '?'.
std::array<char32_t, 256> BuildTable(int codePage) {
    std::array<char32_t, 256> table{};
    for (int b = 0; b < 256; ++b) table[static_cast<size_t>(b)] = static_cast<char32_t>(b);
    for (int b = 0x80; b < 256; ++b) {
        const TBytes one(1, static_cast<char>(b));
        std::string utf8;
        try {
            utf8 = codePage == 1252 ? Cp1252ToUtf8(one) : TranslateString(one, 65001, codePage);
        } catch (const std::exception&) {
            utf8 = Cp1252ToUtf8(one);
        }
        // The first code point of the UTF-8 answer; a byte the table leaves empty prints "?".
        char32_t cp = U'?';
        const auto* u = reinterpret_cast<const unsigned char*>(utf8.data());
        if (utf8.size() >= 1 && u[0] < 0x80) {
            cp = u[0];
        } else if (utf8.size() >= 2 && (u[0] & 0xE0) == 0xC0) {
            cp = static_cast<char32_t>(((u[0] & 0x1F) << 6) | (u[1] & 0x3F));
        } else if (utf8.size() >= 3 && (u[0] & 0xF0) == 0xE0) {
            cp =
                static_cast<char32_t>(((u[0] & 0x0F) << 12) | ((u[1] & 0x3F) << 6) | (u[2] & 0x3F));
        }
        table[static_cast<size_t>(b)] = cp;
    }
    return table;
}

}  // namespace

TCellSize CellSize(TPrinterFont font) {
    return font == TPrinterFont::FontA ? TCellSize{12, 24} : TCellSize{9, 17};
}

// Pixels per font unit chosen so one advance spans the cell width: 12 / Advance for font A and 9 /
// Advance for font B. Font B glyphs are therefore 0.75 the size of font A's.
float FontScale(TPrinterFont font) {
    return static_cast<float>(CellSize(font).Width) / static_cast<float>(Font().Advance);
}

int FontBaseline(TPrinterFont font) {
    // The descenders end on the cell's last row; accents on capitals may lose their top dot in
    // font B, as they do on the printers' own small font.
    const float descent = -static_cast<float>(Font().Descent) * FontScale(font);
    // Rounding the descent up keeps the lowest descender row inside the cell. For example, a
    // descent of 4.2 px in font A's 24-row cell gives a baseline on row 19.
    return CellSize(font).Height - static_cast<int>(std::ceil(descent));
}

// One mutex guards the whole cache, and rasterising happens under it. operator[] inserts an empty
// slot that is then filled. unique_ptr keeps each picture at a fixed address as the map grows, so
// returned references stay valid. If Rasterise throws, the slot stays null and the next call
// retries.
const TMonoImage& Glyph(TPrinterFont font, char32_t codePoint, bool bold) {
    static std::mutex mutex;
    static std::map<TGlyphKey, std::unique_ptr<TMonoImage>> cache;
    std::lock_guard lock(mutex);
    auto& slot = cache[TGlyphKey{font, codePoint, bold}];
    if (!slot) slot = Rasterise(font, codePoint, bold);
    return *slot;
}

// The ESC t number is mapped to a code page before locking, so all unknown numbers share the
// single 1252 table. Tables are built lazily under the mutex. std::map nodes never move, so the
// returned reference outlives later insertions.
const std::array<char32_t, 256>& CharacterTable(int escTNumber) {
    static std::mutex mutex;
    static std::map<int, std::array<char32_t, 256>> tables;
    int codePage = 1252;
    switch (escTNumber) {
        case 0:
            codePage = 437;
            break;
        case 2:
            codePage = 850;
            break;
        case 3:
            codePage = 860;
            break;
        case 18:
            codePage = 852;
            break;
        default:
            codePage = 1252;
    }
    std::lock_guard lock(mutex);
    auto it = tables.find(codePage);
    if (it == tables.end()) it = tables.emplace(codePage, BuildTable(codePage)).first;
    return it->second;
}

}  // namespace ruvelo::preview

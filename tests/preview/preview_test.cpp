// The ESC/POS picture read back from its PNG: raster pictures dot for dot in every command form,
// text cells against the font's own rasterisation, the attributes, the layout commands and the
// streams that must never break the renderer.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "escpos/stb_image_config.h"
#include "preview/escpos_preview.h"
#include "workflow/esc_pos_printer.h"

#include "preview/stb_truetype_static.h"

namespace ruvelo::preview {
namespace {

using namespace std::string_literals;
constexpr int M = kPaperMargin;

// The PNG decoded by an independent reader; true = ink.
struct TPicture {
    int Width = 0, Height = 0;
    std::vector<unsigned char> Grey;
    bool Ink(int x, int y) const {
        return x >= 0 && y >= 0 && x < Width && y < Height &&
               Grey[static_cast<size_t>(y) * static_cast<size_t>(Width) + static_cast<size_t>(x)] <
                   128;
    }
    int InkCount() const {
        int n = 0;
        for (unsigned char g : Grey) n += g < 128;
        return n;
    }
};

TPicture Decode(const TBytes& png) {
    TPicture p;
    int channels = 0;
    unsigned char* pixels =
        stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(png.data()),
                              static_cast<int>(png.size()), &p.Width, &p.Height, &channels, 1);
    if (pixels == nullptr) throw std::runtime_error("PNG ilegível");
    p.Grey.assign(pixels, pixels + static_cast<size_t>(p.Width) * static_cast<size_t>(p.Height));
    stbi_image_free(pixels);
    return p;
}

TPicture Render(const TBytes& escpos, int columns = 48) {
    return Decode(RenderEscPosPng(escpos, {columns}));
}

// A picture of W x H dots that no rule would draw by chance.
std::vector<std::vector<bool>> Pattern(int w, int h, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::vector<bool>> dots(static_cast<size_t>(h),
                                        std::vector<bool>(static_cast<size_t>(w)));
    for (auto& row : dots) {
        for (size_t x = 0; x < row.size(); ++x) row[x] = random() % 3 == 0;
    }
    return dots;
}

TBytes RasterBytes(const std::vector<std::vector<bool>>& dots) {
    const size_t stride = (dots[0].size() + 7) / 8;
    TBytes out(stride * dots.size(), '\0');
    for (size_t y = 0; y < dots.size(); ++y) {
        for (size_t x = 0; x < dots[y].size(); ++x) {
            if (dots[y][x]) out[y * stride + x / 8] |= static_cast<char>(0x80 >> (x % 8));
        }
    }
    return out;
}

TBytes Le16(size_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }

// Every dot of the pattern at (x0, y0) scaled sx by sy, and no other ink on the paper.
void ExpectPictureAt(const TPicture& p, const std::vector<std::vector<bool>>& dots, int x0, int y0,
                     int sx = 1, int sy = 1) {
    int expectedInk = 0, wrong = 0;
    for (size_t y = 0; y < dots.size(); ++y) {
        for (size_t x = 0; x < dots[y].size(); ++x) {
            for (int dy = 0; dy < sy; ++dy) {
                for (int dx = 0; dx < sx; ++dx) {
                    const int px = x0 + static_cast<int>(x) * sx + dx;
                    const int py = y0 + static_cast<int>(y) * sy + dy;
                    wrong += p.Ink(px, py) != dots[y][x];
                    expectedInk += dots[y][x];
                }
            }
        }
    }
    EXPECT_EQ(wrong, 0) << "dots that differ";
    EXPECT_EQ(p.InkCount(), expectedInk) << "ink outside the picture";
}

TEST(PreviewRaster, EveryPictureCommandIsDrawnDotForDot) {
    const auto dots = Pattern(61, 29, 7);  // width not a multiple of 8
    const TBytes raster = RasterBytes(dots);
    const size_t stride = (61 + 7) / 8;
    const TBytes body = "\x30\x70\x30\x01\x01\x31"s + Le16(61) + Le16(29) + raster;
    struct TCase {
        const char* Name;
        TBytes Stream;
        int Sx, Sy;
    };
    const std::vector<TCase> cases = {
        {"GS v 0", "\x1Dv0\x00"s + Le16(stride) + Le16(29) + raster, 1, 1},
        {"GS v 0 double", "\x1Dv0\x03"s + Le16(stride) + Le16(29) + raster, 2, 2},
        {"GS ( L", "\x1D(L"s + Le16(body.size()) + body + "\x1D(L\x02\x00\x30\x32"s, 1, 1},
        {"GS 8 L",
         "\x1D\x38L"s + Le16(body.size()) + "\x00\x00"s + body + "\x1D(L\x02\x00\x30\x32"s, 1, 1},
        {"GS ( L 2x2",
         "\x1D(L"s + Le16(body.size()) + "\x30\x70\x30\x02\x02\x31"s + Le16(61) + Le16(29) +
             raster + "\x1D(L\x02\x00\x30\x32"s,
         2, 2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ExpectPictureAt(Render(c.Stream), dots, M, M, c.Sx, c.Sy);
    }
}

TEST(PreviewRaster, ColumnBandsStackIntoThePicture) {
    // ESC * 33: 24-dot bands, each followed by LF, with the 16-dot spacing the legacy form sets.
    const auto dots = Pattern(40, 48, 11);
    TBytes stream = "\x1B\x33\x10"s;
    for (int band = 0; band < 2; ++band) {
        stream += "\x1B*\x21"s + Le16(40);
        for (int x = 0; x < 40; ++x) {
            for (int k = 0; k < 3; ++k) {
                unsigned char byte = 0;
                for (int bit = 0; bit < 8; ++bit) {
                    if (dots[static_cast<size_t>(band * 24 + k * 8 + bit)]
                            [static_cast<size_t>(x)]) {
                        byte |= static_cast<unsigned char>(0x80 >> bit);
                    }
                }
                stream += static_cast<char>(byte);
            }
        }
        stream += "\n";
    }
    ExpectPictureAt(Render(stream), dots, M, M);
}

TEST(PreviewRaster, PictureOfATagDocumentLandsWhereTheAlignmentPutsIt) {
    // The engine's own bytes for a "<bmp>" block of bit rows, centred by the printer.
    const auto dots = Pattern(100, 20, 3);
    TBytes document = "</ce><bmp>\n";
    for (const auto& row : dots) {
        for (bool d : row) document += d ? '1' : '0';
        document += "\n";
    }
    document += "</bmp></ae>";
    const TPicture p = Render(RenderDocumentBytes(document, 48));
    ExpectPictureAt(p, dots, M + (576 - 100) / 2, M);
}

// The font's own rendering of one character in a cell, read from the installed font file.
class FontOnDisk {
public:
    FontOnDisk() {
        std::ifstream in(RUVELO_FONT_FILE, std::ios::binary);
        FData.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (FData.empty() || !stbtt_InitFont(&FInfo, FData.data(), 0)) {
            throw std::runtime_error("fonte não encontrada: " RUVELO_FONT_FILE);
        }
    }

    // Cell of w x h dots: the advance fills the width, descenders end on the last row.
    std::vector<std::vector<bool>> Cell(char32_t cp, int w, int h) {
        int advance = 0, lsb = 0, ascent = 0, descent = 0, gap = 0;
        stbtt_GetCodepointHMetrics(&FInfo, 'M', &advance, &lsb);
        stbtt_GetFontVMetrics(&FInfo, &ascent, &descent, &gap);
        const float scale = static_cast<float>(w) / static_cast<float>(advance);
        const int baseline = h - static_cast<int>(std::ceil(-descent * scale));
        std::vector<std::vector<bool>> cell(static_cast<size_t>(h),
                                            std::vector<bool>(static_cast<size_t>(w)));
        int x0, y0, x1, y1;
        stbtt_GetCodepointBitmapBox(&FInfo, static_cast<int>(cp), scale, scale, &x0, &y0, &x1, &y1);
        int bw = 0, bh = 0;
        unsigned char* bitmap = stbtt_GetCodepointBitmap(&FInfo, scale, scale, static_cast<int>(cp),
                                                         &bw, &bh, nullptr, nullptr);
        for (int y = 0; y < bh; ++y) {
            for (int x = 0; x < bw; ++x) {
                const int cx = x0 + x, cy = baseline + y0 + y;
                if (cx >= 0 && cy >= 0 && cx < w && cy < h && bitmap[y * bw + x] >= 128) {
                    cell[static_cast<size_t>(cy)][static_cast<size_t>(cx)] = true;
                }
            }
        }
        stbtt_FreeBitmap(bitmap, nullptr);
        return cell;
    }

private:
    std::vector<unsigned char> FData;
    stbtt_fontinfo FInfo{};
};

int CellDifferences(const TPicture& p, const std::vector<std::vector<bool>>& cell, int x0, int y0,
                    int s = 1, bool invert = false) {
    int wrong = 0;
    for (size_t y = 0; y < cell.size(); ++y) {
        for (size_t x = 0; x < cell[y].size(); ++x) {
            for (int d = 0; d < s * s; ++d) {
                const bool ink = p.Ink(x0 + static_cast<int>(x) * s + d % s,
                                       y0 + static_cast<int>(y) * s + d / s);
                wrong += ink != (cell[y][x] != invert);
            }
        }
    }
    return wrong;
}

TEST(PreviewText, CellsAreTheFontsOwnGlyphsInEachCharacterTable) {
    FontOnDisk font;
    struct TCase {
        int Table;
        unsigned char Byte;
        char32_t CodePoint;
    };
    const std::vector<TCase> cases = {
        {16, 'A', U'A'}, {16, 0xE7, U'ç'}, {16, 0x80, U'€'}, {16, 0xC9, U'É'},
        {16, 'g', U'g'}, {0, 0x87, U'ç'},  {0, 0x9B, U'¢'},  {2, 0x87, U'ç'},
        {2, 0xC6, U'ã'}, {3, 0x84, U'ã'},  {3, 0x8C, U'Ô'},  {18, 0xA5, U'ą'},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "ESC t " << c.Table << " byte " << int{c.Byte});
        const TBytes line =
            "\x1Bt"s + static_cast<char>(c.Table) + "x" + static_cast<char>(c.Byte) + "\n";
        EXPECT_EQ(CellDifferences(Render(line), font.Cell(c.CodePoint, 12, 24), M + 12, M), 0);
    }
}

TEST(PreviewText, FontsSizesAndAttributes) {
    FontOnDisk font;
    const auto a = font.Cell(U'W', 12, 24);
    const auto b = font.Cell(U'W', 9, 17);

    // Font B (ESC M 1 and SI, the engine's condensed) in its 9 x 17 cell.
    EXPECT_EQ(CellDifferences(Render("\x1BM\x01W\n"s), b, M, M), 0);
    EXPECT_EQ(CellDifferences(Render("\x0FW\n"s), b, M, M), 0);
    // Double width and height: each dot 2 x 2, the line 48 dots tall.
    EXPECT_EQ(CellDifferences(Render("\x1B!\x30W\n"s), a, M, M, 2), 0);
    EXPECT_EQ(CellDifferences(Render("\x1D!\x11W\n"s), a, M, M, 2), 0);
    // Inverted: white glyph on black.
    EXPECT_EQ(CellDifferences(Render("\x1D\x42\x01W\n"s), a, M, M, 1, true), 0);

    // Bold strikes the glyph twice, one dot apart.
    const TPicture bold = Render("\x1B\x45\x01W\n"s);
    int wrong = 0;
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 12; ++x) {
            const bool expected = a[y][x] || (x > 0 && a[y][x - 1]);
            wrong += bold.Ink(M + x, M + y) != expected;
        }
    }
    EXPECT_EQ(wrong, 0);

    // Underline 2 dots: the two bottom rows of every cell, spaces too.
    const TPicture under = Render("\x1B-\x02W W\n"s);
    for (int x = 0; x < 36; ++x) {
        EXPECT_TRUE(under.Ink(M + x, M + 23) && under.Ink(M + x, M + 22)) << x;
        EXPECT_FALSE(under.Ink(M + x, M + 21) && x >= 12 && x < 24) << x;
    }

    // Upside down: the line turned by 180 degrees within the printable width.
    const TPicture turned = Render("\x1B{\x01W\n"s);
    wrong = 0;
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 12; ++x) wrong += turned.Ink(M + 575 - x, M + 23 - y) != a[y][x];
    }
    EXPECT_EQ(wrong, 0);
}

// The leftmost and rightmost ink columns of the paper.
std::pair<int, int> InkColumns(const TPicture& p) {
    int left = p.Width, right = -1;
    for (int y = 0; y < p.Height; ++y) {
        for (int x = 0; x < p.Width; ++x) {
            if (p.Ink(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    return {left, right};
}

TEST(PreviewLayout, AlignmentSpacingPaperWidthsAndCuts) {
    // Centre and right take effect at the start of a line; the engine's "</ce>" before the LF
    // does not move the line already started.
    const auto centred = InkColumns(Render("\x1B\x61\x01||\x1B\x61\x00\n"s));
    EXPECT_EQ(centred.first, M + (576 - 24) / 2 + 5);  // "|" is drawn in the middle of its cell
    const auto right = InkColumns(Render("\x1B\x61\x02|\n"s));
    EXPECT_EQ(right.second, M + 576 - 12 + 6);

    // 32 columns are 58 mm paper; more than 48 widen it.
    EXPECT_EQ(Render("x\n", 32).Width, 384 + 2 * M);
    EXPECT_EQ(Render("x\n", 48).Width, 576 + 2 * M);
    EXPECT_EQ(Render("x\n", 64).Width, 768 + 2 * M);
    EXPECT_THROW(RenderEscPosImage("x", {0}), ERuveloError);

    // Line spacing: ESC 3 n between text lines (never less than the line), n for an empty one.
    auto firstInkRow = [](const TPicture& p, int from) {
        for (int y = from; y < p.Height; ++y) {
            for (int x = 0; x < p.Width; ++x) {
                if (p.Ink(x, y)) return y;
            }
        }
        return -1;
    };
    const TPicture spaced = Render("\x1B\x33\x40_\n_\n"s);
    const int first = firstInkRow(spaced, 0);
    EXPECT_EQ(firstInkRow(spaced, first + 1), first + 64);
    const TPicture tight = Render("\x1B\x33\x05_\n\n_\n"s);
    const int top = firstInkRow(tight, 0);
    EXPECT_EQ(firstInkRow(tight, top + 1), top + 24 + 5);

    // A line longer than the paper wraps onto the next one.
    const TPicture wrapped = Render(TBytes(50, 'M') + "\n");
    EXPECT_TRUE(wrapped.Ink(M + 6, M + 30 + 12));  // the default spacing: 30 dots

    // A cut is a dashed line across the whole paper, margins included.
    const TPicture cut = Render("\x1DV\x00"s);
    int dashedRow = -1;
    for (int y = 0; y < cut.Height && dashedRow < 0; ++y) {
        if (cut.Ink(0, y)) dashedRow = y;
    }
    ASSERT_GE(dashedRow, 0);
    EXPECT_TRUE(cut.Ink(cut.Width - 8 * 2 + 1, dashedRow) || cut.Ink(cut.Width - 8, dashedRow));
    EXPECT_FALSE(cut.Ink(6, dashedRow)) << "dashes, not a solid line";
}

TEST(PreviewLayout, StatusRequestsAndUnknownCommandsPrintNothing) {
    const TBytes ticket = "\x1B\x33\x05\x1Bt\x10PEDIDO 42\nFeij\xE3o\n\x1DV\x00"s;
    const TBytes noisy =
        "\x10\x04\x01\x10\x04\x04PEDIDO 42\n\x1DI\x42\x1Dr\x01\x1B\x70\x00\x32\xC8"
        "Feij\xE3o\n\x1B(A\x05\x00\x61\x64\x01\x32\x32\x1DV\x00"s;
    EXPECT_EQ(RenderEscPosPng(ticket), RenderEscPosPng("\x1B\x33\x05\x1Bt\x10"s + noisy));
}

TEST(PreviewLayout, StoredLogosAreLabelledBoxes) {
    for (const TBytes& logo : {"\x1Cp\x01\x00"s, "\x1D(L\x06\x00\x30\x45\x20\x20\x01\x01"s}) {
        const TPicture p = Render(logo);
        const auto columns = InkColumns(p);
        EXPECT_EQ(columns.first, M);
        EXPECT_EQ(columns.second, M + 191);
        EXPECT_TRUE(p.Ink(M, M) && !p.Ink(M + 7, M) && !p.Ink(M, M + 7)) << "a dashed border";
        EXPECT_TRUE(p.Ink(M, M + 95) && p.Ink(M + 191, M));
    }
}

TEST(PreviewLayout, CodesThePrinterWouldRefuseAreLabelledBoxes) {
    // An EAN-13 of letters and a QR code with nothing stored: a box with a dashed border, at the
    // alignment, never an exception or a blank.
    for (const TBytes& code : {"\x1B\x61\x01\x1Dk\x43\x03"
                               "ABC"s,
                               "\x1D(k\x03\x00\x31\x51\x30"s}) {
        const TPicture p = Render(code);
        const auto columns = InkColumns(p);
        ASSERT_LT(columns.first, columns.second);
        EXPECT_TRUE(p.Ink(columns.first, M) && !p.Ink(columns.first, M + 7)) << "dashed";
    }
}

TEST(PreviewLayout, AnyStreamCutAnywhereRendersWithoutFailing) {
    // Every prefix of a stream holding every kind of command, and a few hostile lengths.
    const TBytes document =
        "<ce><e><n>TESTE</n></e></ce>\r\n<c>pequeno</c> <s>sub</s> <in>inv</in>\r\n"
        "<qrcode>https://x.example/1</qrcode><code128>ABC123</code128><ean13>7891234567895</ean13>"
        "</logo></corte>";
    const TBytes stream = RenderDocumentBytes(document, 48) + "\x1D*\x02\x02" + TBytes(32, '\x55') +
                          "\x1D/\x00\x1B*\x00\x03\x00\x01\x02\x03\x1B&\x03\x41\x41\x0C" +
                          TBytes(36, '\x7F') +
                          "\x1B\x44\x08\x10\x00\tX\x1B$\x10\x00Y\x1B\\\x08\x00Z\n";
    for (size_t n = 0; n <= stream.size(); ++n) {
        ASSERT_NO_THROW(RenderEscPosImage(stream.substr(0, n))) << n;
    }
    const std::vector<TBytes> hostile = {
        "\x1Dv0\x00\xFF\xFF\xFF\xFF"s + TBytes(100, '\xFF'),  // announces more than it sends
        "\x1D\x38L\xFF\xFF\xFF\xFF\x30\x70"s,
        "\x1B\x64\xFF\x1B\x64\xFF\x1B\x64\xFF"s + TBytes(3000, '\n'),  // kilometres of feed
        "\x1D(L\x0A\x00\x30\x70\x30\x01\x01\x31\xFF\xFF\xFF\xFF\x1D(L\x02\x00\x30\x32"s,
        "\x1D(k\x03\x00\x31\x43\xFF\x1D(k\x03\x00\x31\x51\x30"s,  // print with nothing stored
    };
    for (const TBytes& h : hostile) {
        const TMonoImage image = RenderEscPosImage(h);
        EXPECT_LE(image.Height(), 30000 + 2 * M);
    }
}

}  // namespace
}  // namespace ruvelo::preview

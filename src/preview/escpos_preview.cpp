// Interprets ESC/POS as an Epson receipt printer in standard mode does: characters collect in a
// line buffer that LF prints, pictures and codes print as blocks at the current alignment, and
// every length that a command announces is checked against the bytes that are really there.
#include "preview/escpos_preview.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "preview/glyph_font.h"
#include "preview/symbols.h"

namespace ruvelo::preview {
namespace {

// Only these four bytes open a multi-byte command; every other byte below 0x20, and 0x7F, is
// handled as a one-byte control.
constexpr unsigned char kEsc = 0x1B;
constexpr unsigned char kGs = 0x1D;
constexpr unsigned char kFs = 0x1C;
constexpr unsigned char kDle = 0x10;

// A ticket longer than this (about 3.7 m of paper) is cut short: a hostile stream of feeds must
// not take gigabytes.
constexpr int kMaxPaperDots = 30000;
// Line spacing in dots that ESC 2 and ESC @ restore; the logo box is the placeholder drawn for
// stored logos.
constexpr int kDefaultLineSpacing = 30;
constexpr int kLogoBoxWidth = 192;
constexpr int kLogoBoxHeight = 96;

// Reading past the end yields 0, so the command handlers can read fixed offsets without their own
// bounds checks.
unsigned At(std::string_view data, size_t pos) {
    return pos < data.size() ? static_cast<unsigned char>(data[pos]) : 0u;
}

// Little-endian 16-bit value: the bytes 0x34 0x12 give 0x1234.
unsigned Word(std::string_view data, size_t pos) {
    return At(data, pos) | (At(data, pos + 1) << 8);
}

// Parameters given either as a number or as its ASCII digit ("1" for 1), as Epson accepts.
unsigned Digit(unsigned n) { return n >= '0' && n <= '9' ? n - '0' : n; }

// The length of the command at `pos`, or 0 when the stream ends inside it. data[pos] is ESC, GS,
// FS or DLE.
size_t CommandLength(std::string_view data, size_t pos) {
    // Fewer than two bytes means only the prefix byte has arrived, so the command is incomplete.
    const size_t left = data.size() - pos;
    if (left < 2) return 0;
    const unsigned c = At(data, pos), n1 = At(data, pos + 1);
    // `need` turns a computed length into 0 when the stream does not hold that many bytes, which
    // Run treats as a cut-off command.
    auto need = [left](size_t length) { return length <= left ? length : 0; };
    // Example: GS ( k with pL 3 and pH 0 at offset 3 gives 3 + 2 + 3 = 8 bytes.
    auto len16 = [&](size_t at) -> size_t {  // two length bytes at `at`, then that many bytes
        if (left < at + 2) return 0;
        return need(at + 2 + Word(data, pos + at));
    };
    // The length counts the terminating NUL; a stream with no NUL after `from` gives 0.
    auto untilNul = [&](size_t from) -> size_t {
        for (size_t i = pos + from; i < data.size(); ++i) {
            if (data[i] == '\0') return i - pos + 1;
        }
        return 0;
    };
    // DLE EOT takes one extra byte when n is 7 or 8. An unknown DLE command returns 1, so only the
    // DLE byte is skipped and the next byte is read as ordinary data.
    if (c == kDle) {
        switch (n1) {
            case 0x04:
                if (left < 3) return 0;
                return need(At(data, pos + 2) == 7 || At(data, pos + 2) == 8 ? 4 : 3);
            case 0x05:
                return need(3);
            case 0x14:
                return need(5);
            default:
                return 1;
        }
    }
    if (c == kEsc) {
        switch (n1) {
            // Commands with one parameter byte.
            case '!':
            case '-':
            case '3':
            case 'E':
            case 'G':
            case 'J':
            case 'K':
            case 'M':
            case 'R':
            case 'T':
            case 'U':
            case 'V':
            case 'a':
            case 'd':
            case 'e':
            case 'r':
            case 't':
            case 'u':
            case '{':
            case ' ':
            case '%':
            case '=':
            case '?':
                return need(3);
            // Commands with two parameter bytes.
            case '$':
            case '\\':
            case 'c':
            case 'B':
            case 'f':
                return need(4);
            case 'p':
                return need(5);
            case 'W':
                return need(10);
            // Each column takes 1 byte for m below 32 and 3 bytes otherwise; m 33 with 10 columns
            // gives 5 + 30 = 35 bytes.
            case '*': {
                if (left < 5) return 0;
                const size_t columns = Word(data, pos + 3);
                return need(5 + columns * (At(data, pos + 2) >= 32 ? 3 : 1));
            }
            case '(':
                return len16(3);
            case 'D':
                return untilNul(2);
            case '&': {  // ESC & y c1 c2, then per character x and y*x bytes
                if (left < 5) return 0;
                const size_t y = At(data, pos + 2);
                const unsigned first = At(data, pos + 3), last = At(data, pos + 4);
                size_t at = 5;
                // Each character's data starts with its width x, followed by y*x bytes; a reversed
                // range (last < first) skips the loop. Example: y 3 and one character with x 12
                // gives 5 + 1 + 36 = 42 bytes.
                for (unsigned ch = first; ch <= last && last >= first; ++ch) {
                    if (left < at + 1) return 0;
                    at += 1 + y * At(data, pos + at);
                }
                return need(at);
            }
            // Unknown ESC commands are taken as two bytes with no parameters.
            default:
                return 2;
        }
    }
    if (c == kGs) {
        switch (n1) {
            case '!':
            case 'B':
            case 'H':
            case 'I':
            case 'T':
            case 'a':
            case 'b':
            case 'f':
            case 'h':
            case 'r':
            case 'w':
            case 'E':
            case '/':
            case 0x0C:
                return need(3);
            case '$':
            case 'L':
            case 'P':
            case 'W':
            case '\\':
                return need(4);
            case '^':
                return need(5);
            // The cut forms with m 65, 66, 97, 98, 103 and 104 carry one more byte, so they take 4
            // bytes; every other m takes 3.
            case 'V': {
                if (left < 3) return 0;
                const unsigned m = At(data, pos + 2);
                return need(m == 65 || m == 66 || m == 97 || m == 98 || m == 103 || m == 104 ? 4
                                                                                             : 3);
            }
            // m 0 to 6 is the NUL-terminated form; larger m has a length byte n after it, so m 73
            // with n 5 takes 4 + 5 = 9 bytes.
            case 'k': {
                if (left < 3) return 0;
                if (At(data, pos + 2) <= 6) return untilNul(3);
                if (left < 4) return 0;
                return need(4 + At(data, pos + 3));
            }
            case '(':
                return len16(3);
            case '8': {
                if (left < 7) return 0;
                // The 32-bit length spans four bytes from offset 3 and is summed in 64 bits, so n
                // + 7 cannot wrap; p 100 gives 107 bytes.
                const uint64_t n = static_cast<uint64_t>(Word(data, pos + 3)) |
                                   (static_cast<uint64_t>(Word(data, pos + 5)) << 16);
                return n + 7 <= left ? static_cast<size_t>(n + 7) : 0;
            }
            case 'v': {
                if (left < 8) return 0;
                // Byte count is the width in bytes (xL xH) times the rows (yL yH), computed in
                // size_t.
                return need(8 + static_cast<size_t>(Word(data, pos + 4)) * Word(data, pos + 6));
            }
            case '*': {
                if (left < 4) return 0;
                // x times y times 8 data bytes follow the x and y bytes.
                return need(4 + static_cast<size_t>(At(data, pos + 2)) * At(data, pos + 3) * 8);
            }
            case 'g': {
                if (left < 3) return 0;
                // GS g 0 takes one more byte than the other GS g forms.
                return need(At(data, pos + 2) == '0' ? 5 : 4);
            }
            default:
                return 2;
        }
    }
    // FS
    switch (n1) {
        case '!':
        case '-':
        case 'C':
        case 'W':
            return need(3);
        case 'p':
        case 'S':
            return need(4);
        // FS a 0 takes one byte more than the other FS a forms.
        case 'a':
            if (left < 3) return 0;
            return need(At(data, pos + 2) == 0x30 ? 4 : 3);
        case '(':
            return len16(3);
        // n images follow, each as xL xH yL yH and then x*y*8 bytes, added up one after another.
        case 'q': {
            if (left < 3) return 0;
            size_t at = 3;
            for (unsigned image = 0; image < At(data, pos + 2); ++image) {
                if (left < at + 4) return 0;
                at += 4 + static_cast<size_t>(Word(data, pos + at)) * Word(data, pos + at + 2) * 8;
            }
            return need(at);
        }
        default:
            return 2;
    }
}

// Names for the GS k symbol numbers 65 to 73; any other m gets the generic label.
const char* BarcodeName(unsigned m) {
    static const char* const kNames[] = {"UPC-A", "UPC-E",   "EAN13",  "EAN8",   "CODE39",
                                         "ITF",   "CODABAR", "CODE93", "CODE128"};
    return m >= 65 && m <= 73 ? kNames[m - 65] : "CODIGO";
}

// One element of the line buffer: a character cell or an inline picture (ESC *).
struct TLineItem {
    // Cell points at the glyph that Glyph returns and is not owned by the item; Picture is set
    // instead for an ESC * band. X is the item's start in dots within the line, Sx and Sy its
    // scale factors, Underline its underline thickness in dots.
    const TMonoImage* Cell = nullptr;
    std::shared_ptr<const TMonoImage> Picture;
    int X = 0;
    int Width = 0;   // dots the item takes in the line, spacing included
    int Height = 0;  // dots from the line's bottom
    int Sx = 1, Sy = 1;
    bool Invert = false;
    int Underline = 0;
};

class TPreviewRenderer {
public:
    // The page is the paper plus a margin on each side and starts with no rows; Reset needs FPaper
    // already set, which member order guarantees.
    explicit TPreviewRenderer(int columns)
        : FPaper(PaperDots(columns)), FPage(FPaper + 2 * kPaperMargin, 0) {
        Reset();
        FY = kPaperMargin;
    }

    TMonoImage Run(std::string_view data) {
        // A ticket is about as many dots tall as it has bytes; growing the page step by step
        // would move it again and again.
        FPage.ReserveRows(std::min(kMaxPaperDots, static_cast<int>(data.size()) + 4096));
        size_t pos = 0;
        // FFull stops the loop once the paper limit has been reached.
        while (pos < data.size() && !FFull) {
            const unsigned c = At(data, pos);
            // Every byte from 0x20 up except 0x7F prints, including 0x80 to 0xFF, through the
            // selected character table.
            if (c >= 0x20 && c != 0x7F) {
                Character(c);
                ++pos;
                continue;
            }
            if (c != kEsc && c != kGs && c != kFs && c != kDle) {
                Control(c);
                ++pos;
                continue;
            }
            const size_t length = CommandLength(data, pos);
            if (length == 0) break;  // cut off: the printer would still be waiting for the rest
            Command(data.substr(pos, length));
            pos += length;
        }
        // Text left without a closing LF prints as if one followed it.
        if (!FLine.empty()) PrintLine(-1);
        // The page ends at the last fed row, capped at the paper limit, plus the bottom margin.
        FPage.GrowTo(std::min(FY, kMaxPaperDots) + kPaperMargin);
        // The page is moved out, so a renderer serves one Run.
        return std::move(FPage);
    }

private:
    // Restores the ESC @ defaults; FY, FFull, the QR data and the stored graphics and downloaded
    // images are left as they are.
    void Reset() {
        FFont = TPrinterFont::FontA;
        FBold = false;
        FUnderline = 0;
        FWidthMul = FHeightMul = 1;
        FInvert = FUpsideDown = false;
        FAlign = 0;
        FLineSpacing = kDefaultLineSpacing;
        FCharSpacing = 0;
        FTable = 16;
        FLeftMargin = 0;
        FAreaWidth = FPaper;
        FBarWidth = 3;
        FBarHeight = 162;
        FHriPosition = 0;
        FHriFont = TPrinterFont::FontA;
        FQrModule = 3;
        FQrLevel = 0;
        FTabs.clear();
        FLine.clear();
        FCursor = 0;
    }

    // The printable width is the GS W width limited to what lies right of the left margin, never
    // below 1; paper 576 with margin 100 gives 476.
    int AreaWidth() const { return std::max(1, std::min(FAreaWidth, FPaper - FLeftMargin)); }

    // Makes room below FY; false once the paper limit is reached.
    bool Reserve(int height) {
        // Setting FFull here makes Run stop at its next step.
        if (FY + height > kMaxPaperDots) {
            FFull = true;
            return false;
        }
        FPage.GrowTo(FY + height);
        return true;
    }

    // Negative feeds are ignored; passing the limit marks the paper full but does not grow the
    // page, which Run's final GrowTo covers.
    void Feed(int dots) {
        FY += std::max(dots, 0);
        if (FY > kMaxPaperDots) FFull = true;
    }

    // Prints the line buffer; advance < 0 means the line spacing (at least the line's height).
    void PrintLine(int advance) {
        // The band is as tall as the tallest item, and each item is drawn with its bottom on the
        // band's bottom, so double-height and normal characters share a baseline.
        int height = 0;
        for (const TLineItem& item : FLine) height = std::max(height, item.Height);

        if (!FLine.empty() && Reserve(height)) {
            const int area = AreaWidth();
            TMonoImage band(area, height);
            for (const TLineItem& item : FLine) {
                const int top = height - item.Height;
                if (item.Picture) {
                    band.Draw(*item.Picture, item.X, top, item.Sx, item.Sy);
                    continue;
                }
                // Reverse mode fills the item's whole cell and then draws the glyph into it with
                // the extra false argument; such items get no underline.
                if (item.Invert) {
                    band.FillRect(item.X, top, item.Width, item.Height);
                    band.Draw(*item.Cell, item.X, top, item.Sx, item.Sy, false);
                } else {
                    band.Draw(*item.Cell, item.X, top, item.Sx, item.Sy);
                    if (item.Underline > 0) {
                        // The underline runs along the band's bottom over the item's full width,
                        // character spacing included.
                        band.FillRect(item.X, height - item.Underline, item.Width, item.Underline);
                    }
                }
            }
            // Rotating the whole band also reverses the order of its items, as an upside-down line
            // reads.
            if (FUpsideDown) band = band.Rotated180();
            // Alignment uses the width the line really takes; centred with area 576 and width 240
            // the band starts 168 dots in.
            const int x = kPaperMargin + FLeftMargin + AlignOffset(FCursorMax(), area);
            FPage.Draw(band, x, FY);
        }
        FLine.clear();
        FCursor = 0;
        // A line never overlaps the next one, however small the spacing; an empty line feeds
        // just the spacing.
        Feed(advance < 0 ? std::max(FLineSpacing, height) : std::max(advance, height));
    }

    // The line's right edge also counts a cursor moved past the last item by a tab or ESC $.
    int FCursorMax() const {
        int right = FCursor;
        for (const TLineItem& item : FLine) right = std::max(right, item.X + item.Width);
        return right;
    }

    // FAlign 0 is left, 1 centre, 2 right; content wider than the area starts at 0.
    int AlignOffset(int width, int area) const {
        if (FAlign == 1) return std::max(0, (area - width) / 2);
        if (FAlign == 2) return std::max(0, area - width);
        return 0;
    }

    // A picture printed on its own: the line buffer goes first, then the block at the alignment.
    void PrintBlock(const TMonoImage& block) {
        if (!FLine.empty()) PrintLine(-1);
        // An empty picture, or one that no longer fits on the paper, is neither drawn nor fed.
        if (block.Empty() || !Reserve(block.Height())) return;
        const int area = AreaWidth();
        FPage.Draw(block, kPaperMargin + FLeftMargin + AlignOffset(block.Width(), area), FY);
        Feed(block.Height());
    }

    // Draws a dashed frame (6 dots on, 6 off) and centres the label in font B with table 16, cut
    // to what fits inside 4 dots of padding on each side.
    void LabelledBox(int width, int height, const std::string& label) {
        TMonoImage box(std::min(width, AreaWidth()), height);
        for (int x = 0; x < box.Width(); x += 12) {
            box.FillRect(x, 0, 6, 1);
            box.FillRect(x, box.Height() - 1, 6, 1);
        }
        for (int y = 0; y < box.Height(); y += 12) {
            box.FillRect(0, y, 1, 6);
            box.FillRect(box.Width() - 1, y, 1, 6);
        }
        const TCellSize cell = CellSize(TPrinterFont::FontB);
        const int fit = std::max(0, (box.Width() - 8) / cell.Width);
        const std::string text = label.substr(0, static_cast<size_t>(fit));
        int x = (box.Width() - static_cast<int>(text.size()) * cell.Width) / 2;
        const int y = (box.Height() - cell.Height) / 2;
        const auto& table = CharacterTable(16);
        for (char ch : text) {
            box.Draw(Glyph(TPrinterFont::FontB, table[static_cast<unsigned char>(ch)], false), x,
                     y);
            x += cell.Width;
        }
        PrintBlock(box);
    }

    // Leaves a 17-dot gap with a dashed line across the whole page width, margins included, 8 dots
    // below the current row.
    void Cut() {
        if (!FLine.empty()) PrintLine(-1);
        if (!Reserve(17)) return;
        for (int x = 0; x < FPage.Width(); x += 8) FPage.FillRect(x, FY + 8, 5, 1);
        Feed(17);
    }

    // A line break happens only when the line already holds items; an item wider than the area is
    // dropped, also after that break.
    void AddItem(TLineItem item) {
        const int area = AreaWidth();
        if (FCursor + item.Width > area && !FLine.empty()) PrintLine(-1);  // the printer wraps
        if (item.Width > area) return;  // wider than the paper: the printer skips it
        item.X = FCursor;
        FCursor += item.Width;
        FLine.push_back(std::move(item));
    }

    // The cell width includes the character spacing before scaling: a 12-dot cell with spacing 2
    // at double width takes 28 dots.
    void Character(unsigned byte) {
        const TCellSize cell = CellSize(FFont);
        TLineItem item;
        item.Cell = &Glyph(FFont, CharacterTable(FTable)[byte], FBold);
        item.Sx = FWidthMul;
        item.Sy = FHeightMul;
        item.Width = (cell.Width + FCharSpacing) * FWidthMul;
        item.Height = cell.Height * FHeightMul;
        item.Invert = FInvert;
        item.Underline = FUnderline;
        AddItem(std::move(item));
    }

    void Control(unsigned c) {
        switch (c) {
            case '\n':
                PrintLine(-1);
                break;
            // Without ESC D stops, tabs fall every 8 character units: unit 12 and cursor 30 go to
            // 96. With stops, the first one right of the cursor is taken; a stop past the area or
            // no stop leaves the cursor where it is.
            case '\t': {
                const int unit = (CellSize(FFont).Width + FCharSpacing) * FWidthMul;
                int next = -1;
                if (FTabs.empty()) {
                    next = (FCursor / (8 * unit) + 1) * 8 * unit;
                } else {
                    for (int tab : FTabs) {
                        if (tab * unit > FCursor) {
                            next = tab * unit;
                            break;
                        }
                    }
                }
                if (next > 0 && next <= AreaWidth()) FCursor = next;
                break;
            }
            // FF only flushes pending text, which feeds by the line spacing like LF.
            case 0x0C:
                if (!FLine.empty()) PrintLine(-1);
                break;
            case 0x0F:  // SI and DC2: condensed on and off, which the Epson fonts show as font B
                FFont = TPrinterFont::FontB;
                break;
            case 0x12:
                FFont = TPrinterFont::FontA;
                break;
            default:
                break;  // CR and the other control bytes print nothing
        }
    }

    void Command(std::string_view b) {
        const unsigned c = At(b, 0);
        if (c == kEsc) {
            Esc(b);
        } else if (c == kGs) {
            Gs(b);
        } else if (c == kFs) {
            Fs(b);
        }  // DLE: real-time requests and pulses print nothing
    }

    // Each parameter byte is at offset 2; commands without one read it as 0 or as the next byte,
    // which their cases do not use.
    void Esc(std::string_view b) {
        const unsigned n = At(b, 2);
        switch (At(b, 1)) {
            case '@':
                Reset();  // the print buffer is cleared, as the printer does
                break;
            case '!':
                // ESC ! packs the style in bits: 0x01 font B, 0x08 bold, 0x10 double height, 0x20
                // double width, 0x80 one-dot underline; 0x38 gives bold at 2 by 2.
                FFont = (n & 0x01) ? TPrinterFont::FontB : TPrinterFont::FontA;
                FBold = (n & 0x08) != 0;
                FHeightMul = (n & 0x10) ? 2 : 1;
                FWidthMul = (n & 0x20) ? 2 : 1;
                FUnderline = (n & 0x80) ? 1 : 0;
                break;
            case 'E':
            case 'G':
                FBold = (n & 1) != 0;
                break;
            case '-':
                // 0 to 2, or '0' to '2', set the underline thickness; any other value turns it
                // off.
                FUnderline = Digit(n) <= 2 ? static_cast<int>(Digit(n)) : 0;
                break;
            case 'M':
                FFont = Digit(n) == 1 ? TPrinterFont::FontB : TPrinterFont::FontA;
                break;
            case 'a':
                // Alignment changes only at the start of a line; elsewhere the command is ignored.
                if (FLine.empty() && FCursor == 0) FAlign = Digit(n) <= 2 ? Digit(n) : 0;
                break;
            case '2':
                FLineSpacing = kDefaultLineSpacing;
                break;
            case '3':
                FLineSpacing = static_cast<int>(n);
                break;
            case ' ':
                FCharSpacing = static_cast<int>(n);
                break;
            case 't':
                FTable = static_cast<int>(n);
                break;
            case '{':
                if (FLine.empty()) FUpsideDown = (n & 1) != 0;
                break;
            case 'd':
                // ESC d 0 prints pending text with an advance that PrintLine raises to the line's
                // height; n above 0 prints and feeds n lines, stopping once the paper is full.
                if (n == 0) {
                    if (!FLine.empty()) PrintLine(0);
                } else {
                    PrintLine(-1);
                    for (unsigned i = 1; i < n && !FFull; ++i) PrintLine(-1);
                }
                break;
            case 'J':
                // Feeds n dots but never less than the printed line's height.
                PrintLine(static_cast<int>(n));
                break;
            case '$': {
                // An absolute position in dots; a position outside the area is ignored.
                const int x = static_cast<int>(Word(b, 2));
                if (x < AreaWidth()) FCursor = x;
                break;
            }
            case '\\': {
                // The offset is a signed 16-bit value, so 0xFFF6 moves 10 dots left; a result
                // outside the area is ignored.
                const int x = FCursor + static_cast<int16_t>(Word(b, 2));
                if (x >= 0 && x < AreaWidth()) FCursor = x;
                break;
            }
            case 'D': {
                // Each byte up to the closing NUL is one stop, in character units; the NUL itself
                // is left out.
                FTabs.clear();
                for (size_t i = 2; i + 1 < b.size(); ++i)
                    FTabs.push_back(static_cast<int>(At(b, i)));
                break;
            }
            case '*':
                ColumnPicture(b);
                break;
            case 'i':
            case 'm':
                // ESC i and ESC m both draw the cut mark.
                Cut();
                break;
            default:
                break;  // drawer pulse, buzzer, page mode, peripherals: nothing on paper
        }
    }

    // ESC * m nL nH d: one band of a column-format picture, which joins the line buffer.
    void ColumnPicture(std::string_view b) {
        // Each data byte is 8 vertical dots with the high bit on top; m 0 with 100 columns becomes
        // a band 200 dots wide and 24 tall.
        const unsigned m = At(b, 2);
        const int columns = static_cast<int>(Word(b, 3));
        const int bytesPerColumn = m >= 32 ? 3 : 1;
        auto picture = std::make_shared<TMonoImage>(columns, bytesPerColumn * 8);
        for (int x = 0; x < columns; ++x) {
            for (int k = 0; k < bytesPerColumn; ++k) {
                const unsigned byte = At(b, 5 + static_cast<size_t>(x * bytesPerColumn + k));
                for (int bit = 0; bit < 8; ++bit) {
                    if (byte & (0x80u >> bit)) picture->Set(x, k * 8 + bit);
                }
            }
        }
        TLineItem item;
        item.Sx = (m == 0 || m == 32) ? 2 : 1;  // single density doubles each column
        item.Sy = m < 32 ? 3 : 1;               // 8-dot bands are a third of the head's density
        item.Width = columns * item.Sx;
        item.Height = picture->Height() * item.Sy;
        item.Picture = std::move(picture);
        AddItem(std::move(item));
    }

    void Gs(std::string_view b) {
        const unsigned n = At(b, 2);
        switch (At(b, 1)) {
            case '!':
                // High nibble plus 1 is the width factor, low nibble plus 1 the height: 0x11 gives
                // 2 by 2, 0x77 gives 8 by 8.
                FWidthMul = static_cast<int>((n >> 4) & 7) + 1;
                FHeightMul = static_cast<int>(n & 7) + 1;
                break;
            case 'B':
                FInvert = (n & 1) != 0;
                break;
            case 'L':
                // The margin changes only at a line start and stays below the paper width.
                if (FLine.empty()) FLeftMargin = std::min(static_cast<int>(Word(b, 2)), FPaper - 1);
                break;
            case 'W':
                if (FLine.empty()) FAreaWidth = std::max(1, static_cast<int>(Word(b, 2)));
                break;
            case 'V': {
                const unsigned m = At(b, 2);
                // The feeding cut forms print pending text and feed n dots before the cut mark;
                // the plain forms leave that to Cut.
                if ((m == 65 || m == 66 || m == 97 || m == 98) && n > 0) {
                    PrintLine(-1);
                    Feed(static_cast<int>(At(b, 3)));
                }
                Cut();
                break;
            }
            case 'h':
                FBarHeight = std::max(1, static_cast<int>(n));
                break;
            case 'w':
                // Module width is kept between 1 and 6 dots.
                FBarWidth = std::clamp(static_cast<int>(n), 1, 6);
                break;
            case 'H':
                // 0 no HRI text, 1 above, 2 below, 3 both; ASCII digits work too.
                FHriPosition = static_cast<int>(Digit(n) & 3);
                break;
            case 'f':
                FHriFont = Digit(n) == 1 ? TPrinterFont::FontB : TPrinterFont::FontA;
                break;
            case 'k':
                Barcode(b);
                break;
            case '(':
                // The body skips GS, '(', fn, pL and pH; GS 8 L skips its four length bytes as
                // well.
                if (n == 'k') {
                    Qr(b.substr(5));
                } else if (n == 'L') {
                    Graphics(b.substr(5));
                }
                break;
            case '8':
                if (n == 'L') Graphics(b.substr(7));
                break;
            case 'v':
                RasterPicture(b);
                break;
            case '*':
                DefineDownloaded(b);
                break;
            case '/':
                // Bit 0 of m doubles the width, bit 1 the height; the downloaded image stays
                // stored for later GS / commands.
                if (!FDownloaded.Empty()) {
                    const unsigned m = Digit(n);
                    TMonoImage scaled(FDownloaded.Width() * ((m & 1) ? 2 : 1),
                                      FDownloaded.Height() * ((m & 2) ? 2 : 1));
                    scaled.Draw(FDownloaded, 0, 0, (m & 1) ? 2 : 1, (m & 2) ? 2 : 1);
                    PrintBlock(scaled);
                }
                break;
            default:
                break;  // status and information requests, settings that show nothing
        }
    }

    void Barcode(std::string_view b) {
        unsigned m = At(b, 2);
        TBytes data;
        // The NUL-terminated form holds its data between m and the NUL; adding 65 puts it in the
        // numbering of the counted form, whose data follows the length byte.
        if (m <= 6) {
            data = TBytes(b.substr(3, b.size() - 4));
            m += 65;
        } else {
            data = TBytes(b.substr(4));
        }
        std::string hri;
        const TMonoImage bars = DrawBarcode(m, data, FBarWidth, FBarHeight, hri);
        // A symbol that cannot be drawn or is too wide becomes a labelled box up to 384 dots wide
        // and the bar height (capped at 96) plus 24 tall, with unprintable data shown as '.'.
        if (bars.Empty() || bars.Width() > AreaWidth()) {
            std::string shown;
            for (char ch : data) shown += (ch >= 0x20 && ch < 0x7F) ? ch : '.';
            LabelledBox(std::min(AreaWidth(), 384), std::min(FBarHeight, 96) + 24,
                        std::string(BarcodeName(m)) + ": " + shown);
            return;
        }
        const TCellSize cell = CellSize(FHriFont);
        const int gap = 4;
        const bool above = FHriPosition == 1 || FHriPosition == 3;
        const bool below = FHriPosition == 2 || FHriPosition == 3;
        // Each HRI row takes a cell plus a 4-dot gap; with a 24-dot cell and text on both sides
        // the block is the bars plus 56 dots tall.
        const int textHeight = cell.Height + gap;
        TMonoImage block(bars.Width(),
                         bars.Height() + (above ? textHeight : 0) + (below ? textHeight : 0));
        const int barsTop = above ? textHeight : 0;
        block.Draw(bars, 0, barsTop);
        auto text = [&](int top) {
            const auto& table = CharacterTable(FTable);
            // The HRI text is centred under or above the bars, using the current character table.
            int x = (bars.Width() - static_cast<int>(hri.size()) * cell.Width) / 2;
            for (unsigned char ch : hri) {
                block.Draw(Glyph(FHriFont, table[ch], false), x, top);
                x += cell.Width;
            }
        };
        if (above) text(0);
        if (below) text(barsTop + bars.Height() + gap);
        PrintBlock(block);
    }

    void Qr(std::string_view body) {
        // cn fn parameters: only the QR code symbol (cn 49) prints anything.
        if (At(body, 0) != 49) return;
        switch (At(body, 1)) {
            case 67:
                FQrModule = std::clamp(static_cast<int>(At(body, 2)), 1, 16);
                break;
            case 69:
                // The level byte is an ASCII value from '0', kept between 0 and 3.
                FQrLevel = std::clamp(static_cast<int>(At(body, 2)) - 48, 0, 3);
                break;
            case 80:
                // Stored data replaces the previous data; the bytes after cn, fn and m are the
                // symbol's content.
                FQrData = body.size() > 3 ? TBytes(body.substr(3)) : TBytes();
                break;
            case 81: {
                // Printing leaves the stored data in place, so a second print command repeats the
                // code.
                const TMonoImage code = DrawQrCode(FQrData, FQrModule, FQrLevel);
                if (code.Empty() || code.Width() > AreaWidth()) {
                    std::string shown;
                    for (char ch : FQrData) shown += (ch >= 0x20 && ch < 0x7F) ? ch : '.';
                    const int side = std::min(AreaWidth(), 29 * FQrModule);
                    LabelledBox(side, side, "QR: " + shown);
                } else {
                    PrintBlock(code);
                }
                break;
            }
            default:
                break;
        }
    }

    // GS ( L / GS 8 L body, from m: the graphics buffer, its printing and the stored logos.
    void Graphics(std::string_view body) {
        // body[0] is m and body[1] is fn; for stores, offsets 3 and 4 hold the scale (2 doubles),
        // 6 and 8 the width and height, and the dots start at 10.
        const unsigned fn = At(body, 1);
        if (fn == 112 || fn == 113) {  // store raster (112) or column (113) graphics
            const int sx = At(body, 3) == 2 ? 2 : 1, sy = At(body, 4) == 2 ? 2 : 1;
            const int width = static_cast<int>(Word(body, 6));
            const int height = static_cast<int>(Word(body, 8));
            const std::string_view dots = body.size() > 10 ? body.substr(10) : std::string_view();
            // The picture is limited to the paper width and the paper limit, but rows and columns
            // are still read at the stride the full size implies.
            TMonoImage picture(std::min(width, FPaper), std::min(height, kMaxPaperDots));
            if (fn == 112) {
                // Raster rows take ceil(width / 8) bytes with the high bit leftmost: width 20
                // gives 3 bytes a row.
                const size_t stride = (static_cast<size_t>(width) + 7) / 8;
                for (int y = 0; y < picture.Height(); ++y) {
                    for (int x = 0; x < picture.Width(); ++x) {
                        const unsigned byte =
                            At(dots, static_cast<size_t>(y) * stride + static_cast<size_t>(x / 8));
                        if (byte & (0x80u >> (x % 8))) picture.Set(x, y);
                    }
                }
            } else {
                // Column data takes ceil(height / 8) bytes per column with the high bit on top.
                const size_t perColumn = (static_cast<size_t>(height) + 7) / 8;
                for (int x = 0; x < picture.Width(); ++x) {
                    for (int y = 0; y < picture.Height(); ++y) {
                        const unsigned byte = At(
                            dots, static_cast<size_t>(x) * perColumn + static_cast<size_t>(y / 8));
                        if (byte & (0x80u >> (y % 8))) picture.Set(x, y);
                    }
                }
            }
            // A new store replaces the buffer with the scaled picture.
            FGraphics = TMonoImage(picture.Width() * sx, picture.Height() * sy);
            FGraphics.Draw(picture, 0, 0, sx, sy);
        } else if (fn == 50 || fn == 2) {  // print the buffer
            // Printing always empties the buffer, whether or not it held a picture.
            if (!FGraphics.Empty()) PrintBlock(FGraphics);
            FGraphics = TMonoImage();
        } else if (fn == 69) {  // print a stored logo: its picture lives in the printer only
            const int sx = At(body, 4) == 2 ? 2 : 1, sy = At(body, 5) == 2 ? 2 : 1;
            std::string key;
            // The two key bytes become the label, with unprintable bytes shown as '?'.
            for (size_t i = 2; i < 4; ++i) {
                const char ch = static_cast<char>(At(body, i));
                key += (ch >= 0x20 && ch < 0x7F) ? ch : '?';
            }
            LabelledBox(kLogoBoxWidth * sx, kLogoBoxHeight * sy, "LOGO " + key);
        }
    }

    // GS v 0 m xL xH yL yH d
    void RasterPicture(std::string_view b) {
        // Bit 0 of m doubles the width and bit 1 the height; each source dot fills an sx by sy
        // block. A stride of 48 bytes at m 0 gives a 384-dot picture.
        const unsigned m = Digit(At(b, 3));
        const size_t stride = Word(b, 4);
        const int width = static_cast<int>(std::min<size_t>(stride * 8, FPaper));
        const int height = std::min(static_cast<int>(Word(b, 6)), kMaxPaperDots);
        const int sx = (m & 1) ? 2 : 1, sy = (m & 2) ? 2 : 1;
        TMonoImage picture(width * sx, height * sy);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const unsigned byte =
                    At(b, 8 + static_cast<size_t>(y) * stride + static_cast<size_t>(x / 8));
                if (byte & (0x80u >> (x % 8))) picture.FillRect(x * sx, y * sy, sx, sy);
            }
        }
        PrintBlock(picture);
    }

    // GS * x y d: a downloaded bit image of x*8 by y*8 dots in column format, printed by GS /.
    void DefineDownloaded(std::string_view b) {
        // x 2 and y 3 give a 16 by 24 dot image; the width is limited to the paper while the bytes
        // are read at the full column count.
        const int columns = static_cast<int>(At(b, 2)) * 8;
        const int bytesPerColumn = static_cast<int>(At(b, 3));
        FDownloaded = TMonoImage(std::min(columns, FPaper), bytesPerColumn * 8);
        for (int x = 0; x < FDownloaded.Width(); ++x) {
            for (int k = 0; k < bytesPerColumn; ++k) {
                const unsigned byte = At(b, 4 + static_cast<size_t>(x * bytesPerColumn + k));
                for (int bit = 0; bit < 8; ++bit) {
                    if (byte & (0x80u >> bit)) FDownloaded.Set(x, k * 8 + bit);
                }
            }
        }
    }

    void Fs(std::string_view b) {
        if (At(b, 1) == 'p') {  // FS p n m: the stored (NV) bit image n
            const unsigned m = Digit(At(b, 3));
            // Scale bits as in GS /; the label carries the image number n.
            LabelledBox(kLogoBoxWidth * ((m & 1) ? 2 : 1), kLogoBoxHeight * ((m & 2) ? 2 : 1),
                        Format("LOGO %u", At(b, 2)));
        }
    }

    // FY is the next free row of the page, starting below the top margin; FFull stays set once the
    // paper limit is passed.
    const int FPaper;
    TMonoImage FPage;
    int FY = 0;
    bool FFull = false;

    TPrinterFont FFont = TPrinterFont::FontA;
    bool FBold = false;
    int FUnderline = 0;
    int FWidthMul = 1, FHeightMul = 1;
    bool FInvert = false, FUpsideDown = false;
    // 0 left, 1 centre, 2 right, as AlignOffset reads it.
    unsigned FAlign = 0;
    int FLineSpacing = kDefaultLineSpacing;
    int FCharSpacing = 0;
    int FTable = 16;
    int FLeftMargin = 0;
    int FAreaWidth = 0;
    std::vector<int> FTabs;

    // Barcode, HRI and QR settings stay in force across symbols until ESC @ resets them.
    int FBarWidth = 3, FBarHeight = 162, FHriPosition = 0;
    TPrinterFont FHriFont = TPrinterFont::FontA;
    int FQrModule = 3, FQrLevel = 0;
    TBytes FQrData;
    TMonoImage FGraphics;
    TMonoImage FDownloaded;

    // FLine holds the items of the line not yet printed; FCursor is the next free x in dots within
    // the print area.
    std::vector<TLineItem> FLine;
    int FCursor = 0;
};

}  // namespace

// Up to 32 columns the paper is 384 dots, above that 576, widened when the columns of font A cells
// need more; with a 12-dot cell, 100 columns give 1200 dots.
int PaperDots(int columns) {
    const int paper = columns <= 32 ? 384 : 576;
    return std::max(paper, columns * CellSize(TPrinterFont::FontA).Width);
}

TMonoImage RenderEscPosImage(const TBytes& data, const TPreviewOptions& options) {
    // Column counts outside 1 to 1000 are rejected before any rendering.
    if (options.Columns < 1 || options.Columns > 1000) {
        throw ERuveloError(Format("Número de colunas inválido: %d", options.Columns));
    }
    return TPreviewRenderer(options.Columns).Run(data);
}

TBytes RenderEscPosPng(const TBytes& data, const TPreviewOptions& options) {
    // The PNG carries the same page the image renderer produces.
    return EncodePng(RenderEscPosImage(data, options));
}

}  // namespace ruvelo::preview

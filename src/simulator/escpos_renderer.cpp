// Splits ESC/POS streams into commands and renders them as readable text for the virtual printer.
#include "simulator/escpos_renderer.h"

#include <cstdint>

#include "posprinter/text_routines.h"

namespace ruvelo::simulator {

namespace {

// Only these four prefix bytes start multi-byte commands. Every other byte below 0x20, and DEL, is
// scanned as a one-byte control piece.
constexpr unsigned char kEsc = 0x1B;
constexpr unsigned char kGs = 0x1D;
constexpr unsigned char kFs = 0x1C;
constexpr unsigned char kDle = 0x10;

// Widens the byte to 0..255 so that high bytes used as lengths or in comparisons never turn
// negative. The caller must keep pos below data.size().
unsigned At(std::string_view data, size_t pos) { return static_cast<unsigned char>(data[pos]); }

// Length of a command whose fixed part is `head` bytes and whose two bytes at `lenPos` (low
// first) announce how many bytes follow them.
size_t WithLength16(std::string_view data, size_t pos, size_t lenPos, bool& complete) {
    // The two length bytes must be present before they can be read. Otherwise the command is
    // reported incomplete and 0 is returned.
    if (data.size() < pos + lenPos + 2) {
        complete = false;
        return 0;
    }
    // The result counts from the prefix byte. For example, GS ( k with pL=5 pH=0 gives lenPos 3,
    // so 3 + 2 + 5 = 10 bytes in all.
    return lenPos + 2 + At(data, pos + lenPos) + At(data, pos + lenPos + 1) * 256u;
}

// Length of the ESC command at pos (data[pos] is ESC, data[pos+1] exists); 0 when incomplete.
size_t EscLength(std::string_view data, size_t pos, bool& complete) {
    // Fixed lengths include the ESC and the command byte. Whether those bytes are actually present
    // is checked later by ScanEscPos, not here.
    switch (At(data, pos + 1)) {
        case '@':
        case '2':
        case 'L':
        case 'S':
        case 0x0C:
        case 'i':
        case 'm':
        case 'v':
            return 2;
        case '!':
        case 'E':
        case '-':
        case 'a':
        case '3':
        case 't':
        case 'M':
        case 'T':
        case 'J':
        case 'd':
        case '=':
        case 'G':
        case 'V':
        case '{':
        case 'R':
        case 'r':
        case ' ':
        case '%':
        case 'U':
        case 'e':
        case 'u':
            // These commands take one parameter byte.
            return 3;
        case 'c':  // ESC c 3 n, ESC c 4 n, ESC c 5 n
        case '$':
        case '\\':
        case 'f':
        case 'B':
            return 4;
        case 'p':
            return 5;
        case 'W':
            return 10;
        // ESC * m nL nH is followed by one byte per column, or three when m >= 32 (24-dot bands).
        // For example, m=33 nL=100 nH=0 gives 5 + 100*3 = 305.
        case '*': {
            if (data.size() < pos + 5) {
                complete = false;
                return 0;
            }
            const size_t columns = At(data, pos + 3) + At(data, pos + 4) * 256u;
            return 5 + columns * (At(data, pos + 2) >= 32 ? 3 : 1);
        }
        case '(':
            return WithLength16(data, pos, 3, complete);
        // The length runs from ESC up to and including the NUL. For example, ESC D 8 16 NUL gives
        // 5. Without a NUL yet, the command counts as incomplete.
        case 'D': {  // tab positions, up to a NUL
            for (size_t i = pos + 2; i < data.size(); ++i) {
                if (data[i] == '\0') return i - pos + 1;
            }
            complete = false;
            return 0;
        }
        // Unknown ESC commands are taken as two bytes, so scanning resumes right after them.
        default:
            return 2;
    }
}

// Same contract as EscLength, for commands after GS: fixed sizes are returned unchecked, and
// data-bearing ones read their size bytes first.
size_t GsLength(std::string_view data, size_t pos, bool& complete) {
    const unsigned c = At(data, pos + 1);
    switch (c) {
        case '!':
        case 'B':
        case 'w':
        case 'h':
        case 'H':
        case 'f':
        case 'a':
        case 'r':
        case 'I':
        case 'b':
        case 'E':
        case 'T':
        case '/':
            return 3;
        case 'L':
        case 'W':
        case '$':
        case '\\':
        case 'P':
            return 4;
        // GS V m takes an extra byte n only for the listed m values (65, 66, 97, 98, 103, 104),
        // giving 4. Any other m gives 3.
        case 'V': {
            if (data.size() < pos + 3) {
                complete = false;
                return 0;
            }
            const unsigned m = At(data, pos + 2);
            return (m == 65 || m == 66 || m == 97 || m == 98 || m == 103 || m == 104) ? 4 : 3;
        }
        // When m <= 6 the data runs to a NUL, which is included in the length. Otherwise GS k m n
        // carries n data bytes; for example, m=73 n=10 gives 14.
        case 'k': {
            if (data.size() < pos + 3) {
                complete = false;
                return 0;
            }
            if (At(data, pos + 2) <= 6) {  // function A: data up to a NUL
                for (size_t i = pos + 3; i < data.size(); ++i) {
                    if (data[i] == '\0') return i - pos + 1;
                }
                complete = false;
                return 0;
            }
            if (data.size() < pos + 4) {
                complete = false;
                return 0;
            }
            return 4 + At(data, pos + 3);
        }
        case '(':
            return WithLength16(data, pos, 3, complete);
        // The four bytes p1..p4 (low first) count the bytes after them. For example, p1=0x10
        // p2=0x27 p3=p4=0 gives n=10000 and a length of 10007.
        case '8': {
            if (data.size() < pos + 7) {
                complete = false;
                return 0;
            }
            const uint64_t n = At(data, pos + 3) | (At(data, pos + 4) << 8) |
                               (At(data, pos + 5) << 16) |
                               (static_cast<uint64_t>(At(data, pos + 6)) << 24);
            return static_cast<size_t>(7 + n);
        }
        // GS v 0 m xL xH yL yH: x bytes per row times y rows follow. For example, x=48 y=100 gives
        // 8 + 4800.
        case 'v': {
            if (data.size() < pos + 8) {
                complete = false;
                return 0;
            }
            const size_t x = At(data, pos + 4) + At(data, pos + 5) * 256u;
            const size_t y = At(data, pos + 6) + At(data, pos + 7) * 256u;
            return 8 + x * y;
        }
        // The two parameter bytes are multiplied together and by 8. For example, 2 and 3 give 4 +
        // 48 = 52.
        case '*': {
            if (data.size() < pos + 4) {
                complete = false;
                return 0;
            }
            return 4 + static_cast<size_t>(At(data, pos + 2)) * At(data, pos + 3) * 8;
        }
        default:
            return 2;
    }
}

size_t FsLength(std::string_view data, size_t pos, bool& complete) {
    switch (At(data, pos + 1)) {
        case 'p':
            return 4;
        case '!':
        case '-':
        case 'C':
        case 'W':
            return 3;
        case 'S':
            return 4;
        // FS a takes one more byte only when its first parameter is 0x30.
        case 'a': {
            if (data.size() < pos + 3) {
                complete = false;
                return 0;
            }
            return At(data, pos + 2) == 0x30 ? 4 : 3;
        }
        case '(':
            return WithLength16(data, pos, 3, complete);
        // Each image header is checked for presence before it is read. The image data itself is
        // only bounded later by ScanEscPos's final size check. For example, n=1 x=1 y=2 advances
        // at by 3 + 4 + 16, giving 23.
        case 'q': {  // FS q n, then n images of xL xH yL yH and x*y*8 bytes
            if (data.size() < pos + 3) {
                complete = false;
                return 0;
            }
            size_t at = pos + 3;
            for (unsigned image = 0; image < At(data, pos + 2); ++image) {
                if (data.size() < at + 4) {
                    complete = false;
                    return 0;
                }
                const size_t x = At(data, at) + At(data, at + 1) * 256u;
                const size_t y = At(data, at + 2) + At(data, at + 3) * 256u;
                at += 4 + x * y * 8;
            }
            return at - pos;
        }
        default:
            return 2;
    }
}

// Bytes 0x80..0xFF count as text too, so code-page letters stay inside text runs.
bool IsText(unsigned c) { return c >= 0x20 && c != 0x7F; }

}  // namespace

// Order of tests: text run first, then one-byte controls, then the four prefixes. The prefixes get
// their length from the helpers.
bool ScanEscPos(std::string_view data, size_t pos, TEscPosPiece& out) {
    const unsigned c = At(data, pos);
    TEscPosPiece piece;
    // A text run extends over every following text byte. Kind keeps its default, Text.
    if (IsText(c)) {
        size_t end = pos + 1;
        while (end < data.size() && IsText(At(data, end))) ++end;
        piece.Length = end - pos;
        out = piece;
        return true;
    }
    piece.Kind = TEscPosPiece::TKind::Control;
    // LF, CR, HT and any other non-prefix control each form a one-byte piece.
    if (c != kEsc && c != kGs && c != kFs && c != kDle) {
        piece.Length = 1;
        out = piece;
        return true;
    }
    // A prefix as the final byte cannot be sized yet, so the caller must wait for more bytes.
    if (pos + 1 >= data.size()) return false;
    // The helpers clear complete only when a byte they must read to size the command is not there
    // yet.
    bool complete = true;
    size_t length = 0;
    if (c == kEsc) {
        length = EscLength(data, pos, complete);
    } else if (c == kGs) {
        length = GsLength(data, pos, complete);
        if (complete && At(data, pos + 1) == 'I') {
            if (data.size() < pos + 3) return false;
            piece.Kind = TEscPosPiece::TKind::InfoRequest;
            piece.Parameter = static_cast<int>(At(data, pos + 2));
        }
    } else if (c == kFs) {
        length = FsLength(data, pos, complete);
    } else {  // DLE: only the real-time commands take parameters; a lone DLE is one byte
        // DLE EOT n takes one extra byte when n is 7 or 8. DLE ENQ takes 3 and DLE DC4 takes 5.
        // Any other DLE is one byte, and the byte after it is scanned on its own.
        switch (At(data, pos + 1)) {
            case 0x04:
                if (data.size() < pos + 3) return false;
                piece.Kind = TEscPosPiece::TKind::StatusRequest;
                piece.Parameter = static_cast<int>(At(data, pos + 2));
                length = (piece.Parameter == 7 || piece.Parameter == 8) ? 4 : 3;
                break;
            case 0x05:
                length = 3;
                break;
            case 0x14:
                length = 5;
                break;
            default:
                length = 1;
        }
    }
    // This is where a command whose full length is not yet in data becomes false. For example, a
    // stream ending in ESC ! has 2 bytes against a length of 3.
    if (!complete || data.size() < pos + length) return false;
    piece.Length = length;
    out = piece;
    return true;
}

namespace {

// Renders one stream; holds the attribute state so that only changes become marks.
class TRenderer {
public:
    // Text pieces accumulate in FText and are flushed before every command. This keeps marks in
    // stream order while multi-byte characters are converted in whole runs.
    std::string Run(const TBytes& data) {
        size_t pos = 0;
        while (pos < data.size()) {
            TEscPosPiece piece;
            // The scanner only fails on a cut-off command. Everything from pos to the end is
            // reported as a byte count and rendering stops.
            if (!ScanEscPos(data, pos, piece)) {
                FlushText();
                FOut += Format("[INCOMPLETO: %zu bytes]", data.size() - pos);
                break;
            }
            const std::string_view bytes(data.data() + pos, piece.Length);
            if (piece.Kind == TEscPosPiece::TKind::Text) {
                FText.append(bytes);
            } else {
                FlushText();
                Command(bytes);
            }
            pos += piece.Length;
        }
        FlushText();
        return FOut;
    }

private:
    // These are the attributes that produce marks. A command changes a copy of them, and Apply
    // emits only the differences.
    struct TAttributes {
        bool Bold = false, Underline = false, Wide = false, Tall = false, Small = false,
             Invert = false;
    };

    // Windows-1252 text is converted directly. Other code pages go through TranslateString with
    // 65001 and the current page. If that throws, the bytes are read as Windows-1252 instead, so
    // output is still produced.
    void FlushText() {
        if (FText.empty()) return;
        if (FCodePage == 1252) {
            FOut += Cp1252ToUtf8(FText);
        } else {
            try {
                FOut += TranslateString(FText, 65001, FCodePage);
            } catch (const std::exception&) {
                FOut += Cp1252ToUtf8(FText);
            }
        }
        FText.clear();
    }

    void Mark(const std::string& text) { FOut += "[" + text + "]"; }

    // Each changed attribute gives "[NAME]" when turned on or "[/NAME]" when turned off, in this
    // fixed order. For example, going from underline only to bold only gives "[BOLD][/UNDERLINE]".
    void Apply(const TAttributes& next) {
        auto one = [this](bool before, bool after, const char* name) {
            if (before != after) Mark(std::string(after ? "" : "/") + name);
        };
        one(FAttr.Bold, next.Bold, "BOLD");
        one(FAttr.Underline, next.Underline, "UNDERLINE");
        one(FAttr.Wide, next.Wide, "WIDE");
        one(FAttr.Tall, next.Tall, "TALL");
        one(FAttr.Small, next.Small, "SMALL");
        one(FAttr.Invert, next.Invert, "INVERT");
        FAttr = next;
    }

    // Only bytes 0x20..0x7E are copied as they are. For example, "A" followed by 0x1D gives
    // "A<1D>".
    static std::string Printable(std::string_view bytes) {
        std::string out;
        for (char ch : bytes) {
            const unsigned c = static_cast<unsigned char>(ch);
            if (c >= 0x20 && c < 0x7F) {
                out += ch;
            } else {
                out += Format("<%02X>", c);
            }
        }
        return out;
    }

    // Function A numbers 0..6 are shifted onto 65..71. For example, m=2 becomes 67, which is
    // "EAN13".
    static const char* BarcodeName(unsigned m) {
        if (m <= 6) m += 65;  // function A uses 0..6 for the same symbologies
        switch (m) {
            case 65:
                return "UPC-A";
            case 66:
                return "UPC-E";
            case 67:
                return "EAN13";
            case 68:
                return "EAN8";
            case 69:
                return "CODE39";
            case 70:
                return "ITF";
            case 71:
                return "CODABAR";
            case 72:
                return "CODE93";
            case 73:
                return "CODE128";
            case 74:
                return "GS1-128";
            default:
                return "?";
        }
    }

    // Odd values and ASCII '1' give 1. For example, 0x30 gives 0 while 0x31 and 3 give 1.
    static int Flag(unsigned n) { return (n == '1' || (n & 1)) ? 1 : 0; }

    // For two-byte commands n is 0. next starts as a copy of FAttr, so Apply marks only what the
    // command changes.
    void Esc(std::string_view b) {
        const unsigned c = static_cast<unsigned char>(b[1]);
        const unsigned n = b.size() > 2 ? static_cast<unsigned char>(b[2]) : 0;
        TAttributes next = FAttr;
        switch (c) {
            // Clearing the attributes through Apply closes every open mark after "[INIT]". The
            // code page goes back to the default.
            case '@':
                Mark("INIT");
                Apply(TAttributes{});
                FCodePage = 1252;
                break;
            // The bits map as 0x01 Small, 0x08 Bold, 0x10 Tall, 0x20 Wide and 0x80 Underline. For
            // example, n=0x38 turns on bold, tall and wide.
            case '!':
                next.Small = n & 0x01;
                next.Bold = n & 0x08;
                next.Tall = n & 0x10;
                next.Wide = n & 0x20;
                next.Underline = n & 0x80;
                Apply(next);
                break;
            case 'E':
                next.Bold = Flag(n);
                Apply(next);
                break;
            // Both underline thicknesses, binary or ASCII, count as on. Any other n turns it off.
            case '-':
                next.Underline = (n == 1 || n == 2 || n == '1' || n == '2');
                Apply(next);
                break;
            case 'M':
                next.Small = Flag(n);
                Apply(next);
                break;
            case 'a':
                Mark((n == 1 || n == '1') ? "CENTER" : (n == 2 || n == '2') ? "RIGHT" : "LEFT");
                break;
            case '2':
                Mark("SPACING");
                break;
            case '3':
                Mark(Format("SPACING %u", n));
                break;
            case 't':
                SetCodePage(n);
                break;
            // m=1 (or '1') is shown as drawer 2; every other m is shown as drawer 1.
            case 'p':
                Mark(Format("DRAWER %d", (n == 1 || n == '1') ? 2 : 1));
                break;
            // ESC d n adds n line feeds. ESC J adds a single one whatever its parameter.
            case 'd':
                FOut.append(n, '\n');
                break;
            case 'J':
                FOut += "\n";
                break;
            case 'L':
                Mark("PAGE MODE");
                break;
            case 'S':
                Mark("STANDARD MODE");
                break;
            case 0x0C:
                Mark("PRINT PAGE");
                break;
            // The scanner guarantees bytes 3 and 4 exist. The height is 24 dots when m >= 32,
            // otherwise 8.
            case '*': {  // one band of a column-format picture: m nL nH data
                const unsigned columns =
                    static_cast<unsigned char>(b[3]) + static_cast<unsigned char>(b[4]) * 256u;
                Mark(Format("IMAGE %u×%d", columns, n >= 32 ? 24 : 8));
                break;
            }
            // Only ESC ( A is named. The other ESC ( functions share one generic mark.
            case '(':
                Mark(b.size() > 2 && b[2] == 'A' ? "BEEP" : "ESC (");
                break;
            default:
                Mark(Format("ESC %02X", c));
        }
    }

    // body begins at m, after the prefix, function letter and length bytes. word reads a
    // little-endian pair and returns 0 past the end. Storing (fn 0x70) only records the size;
    // printing (0x32 or 0x02) shows the last size recorded.
    void Graphics(std::string_view body) {
        // body starts at m; fn is body[1]
        if (body.size() < 2) return;
        const unsigned fn = static_cast<unsigned char>(body[1]);
        auto word = [&](size_t at) {
            return at + 1 < body.size()
                       ? static_cast<unsigned>(static_cast<unsigned char>(body[at]) +
                                               static_cast<unsigned char>(body[at + 1]) * 256)
                       : 0u;
        };
        if (fn == 0x70) {  // store raster graphics: m fn a bx by c xL xH yL yH d...
            // In m fn a bx by c xL xH yL yH, xL sits at index 6 and yL at index 8.
            FImageWidth = word(6);
            FImageHeight = word(8);
        } else if (fn == 0x32 || fn == 0x02) {
            Mark(Format("IMAGE %u×%u", FImageWidth, FImageHeight));
        } else if (fn == 0x45) {
            // The two key bytes follow m and fn. If body has only two bytes, the key shown is
            // empty.
            Mark(Format("LOGO %s", Printable(body.substr(2, 2)).c_str()));
        } else if (fn == 0x43) {
            Mark("LOGO STORE");
        } else if (fn == 0x42) {
            Mark("LOGO DELETE");
        } else {
            Mark(Format("GRAPHICS %02X", fn));
        }
    }

    void Gs(std::string_view b) {
        const unsigned c = static_cast<unsigned char>(b[1]);
        const unsigned n = b.size() > 2 ? static_cast<unsigned char>(b[2]) : 0;
        TAttributes next = FAttr;
        switch (c) {
            // The high nibble is the width multiplier and the low nibble the height multiplier;
            // any nonzero value sets the attribute. For example, n=0x11 sets both Wide and Tall.
            case '!':
                next.Wide = (n >> 4) & 7;
                next.Tall = n & 7;
                Apply(next);
                break;
            case 'B':
                next.Invert = Flag(n);
                Apply(next);
                break;
            case 'V':
                // Partial cut is shown for 1, '1', 66 and 98. Every other m is shown as a full
                // cut.
                Mark((n == 1 || n == '1' || n == 66 || n == 98) ? "PARTIAL CUT" : "CUT");
                break;
            case 'w':
            case 'h':
            case 'H':
            case 'f':
            case 'L':
            case 'W':
            case '$':
            case '\\':
            case 'P':
            case 'a':
            case 'b':
            case 'E':
            case 'T':
            case '/':
                // These commands are consumed without any mark.
                break;  // layout settings, nothing to see
            case 'k':
                // The function A data lies between m and the NUL. b.size() - 4 drops GS, k, m and
                // the NUL. Function B data starts after n.
                if (n <= 6) {
                    Mark(Format("BARCODE:%s:%s", BarcodeName(n),
                                Printable(b.substr(3, b.size() - 4)).c_str()));
                } else {
                    Mark(Format("BARCODE:%s:%s", BarcodeName(n), Printable(b.substr(4)).c_str()));
                }
                break;
            case '(':
                // b[2] is the function letter. Index 5 skips GS, '(', the letter and the two
                // length bytes.
                if (n == 'k') {
                    QrFunction(b.substr(5));
                } else if (n == 'L') {
                    Graphics(b.substr(5));
                } else {
                    Mark(Format("GS ( %c", static_cast<char>(n)));
                }
                break;
            case '8':
                // Only GS 8 L is shown. Its body starts after GS, '8', 'L' and the four length
                // bytes.
                if (n == 'L') Graphics(b.substr(7));
                break;
            case 'v': {
                // x is given in bytes per row, so the width shown in dots is x*8.
                const unsigned x =
                    static_cast<unsigned char>(b[4]) + static_cast<unsigned char>(b[5]) * 256u;
                const unsigned y =
                    static_cast<unsigned char>(b[6]) + static_cast<unsigned char>(b[7]) * 256u;
                Mark(Format("IMAGE %u×%u", x * 8, y));
                break;
            }
            case 'I':
                Mark(Format("INFO %u", n));
                break;
            case 'r':
                Mark(Format("STATUS r%u", n));
                break;
            case '*':
                Mark("IMAGE STORE");
                break;
            default:
                Mark(Format("GS %02X", c));
        }
    }

    // A store (fn 0x50) keeps everything after cn, fn and m, and replaces any earlier data. A
    // print (0x51) shows the last stored data. For example, 0x31 0x50 0x30 'a' 'b' stores "ab".
    void QrFunction(std::string_view body) {
        // cn fn ...: only the QR code (cn 0x31) store and print functions are visible.
        if (body.size() < 2 || body[0] != 0x31) return;
        if (body[1] == 0x50 && body.size() >= 3) {
            FQrData = std::string(body.substr(3));
        } else if (body[1] == 0x51) {
            Mark("QR:" + Printable(FQrData));
        }
    }

    void Fs(std::string_view b) {
        const unsigned c = static_cast<unsigned char>(b[1]);
        if (c == 'p') {
            // FS p is 4 bytes long, so b[2] is present; it is shown as the logo number.
            Mark(Format("LOGO %u", static_cast<unsigned char>(b[2])));
        } else if (c == 'q') {
            Mark("LOGO STORE");
        } else {
            Mark(Format("FS %02X", c));
        }
    }

    void Dle(std::string_view b) {
        if (b.size() < 2) {
            // A lone DLE is a one-byte piece and is shown by its hex value.
            Mark("10");
            return;
        }
        const unsigned c = static_cast<unsigned char>(b[1]);
        if (c == 0x04) {
            // DLE EOT pieces are at least 3 bytes, so b[2] is present.
            Mark(Format("STATUS %u", static_cast<unsigned char>(b[2])));
        } else {
            Mark(Format("DLE %02X", c));
        }
    }

    void Command(std::string_view b) {
        const unsigned c = static_cast<unsigned char>(b[0]);
        TAttributes next = FAttr;
        switch (c) {
            case '\n':
                FOut += '\n';
                return;
            // CR produces nothing, and LF and HT are copied through. SI and DC2 turn the small
            // attribute on and off.
            case '\r':
                return;
            case '\t':
                FOut += '\t';
                return;
            case 0x0C:
                Mark("FF");
                return;
            case 0x0F:
                next.Small = true;
                Apply(next);
                return;
            case 0x12:
                next.Small = false;
                Apply(next);
                return;
            case kEsc:
                Esc(b);
                return;
            case kGs:
                Gs(b);
                return;
            case kFs:
                Fs(b);
                return;
            case kDle:
                Dle(b);
                return;
            default:
                Mark(Format("%02X", c));
        }
    }

    // Only 0, 2, 3 and 18 map to other pages. Every other n, including 16, selects Windows-1252.
    // The mark shows the raw n.
    void SetCodePage(unsigned n) {
        switch (n) {
            case 0:
                FCodePage = 437;
                break;
            case 2:
                FCodePage = 850;
                break;
            case 3:
                FCodePage = 860;
                break;
            case 18:
                FCodePage = 852;
                break;
            default:
                FCodePage = 1252;
        }
        Mark(Format("CODEPAGE %u", n));
    }

    // FOut is the rendered output, which grows through marks and flushed text.
    std::string FOut;
    // FText holds text bytes not yet converted. They are converted with the code page in force at
    // flush time.
    TBytes FText;
    TAttributes FAttr;
    int FCodePage = 1252;
    // FQrData keeps the last stored QR data until a later store replaces it.
    std::string FQrData;
    // FImageWidth and FImageHeight hold the size from the last raster store, and are 0 until one
    // is seen.
    unsigned FImageWidth = 0;
    unsigned FImageHeight = 0;
};

}  // namespace

// A fresh renderer per call means attributes, code page and stored data start from their defaults
// for every stream.
std::string RenderEscPos(const TBytes& data) { return TRenderer().Run(data); }

}  // namespace ruvelo::simulator

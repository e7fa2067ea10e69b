// Platform-independent text routines; TranslateString lives in posix/ and windows/.
#include "posprinter/text_routines.h"

#include <array>

namespace ruvelo {
namespace {

// Unicode code points of the Windows-1252 bytes 0x80..0x9F (the undefined ones map to themselves).
constexpr std::array<char32_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Encodes one code point in 1 to 4 bytes by range; U+00E9 gives C3 A9 (0xC0|3, then 0x80|0x29).
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decodes one UTF-8 character at `pos`; returns false (and advances one byte) on a malformed,
// overlong or surrogate sequence so that the caller drops exactly that byte.
bool NextCodePoint(std::string_view s, size_t& pos, char32_t& cp) {
    // The caller keeps pos below s.size(), so this read is in range.
    const auto b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80) {
        cp = b0;
        ++pos;
        return true;
    }
    size_t len = 0;
    char32_t min = 0;
    // The lead byte fixes the sequence length and the smallest code point allowed for that length,
    // which later catches overlong forms.
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        ++pos;
        return false;
    }
    // A sequence cut off by the end of the text drops only its lead byte; the following bytes then
    // fail one by one as continuation bytes.
    if (pos + len > s.size()) {
        ++pos;
        return false;
    }
    for (size_t i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(s[pos + i]);
        if ((b & 0xC0) != 0x80) {
            ++pos;
            return false;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // Overlong forms are rejected: C0 80 decodes to 0, below the 0x80 minimum, so each of its two
    // bytes is dropped on its own call.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return false;
    }
    pos += len;
    return true;
}

// The Windows-1252 byte of a code point, or -1 when it has none.
int Cp1252Byte(char32_t cp) {
    // ASCII and A0..FF are their own bytes. Only the 32 table entries need a search, giving 0x80
    // plus the matching index, so the mapping round-trips with Cp1252ToUtf8.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
    for (size_t i = 0; i < kCp1252High.size(); ++i) {
        if (kCp1252High[i] == cp) return static_cast<int>(0x80 + i);
    }
    return -1;
}

// Works on Windows-1252 byte values. Bytes below 192 pass unchanged, and each range from 192 up
// maps to one ASCII letter or sign; for example, 231 gives 'c'.
char AccentFree(unsigned char b) {
    if (b < 192) return static_cast<char>(b);
    if (b <= 198) return 'A';
    if (b == 199) return 'C';
    if (b <= 203) return 'E';
    if (b <= 207) return 'I';
    if (b == 208) return 'D';
    if (b == 209) return 'N';
    if (b <= 214) return 'O';
    if (b == 215) return 'x';
    if (b == 216) return '0';
    if (b <= 220) return 'U';
    if (b == 221) return 'Y';
    if (b == 222) return 'b';
    if (b == 223) return 'B';
    if (b <= 230) return 'a';
    if (b == 231) return 'c';
    if (b <= 235) return 'e';
    if (b <= 239) return 'i';
    if (b == 240) return 'o';
    if (b == 241) return 'n';
    if (b <= 246) return 'o';
    if (b == 247) return '/';
    if (b == 248) return '0';
    if (b <= 252) return 'u';
    if (b == 254) return 'b';
    return 'y';  // 253, 255
}

// Only the listed control bytes have names; nullptr sends TranslateUnprintable to its decimal
// form.
const char* ControlName(unsigned char b) {
    switch (b) {
        case 0:
            return "[NUL]";
        case 1:
            return "[SOH]";
        case 2:
            return "[STX]";
        case 3:
            return "[ETX]";
        case 5:
            return "[ENQ]";
        case 6:
            return "[ACK]";
        case 8:
            return "[BS]";
        case 9:
            return "[TAB]";
        case 10:
            return "[LF]";
        case 12:
            return "[FF]";
        case 13:
            return "[CR]";
        case 17:
            return "[WAK]";
        case 21:
            return "[NAK]";
        case 27:
            return "[ESC]";
        case 28:
            return "[FS]";
        case 29:
            return "[GS]";
        default:
            return nullptr;
    }
}

}  // namespace

std::string Cp1252ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            out += c;
        } else if (b < 0xA0) {
            // Only 80..9F need the table; from A0 up, the byte value equals its code point.
            AppendUtf8(out, kCp1252High[b - 0x80]);
        } else {
            AppendUtf8(out, b);
        }
    }
    return out;
}

TBytes Utf8ToCp1252(std::string_view text) {
    TBytes out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        char32_t cp = 0;
        // A failed decode has already moved pos past the bad byte, so skipping here drops exactly
        // that byte.
        if (!NextCodePoint(text, pos, cp)) continue;
        const int b = Cp1252Byte(cp);
        // A code point without a Windows-1252 byte is dropped, not replaced.
        if (b >= 0) out += static_cast<char>(b);
    }
    return out;
}

// Characters without a Windows-1252 byte vanish in the first step instead of becoming spaces. For
// example, "é" (C3 A9) becomes byte 233, and then 'e'.
std::string TiraAcentos(std::string_view text) {
    std::string out = Utf8ToCp1252(text);
    for (char& c : out) {
        const char m = AccentFree(static_cast<unsigned char>(c));
        const auto mb = static_cast<unsigned char>(m);
        // AccentFree leaves bytes below 192 as they are, so this filter turns other controls and
        // 127..191 into spaces.
        c = (mb == 8 || mb == 10 || mb == 13 || (mb >= 32 && mb <= 126)) ? m : ' ';
    }
    return out;
}

// Bytes 1B 40 07 render as "[ESC]@[7]".
std::string TranslateUnprintable(const TBytes& s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 32 && b <= 126) {
            out += c;
        } else if (const char* name = ControlName(b)) {
            out += name;
        } else {
            out += '[';
            out += std::to_string(b);
            out += ']';
        }
    }
    return out;
}

TBytes PadRightA(const TBytes& s, int nLen, char Caracter) {
    if (nLen <= 0) return {};
    const auto n = static_cast<size_t>(nLen);
    // Cutting keeps the first nLen bytes, which can split a multi-byte character.
    if (s.size() >= n) return s.substr(0, n);
    return s + TBytes(n - s.size(), Caracter);
}

TBytes PadLeftA(const TBytes& s, int nLen, char Caracter) {
    if (nLen <= 0) return {};
    const auto n = static_cast<size_t>(nLen);
    if (s.size() >= n) return s.substr(0, n);
    return TBytes(n - s.size(), Caracter) + s;
}

// The left side gets the rounded-down half of the filler and PadRightA adds the rest: "ab" with 5
// gives " ab  ".
TBytes PadCenterA(const TBytes& s, int nLen, char Caracter) {
    if (nLen <= 0) return {};
    const auto n = static_cast<size_t>(nLen);
    if (s.size() >= n) return s.substr(0, n);
    return PadRightA(TBytes((n - s.size()) / 2, Caracter) + s, nLen, Caracter);
}

TBytes OnlyNumber(const TBytes& s) { return OnlyCharsInSet(s, "0123456789"); }

// Each byte is looked up in charSet, so the cost is the length of s times the length of charSet.
TBytes OnlyCharsInSet(const TBytes& s, std::string_view charSet) {
    TBytes out;
    for (char c : s) {
        if (charSet.find(c) != std::string_view::npos) out += c;
    }
    return out;
}

// Example: -1 with 6 bytes gives FF FF FF FF 00 00. The four bytes of the value come first, then
// zeros.
TBytes IntToLEStr(int32_t AInteger, int BytesStr) {
    TBytes out;
    auto v = static_cast<uint32_t>(AInteger);
    for (int i = 0; i < BytesStr; ++i) {
        out += static_cast<char>(v & 0xFF);
        // After the fourth byte, v is set to 0, so every byte past the 32-bit value is zero.
        v = (i < 3) ? (v >> 8) : 0;
    }
    return out;
}

}  // namespace ruvelo

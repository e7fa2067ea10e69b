// Text routines: code pages, accent removal, log-safe bytes, byte-counting justification.
#include "posprinter/text_routines.h"

#include <gtest/gtest.h>

#include "posprinter/hex_helpers.h"

namespace ruvelo {
namespace {

// All 256 bytes survive the round trip. The byte 0x81 maps to U+0081, written as C2 81.
TEST(TextRoutinesTest, Cp1252RoundTripsThroughUtf8) {
    TBytes all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    EXPECT_HEX_EQ(all, Utf8ToCp1252(Cp1252ToUtf8(all)));
    EXPECT_EQ("\xE2\x82\xAC", Cp1252ToUtf8("\x80"));  // euro sign
    EXPECT_EQ("\xC2\x81", Cp1252ToUtf8("\x81"));      // undefined byte keeps its value
}

// Bytes that are not valid UTF-8, such as lone, cut, overlong or surrogate sequences, are dropped
// with no replacement, and so are characters missing from Windows-1252. NUL is kept.
TEST(TextRoutinesTest, Utf8ToCp1252DropsWhatItCannotEncode) {
    struct Case {
        const char* name;
        TBytes in;
        TBytes out;
    };
    const Case cases[] = {
        {"nao", "n\xC3\xA3o", "n\xE3o"},
        {"ideogram and emoji dropped",
         "a\xE4\xB8\xAD"
         "b\xF0\x9F\x98\x80"
         "c",
         "abc"},
        {"lone continuation byte", "a\x80z", "az"},
        {"cut sequence at end", "a\xC3", "a"},
        {"overlong slash", "\xC0\xAFx", "x"},
        {"surrogate", "\xED\xA0\x80y", "y"},
        {"latin-1 byte inside ascii", "caf\xE9!", "caf!"},
        {"nul kept", TBytes("a\0b", 3), TBytes("a\0b", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_HEX_EQ(c.out, Utf8ToCp1252(c.in));
    }
}

// Tab becomes a space, while \b, \n and \r are kept. ESC and DEL become spaces. Letters with no
// plain form get look-alikes, for example Ø to '0', × to 'x' and ß to 'B'. Characters outside
// Latin-1 are dropped, and © becomes a space.
TEST(TextRoutinesTest, TiraAcentosGivesAsciiAndSpacesForControls) {
    EXPECT_EQ("acao", TiraAcentos("a\xC3\xA7\xC3\xA3o"));
    EXPECT_EQ("a b", TiraAcentos("a\tb"));
    EXPECT_EQ("x\b\n\ry", TiraAcentos("x\b\n\ry"));
    EXPECT_EQ("  ", TiraAcentos("\x1B\x7F"));
    EXPECT_EQ("0x/0byBy", TiraAcentos("\xC3\x98\xC3\x97\xC3\xB7\xC3\xB8\xC3\xBE\xC3\xBF\xC3\x9F"
                                      "\xC3\xBD"));
    EXPECT_EQ("AEIOUCN aeioucn", TiraAcentos("\xC3\x81\xC3\x89\xC3\x8D\xC3\x93\xC3\x9A\xC3\x87\xC3"
                                             "\x91 \xC3\xA1\xC3\xA9\xC3\xAD\xC3\xB3\xC3\xBA\xC3\xA7"
                                             "\xC3\xB1"));
    EXPECT_EQ("ab", TiraAcentos("a\xE4\xB8\xAD"
                                "b"));
    EXPECT_EQ(" ", TiraAcentos("\xC2\xA9"));  // (c) sign is 169: below the table, not printable
}

// Control bytes are written as bracketed names. Bytes with no name appear in decimal, so 0x04
// gives [4] and 0xC8 gives [200], while printable bytes stay as they are.
TEST(TextRoutinesTest, TranslateUnprintableNamesControlBytes) {
    EXPECT_EQ("[ESC]a[SOH][LF]", TranslateUnprintable("\x1B\x61\x01\x0A"));
    EXPECT_EQ("[ESC]E[SOH]", TranslateUnprintable("\x1B\x45\x01"));
    EXPECT_EQ("[NUL][4][200][127][WAK][NAK][FS][GS][7]",
              TranslateUnprintable(TBytes("\0\x04\xC8\x7F\x11\x15\x1C\x1D\x07", 9)));
}

// Lengths count bytes. Centering "AB" in 5 leaves 3 spare bytes, one on the left and two on the
// right. A zero or negative length gives "". The two-byte ã plus one filler fills 3.
TEST(TextRoutinesTest, PaddingCountsBytes) {
    struct Case {
        const char* name;
        TBytes (*fn)(const TBytes&, int, char);
        TBytes in;
        int len;
        TBytes out;
    };
    const Case cases[] = {
        {"center odd filler right", PadCenterA, "AB", 5, " AB  "},
        {"center cut", PadCenterA, "ABCDEF", 4, "ABCD"},
        {"left cut keeps start", PadLeftA, "12345", 3, "123"},
        {"left fill", PadLeftA, "7", 3, "  7"},
        {"right fill", PadRightA, "7", 3, "7  "},
        {"zero length", PadRightA, "abc", 0, ""},
        {"negative length", PadCenterA, "abc", -2, ""},
        {"utf-8 counts bytes", PadRightA, "\xC3\xA3", 3, "\xC3\xA3 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_HEX_EQ(c.out, c.fn(c.in, c.len, ' '));
    }
    EXPECT_EQ("--x--", PadCenterA("x", 5, '-'));
}

// IntToLEStr writes 2 bytes by default, low byte first: 258 = 0x0102 becomes 02 01.
TEST(TextRoutinesTest, FiltersAndLittleEndian) {
    EXPECT_EQ("1234", OnlyNumber("a1-2 3.4"));
    EXPECT_EQ("", OnlyNumber(""));
    EXPECT_EQ("aA", OnlyCharsInSet("xaAy", "Aa"));
    EXPECT_HEX_EQ(TBytes("\x02\x01", 2), IntToLEStr(258));
    EXPECT_HEX_EQ(TBytes("\0\0", 2), IntToLEStr(0));
    EXPECT_HEX_EQ(TBytes("\x78\x56\x34\x12", 4), IntToLEStr(0x12345678, 4));
    EXPECT_HEX_EQ(TBytes("\xFF", 1), IntToLEStr(255, 1));
}

// The second argument is the target code page and the third the source, which defaults to 1252;
// 65001 is UTF-8. An unknown code page throws.
TEST(TextRoutinesTest, TranslateStringUsesThePlatformConverter) {
    // "ação" in Windows-1252 -> code page 850 and 437, exact where both have the letters.
    const TBytes acao = "a\xE7\xE3o";
    EXPECT_HEX_EQ("a\x87\xC6o", TranslateString(acao, 850));
    EXPECT_HEX_EQ("\x82", TranslateString("\xE9", 437));  // é
    EXPECT_HEX_EQ("a\xC3\xA7\xC3\xA3o", TranslateString(acao, 65001));
    EXPECT_HEX_EQ(acao, TranslateString(acao, 1252));
    EXPECT_HEX_EQ("\xE9", TranslateString("\xC3\xA9", 1252, 65001));
    // ã is not in 437: whatever best fit the platform picks, it is one byte and never garbage.
    const TBytes fit = TranslateString("\xE3", 437);
    EXPECT_EQ(1u, fit.size());
    EXPECT_THROW(TranslateString("x", 1234), EPosPrinterException);
}

}  // namespace
}  // namespace ruvelo

// Byte tests of the Epson barcode, QR code, picture and logo commands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "escpos/epson_graphics.h"
#include "escpos/pos_image.h"
#include "fakes/message_of.h"
#include "posprinter/hex_helpers.h"

namespace ruvelo {
namespace {

using testing::Hex;

const TEpsonLogoSettings kDefaultLogo{};
const TBytes kSpacing16 = Hex("1B 33 10");
const TBytes kSpacing5 = Hex("1B 33 05");

// Setting KeyCode2 to 0 switches the logo functions to the legacy FS p / FS q bytes instead of GS
// ( L.
TEpsonLogoSettings LegacyLogo(uint8_t keyCode1 = '1') {
    TEpsonLogoSettings logo;
    logo.KeyCode1 = keyCode1;
    logo.KeyCode2 = 0;
    return logo;
}

using testing::MessageOf;

// A row of the barcode tables. Expected holds the whole command, or the plain text when the tag is
// not a known barcode.
struct BarcodeCase {
    const char* Name;
    std::string Tag;
    TBytes Code;
    bool Show;
    int Height;
    int Width;
    TBytes Expected;
};

// Each command is GS w width, GS h height, GS H text position, then GS k m n data. With height and
// width left at 0, the defaults are width 2 and height 0x32 (50). Show chooses text position 02 or
// 00.
TEST(EpsonBarcodeTest, BuildsFunctionBWithSetPrefixesAndClamps) {
    const std::string digits = "7891234567895";
    // Worked clamps: height 300 becomes FF and width 9 becomes 4, while -7 and -3 both become 1.
    // In Code 128 set C, "12345" gains a leading zero and packs as 01 23 45 (01 17 2D), and "9-9x"
    // keeps only "99" (0x63). The length byte counts the two-byte "{B"/"{C" prefix, so "ABC123"
    // gives 08.
    const std::vector<BarcodeCase> cases = {
        {"ean13", "<ean13>", digits, false, 0, 0,
         Hex("1D 77 02 1D 68 32 1D 48 00 1D 6B 43 0D") + digits},
        {"code128 gets set B", "<code128>", "ABC123", false, 0, 0,
         Hex("1D 77 02 1D 68 32 1D 48 00 1D 6B 49 08 7B 42 41 42 43 31 32 33")},
        {"code128 keeps its own set", "<code128>", "{A123", false, 0, 0,
         Hex("1D 77 02 1D 68 32 1D 48 00 1D 6B 49 05") + "{A123"},
        {"code128a", "<code128a>", "X", false, 0, 0,
         Hex("1D 77 02 1D 68 32 1D 48 00 1D 6B 49 03") + "{AX"},
        {"code128b", "<code128b>", "X", false, 0, 0,
         Hex("1D 77 02 1D 68 32 1D 48 00 1D 6B 49 03") + "{BX"},
        {"code128c packs odd digits", "<code128c>", "12345", false, 0, 0,
         Hex("1D 77 02 1D 68 32 1D 48 00 1D 6B 49 05 7B 43 01 17 2D")},
        {"code128c drops non-digits", "<code128c>", "9-9x", false, 0, 0,
         Hex("1D 77 02 1D 68 32 1D 48 00 1D 6B 49 03 7B 43 63")},
        {"width and height clamp high", "<ean8>", "1", true, 300, 9,
         Hex("1D 77 04 1D 68 FF 1D 48 02 1D 6B 44 01 31")},
        {"width and height clamp low", "<upca>", "1", false, -7, -3,
         Hex("1D 77 01 1D 68 01 1D 48 00 1D 6B 41 01 31")},
        {"msi", "<msi>", "1", false, 80, 3, Hex("1D 77 03 1D 68 50 1D 48 00 1D 6B 52 01 31")},
        {"unknown tag is plain text", "<std>", "ABC", true, 0, 0, "ABC"},
        {"tag compare is exact", "<EAN13>", "ABC", false, 0, 0, "ABC"},
    };
    // SCOPED_TRACE attaches the case name to any failing expectation inside the loop.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_HEX_EQ(c.Expected,
                      ComandoCodBarrasEscPosEpson(c.Tag, c.Code, c.Show, c.Height, c.Width));
    }
}

// The n byte of GS k function B has a ceiling of 255, and it counts the set prefix and every
// doubled brace. So 253 digits plus "{B" give exactly FF, and "A" plus 126 braces gives 1 + 252 +
// 2 = 255. One more byte or brace is refused with an empty result and a message.
TEST(EpsonBarcodeTest, BracesAfterTheSetPrefixAreDoubledAndTooLongDataIsRefused) {
    struct Case {
        const char* Name;
        const char* Tag;
        TBytes Code;
        // An empty Expected marks a refused case, and then Reason must hold the message.
        TBytes Expected;  // empty: refused
        std::string Reason;
    };
    // The header shared by every code128 case with default height, width and no text; only the
    // length byte and data vary.
    const TBytes head = Hex("1D 77 02 1D 68 32 1D 48 00 1D 6B 49");
    const std::vector<Case> cases = {
        {"brace after prefix", "<code128>", "AB{C1", head + Hex("08") + "{BAB{{C1", ""},
        {"every brace", "<code128a>", "A{B{", head + Hex("08") + "{AA{{B{{", ""},
        {"own set keeps its braces", "<code128>", "{A1{B2", head + Hex("06") + "{A1{B2", ""},
        {"253 + prefix fits", "<code128>", TBytes(253, '7'),
         head + Hex("FF") + "{B" + TBytes(253, '7'), ""},
        {"254 + prefix refused", "<code128>", TBytes(254, '7'), "",
         "Código de barras <code128> com 256 bytes excede o limite de 255 bytes"},
        {"doubled braces fit", "<code128>", "A" + TBytes(126, '{'),
         head + Hex("FF") + "{BA" + TBytes(252, '{'), ""},
        {"doubling pushes it over", "<code128>", "A" + TBytes(127, '{'), "",
         "Código de barras <code128> com 257 bytes excede o limite de 255 bytes"},
        {"no data", "<code93>", "", "", "Código de barras <code93> sem dados"},
        {"no data after the set prefix", "<code128>", "", "",
         "Código de barras <code128> sem dados"},
        {"ean13 of 300 digits", "<ean13>", TBytes(300, '1'), "",
         "Código de barras <ean13> com 300 bytes excede o limite de 255 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string reason;
        // The last argument receives the refusal reason. It must stay empty when the command is
        // built, as the check on the next line requires.
        EXPECT_HEX_EQ(c.Expected, ComandoCodBarrasEscPosEpson(c.Tag, c.Code, false, 0, 0, &reason));
        EXPECT_EQ(c.Reason, reason);
    }
    // Printers without set selection read "{" as itself: nothing doubled there.
    EXPECT_HEX_EQ(head + Hex("05") + "AB{C1",
                  ComandoCodBarrasEscPosNo128ABC("<code128>", "AB{C1", false, 0, 0));
}

// This variant never adds "{A"/"{B"/"{C" and strips a leading selector found in the data. Set C
// digits stay as ASCII, and the length covers only what remains ("{A12" gives 02).
TEST(EpsonBarcodeTest, No128VariantDropsTheSetSelector) {
    const std::vector<BarcodeCase> cases = {
        {"set A tag", "<code128a>", "ABC", false, 0, 0,
         Hex("1D 77 02 1D 68 32 1D 48 00 1D 6B 49 03 41 42 43")},
        {"set C tag is not packed", "<code128c>", "1234", false, 0, 0,
         Hex("1D 77 02 1D 68 32 1D 48 00 1D 6B 49 04 31 32 33 34")},
        // A height of 123 is the byte "{": the header must survive.
        {"height byte equal to brace", "<code128>", "AB", false, 123, 0,
         Hex("1D 77 02 1D 68 7B 1D 48 00 1D 6B 49 02 41 42")},
        // Its own set selector is removed too, and the length counts what is left.
        {"own selector", "<code128>", "{A12", false, 0, 0,
         Hex("1D 77 02 1D 68 32 1D 48 00 1D 6B 49 02 31 32")},
        {"other symbologies unchanged", "<ean8>", "1", false, 0, 0,
         Hex("1D 77 02 1D 68 32 1D 48 00 1D 6B 44 01 31")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_HEX_EQ(c.Expected,
                      ComandoCodBarrasEscPosNo128ABC(c.Tag, c.Code, c.Show, c.Height, c.Width));
    }
}

// Five GS ( k functions are expected: model (0x41), module size (0x43), error level (0x45), store
// data (0x50) and print (0x51). The store length 06 00 is the three fixed bytes plus three data
// bytes, and the embedded NUL travels unchanged.
TEST(EpsonQrCodeTest, FiveFunctionsWithTheSettings) {
    EXPECT_HEX_EQ(Hex("1D 28 6B 04 00 31 41 32 00"
                      "1D 28 6B 03 00 31 43 04"
                      "1D 28 6B 03 00 31 45 30"
                      "1D 28 6B 06 00 31 50 30 61 00 63"
                      "1D 28 6B 03 00 31 51 30"),
                  EpsonQrCode(TBytes("a\0c", 3), 2, 4, 0));
    // The functions are 9, 8 and 8 bytes long, so byte 7 holds the model digit, byte 16 the module
    // size and byte 24 the error-level digit.
    const TBytes model1High = EpsonQrCode("x", 1, 16, 3);
    EXPECT_EQ(model1High.substr(7, 1), "1");
    EXPECT_EQ(static_cast<uint8_t>(model1High[16]), 16);
    EXPECT_EQ(model1High.substr(24, 1), "3");
}

// The first three functions take 25 bytes. Storing 100 bytes gives the length 100 + 3 = 103 (0x67)
// in the store header.
TEST(EpsonQrCodeTest, StoreFunctionLength) {
    const TBytes text(100, 'q');
    const TBytes out = EpsonQrCode(text, 2, 4, 0);
    EXPECT_HEX_EQ(Hex("1D 28 6B 67 00 31 50 30") + text + Hex("1D 28 6B 03 00 31 51 30"),
                  out.substr(25));
}

// The limits are the largest QR symbol's capacities: 2953 bytes at level L, 1273 at H, 7089 digits
// at L, and 3391 alphanumerics at M. One lower-case letter forces byte mode, so 2954 characters
// overflow even though 2953 capital letters alone would not.
TEST(EpsonQrCodeTest, DataNoSymbolCanHoldIsRefused) {
    struct Case {
        const char* Name;
        TBytes Code;
        int Level;
        bool Fits;
    };
    const std::vector<Case> cases = {
        {"bytes at L", TBytes(2953, 'q'), 0, true},
        {"bytes over L", TBytes(2954, 'q'), 0, false},
        {"bytes over H", TBytes(1274, 'q'), 3, false},
        {"digits hold more", TBytes(7089, '7'), 0, true},
        {"digits over L", TBytes(7090, '7'), 0, false},
        {"alphanumerics at M", TBytes(3391, 'A'), 1, true},
        {"alphanumerics over M", TBytes(3392, 'A'), 1, false},
        {"a lower-case letter is a byte", TBytes(2953, 'A') + "a", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string reason;
        const TBytes out = EpsonQrCode(c.Code, 2, 4, c.Level, &reason);
        // A refused code gives an empty command and a non-empty reason together.
        EXPECT_EQ(c.Fits, !out.empty());
        EXPECT_EQ(c.Fits, reason.empty()) << reason;
    }
    std::string reason;
    EpsonQrCode(TBytes(3000, 'q'), 2, 4, 0, &reason);
    EXPECT_EQ("QR Code com 3000 bytes excede a capacidade do símbolo (2953 bytes)", reason);
}

// Width 576 gives 72 bytes per row, so 100 rows make 7200 bytes. The body is 10 header bytes plus
// 7200, which is 7210 (2A 1C). Width 40 02 and height 64 00 follow, and function 50 (30 32) prints
// the stored picture.
TEST(EpsonRasterTest, GsParenLHeaderBodyAndPrint) {
    const TBytes raster(7200, '\x5A');
    const TBytes out =
        EpsonImprimirImagemRasterStr(raster, 576, 100, kDefaultLogo, kSpacing16, kSpacing5);
    ASSERT_EQ(out.size(), 5u + 7210u + 7u);
    EXPECT_HEX_EQ(Hex("1D 28 4C 2A 1C 30 70 30 01 01 31 40 02 64 00"), out.substr(0, 15));
    EXPECT_EQ(out.substr(15, 7200), raster);
    EXPECT_HEX_EQ(Hex("1D 28 4C 02 00 30 32"), out.substr(15 + 7200));
}

// Above 65535 body bytes the two-byte length cannot hold the size. With 1000 rows, 72000 + 10 =
// 72010 is written as four bytes (4A 19 01 00) under GS 8 L, whose header is seven bytes long.
TEST(EpsonRasterTest, LargeBodySwitchesToGs8L) {
    // 576 x 910 is 65520 raster bytes: a body of 65530 still fits GS ( L; 911 rows do not.
    EXPECT_HEX_EQ(Hex("1D 28 4C FA FF"),
                  EpsonImprimirImagemRasterStr(TBytes(72 * 910, '\0'), 576, 910, kDefaultLogo,
                                               kSpacing16, kSpacing5)
                      .substr(0, 5));
    const TBytes out = EpsonImprimirImagemRasterStr(TBytes(72 * 1000, '\0'), 576, 1000,
                                                    kDefaultLogo, kSpacing16, kSpacing5);
    EXPECT_HEX_EQ(Hex("1D 38 4C 4A 19 01 00 30 70 30 01 01 31 40 02 E8 03"), out.substr(0, 17));
    EXPECT_EQ(out.size(), 7u + 72010u + 7u);
}

// The required size is whole bytes per row times the row count: 10 dots need 2 bytes a row, so 2
// rows need 4. Width 70000 is refused even though 8750 bytes match it. The legacy logo path and
// the column logo store make the same check.
TEST(EpsonRasterTest, RasterThatDisagreesWithItsSizeIsRefused) {
    EXPECT_EQ("EPosImage: Imagem de 10x2 pontos requer 4 bytes, recebidos 3", MessageOf([] {
                  EpsonImprimirImagemRasterStr("abc", 10, 2, kDefaultLogo, kSpacing16, kSpacing5);
              }));
    EXPECT_EQ("EPosImage: Tamanho da imagem [70000x1] inválido", MessageOf([] {
                  EpsonImprimirImagemRasterStr(TBytes(8750, '\0'), 70000, 1, kDefaultLogo,
                                               kSpacing16, kSpacing5);
              }));
    EXPECT_EQ("EPosImage: Imagem de 16x3 pontos requer 6 bytes, recebidos 4", MessageOf([] {
                  EpsonImprimirImagemRasterStr("abcd", 16, 3, LegacyLogo(), kSpacing16, kSpacing5);
              }));
    EXPECT_EQ("EPosImage: Imagem de 8x1 pontos requer 1 bytes, recebidos 2",
              MessageOf([] { ComandoGravarLogoColumnStr("ab", 8, 1, 1); }));
    // An empty picture is still passed on, as a blank file name produces it.
    EXPECT_HEX_EQ(Hex("1D 28 4C 0A 00 30 70 30 01 01 31 00 00 00 00 1D 28 4C 02 00 30 32"),
                  EpsonImprimirImagemRasterStr("", 0, 0, kDefaultLogo, kSpacing16, kSpacing5));
}

// Decodes ESC * 33 bands back into bit rows, checking that each header announces its data.
std::vector<std::string> DecodeColumnBands(const TBytes& bytes, std::size_t& at) {
    // The decoder consumes consecutive ESC * 33 bands and stops at the first byte sequence that is
    // not one. It leaves `at` just past the last band so the caller can inspect the trailing
    // bytes.
    std::vector<std::string> rows;
    while (bytes.compare(at, 3, "\x1B\x2A\x21") == 0) {
        // The column count is little-endian nL + 256 * nH, and each column carries 24 dots in
        // three bytes.
        const std::size_t columns =
            static_cast<uint8_t>(bytes[at + 3]) + 256u * static_cast<uint8_t>(bytes[at + 4]);
        at += 5;
        EXPECT_LE(at + columns * 3 + 1, bytes.size());
        std::vector<std::string> band(24, std::string(columns, '0'));
        for (std::size_t c = 0; c < columns; ++c) {
            for (std::size_t dot = 0; dot < 24; ++dot) {
                // Within a column, dot / 8 picks the byte and the most significant bit is the top
                // dot, so dot 9 is bit 0x40 of the second byte.
                const auto byte = static_cast<uint8_t>(bytes[at + c * 3 + dot / 8]);
                if (byte & (0x80 >> (dot % 8))) band[dot][c] = '1';
            }
        }
        at += columns * 3;
        // Each band must end with a line feed before the next header.
        EXPECT_EQ(bytes[at], '\n');
        ++at;
        rows.insert(rows.end(), band.begin(), band.end());
    }
    return rows;
}

// The column output pads width to whole bytes and height to a full 24-dot band. The 10 x 2 picture
// is therefore sent as 16 columns (10 00), and the extra rows and columns come out blank.
TEST(EpsonRasterTest, LegacyColumnsAnnounceWhatTheySend) {
    // 10 x 2: fewer than three rows and a width that is not a whole byte.
    const std::vector<std::string> picture = {"1000000001", "0110000000"};
    int w = 0;
    int h = 0;
    TBytes raster;
    // The call turns rows of '0'/'1' characters into packed raster bytes and sets w and h from
    // them.
    ConverteAscIIParaRaster(picture, w, h, raster);
    const TBytes out =
        EpsonImprimirImagemRasterStr(raster, w, h, LegacyLogo(), kSpacing16, kSpacing5);
    ASSERT_EQ(out.substr(0, 3), kSpacing16);
    EXPECT_HEX_EQ(Hex("1B 2A 21 10 00"), out.substr(3, 5));
    // The decode starts at 3 to skip the kSpacing16 prefix checked above.
    std::size_t at = 3;
    const auto rows = DecodeColumnBands(out, at);
    EXPECT_EQ(out.substr(at), kSpacing5);
    ASSERT_EQ(rows.size(), 24u);
    EXPECT_EQ(rows[0], "1000000001000000");
    EXPECT_EQ(rows[1], "0110000000000000");
    for (std::size_t r = 2; r < 24; ++r) EXPECT_EQ(rows[r], std::string(16, '0')) << r;
}

// Rows 23 and 24 sit on either side of the band boundary. Their placement checks that the second
// band continues at row 24, and the 30 rows are padded to 48.
TEST(EpsonRasterTest, LegacyColumnsBandTallPictures) {
    std::vector<std::string> picture(30, "00000000");
    picture[0] = "10000000";
    picture[23] = "01000000";
    picture[24] = "00000001";
    picture[29] = "11111111";
    int w = 0;
    int h = 0;
    TBytes raster;
    ConverteAscIIParaRaster(picture, w, h, raster);
    const TBytes out = ComandoImprimirImagemColumnStr(raster, w, h, kSpacing16, kSpacing5);
    std::size_t at = 3;
    const auto rows = DecodeColumnBands(out, at);
    ASSERT_EQ(rows.size(), 48u);
    for (std::size_t r = 0; r < 30; ++r) EXPECT_EQ(rows[r], picture[r]) << r;
    EXPECT_EQ(out.substr(at), kSpacing5);
    // Unlike the graphics path, which passes an empty 0 x 0 picture on, the column path refuses a
    // zero width.
    EXPECT_EQ("EPosImage: RasterStrToAscII: AWidth é obrigatório",
              MessageOf([] { ComandoImprimirImagemColumnStr("", 0, 0, kSpacing16, kSpacing5); }));
}

// Both key codes must be in 32..126 inclusive, and KeyCode1 is checked first. The case {31, 32}
// therefore reports KeyCode1, and {48, 200} reports KeyCode2.
TEST(EpsonLogoTest, ValidaKeyCodesChecksBothKeys) {
    struct Case {
        uint8_t Kc1, Kc2;
        std::string Expected;
    };
    const std::vector<Case> cases = {
        {32, 126, "no exception"},
        {31, 32, "EPosPrinterException: KeyCode1 deve estar entre 32 a 126"},
        {127, 0, "EPosPrinterException: KeyCode1 deve estar entre 32 a 126"},
        {48, 200, "EPosPrinterException: KeyCode2 deve estar entre 32 a 126"},
    };
    for (const auto& c : cases) {
        TEpsonLogoSettings logo;
        logo.KeyCode1 = c.Kc1;
        logo.KeyCode2 = c.Kc2;
        // MessageOf returns "no exception" when the call does not throw. int{} prints the key code
        // as a number rather than a character.
        EXPECT_EQ(c.Expected, MessageOf([&] { ValidaKeyCodes(logo); })) << int{c.Kc1};
    }
}

// Graphics mode prints the logo with GS ( L function 69, passing both key codes and both scale
// factors.
TEST(EpsonLogoTest, PrintStoredLogo) {
    EXPECT_HEX_EQ(Hex("1D 28 4C 06 00 30 45 20 20 01 01"), EpsonComandoLogo(kDefaultLogo));
    TEpsonLogoSettings scaled;
    scaled.KeyCode1 = '0';
    scaled.KeyCode2 = '1';
    scaled.FatorX = 2;
    scaled.FatorY = 1;
    EXPECT_HEX_EQ(Hex("1D 28 4C 06 00 30 45 30 31 02 01"), EpsonComandoLogo(scaled));

    // Legacy FS p turns the digit key code '1' into 01. The mode byte is 00 for factors 1,1, 03
    // when both exceed 1 and 01 when only FatorX does.
    TEpsonLogoSettings legacy = LegacyLogo('1');
    EXPECT_HEX_EQ(Hex("1C 70 01 00"), EpsonComandoLogo(legacy));
    legacy.FatorX = 2;
    legacy.FatorY = 3;
    EXPECT_HEX_EQ(Hex("1C 70 01 03"), EpsonComandoLogo(legacy));
    legacy.KeyCode1 = 7;  // not a digit: the byte itself, no range check in legacy mode
    legacy.FatorY = 1;
    EXPECT_HEX_EQ(Hex("1C 70 07 01"), EpsonComandoLogo(legacy));

    // In graphics mode the key codes are range-checked, so a KeyCode1 of 10 throws.
    TEpsonLogoSettings bad;
    bad.KeyCode1 = 10;
    EXPECT_EQ("EPosPrinterException: KeyCode1 deve estar entre 32 a 126",
              MessageOf([&] { EpsonComandoLogo(bad); }));
}

// Function 67 stores the logo as 30 43 30, the key codes, 01, width 10 00, height 02 00, 31, then
// the data. Its body is 11 + 4 = 15 (0F). At 72000 data bytes the store also moves to GS 8 L
// (72011 = 4B 19 01 00). Erasing is function 66 with the key codes.
TEST(EpsonLogoTest, StoreAndEraseWithGraphicsFunctions) {
    const TBytes raster = Hex("F0 0F 81 18");
    EXPECT_HEX_EQ(Hex("1D 28 4C 0F 00 30 43 30 20 20 01 10 00 02 00 31 F0 0F 81 18"),
                  EpsonGravarLogoRasterStr(raster, 16, 2, kDefaultLogo));
    const TBytes big = EpsonGravarLogoRasterStr(TBytes(72 * 1000, '\0'), 576, 1000, kDefaultLogo);
    EXPECT_HEX_EQ(Hex("1D 38 4C 4B 19 01 00 30 43 30 20 20 01"), big.substr(0, 13));
    EXPECT_HEX_EQ(Hex("1D 28 4C 04 00 30 42 20 20"), EpsonApagarLogo(kDefaultLogo));

    TEpsonLogoSettings bad;
    bad.KeyCode2 = 127;
    EXPECT_EQ("EPosPrinterException: KeyCode2 deve estar entre 32 a 126",
              MessageOf([&] { EpsonGravarLogoRasterStr(raster, 16, 2, bad); }));
    EXPECT_EQ("EPosPrinterException: KeyCode2 deve estar entre 32 a 126",
              MessageOf([&] { EpsonApagarLogo(bad); }));
}

// FS q gives width in 8-dot units and height in bytes per column, then 8 x units columns. Row 0
// sets column 0 (80) and column 9 (80), and row 1 sets column 1 (40).
TEST(EpsonLogoTest, LegacyStoreSizesAgreeWithTheData) {
    // 10 x 2 dots: 2 units of 8 dots across, 1 byte down, so 16 columns of 1 byte.
    const TBytes raster = Hex("80 40 40 00");  // rows 1000000001 and 0100000000
    const TBytes out = EpsonGravarLogoRasterStr(raster, 10, 2, LegacyLogo('1'));
    EXPECT_HEX_EQ(Hex("1C 71 01 02 00 01 00"
                      "80 40 00 00 00 00 00 00 00 80 00 00 00 00 00 00"),
                  out);

    // 9 rows need two bytes a column.
    const TBytes tall = ComandoGravarLogoColumnStr(TBytes(9, '\x80'), 8, 9, 1);
    EXPECT_HEX_EQ(Hex("1C 71 01 01 00 02 00 FF 80") + TBytes(14, '\0'), tall);

    // Erasing stores a blank 8 x 8 image.
    EXPECT_HEX_EQ(Hex("1C 71 01 01 00 01 00") + TBytes(8, '\0'), EpsonApagarLogo(LegacyLogo()));

    // Legacy storing and erasing accept only position '1', even though legacy printing passes any
    // key code byte through.
    const std::string fsq =
        "EPosPrinterException: PosPrinter gravando Logo em modo Legado (FS q), somente aceita a "
        "posição \"1\"";
    EXPECT_EQ(fsq, MessageOf([&] { EpsonGravarLogoRasterStr(raster, 10, 2, LegacyLogo('2')); }));
    EXPECT_EQ(fsq, MessageOf([] { EpsonApagarLogo(LegacyLogo(' ')); }));
}

}  // namespace
}  // namespace ruvelo

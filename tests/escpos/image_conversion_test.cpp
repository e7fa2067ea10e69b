// Picture conversions: BMP streams, decoded pictures, bit rows and column bands.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "escpos/pos_image.h"
#include "fakes/message_of.h"
#include "posprinter/hex_helpers.h"

namespace ruvelo {
namespace {

using testing::Hex;

const std::string kImages = std::string(RUVELO_FIXTURES_DIR) + "/images/";

TBytes ReadFixture(const std::string& name) {
    std::ifstream in(kImages + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    TBytes bytes;
    char c;
    while (in.get(c)) bytes.push_back(c);
    return bytes;
}

using testing::MessageOf;

void PutU32(TBytes& b, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// mono_10x3.bmp holds palette indexes 0000000000 / 0111111110 / 0101010101, palette 0 black.
const TBytes kMonoInverted = Hex("FF C0 80 40 AA 80");
const TBytes kMonoPlain = Hex("00 00 7F 80 55 40");

TEST(BmpToRasterTest, OneBitBmpRowsPaddingAndInversion) {
    const TBytes bmp = ReadFixture("mono_10x3.bmp");
    int w = 0;
    int h = 0;
    TBytes raster;
    ConverteBMPParaRaster(bmp, true, w, h, raster);
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 3);
    EXPECT_HEX_EQ(kMonoInverted, raster);
    // Without inversion the padding bits stay blank as well.
    ConverteBMPParaRaster(bmp, false, w, h, raster);
    EXPECT_HEX_EQ(kMonoPlain, raster);

    // An image size of 0 is taken from the stream.
    TBytes noSize = bmp;
    PutU32(noSize, 34, 0);
    ConverteBMPParaRaster(noSize, true, w, h, raster);
    EXPECT_HEX_EQ(kMonoInverted, raster);

    // An image size that is not a whole number of rows is rounded up to whole rows.
    TBytes unpadded = bmp;
    PutU32(unpadded, 34, 11);
    ConverteBMPParaRaster(unpadded, true, w, h, raster);
    EXPECT_HEX_EQ(kMonoInverted, raster);
}

TEST(BmpToRasterTest, BadStreamsFailWithTheImageError) {
    const TBytes good = ReadFixture("mono_10x3.bmp");
    const std::string notMono = "EPosImage: Imagem não é BMP Monocromática";
    struct Case {
        const char* Name;
        std::function<TBytes()> Make;
        std::string Expected;
    };
    const auto patched = [&](std::size_t at, uint32_t v) {
        return [&good, at, v] {
            TBytes b = good;
            PutU32(b, at, v);
            return b;
        };
    };
    const std::vector<Case> cases = {
        {"empty", [] { return TBytes(); }, notMono},
        {"not BM", [&] { return "XM" + good.substr(2); }, notMono},
        {"two planes",
         [&] {
             TBytes b = good;
             b[26] = 2;
             return b;
         },
         notMono},
        {"eight bits",
         [&] {
             TBytes b = good;
             b[28] = 8;
             return b;
         },
         notMono},
        {"cut before planes", [&] { return good.substr(0, 29); }, notMono},
        {"cut inside the header", [&] { return good.substr(0, 37); }, notMono},
        {"height 0", patched(22, 0), "EPosImage: Altura do Bitmap [0] inválida"},
        {"top-down", patched(22, static_cast<uint32_t>(-3)),
         "EPosImage: Altura do Bitmap [-3] inválida"},
        {"width 0", patched(18, 0), "EPosImage: Largura do Bitmap [0] inválida"},
        // Missing rows print blank, so a small file must not claim a huge picture.
        {"huge claim", [] { return ReadFixture("huge_claim.bmp"); },
         "EPosImage: Imagem grande demais: 100000x100000 pontos"},
        {"width beyond the data", patched(18, 100000),
         "EPosImage: Imagem grande demais: 100000x3 pontos"},
        {"width beyond int", patched(18, 0x7FFFFFFF),
         "EPosImage: Imagem grande demais: 2147483647x3 pontos"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TBytes bmp = c.Make();
        int w = -1;
        int h = -1;
        TBytes raster;
        EXPECT_EQ(c.Expected, MessageOf([&] { ConverteBMPParaRaster(bmp, true, w, h, raster); }));
    }
}

TEST(BmpToRasterTest, PaletteDecidesWhatPrintsAndMissingRowsPrintBlank) {
    const TBytes good = ReadFixture("mono_10x3.bmp");
    // Palette entries B, G, R, 0 at offset 54.
    const auto palette = [&good](const char* first, const char* second) {
        TBytes b = good;
        b.replace(54, 8, Hex(first) + Hex(second));
        return b;
    };
    const auto patched = [&good](std::size_t at, uint32_t v) {
        TBytes b = good;
        PutU32(b, at, v);
        return b;
    };
    struct Case {
        const char* Name;
        TBytes Bmp;
        TBytes Raster;  // with Inverter, as the engine converts
        int Missing;
    };
    const std::vector<Case> cases = {
        {"black first", good, kMonoInverted, 0},
        {"white first prints its black pixels", palette("FF FF FF 00", "00 00 00 00"), kMonoPlain,
         0},
        {"dark blue and yellow", palette("80 00 00 00", "00 FF FF 00"), kMonoInverted, 0},
        {"both dark", palette("00 00 00 00", "40 40 40 00"), Hex("FF C0 FF C0 FF C0"), 0},
        {"both light", palette("FF FF FF 00", "C0 C0 C0 00"), Hex("00 00 00 00 00 00"), 0},
        // The data holds the bottom row and the dots of the middle one: the top row is blank.
        {"cut short", ReadFixture("truncated.bmp"), Hex("00 00 80 40 AA 80"), 1},
        {"no data at all", good.substr(0, 62), Hex("00 00 00 00 00 00"), 3},
        {"offset past the end", patched(10, 1000), Hex("00 00 00 00 00 00"), 3},
        {"offset near 4 GiB", patched(10, 0xFFFFFFF0u), Hex("00 00 00 00 00 00"), 3},
        // An image size too small for the rows falls back to the rows' own stride.
        {"image size too small for a row", patched(34, 1), kMonoInverted, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        int w = 0;
        int h = 0;
        int missing = -1;
        TBytes raster;
        ConverteBMPParaRaster(c.Bmp, true, w, h, raster, &missing);
        EXPECT_EQ(16, w);
        EXPECT_EQ(3, h);
        EXPECT_HEX_EQ(c.Raster, raster);
        EXPECT_EQ(c.Missing, missing);
    }
    // Without inversion the light colour prints: a white-first palette gives the plain bits'
    // opposite.
    int w = 0;
    int h = 0;
    TBytes raster;
    ConverteBMPParaRaster(palette("FF FF FF 00", "00 00 00 00"), false, w, h, raster);
    EXPECT_HEX_EQ(kMonoInverted, raster);

    // A picture file takes the same road: rows of a file cut short come out blank, counted.
    const TPicture cut = DecodePicture(ReadFixture("truncated.bmp"));
    EXPECT_EQ(1, cut.MissingRows);
    ConverteBitmapParaRaster(cut, true, w, h, raster);
    EXPECT_HEX_EQ(Hex("00 00 80 40 AA 80"), raster);
    const TPicture whiteFirst = DecodePicture(palette("FF FF FF 00", "00 00 00 00"));
    ConverteBitmapParaRaster(whiteFirst, true, w, h, raster);
    EXPECT_HEX_EQ(kMonoPlain, raster);
}

TPicture Picture(int width, int height, std::vector<uint8_t> rgba) {
    TPicture p;
    p.Width = width;
    p.Height = height;
    p.Rgba = std::move(rgba);
    return p;
}

TEST(BitmapToRasterTest, LuminanceRuleAndAlphaOnWhite) {
    // Row 0: black, white, red (76), grey 127, grey 128, blue (28), transparent black,
    // half-transparent black. Row 1: green (150), yellow (225), six blacks.
    const TPicture png = CarregarImagemArquivo(kImages + "colour_alpha_8x2.png");
    EXPECT_EQ(png.BitsPerPixel, 32);
    struct Case {
        bool Inverter;
        uint8_t Limiar;
        const char* Expected;
    };
    for (const Case& c : {Case{true, 127, "B5 3F"}, Case{false, 127, "4A C0"},
                          Case{true, 200, "BD BF"}, Case{true, 0, "80 3F"}}) {
        int w = 0;
        int h = 0;
        TBytes raster;
        ConverteBitmapParaRaster(png, c.Inverter, w, h, raster, c.Limiar);
        EXPECT_EQ(w, 8);
        EXPECT_EQ(h, 2);
        EXPECT_HEX_EQ(Hex(c.Expected), raster) << c.Inverter << " " << int{c.Limiar};
    }
}

TEST(BitmapToRasterTest, RowsEndOnWholeBytesAndBadPicturesFail) {
    // 9 x 2: one dark pixel at the end of each row.
    std::vector<uint8_t> rgba(9 * 2 * 4, 255);
    for (int y = 0; y < 2; ++y) std::fill_n(rgba.begin() + (y * 9 + 8) * 4, 3, 0);
    int w = 0;
    int h = 0;
    TBytes raster;
    ConverteBitmapParaRaster(Picture(9, 2, rgba), true, w, h, raster);
    EXPECT_EQ(w, 9);
    EXPECT_HEX_EQ(Hex("00 80 00 80"), raster);

    EXPECT_EQ("EPosImage: Imagem inválida: 9x3 pontos com 72 bytes", MessageOf([&] {
                  ConverteBitmapParaRaster(Picture(9, 3, rgba), true, w, h, raster);
              }));
    ConverteBitmapParaRaster(Picture(0, 0, {}), true, w, h, raster);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(raster, "");
}

TEST(LoadPictureTest, OneBitBmpGoesThroughTheBmpPath) {
    for (const char* name : {"mono_10x3.bmp", "mono_10x3_topdown.bmp"}) {
        SCOPED_TRACE(name);
        const TPicture picture = CarregarImagemArquivo(kImages + name);
        EXPECT_EQ(picture.BitsPerPixel, 1);
        EXPECT_EQ(picture.Width, 10);
        EXPECT_EQ(picture.Height, 3);
        ASSERT_EQ(picture.Rgba.size(), 10u * 3u * 4u);
        EXPECT_EQ(picture.Rgba[(1 * 10 + 0) * 4], 0);    // row 1 starts black
        EXPECT_EQ(picture.Rgba[(1 * 10 + 1) * 4], 255);  // then white
        int w = 0;
        int h = 0;
        TBytes raster;
        // One-bit pictures always convert with inversion, whatever the caller asks.
        ConverteBitmapParaRaster(picture, false, w, h, raster);
        EXPECT_EQ(w, 16);
        EXPECT_EQ(h, 3);
        EXPECT_HEX_EQ(kMonoInverted, raster);
    }
}

TEST(LoadPictureTest, GifAndJpegDecode) {
    const TPicture gif = CarregarImagemArquivo(kImages + "mono_10x3.gif");
    int w = 0;
    int h = 0;
    TBytes raster;
    ConverteBitmapParaRaster(gif, true, w, h, raster);
    EXPECT_EQ(w, 10);
    EXPECT_HEX_EQ(kMonoInverted, raster);

    // 16 x 8, left half black: JPEG blocks of 8 keep the edge sharp enough for the threshold.
    std::vector<uint8_t> rgb(16 * 8 * 3, 255);
    for (int y = 0; y < 8; ++y) std::fill_n(rgb.begin() + y * 16 * 3, 8 * 3, 0);
    const auto file = std::filesystem::path(::testing::TempDir()) /
                      ("graphics_" + std::to_string(std::random_device{}()) + ".jpg");
    ASSERT_NE(0, stbi_write_jpg(file.string().c_str(), 16, 8, 3, rgb.data(), 100));
    const TPicture jpeg = CarregarImagemArquivo(file.string());
    std::filesystem::remove(file);
    ConverteBitmapParaRaster(jpeg, true, w, h, raster);
    EXPECT_EQ(jpeg.BitsPerPixel, 24);
    EXPECT_HEX_EQ(Hex("FF 00 FF 00 FF 00 FF 00 FF 00 FF 00 FF 00 FF 00"), raster);
}

TEST(LoadPictureTest, NonAsciiFileNamesAreUtf8) {
    const auto dir = std::filesystem::path(::testing::TempDir()) /
                     ("graphics_" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
    const std::string name = (dir / "logotipo_").string() + "pa\xC3\xA7oca.gif";
    std::filesystem::copy_file(kImages + "mono_10x3.gif",
                               std::filesystem::path(std::u8string(name.begin(), name.end())));
    const TPicture picture = CarregarImagemArquivo(name);
    std::filesystem::remove_all(dir);
    EXPECT_EQ(picture.Width, 10);
}

TEST(LoadPictureTest, MissingUnreadableAndHostileFiles) {
    EXPECT_EQ("EPosPrinterException: Arquivo: /nonexistent/logo.png não encontrado",
              MessageOf([] { CarregarImagemArquivo("/nonexistent/logo.png"); }));
    EXPECT_EQ("EPosPrinterException: Arquivo: " + kImages + " não encontrado",
              MessageOf([] { CarregarImagemArquivo(kImages); }));

    const std::string notImage = ReadFixture("logo_576x40.png").substr(0, 60);
    EXPECT_EQ(0u, MessageOf([&] {
                      DecodePicture("just some text");
                  }).find("EPosImage: Imagem inválida ou formato não suportado ("));
    EXPECT_EQ(0u, MessageOf([&] {
                      DecodePicture(notImage);
                  }).find("EPosImage: Imagem inválida ou formato não suportado ("));
    EXPECT_EQ("EPosImage: Imagem grande demais: 100000x100000 pontos",
              MessageOf([] { CarregarImagemArquivo(kImages + "huge_claim.bmp"); }));

    // A PNG header claiming 16384 x 8192 (512 MiB of pixels) is refused before any pixel
    // memory is taken.
    TBytes bomb = ReadFixture("colour_alpha_8x2.png");
    bomb.replace(16, 8, Hex("00 00 40 00 00 00 20 00"));
    EXPECT_EQ("EPosImage: Imagem grande demais: 16384x8192 pontos",
              MessageOf([&] { DecodePicture(bomb); }));
}

// A grey 8 x 8 baseline JPEG with one-code tables; `beforeFrame` and `afterFrame` are extra
// segments put before the frame header and after the tables.
TBytes TinyJpeg(const TBytes& beforeFrame, const TBytes& afterFrame) {
    TBytes quant = Hex("00") + TBytes(64, '\x01');
    return Hex("FF D8") + beforeFrame + Hex("FF DB 00 43") + quant +
           Hex("FF C0 00 0B 08 00 08 00 08 01 01 11 00") +
           Hex("FF C4 00 14 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00") +
           Hex("FF C4 00 14 10 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00") + afterFrame +
           Hex("FF DA 00 08 01 01 00 00 3F 00 3F FF D9");
}

TEST(LoadPictureTest, JpegHuffmanTablesTheDecoderCannotHoldAreRefused) {
    // 300 codes of 16 bits in a table no scan uses: the decoder would write them past its
    // 256-entry table and still answer with a picture.
    const TBytes oversized =
        Hex("FF C4 01 3F 01") + TBytes(14, '\0') + Hex("FF 2D") + TBytes(300, '\0');
    // An application payload is skipped unread, so FF C4 bytes inside it are not a table.
    const TBytes exif =
        Hex("FF E1 00 1D") + "Exif" + Hex("00 00 FF C4 00 40 00") + TBytes(16, '\xFF');
    const std::string refused =
        "EPosImage: Imagem inválida ou formato não suportado (bad DHT header)";
    EXPECT_EQ(8, DecodePicture(TinyJpeg({}, {})).Width);
    EXPECT_EQ(8, DecodePicture(TinyJpeg(exif, {})).Width);
    EXPECT_EQ(refused, MessageOf([&] { DecodePicture(TinyJpeg({}, oversized)); }));
    EXPECT_EQ(refused, MessageOf([&] { DecodePicture(TinyJpeg(oversized, {})); }));
    // A scan naming tables no segment defined would be decoded with uninitialised tables.
    TBytes undefinedTables = TinyJpeg({}, {});
    undefinedTables.replace(undefinedTables.size() - 9, 6, Hex("01 01 11 00 3F 00"));
    EXPECT_EQ("EPosImage: Imagem inválida ou formato não suportado (bad SOS header)",
              MessageOf([&] { DecodePicture(undefinedTables); }));
    // Found by the picture fuzzer: a table of 8 x 255 codes right after the frame header.
    EXPECT_EQ(refused, MessageOf([&] {
                  DecodePicture(TinyJpeg({}, Hex("FF C4 00 14 00 01 00 00 00 00 04 00 FF FF FF "
                                                 "FF FF FF FF FF 00 00")));
              }));
}

TEST(LoadPictureTest, PicturesWithoutDotsAreRefused) {
    // Found by the picture fuzzer: a GIF of 0 x 3 dots that the decoder hands back as a picture.
    const TBytes gif =
        Hex("47 49 46 38 39 61 00 00 03 00 80 09 00 00 00 00 FF FF FF 2C 00 00 00 00 "
            "00 00 00 00 FD 00 00 00 00 00 80 8F 94 C7 BF 30 FF FF FF CF FB AC 00 3B");
    EXPECT_EQ("EPosImage: Imagem inválida ou formato não suportado (0x3 pontos)",
              MessageOf([&] { DecodePicture(gif); }));
}

TEST(LoadPictureTest, EmptyPngDataChunkIsAllowed) {
    // Found by the picture fuzzer: the format allows a data chunk of no bytes.
    TBytes png = ReadFixture("colour_alpha_8x2.png");
    const std::size_t data = png.find("IDAT");
    ASSERT_NE(TBytes::npos, data);
    png.insert(data - 4, Hex("00 00 00 00 49 44 41 54 35 AF 06 1E"));
    const TPicture picture = DecodePicture(png);
    EXPECT_EQ(8, picture.Width);
    EXPECT_EQ(2, picture.Height);
}

TEST(AsciiRowsTest, RowsToRaster) {
    struct Case {
        std::vector<std::string> Rows;
        int W, H;
        const char* Expected;
    };
    const std::vector<Case> cases = {
        {{"1", "0", "1"}, 1, 3, "80 00 80"},
        {{}, 0, 0, ""},
        // Every row takes the first row's byte count, even when that is a whole byte.
        {{"11111111", "1", "111111111"}, 8, 3, "FF 80 FF"},
        {{"1x1", "1111"}, 3, 2, "A0 F0"},
        {{"0000000011"}, 10, 1, "00 C0"},
    };
    for (const auto& c : cases) {
        int w = -1;
        int h = -1;
        TBytes raster = "stale";
        ConverteAscIIParaRaster(c.Rows, w, h, raster);
        EXPECT_EQ(w, c.W) << c.Expected;
        EXPECT_EQ(h, c.H) << c.Expected;
        EXPECT_HEX_EQ(Hex(c.Expected), raster);
    }
}

TEST(AsciiRowsTest, RasterToRowsAndColumns) {
    std::vector<std::string> rows = {"stale"};
    RasterStrToAscII(Hex("80 01 FF"), 8, false, rows);
    EXPECT_EQ(rows, (std::vector<std::string>{"10000000", "00000001", "11111111"}));
    RasterStrToAscII(Hex("80 01 FF"), 9, true, rows);  // the incomplete row is dropped
    EXPECT_EQ(rows, (std::vector<std::string>{"0111111111111110"}));
    EXPECT_EQ("EPosImage: RasterStrToAscII: AWidth é obrigatório",
              MessageOf([&] { RasterStrToAscII(Hex("80"), 0, false, rows); }));
    EXPECT_TRUE(rows.empty());

    std::vector<TBytes> bands;
    // Fewer rows than the band asks for: one byte a column.
    ConverteAscIIParaColunas({"1", "1"}, 3, bands);
    ASSERT_EQ(bands.size(), 1u);
    EXPECT_HEX_EQ(Hex("C0 00 00 00 00 00 00 00"), bands[0]);

    // Band height 0: one band with the whole height, 10 rows giving two bytes a column.
    std::vector<std::string> tall(10, "0");
    tall[0] = "01";
    tall[9] = "11";
    bands.clear();
    ConverteAscIIParaColunas(tall, 0, bands);
    ASSERT_EQ(bands.size(), 1u);
    EXPECT_HEX_EQ(Hex("00 40 80 40") + TBytes(12, '\0'), bands[0]);

    // 30 rows in bands of 24 dots.
    bands.clear();
    std::vector<std::string> thirty(30, "1");
    ConverteAscIIParaColunas(thirty, 3, bands);
    ASSERT_EQ(bands.size(), 2u);
    EXPECT_HEX_EQ(Hex("FF FF FF") + TBytes(21, '\0'), bands[0]);
    EXPECT_HEX_EQ(Hex("FC 00 00") + TBytes(21, '\0'), bands[1]);

    bands.clear();
    ConverteAscIIParaColunas({}, 3, bands);
    EXPECT_TRUE(bands.empty());
}

}  // namespace
}  // namespace ruvelo

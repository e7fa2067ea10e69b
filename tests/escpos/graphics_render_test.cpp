// A PNG logo printed through a document's "<bmp>" block by the real ruvelo-print process: the
// GS ( L picture that comes out must hold exactly the logo's dark pixels.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/errors.h"
#include "posprinter/hex_helpers.h"

namespace ruvelo {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The drawing rule of tools/graphics/make_image_fixtures.py for logo_576x40.png: a frame two
// dots wide with transparent corners, and dark blue stripes inside on near-white.
bool LogoIsDark(int x, int y) {
    if ((x < 4 || x >= 572) && (y < 4 || y >= 36)) return false;
    if (x < 2 || x >= 574 || y < 2 || y >= 38) return true;
    return (x + y) % 16 < 5;
}

unsigned Word(const TBytes& b, std::size_t at) {
    return static_cast<uint8_t>(b[at]) + 256u * static_cast<uint8_t>(b[at + 1]);
}

class GraphicsRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path() /
              (std::string("ruvelo-graphics-") + info->name() + "-" +
               std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        fs::create_directories(dir);
        ASSERT_TRUE(fs::exists(Exe())) << Exe() << " was not built";
    }
    void TearDown() override {
        // Under wine a finished child can hold its folder a moment longer; cleanup never fails a
        // test.
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    static fs::path Exe() {
        fs::path exe = fs::path(RUVELO_BIN_DIR) / "ruvelo-print";
        if (!fs::exists(exe)) exe += ".exe";
        return exe;
    }

    // Renders `document`; returns whether ruvelo-print exited with 0.
    bool Render(const std::string& document) {
        {
            std::ofstream doc(dir / "doc.txt", std::ios::binary);
            doc << document;
        }
        const std::string cmd = "\"" + Exe().string() + "\" render \"" +
                                (dir / "doc.txt").string() + "\" > \"" + (dir / "out").string() +
                                "\" 2> \"" + (dir / "err").string() + "\"";
        // cmd.exe drops the first and last quote of a line that starts with one.
        const bool windows = Exe().extension() == ".exe";
        const int rc = std::system((windows ? "\"" + cmd + "\"" : cmd).c_str());
        out = ReadFile(dir / "out");
        err = ReadFile(dir / "err");
        return rc == 0;
    }

    fs::path dir;
    TBytes out;
    std::string err;
};

TEST_F(GraphicsRenderTest, PngLogoComesOutAsGsParenLWithItsDarkPixels) {
    const std::string logo = std::string(RUVELO_FIXTURES_DIR) + "/images/logo_576x40.png";
    ASSERT_TRUE(Render("Antes\n<bmp>" + logo + "</bmp>\nDepois\n")) << err;

    const std::size_t at = out.find("\x1D\x28\x4C");
    ASSERT_NE(at, TBytes::npos) << "no GS ( L in the output";
    const std::size_t bodySize = Word(out, at + 3);
    ASSERT_EQ(out.substr(at + 5, 6), TBytes("\x30\x70\x30\x01\x01\x31"));
    const unsigned width = Word(out, at + 11);
    const unsigned height = Word(out, at + 13);
    ASSERT_EQ(width, 576u);
    ASSERT_EQ(height, 40u);
    const unsigned bytesPerRow = (width + 7) / 8;
    ASSERT_EQ(bodySize, 10u + bytesPerRow * height);
    ASSERT_GE(out.size(), at + 5 + bodySize + 7);
    const TBytes raster = out.substr(at + 15, bytesPerRow * height);
    EXPECT_EQ(out.substr(at + 5 + bodySize, 7), TBytes("\x1D\x28\x4C\x02\x00\x30\x32", 7));

    int mismatches = 0;
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            const bool dot =
                static_cast<uint8_t>(raster[y * bytesPerRow + x / 8]) & (0x80 >> (x % 8));
            if (dot != LogoIsDark(static_cast<int>(x), static_cast<int>(y)) && ++mismatches < 5) {
                ADD_FAILURE() << "dot at " << x << "," << y << " is " << dot;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
    // The text around the picture is still there, in order.
    EXPECT_LT(out.find("Antes"), at);
    EXPECT_NE(out.find("Depois", at + 5 + bodySize), TBytes::npos);
}

std::string Base64(const TBytes& bytes) {
    static const char* kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t v = static_cast<uint8_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<uint8_t>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) v |= static_cast<uint8_t>(bytes[i + 2]);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kAlphabet[v & 63] : '=';
    }
    return out;
}

TEST_F(GraphicsRenderTest, BmpStreamAndBitRowsBlocks) {
    const TBytes bmp = ReadFile(fs::path(RUVELO_FIXTURES_DIR) / "images" / "mono_10x3.bmp");
    ASSERT_TRUE(Render("<bmp>" + Base64(bmp) + "</bmp><bmp>1010101010\n0101010101</bmp>")) << err;
    // The one-bit BMP prints its black pixels, in rows of whole bytes with blank padding.
    const TBytes stream = testing::Hex(
        "1D 28 4C 10 00 30 70 30 01 01 31 10 00 03 00 FF C0 80 40 AA 80 1D 28 4C 02 00 30 32");
    const std::size_t first = out.find(stream);
    EXPECT_NE(first, TBytes::npos) << testing::AnnotatedHex(out);
    const TBytes rows = testing::Hex(
        "1D 28 4C 0E 00 30 70 30 01 01 31 0A 00 02 00 AA 80 55 40 1D 28 4C 02 00 30 32");
    EXPECT_NE(out.find(rows, first), TBytes::npos) << testing::AnnotatedHex(out);
}

TEST_F(GraphicsRenderTest, BadPicturesFailTheRenderWithTheirMessage) {
    const std::string images = std::string(RUVELO_FIXTURES_DIR) + "/images/";
    EXPECT_FALSE(Render("<bmp>" + images + "missing.png</bmp>"));
    EXPECT_NE(err.find("Arquivo: " + images + "missing.png não encontrado"), std::string::npos)
        << err;
}

TEST_F(GraphicsRenderTest, PictureCutShortPrintsWhatItHasWithOneWarning) {
    const std::string images = std::string(RUVELO_FIXTURES_DIR) + "/images/";
    const TBytes bmp = ReadFile(fs::path(images) / "truncated.bmp");
    ASSERT_TRUE(Render("<bmp>" + images + "truncated.bmp</bmp>A<bmp>" + Base64(bmp) + "</bmp>B"))
        << err;
    const TBytes picture = testing::Hex(
        "1D 28 4C 10 00 30 70 30 01 01 31 10 00 03 00 00 00 80 40 AA 80 1D 28 4C 02 00 30 32");
    EXPECT_NE(out.find(picture + "A" + picture + "B"), TBytes::npos) << testing::AnnotatedHex(out);
    // No line end: standard error is a text stream on Windows.
    const std::string aviso = "aviso: Imagem BMP truncada: 1 de 3 linhas impressas em branco";
    const std::size_t first = err.find(aviso);
    ASSERT_NE(first, std::string::npos) << err;
    EXPECT_NE(err.find(aviso, first + 1), std::string::npos) << err;  // once for each picture
}

}  // namespace
}  // namespace ruvelo

// The ESC/POS scanner and the readable rendering of the virtual printer.
#include "simulator/escpos_renderer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ruvelo::simulator {
namespace {

using namespace std::string_literals;

// One table row: a label shown on failure, the raw bytes given to RenderEscPos, and the exact
// readable text it must return.
struct TRenderCase {
    const char* Name;
    TBytes Input;
    std::string Expected;
};

// Builds a complete QR code command sequence whose symbol data is `data`; the renderer is expected
// to show it as [QR:data].
TBytes QrCode(const std::string& data) {
    TBytes out = "\x1D(k\x04\x00\x31\x41\x32\x00"s + "\x1D(k\x03\x00\x31\x43\x04"s +
                 "\x1D(k\x03\x00\x31\x45\x30"s;
    const size_t n = data.size() + 3;
    // The length is written little-endian, low byte first, so 17 becomes 0x11 followed by 0x00.
    out += "\x1D(k"s + static_cast<char>(n & 0xFF) + static_cast<char>(n >> 8) + "\x31\x50\x30"s +
           data;
    return out + "\x1D(k\x03\x00\x31\x51\x30"s;
}

// A 16 x 3 raster through GS ( L; its data holds 0A and 1B bytes that must not read as commands.
TBytes Raster() {
    return "\x1D(L\x10\x00\x30\x70\x30\x01\x01\x31\x10\x00\x03\x00"s + "\x0A\x1B\x40\x0A\x1B\x40"s +
           "\x1D(L\x02\x00\x30\x32"s;
}

// The cases cover style marks emitted once per change, text decoded to UTF-8 under the active code
// page, marks for commands, and trailing commands that are cut off, which are reported with their
// byte count.
TEST(EscPosRendererTest, RendersCommandsAsMarksAndTextAsUtf8) {
    const std::vector<TRenderCase> cases = {
        {"bold through ESC !", "\x1B!\x08x\x1B!\x00y"s, "[BOLD]x[/BOLD]y"},
        {"wide and tall together", "\x1B!\x30T\x1B!\x00"s, "[WIDE][TALL]T[/WIDE][/TALL]"},
        {"bold through ESC E and GS ! size", "\x1B\x45\x01\x1D!\x11z"s, "[BOLD][WIDE][TALL]z"},
        {"repeated state shows once",
         "\x1B!\x08\x1B\x45\x01"
         "a"s,
         "[BOLD]a"},
        {"windows-1252 text", "P\xE3o de a\xE7\xFA\x63\x61r \x80"s, "Pão de açúcar €"},
        {"code page 850 after ESC t 2", "\x1Bt\x02\x83o \xC6"s, "[CODEPAGE 2]âo ã"},
        {"init, spacing and code page", "\x1B@\x1B\x33\x05\x1Bt\x10"s,
         "[INIT][SPACING 5][CODEPAGE 16]"},
        {"line feeds stay, CR vanishes", "a\r\nb\n"s, "a\nb\n"},
        {"alignment", "\x1B\x61\x01x\x1B\x61\x02y\x1B\x61\x00"s, "[CENTER]x[RIGHT]y[LEFT]"},
        {"cuts", "\x1DV\x00\x1DV\x01\x1DV\x42\x05"s, "[CUT][PARTIAL CUT][PARTIAL CUT]"},
        {"qr code", QrCode("https://x.br/1"), "[QR:https://x.br/1]"},
        {"code 128 with code set", "\x1Dw\x02\x1Dh\x32\x1DH\x00\x1Dk\x49\x05{BA12"s,
         "[BARCODE:CODE128:{BA12]"},
        {"ean13 function A",
         "\x1Dk\x02"
         "7891234567895\x00"s,
         "[BARCODE:EAN13:7891234567895]"},
        {"raster picture", Raster(), "[IMAGE 16×3]"},
        {"raster through GS v 0", "\x1Dv0\x00\x02\x00\x01\x00\xFF\x0A"s, "[IMAGE 16×1]"},
        {"column band",
         "\x1B*\x21\x02\x00"
         "abcdef\x0A"s,
         "[IMAGE 2×24]\n"},
        {"drawer, beep and form feed", "\x1Bp\x00\x32\xC8\x1B(A\x05\x00\x61\x64\x01\x32\x32\x0C"s,
         "[DRAWER 1][BEEP][FF]"},
        {"stored logo", "\x1D(L\x06\x00\x30\x45\x20\x20\x01\x01"s, "[LOGO   ]"},
        {"status request", "\x10\x04\x01"s, "[STATUS 1]"},
        {"command cut off at the end", "ok\x1D(k\x10\x00\x31"s, "ok[INCOMPLETO: 6 bytes]"},
        {"lone escape at the end", "ok\x1B"s, "ok[INCOMPLETO: 1 bytes]"},
    };
    // EXPECT_EQ does not stop the loop, so every case runs even after a failure, and the streamed
    // name identifies the case that failed.
    for (const TRenderCase& c : cases) {
        EXPECT_EQ(RenderEscPos(c.Input), c.Expected) << c.Name;
    }
}

// Every prefix of a stream is either split into whole pieces or stops at an incomplete command;
// the pieces of the whole stream add up to its length. This is what lets the printer answer
// status requests while a job is still arriving.
TEST(EscPosRendererTest, ScannerNeverOverrunsAPrefixOfTheStream) {
    const TBytes stream = "\x1B@T\xE9xt\n"s + QrCode("abc") + Raster() + "\x10\x04\x01"s +
                          "\x1Dk\x02"
                          "123\x00"s +
                          "\x1DI\x42"s + "\x1DV\x00"s;
    // Every prefix length from 1 to the full size is tried, so every possible split point inside
    // each multi-byte command is covered.
    for (size_t end = 1; end <= stream.size(); ++end) {
        const std::string_view prefix(stream.data(), end);
        size_t pos = 0;
        TEscPosPiece piece;
        // A false return ends scanning of this prefix; it must come instead of a piece that would
        // run past the prefix end.
        while (pos < prefix.size() && ScanEscPos(prefix, pos, piece)) {
            // A zero-length piece would leave pos unchanged and loop forever.
            ASSERT_GT(piece.Length, 0u);
            pos += piece.Length;
            ASSERT_LE(pos, prefix.size()) << "prefix " << end;
        }
        // Only the complete stream must be consumed to its end; shorter prefixes may stop early at
        // a command that is cut off.
        if (end == stream.size()) {
            EXPECT_EQ(pos, stream.size());
        }
    }
}

// Besides the kind and the parameter, the scanner reports how many bytes each request spans.
TEST(EscPosRendererTest, ScannerReportsStatusAndInformationRequests) {
    TEscPosPiece piece;
    ASSERT_TRUE(ScanEscPos("\x10\x04\x04"s, 0, piece));
    EXPECT_EQ(piece.Kind, TEscPosPiece::TKind::StatusRequest);
    EXPECT_EQ(piece.Parameter, 4);
    // This request carries one more byte, so its piece is four bytes long, not three.
    ASSERT_TRUE(ScanEscPos("\x10\x04\x08\x01"s, 0, piece));
    EXPECT_EQ(piece.Length, 4u);
    ASSERT_TRUE(ScanEscPos("\x1DI\x42"s, 0, piece));
    EXPECT_EQ(piece.Kind, TEscPosPiece::TKind::InfoRequest);
    EXPECT_EQ(piece.Parameter, 0x42);
    // Two bytes are not yet a whole real-time request, so the scanner returns false instead of a
    // piece.
    EXPECT_FALSE(ScanEscPos("\x10\x04"s, 0, piece));
}

}  // namespace
}  // namespace ruvelo::simulator

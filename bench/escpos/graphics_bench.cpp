// Picture throughput: a 576 x 400 PNG loaded, converted and encoded as GS ( L, and the parts.
#include <benchmark/benchmark.h>

#include <string>

#include "escpos/epson_graphics.h"
#include "escpos/pos_image.h"

namespace {

// RUVELO_FIXTURES_DIR comes from the build, so the path is fixed at compile time.
const std::string kPng = std::string(RUVELO_FIXTURES_DIR) + "/images/ramp_576x400.png";

void BM_PngFileToGsL(benchmark::State& state) {
    const ruvelo::TEpsonLogoSettings logo;
    for (auto _ : state) {
        // Loading inside the loop times the file read and PNG decode as well as the conversion and
        // encoding.
        const ruvelo::TPicture picture = ruvelo::CarregarImagemArquivo(kPng);
        int w = 0;
        int h = 0;
        ruvelo::TBytes raster;
        ruvelo::ConverteBitmapParaRaster(picture, true, w, h, raster);
        benchmark::DoNotOptimize(ruvelo::EpsonImprimirImagemRasterStr(
            raster, w, h, logo, "\x1B\x33\x10", "\x1B\x33\x05"));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PngFileToGsL)->Unit(benchmark::kMillisecond);

void BM_LuminanceToRaster(benchmark::State& state) {
    // Here the picture is loaded once, outside the loop, so only the luminance-to-raster
    // conversion is timed.
    const ruvelo::TPicture picture = ruvelo::CarregarImagemArquivo(kPng);
    for (auto _ : state) {
        int w = 0;
        int h = 0;
        ruvelo::TBytes raster;
        ruvelo::ConverteBitmapParaRaster(picture, true, w, h, raster);
        benchmark::DoNotOptimize(raster);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LuminanceToRaster)->Unit(benchmark::kMicrosecond);

// A 576 x 400 one-bit BMP stream, as a Base64 "<bmp>" block delivers it.
void BM_MonochromeBmpToRaster(benchmark::State& state) {
    // Rows of '0' with a '1' every seventh column, shifted one column per row, giving diagonal
    // stripes; row 2 has ones at columns 2, 9, 16 and so on.
    std::vector<std::string> rows(400, std::string(576, '0'));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t c = r % 7; c < 576; c += 7) rows[r][c] = '1';
    }
    int w = 0;
    int h = 0;
    ruvelo::TBytes raster;
    // The ASCII rows give a packed raster of 576 / 8 = 72 bytes per row, which the loop below
    // copies row by row.
    ruvelo::ConverteAscIIParaRaster(rows, w, h, raster);
    ruvelo::TBytes bmp = "BM";
    const auto put32 = [&bmp](uint32_t v) {
        for (int i = 0; i < 4; ++i) bmp.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    // 72 bytes per row is already a multiple of 4, so BMP rows need no padding: 72 × 400 = 28800
    // bytes.
    const uint32_t imageSize = 72 * 400;
    // File size: a 14-byte file header, a 40-byte info header and two 4-byte palette entries make
    // the 62 bytes before the pixels.
    put32(62 + imageSize);
    put32(0);
    // Pixel data starts right after those 62 bytes.
    put32(62);
    put32(40);
    put32(576);
    // A positive height means the rows are stored bottom-up.
    put32(400);
    put32(0x00010001);  // one plane, one bit
    // Compression 0 means uncompressed pixels.
    put32(0);
    put32(imageSize);
    put32(2835);
    put32(2835);
    // Two palette colours; the 0 that follows marks all of them as important.
    put32(2);
    put32(0);
    // Palette entry 0 is black and entry 1 is white, so a set bit is a white dot in the file.
    put32(0);
    put32(0x00FFFFFF);
    // Rows are written last first, to match the bottom-up height.
    for (int r = 399; r >= 0; --r) bmp += raster.substr(static_cast<std::size_t>(r) * 72, 72);
    for (auto _ : state) {
        ruvelo::TBytes out;
        // Only the BMP parse and conversion are timed; the stream is built once above.
        ruvelo::ConverteBMPParaRaster(bmp, true, w, h, out);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MonochromeBmpToRaster)->Unit(benchmark::kMicrosecond);

}  // namespace

// Fuzzes the BMP readers: the monochrome stream conversion and the one-bit file rewrite. Any
// input must end in a raster that holds exactly what its size announces, or in EPosImage.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "escpos/pos_image.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

void CheckRaster(int width, int height, const ruvelo::TBytes& raster) {
    Check(width >= 1 && height >= 1);
    Check(raster.size() ==
          (static_cast<std::size_t>(width) + 7) / 8 * static_cast<std::size_t>(height));
}

bool LooksOneBit(const ruvelo::TBytes& b) {
    // An info header of 40 bytes or more, one plane, one bit a pixel.
    return b.size() >= 54 && b[0] == 'B' && b[1] == 'M' &&
           (static_cast<uint8_t>(b[14]) >= 40 || b[15] != 0 || b[16] != 0 || b[17] != 0) &&
           b[26] == 1 && b[27] == 0 && b[28] == 1 && b[29] == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const ruvelo::TBytes bytes(reinterpret_cast<const char*>(data), size);
    for (bool invert : {true, false}) {
        int w = 0;
        int h = 0;
        ruvelo::TBytes raster;
        try {
            ruvelo::ConverteBMPParaRaster(bytes, invert, w, h, raster);
            CheckRaster(w, h, raster);
        } catch (const ruvelo::EPosImage&) {
        }
    }
    // The decoder library is not ours to fuzz: only one-bit files reach the rewrite.
    if (!LooksOneBit(bytes)) return 0;
    ruvelo::TPicture picture;
    try {
        picture = ruvelo::DecodePicture(bytes);
    } catch (const ruvelo::EPosImage&) {
        return 0;
    }
    // A file that decoded must convert: the rewrite always yields a valid stream.
    Check(picture.BitsPerPixel == 1);
    Check(picture.Rgba.size() ==
          static_cast<std::size_t>(picture.Width) * static_cast<std::size_t>(picture.Height) * 4);
    int w = 0;
    int h = 0;
    ruvelo::TBytes raster;
    ruvelo::ConverteBitmapParaRaster(picture, true, w, h, raster);
    CheckRaster(w, h, raster);
    Check(h == picture.Height && w == (picture.Width + 7) / 8 * 8);
    return 0;
}

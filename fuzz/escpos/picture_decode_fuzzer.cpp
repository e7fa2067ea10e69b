// Ticket pictures (BMP, PNG, JPEG, GIF) come from files the store chooses: any bytes must decode
// to a picture whose pixels fill exactly its size and then convert to a raster, or raise EPosImage.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "escpos/pos_image.h"
#include "escpos/stb_image_config.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

// Headers announcing huge pictures are refused or decoded correctly by the size check; decoding
// millions of dots at every mutation would only slow the search down.
constexpr long kMaxFuzzDots = 1 << 20;

// The size a header announces, or 0. JPEG frames are found by hand: the decoder's own header
// reader must not see a JPEG before the product's checks have.
long AnnouncedDots(const uint8_t* data, std::size_t size) {
    if (size > 0 && data[0] == 0xFF) {
        for (std::size_t i = 0; i + 9 < size; ++i) {
            if (data[i] == 0xFF && data[i + 1] >= 0xC0 && data[i + 1] <= 0xC2) {
                return static_cast<long>(data[i + 5] << 8 | data[i + 6]) *
                       static_cast<long>(data[i + 7] << 8 | data[i + 8]);
            }
        }
        return 0;
    }
    int width = 0;
    int height = 0;
    int channels = 0;
    if (stbi_info_from_memory(data, static_cast<int>(size), &width, &height, &channels) == 0) {
        return 0;
    }
    return static_cast<long>(width) * height;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (AnnouncedDots(data, size) > kMaxFuzzDots) return 0;
    const ruvelo::TBytes bytes(reinterpret_cast<const char*>(data), size);
    ruvelo::TPicture picture;
    try {
        picture = ruvelo::DecodePicture(bytes);
    } catch (const ruvelo::EPosImage&) {
        return 0;
    }
    Check(picture.Width >= 1 && picture.Height >= 1);
    Check(picture.Rgba.size() ==
          static_cast<std::size_t>(picture.Width) * static_cast<std::size_t>(picture.Height) * 4);
    for (std::size_t i = 3; i < picture.Rgba.size(); i += 4) Check(picture.Rgba[i] == 255);
    int w = 0;
    int h = 0;
    ruvelo::TBytes raster;
    ruvelo::ConverteBitmapParaRaster(picture, false, w, h, raster);
    Check(h == picture.Height && w >= picture.Width);
    Check(raster.size() == (static_cast<std::size_t>(w) + 7) / 8 * static_cast<std::size_t>(h));
    return 0;
}

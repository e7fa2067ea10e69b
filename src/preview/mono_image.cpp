// Dot pictures and a small PNG writer: one-bit grey PNGs are a tenth of the size of the 8-bit ones
// a general image writer makes, which matters for a folder that keeps every ticket.
#include "preview/mono_image.h"

#include <zlib.h>

#include <algorithm>

namespace ruvelo::preview {

// Negative sizes clamp to 0, giving an empty picture. All dots start blank.
TMonoImage::TMonoImage(int width, int height)
    : FWidth(std::max(width, 0)),
      FHeight(std::max(height, 0)),
      FDots(static_cast<size_t>(FWidth) * static_cast<size_t>(FHeight), 0) {}

// Clips the rectangle to the picture. std::max(x0, x1) keeps the fill range from running
// backwards. For example, x = -5, w = 3 gives x0 = 0 and x1 = -2, so nothing is filled; a negative
// w behaves the same way.
void TMonoImage::FillRect(int x, int y, int w, int h, bool ink) {
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int x1 = std::min(x + w, FWidth), y1 = std::min(y + h, FHeight);
    for (int row = y0; row < y1; ++row) {
        uint8_t* line = FDots.data() + static_cast<size_t>(row) * static_cast<size_t>(FWidth);
        std::fill(line + x0, line + std::max(x0, x1), ink ? 1 : 0);
    }
}

// Rows sit one after another in the vector, so new rows appended by resize come out zero-filled
// and the existing dots keep their place.
void TMonoImage::GrowTo(int height) {
    if (height <= FHeight) return;
    FHeight = height;
    FDots.resize(static_cast<size_t>(FWidth) * static_cast<size_t>(FHeight), 0);
}

// In the scaled path, each inked source dot becomes an sx by sy block drawn through FillRect,
// which clips it. For example, with sx = sy = 2, the dot at (3, 1) fills the 2 x 2 block at (x +
// 6, y + 2).
void TMonoImage::Draw(const TMonoImage& src, int x, int y, int sx, int sy, bool ink) {
    if (sx != 1 || sy != 1) {
        for (int row = 0; row < src.FHeight; ++row) {
            const uint8_t* line =
                src.FDots.data() + static_cast<size_t>(row) * static_cast<size_t>(src.FWidth);
            for (int col = 0; col < src.FWidth; ++col) {
                if (line[col] != 0) FillRect(x + col * sx, y + row * sy, sx, sy, ink);
            }
        }
        return;
    }
    // One to one, clipped once: the path every character and every line of a ticket takes.
    const int col0 = std::max(0, -x), col1 = std::min(src.FWidth, FWidth - x);
    const int row0 = std::max(0, -y), row1 = std::min(src.FHeight, FHeight - y);
    const uint8_t value = ink ? 1 : 0;
    for (int row = row0; row < row1; ++row) {
        const uint8_t* from =
            src.FDots.data() + static_cast<size_t>(row) * static_cast<size_t>(src.FWidth);
        uint8_t* to = FDots.data() + static_cast<size_t>(y + row) * static_cast<size_t>(FWidth) +
                      static_cast<size_t>(x);
        for (int col = col0; col < col1; ++col) {
            // Only inked source dots are written. Blank source dots leave the destination as it
            // was, so overlapping draws add up.
            if (from[col] != 0) to[col] = value;
        }
    }
}

// Reversing the row-major vector flips the rows and the columns in one pass.
TMonoImage TMonoImage::Rotated180() const {
    TMonoImage out(FWidth, FHeight);
    std::reverse_copy(FDots.begin(), FDots.end(), out.FDots.begin());
    return out;
}

namespace {

// PNG stores its integers most significant byte first.
void AppendBe32(TBytes& out, uint32_t value) {
    out += static_cast<char>((value >> 24) & 0xFF);
    out += static_cast<char>((value >> 16) & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
    out += static_cast<char>(value & 0xFF);
}

// The CRC covers the type and the data but not the length. The pointer is taken only after the
// append, since appending may move the string's buffer.
void AppendChunk(TBytes& out, const char* type, const TBytes& data) {
    AppendBe32(out, static_cast<uint32_t>(data.size()));
    const size_t typeAt = out.size();
    out.append(type, 4);
    out += data;
    const auto* start = reinterpret_cast<const Bytef*>(out.data() + typeAt);
    AppendBe32(out, static_cast<uint32_t>(crc32(0, start, static_cast<uInt>(data.size() + 4))));
}

}  // namespace

// A zero-sized picture is written as 1 x 1. Rows below the picture's height are filled white, so
// an empty picture comes out as one white pixel.
TBytes EncodePng(const TMonoImage& image) {
    const int width = std::max(image.Width(), 1);
    const int height = std::max(image.Height(), 1);
    // Rows are packed eight dots per byte, rounded up. For example, 576 dots take 72 bytes and 577
    // take 73. Padding bits get no ink and so turn white after the inversion.
    const size_t stride = (static_cast<size_t>(width) + 7) / 8;
    // Filter byte 0 then the packed row; in a grey PNG of depth 1 a 1 bit is white.
    TBytes raw((stride + 1) * static_cast<size_t>(height), '\0');
    for (int y = 0; y < height; ++y) {
        char* row = raw.data() + static_cast<size_t>(y) * (stride + 1) + 1;
        if (y >= image.Height()) {
            std::fill(row, row + stride, static_cast<char>(0xFF));
            continue;
        }
        const uint8_t* dots =
            image.Dots().data() + static_cast<size_t>(y) * static_cast<size_t>(image.Width());
        for (size_t i = 0; i < stride; ++i) {
            unsigned byte = 0;
            for (size_t bit = 0; bit < 8; ++bit) {
                const size_t x = i * 8 + bit;
                if (x < static_cast<size_t>(image.Width()) && dots[x] != 0) byte |= 0x80u >> bit;
            }
            // Inverted because ink is 1 in the picture while a 1 bit is white in this PNG format.
            row[i] = static_cast<char>(~byte & 0xFF);
        }
    }
    // compressBound gives the worst-case size. compress2 then replaces packedSize with the real
    // length.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    TBytes packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                  reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()),
                  6) != Z_OK) {
        throw ERuveloError("Falha ao compactar a imagem PNG");
    }
    packed.resize(packedSize);

    TBytes png("\x89PNG\r\n\x1A\n", 8);
    TBytes header;
    AppendBe32(header, static_cast<uint32_t>(width));
    AppendBe32(header, static_cast<uint32_t>(height));
    header += std::string("\x01\x00\x00\x00\x00", 5);  // depth 1, grey, deflate, no interlace
    AppendChunk(png, "IHDR", header);
    AppendChunk(png, "IDAT", packed);
    AppendChunk(png, "IEND", {});
    return png;
}

}  // namespace ruvelo::preview

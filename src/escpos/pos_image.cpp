// Picture conversions: BMP streams, decoded pictures and bit rows to raster strings and back.
#include "escpos/pos_image.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <memory>
#include <utility>
#include <vector>

#include "escpos/stb_image_config.h"

namespace ruvelo {
namespace {

constexpr const char* kNotMonochrome = "Imagem não é BMP Monocromática";

uint16_t ReadU16(const TBytes& b, std::size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) |
                                 (static_cast<uint8_t>(b[at + 1]) << 8));
}

uint32_t ReadU32(const TBytes& b, std::size_t at) {
    return static_cast<uint32_t>(ReadU16(b, at)) |
           (static_cast<uint32_t>(ReadU16(b, at + 2)) << 16);
}

int32_t ReadI32(const TBytes& b, std::size_t at) { return static_cast<int32_t>(ReadU32(b, at)); }

void PutU16(TBytes& b, uint32_t v) {
    b.push_back(static_cast<char>(v & 0xFF));
    b.push_back(static_cast<char>((v >> 8) & 0xFF));
}

void PutU32(TBytes& b, uint32_t v) {
    PutU16(b, v & 0xFFFF);
    PutU16(b, v >> 16);
}

// The printer commands carry sizes in two bytes, and a decompression bomb must not exhaust the
// memory of the store's PC: 64 Mi dots are some 14 m of 80 mm paper.
constexpr int64_t kMaxDimension = 65535;
constexpr int64_t kMaxPixels = int64_t{1} << 26;

void CheckDimensions(int64_t width, int64_t height) {
    if (width > kMaxDimension || height > kMaxDimension || width * height > kMaxPixels) {
        throw EPosImage(Format("Imagem grande demais: %lldx%lld pontos",
                               static_cast<long long>(width), static_cast<long long>(height)));
    }
}

bool IsOneBitBmp(const TBytes& bytes) {
    return bytes.size() >= 54 && bytes[0] == 'B' && bytes[1] == 'M' && ReadU32(bytes, 14) >= 40 &&
           ReadU16(bytes, 26) == 1 && ReadU16(bytes, 28) == 1;
}

// A one-bit BMP file rewritten the way a bitmap saves itself: info header, two-entry palette and
// bottom-up rows padded to 4 bytes, so top-down files and odd header values convert alike.
TPicture OneBitBmpPicture(const TBytes& bytes) {
    const uint32_t headerSize = ReadU32(bytes, 14);
    const int64_t width = ReadI32(bytes, 18);
    const int64_t storedHeight = ReadI32(bytes, 22);
    const int64_t height = storedHeight < 0 ? -storedHeight : storedHeight;
    if (ReadU32(bytes, 30) != 0) throw EPosImage(kNotMonochrome);  // compressed
    if (width < 1)
        throw EPosImage(Format("Largura do Bitmap [%lld] inválida", static_cast<long long>(width)));
    if (height < 1) {
        throw EPosImage(
            Format("Altura do Bitmap [%lld] inválida", static_cast<long long>(storedHeight)));
    }
    CheckDimensions(width, height);

    // Palette entries are B, G, R, reserved; a file without them gets black and white.
    uint8_t palette[2][4] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    const std::size_t paletteAt = 14 + static_cast<std::size_t>(headerSize);
    for (std::size_t i = 0; i < 2; ++i) {
        if (paletteAt + 4 * (i + 1) <= bytes.size() &&
            paletteAt + 4 * (i + 1) <= ReadU32(bytes, 10)) {
            std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(paletteAt + 4 * i), 4,
                        palette[i]);
        }
    }

    const int64_t stride = (width + 31) / 32 * 4;
    const int64_t dataAt = ReadU32(bytes, 10);
    // A file cut short still prints what it holds: missing rows take the lighter palette colour.
    const auto light = [](const uint8_t* e) { return 11u * e[0] + 59u * e[1] + 30u * e[2]; };
    const char blank = light(palette[1]) >= light(palette[0]) ? '\xFF' : '\x00';
    const auto fileSize = static_cast<int64_t>(bytes.size());

    TPicture picture;
    picture.Width = static_cast<int>(width);
    picture.Height = static_cast<int>(height);
    picture.BitsPerPixel = 1;
    const uint32_t imageSize = static_cast<uint32_t>(stride * height);
    TBytes& out = picture.SourceBmp;
    out.reserve(62 + imageSize);
    out += "BM";
    PutU32(out, 62 + imageSize);
    PutU32(out, 0);
    PutU32(out, 62);
    PutU32(out, 40);
    PutU32(out, static_cast<uint32_t>(width));
    PutU32(out, static_cast<uint32_t>(height));
    PutU16(out, 1);
    PutU16(out, 1);
    PutU32(out, 0);
    PutU32(out, imageSize);
    PutU32(out, 2835);
    PutU32(out, 2835);
    PutU32(out, 2);
    PutU32(out, 0);
    for (const auto& entry : palette) out.append(reinterpret_cast<const char*>(entry), 4);

    picture.Rgba.resize(static_cast<std::size_t>(width * height * 4));
    const TBytes blankRow(static_cast<std::size_t>(stride), blank);
    for (int64_t stored = 0; stored < height; ++stored) {
        // Stored row `stored` of a bottom-up output; a top-down source has it at the other end.
        const int64_t sourceRow = storedHeight < 0 ? height - 1 - stored : stored;
        const int64_t rowAt = dataAt + sourceRow * stride;
        // A row whose dots are all there prints even when its padding is cut off.
        TBytes rowBytes = blankRow;
        if (rowAt + (width + 7) / 8 <= fileSize) {
            const int64_t held = std::min(stride, fileSize - rowAt);
            rowBytes.replace(0, static_cast<std::size_t>(held), bytes,
                             static_cast<std::size_t>(rowAt), static_cast<std::size_t>(held));
        } else {
            ++picture.MissingRows;
        }
        const char* row = rowBytes.data();
        out.append(rowBytes);
        uint8_t* px = &picture.Rgba[static_cast<std::size_t>((height - 1 - stored) * width * 4)];
        for (int64_t x = 0; x < width; ++x, px += 4) {
            const auto byte = static_cast<uint8_t>(row[x / 8]);
            const uint8_t* entry = palette[(byte >> (7 - x % 8)) & 1];
            px[0] = entry[2];
            px[1] = entry[1];
            px[2] = entry[0];
            px[3] = 255;
        }
    }
    return picture;
}

// Two flaws of the decoder's JPEG reader (the version Debian ships) would let a file write or read
// outside its tables: a DHT segment may declare more than 256 codes (the format's own limit) and
// they are written past the 256-entry table; and a scan may name a Huffman table that no DHT
// segment defined, which is then read from uninitialised memory. Such files are refused before the
// decoder sees them. The walk reads the bytes as the decoder does: zeros past the end, segments in
// the same order, a scan's data up to the first marker other than a restart.
uint8_t ByteOrZero(const TBytes& b, std::size_t at) {
    return at < b.size() ? static_cast<uint8_t>(b[at]) : 0;
}

std::size_t ReadU16BigEndian(const TBytes& b, std::size_t at) {
    return static_cast<std::size_t>(ByteOrZero(b, at)) << 8 | ByteOrZero(b, at + 1);
}

class TJpegGuard {
public:
    explicit TJpegGuard(const TBytes& bytes) : b(bytes) {}

    // The reason to refuse the file, or nullptr when the decoder may read it.
    const char* Check() {
        if (NextMarker() != 0xD8) return nullptr;  // not read as a JPEG
        // Up to the frame header the decoder skips bytes between segments.
        int marker = -1;
        for (;;) {
            marker = NextMarker();
            while (marker < 0 && pos < b.size()) marker = NextMarker();
            if (marker < 0 || marker == 0xC0 || marker == 0xC1 || marker == 0xC2) break;
            if (!Segment(marker)) return Problem();
        }
        if (marker < 0) return nullptr;
        progressive = marker == 0xC2;
        pos += ReadU16BigEndian(b, pos);
        // After it, segments follow one another with no gap, and a scan's data ends at a marker.
        for (;;) {
            marker = NextMarker();
            if (marker < 0 || marker == 0xD9 || pos >= b.size()) return nullptr;
            if (marker == 0xDA) {
                if (!ScanTablesDefined()) return "bad SOS header";
                pos += ReadU16BigEndian(b, pos);
                SkipScanData();
            } else if (marker == 0xDC) {
                pos += 4;
            } else if (!Segment(marker)) {
                return Problem();
            }
        }
    }

private:
    // FF, any fill FFs, the code; -1 when the next byte is not FF.
    int NextMarker() {
        uint8_t x = ByteOrZero(b, pos++);
        if (x != 0xFF) return -1;
        while (x == 0xFF) x = ByteOrZero(b, pos++);
        return x;
    }

    // Tables, application data, comments and restart intervals; false to stop the walk (an
    // oversized table, or a segment the decoder gives up on).
    bool Segment(int marker) {
        if (marker == 0xC4) {
            if (!HuffmanTables()) return false;
        } else if (marker != 0xDB && marker != 0xDD && !(marker >= 0xE0 && marker <= 0xEF) &&
                   marker != 0xFE) {
            return false;
        }
        pos += ReadU16BigEndian(b, pos);
        return true;
    }

    bool HuffmanTables() {
        long remaining = static_cast<long>(ReadU16BigEndian(b, pos)) - 2;
        std::size_t at = pos + 2;
        while (remaining > 0) {
            const uint8_t kind = ByteOrZero(b, at);
            const unsigned tableClass = kind >> 4;
            const unsigned id = kind & 15;
            if (tableClass > 1 || id > 3) {
                return false;
            }
            std::size_t codes = 0;
            for (std::size_t i = 1; i <= 16; ++i) codes += ByteOrZero(b, at + i);
            if (codes > 256) {
                oversized = true;
                return false;
            }
            defined[tableClass][id] = true;
            at += 17 + codes;
            remaining -= static_cast<long>(17 + codes);
        }
        return true;
    }

    bool ScanTablesDefined() const {
        const std::size_t components = ByteOrZero(b, pos + 2);
        const std::size_t spectralStart = ByteOrZero(b, pos + 3 + 2 * components);
        const uint8_t approximation = ByteOrZero(b, pos + 5 + 2 * components);
        for (std::size_t i = 0; i < components; ++i) {
            const uint8_t tables = ByteOrZero(b, pos + 4 + 2 * i);
            const unsigned dc = tables >> 4;
            const unsigned ac = tables & 15;
            if (dc > 3 || ac > 3) return true;  // the decoder refuses it itself
            // A progressive file codes its DC first pass with the DC table, its AC passes with the
            // AC table, and DC refinements with no table at all.
            const bool needsDc = !progressive || (spectralStart == 0 && (approximation >> 4) == 0);
            const bool needsAc = !progressive || spectralStart != 0;
            if ((needsDc && !defined[0][dc]) || (needsAc && !defined[1][ac])) return false;
        }
        return true;
    }

    void SkipScanData() {
        while (pos + 1 < b.size()) {
            const uint8_t next = static_cast<uint8_t>(b[pos + 1]);
            if (static_cast<uint8_t>(b[pos]) == 0xFF && next != 0x00 && next != 0xFF &&
                !(next >= 0xD0 && next <= 0xD7)) {
                return;
            }
            ++pos;
        }
        pos = b.size();
    }

    const char* Problem() const { return oversized ? "bad DHT header" : nullptr; }

    const TBytes& b;
    std::size_t pos = 0;
    bool progressive = false;
    bool oversized = false;
    bool defined[2][4] = {};
};

TPicture StbPicture(const TBytes& bytes) {
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) {
        throw EPosImage("Imagem grande demais");
    }
    if (const char* reason = TJpegGuard(bytes).Check()) {
        throw EPosImage(Format("Imagem inválida ou formato não suportado (%s)", reason));
    }
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int length = static_cast<int>(bytes.size());
    int width = 0;
    int height = 0;
    int channels = 0;
    if (stbi_info_from_memory(data, length, &width, &height, &channels) == 0) {
        throw EPosImage(
            Format("Imagem inválida ou formato não suportado (%s)", stbi_failure_reason()));
    }
    // A GIF may announce a screen or frame without dots, which the decoder hands back as a picture.
    if (width < 1 || height < 1) {
        throw EPosImage(
            Format("Imagem inválida ou formato não suportado (%dx%d pontos)", width, height));
    }
    CheckDimensions(width, height);
    std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
        stbi_load_from_memory(data, length, &width, &height, &channels, 4), stbi_image_free);
    if (!pixels) {
        throw EPosImage(
            Format("Imagem inválida ou formato não suportado (%s)", stbi_failure_reason()));
    }
    TPicture picture;
    picture.Width = width;
    picture.Height = height;
    const bool hasAlpha = channels == 2 || channels == 4;
    picture.BitsPerPixel = hasAlpha ? 32 : 24;
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    picture.Rgba.assign(pixels.get(), pixels.get() + size);
    if (hasAlpha) {
        // Paper is white: a transparent pixel shows the paper, whatever colour it carries.
        for (std::size_t i = 0; i < size; i += 4) {
            const unsigned a = picture.Rgba[i + 3];
            for (std::size_t c = 0; c < 3; ++c) {
                picture.Rgba[i + c] =
                    static_cast<uint8_t>((picture.Rgba[i + c] * a + 255 * (255 - a) + 127) / 255);
            }
            picture.Rgba[i + 3] = 255;
        }
    }
    return picture;
}

}  // namespace

void ConverteBMPParaRaster(const TBytes& bmp, bool Inverter, int& AWidth, int& AHeight,
                           TBytes& ARasterStr, int* AMissingRows) {
    if (bmp.size() < 30 || bmp[0] != 'B' || bmp[1] != 'M' || ReadU16(bmp, 26) != 1 ||
        ReadU16(bmp, 28) != 1) {
        throw EPosImage(kNotMonochrome);
    }
    // The image size field ends at offset 38; a shorter stream cannot describe its data.
    if (bmp.size() < 38) throw EPosImage(kNotMonochrome);

    const int64_t dataOffset = ReadU32(bmp, 10);
    int64_t imageSize = ReadU32(bmp, 34);
    const int32_t width = ReadI32(bmp, 18);
    const int32_t height = ReadI32(bmp, 22);
    if (height < 1) throw EPosImage(Format("Altura do Bitmap [%d] inválida", height));
    if (width < 1) throw EPosImage(Format("Largura do Bitmap [%d] inválida", width));
    // Missing rows are drawn blank, so the raster's size no longer follows from the stream's:
    // a few header bytes must not claim gigabytes.
    CheckDimensions(width, height);

    const int64_t bytesPerRow = (int64_t{width} + 7) / 8;
    const int64_t outWidth = bytesPerRow * 8;
    const auto padMask = static_cast<uint8_t>((1u << (outWidth - width)) - 1);

    // What a bit prints follows its palette colour: dark colours print with Inverter, light ones
    // without. A stream without both entries before its data is black (0) on white (1).
    bool dot[2] = {Inverter, !Inverter};
    if (bmp.size() >= 18) {
        const int64_t paletteAt = 14 + int64_t{ReadU32(bmp, 14)};
        if (paletteAt + 8 <= dataOffset && paletteAt + 8 <= static_cast<int64_t>(bmp.size())) {
            for (int i = 0; i < 2; ++i) {
                const auto at = static_cast<std::size_t>(paletteAt + 4 * i);
                const auto c = [&](std::size_t k) { return static_cast<uint8_t>(bmp[at + k]); };
                // B, G, R: the luminance rule of the picture conversion.
                const unsigned luminance = (30u * c(2) + 59u * c(1) + 11u * c(0)) / 100u;
                dot[i] = (luminance <= 127) == Inverter;
            }
        }
    }
    // Per byte: keep the bits, flip them, or set every dot alike when both colours print alike.
    const uint8_t flip = dot[0] && !dot[1] ? 0xFF : 0x00;
    const bool constant = dot[0] == dot[1];
    const uint8_t constantByte = dot[0] ? 0xFF : 0x00;

    const auto streamSize = static_cast<int64_t>(bmp.size());
    if (imageSize == 0) imageSize = streamSize - dataOffset;
    // The stored row length comes from the image size; a size that is not a whole number of
    // rows is taken as whole rows of the rounded-up stride.
    int64_t stride = 0;
    if (imageSize > 0) {
        const int64_t bits = imageSize * 8;
        stride = (bits / height + 7) / 8;
        if (bits % height != 0) imageSize = stride * height;
    }
    if (stride < bytesPerRow) stride = (int64_t{width} + 31) / 32 * 4;
    // Rows are walked from the end of the data (the top row) towards the data offset; a row the
    // stream does not hold prints blank, so what the file has still lands in its place.
    const int64_t dataEnd = dataOffset + std::max<int64_t>(imageSize, stride * height);
    const int64_t wholeEnd = std::min(dataOffset + imageSize, streamSize);
    const int64_t rowsEnd = wholeEnd >= dataOffset + stride * height ? wholeEnd : dataEnd;

    AWidth = static_cast<int>(outWidth);
    AHeight = height;
    ARasterStr.assign(static_cast<std::size_t>(bytesPerRow * height), '\0');
    int missing = 0;
    int64_t rowStart = rowsEnd - stride;
    for (int32_t row = 0; row < height; ++row, rowStart -= stride) {
        char* out = &ARasterStr[static_cast<std::size_t>(row * bytesPerRow)];
        if (rowStart < dataOffset || rowStart + bytesPerRow > streamSize) {
            ++missing;
            continue;
        }
        for (int64_t i = 0; i < bytesPerRow; ++i) {
            const auto b = static_cast<uint8_t>(bmp[static_cast<std::size_t>(rowStart + i)]);
            out[i] = static_cast<char>(constant ? constantByte : b ^ flip);
        }
        // The padding dots never print.
        out[bytesPerRow - 1] =
            static_cast<char>(static_cast<uint8_t>(out[bytesPerRow - 1]) & ~padMask);
    }
    if (AMissingRows != nullptr) *AMissingRows = missing;
}

void ConverteBitmapParaRaster(const TPicture& picture, bool Inverter, int& AWidth, int& AHeight,
                              TBytes& ARasterStr, uint8_t Limiar) {
    if (picture.BitsPerPixel == 1 && !picture.SourceBmp.empty()) {
        ConverteBMPParaRaster(picture.SourceBmp, true, AWidth, AHeight, ARasterStr);
        return;
    }
    const int64_t width = picture.Width;
    const int64_t height = picture.Height;
    if (width < 0 || height < 0 || static_cast<int64_t>(picture.Rgba.size()) < width * height * 4) {
        throw EPosImage(Format("Imagem inválida: %lldx%lld pontos com %zu bytes",
                               static_cast<long long>(width), static_cast<long long>(height),
                               picture.Rgba.size()));
    }
    const auto bytesPerRow = static_cast<std::size_t>((width + 7) / 8);
    AWidth = picture.Width;
    AHeight = picture.Height;
    ARasterStr.assign(bytesPerRow * static_cast<std::size_t>(height), '\0');
    const uint8_t* px = picture.Rgba.data();
    for (int64_t y = 0; y < height; ++y) {
        char* row = &ARasterStr[static_cast<std::size_t>(y) * bytesPerRow];
        for (int64_t x = 0; x < width; ++x, px += 4) {
            // trunc(0.3 R + 0.59 G + 0.11 B) in exact integers: floating point would put a
            // grey of 128 at 127.999... and print it.
            const unsigned luminance = (30u * px[0] + 59u * px[1] + 11u * px[2]) / 100u;
            const bool dot = Inverter ? Limiar >= luminance : Limiar < luminance;
            if (dot) row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
        }
    }
}

void ConverteAscIIParaRaster(const std::vector<std::string>& rows, int& AWidth, int& AHeight,
                             TBytes& ARasterStr) {
    ARasterStr.clear();
    AWidth = 0;
    AHeight = 0;
    if (rows.empty()) return;
    if (rows.size() > static_cast<std::size_t>(INT_MAX) || rows.front().size() > INT_MAX - 7) {
        throw EPosImage("Imagem grande demais");
    }
    AHeight = static_cast<int>(rows.size());
    AWidth = static_cast<int>(rows.front().size());
    const std::size_t bytesPerRow = (rows.front().size() + 7) / 8;
    // Every row takes the first row's byte count, padded or cut, so the raster always holds
    // ceil(W / 8) * H bytes.
    ARasterStr.assign(bytesPerRow * rows.size(), '\0');
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::string& row = rows[r];
        const std::size_t length = std::min(row.size(), bytesPerRow * 8);
        char* out = &ARasterStr[r * bytesPerRow];
        for (std::size_t c = 0; c < length; ++c) {
            if (row[c] == '1') out[c / 8] = static_cast<char>(out[c / 8] | (0x80 >> (c % 8)));
        }
    }
}

void RasterStrToAscII(const TBytes& ARasterStr, int AWidth, bool Inverter,
                      std::vector<std::string>& rows) {
    rows.clear();
    if (AWidth < 1) throw EPosImage("RasterStrToAscII: AWidth é obrigatório");
    const std::size_t bytesPerRow = (static_cast<std::size_t>(AWidth) + 7) / 8;
    const std::size_t rowCount = ARasterStr.size() / bytesPerRow;
    rows.reserve(rowCount);
    for (std::size_t r = 0; r < rowCount; ++r) {
        std::string row(bytesPerRow * 8, '0');
        for (std::size_t i = 0; i < bytesPerRow; ++i) {
            auto byte = static_cast<uint8_t>(ARasterStr[r * bytesPerRow + i]);
            if (Inverter) byte = static_cast<uint8_t>(~byte);
            for (std::size_t bit = 0; bit < 8; ++bit) {
                if (byte & (0x80 >> bit)) row[i * 8 + bit] = '1';
            }
        }
        rows.push_back(std::move(row));
    }
}

void ConverteAscIIParaColunas(const std::vector<std::string>& rows, int BandBytes,
                              std::vector<TBytes>& bands) {
    if (rows.empty()) return;
    const std::size_t rowCount = rows.size();
    const std::size_t columns = (rows.front().size() + 7) / 8 * 8;
    std::size_t bandBytes = BandBytes > 0 ? static_cast<std::size_t>(BandBytes) : 0;
    if (bandBytes == 0 || rowCount < bandBytes) bandBytes = (rowCount + 7) / 8;
    const std::size_t bandDots = bandBytes * 8;
    const std::size_t bandCount = (rowCount + bandDots - 1) / bandDots;

    const auto dot = [&](std::size_t r, std::size_t c) {
        return r < rowCount && c < rows[r].size() && rows[r][c] == '1';
    };
    for (std::size_t band = 0; band < bandCount; ++band) {
        TBytes out(columns * bandBytes, '\0');
        const std::size_t top = band * bandDots;
        for (std::size_t c = 0; c < columns; ++c) {
            for (std::size_t b = 0; b < bandBytes; ++b) {
                uint8_t value = 0;
                for (std::size_t bit = 0; bit < 8; ++bit) {
                    if (dot(top + b * 8 + bit, c))
                        value = static_cast<uint8_t>(value | (0x80 >> bit));
                }
                out[c * bandBytes + b] = static_cast<char>(value);
            }
        }
        bands.push_back(std::move(out));
    }
}

TPicture DecodePicture(const TBytes& fileBytes) {
    if (IsOneBitBmp(fileBytes)) return OneBitBmpPicture(fileBytes);
    return StbPicture(fileBytes);
}

TPicture CarregarImagemArquivo(const std::string& fileName) {
    namespace fs = std::filesystem;
    const auto notFound = [&] {
        return EPosPrinterException(Format("Arquivo: %s não encontrado", fileName.c_str()));
    };
    fs::path path;
    try {
        // The name's bytes on POSIX; on Windows they are read as UTF-8.
        path = fs::path(std::u8string(fileName.begin(), fileName.end()));
    } catch (const std::exception&) {
        throw notFound();
    }
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) throw notFound();

    std::ifstream in(path, std::ios::binary);
    TBytes bytes;
    char chunk[65536];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad() || !in.eof()) {
        throw EPosImage(Format("Não foi possível ler o arquivo: %s", fileName.c_str()));
    }
    return DecodePicture(bytes);
}

}  // namespace ruvelo

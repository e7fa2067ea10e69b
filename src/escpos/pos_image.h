// Picture conversions: BMP streams, decoded pictures and bit rows to raster strings and back.
// A raster string holds a monochrome image row by row, top to bottom, ceil(W/8) bytes a row,
// most significant bit leftmost, 1 = printed dot. All functions are stateless; failures raise
// EPosImage (or EPosPrinterException where noted) with the system's messages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/errors.h"

namespace ruvelo {

// A decoded picture in 8-bit RGBA, row by row from the top. BitsPerPixel is 1 when the source
// file was a one-bit image (those go through ConverteBMPParaRaster), else 24 or 32.
struct TPicture {
    int Width = 0;
    int Height = 0;
    int BitsPerPixel = 32;
    std::vector<uint8_t> Rgba;  // Width * Height * 4 bytes
    TBytes SourceBmp;           // a one-bit file rewritten as a plain bottom-up one-bit BMP
    int MissingRows = 0;        // rows a one-bit file cut short lacked, drawn blank
};

// Monochrome BMP file bytes -> raster; W is the width rounded up to whole bytes and the padding
// dots are blank. The palette decides what prints: with Inverter the dark colours (luminance up
// to 127), without it the light ones; a file without a palette is black on white. Never reads
// outside `bmp`: rows the data does not reach come out blank and are counted in `AMissingRows`
// when given. A stream that is not a one-plane one-bit BMP, a height or width below 1, or a
// picture over 65535 dots a side or 64 Mi dots raises EPosImage.
void ConverteBMPParaRaster(const TBytes& bmp, bool Inverter, int& AWidth, int& AHeight,
                           TBytes& ARasterStr, int* AMissingRows = nullptr);
// Any decoded picture -> raster with the luminance rule (one-bit pictures via the BMP path).
void ConverteBitmapParaRaster(const TPicture& picture, bool Inverter, int& AWidth, int& AHeight,
                              TBytes& ARasterStr, uint8_t Limiar = 127);
// Bit rows ("0"/"1" text lines) -> raster. W is the first row's length; every row is padded or
// cut to ceil(W / 8) bytes. No rows gives W = H = 0 and an empty raster.
void ConverteAscIIParaRaster(const std::vector<std::string>& rows, int& AWidth, int& AHeight,
                             TBytes& ARasterStr);
// Raster -> bit rows of ceil(W / 8) * 8 characters; an incomplete last row is dropped. A width
// below 1 raises EPosImage "RasterStrToAscII: AWidth é obrigatório".
void RasterStrToAscII(const TBytes& ARasterStr, int AWidth, bool Inverter,
                      std::vector<std::string>& rows);
// Bit rows -> column bands appended to `bands`: BandBytes bytes a column (the whole height when 0
// or when there are fewer rows than BandBytes), top dot in the most significant bit.
void ConverteAscIIParaColunas(const std::vector<std::string>& rows, int BandBytes,
                              std::vector<TBytes>& bands);

// Decodes BMP, PNG, JPEG or GIF file bytes (a GIF gives its first frame). Transparent pixels are
// laid on white, the paper's colour. A one-bit BMP keeps BitsPerPixel 1 and a bottom-up copy in
// SourceBmp; one cut short gets blank rows for the missing data and counts them in MissingRows.
// Pictures over 65535 dots a side or 64 Mi dots raise EPosImage, as does bad data.
TPicture DecodePicture(const TBytes& fileBytes);

// Loads a BMP, PNG, JPEG or GIF file. A missing file raises EPosPrinterException
// "Arquivo: %s não encontrado"; an undecodable one raises EPosImage.
TPicture CarregarImagemArquivo(const std::string& fileName);

}  // namespace ruvelo

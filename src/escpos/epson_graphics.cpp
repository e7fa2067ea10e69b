// The Epson ESC/POS bytes for barcodes, QR codes, raster pictures and the stored logo.
#include "escpos/epson_graphics.h"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <vector>

#include "escpos/pos_image.h"

namespace ruvelo {
namespace {

// GS k function B takes at most 255 data bytes; longer data is refused, never cut.
constexpr std::size_t kMaxBarcodeData = 255;
constexpr std::size_t kMaxShortGraphicsBody = 65535;
constexpr int kMaxGraphicsSize = 65535;

// ESC * with 24-dot double density takes bands of three bytes a column.
constexpr int kColumnBandBytes = 3;

void AppendByte(TBytes& out, int value) { out.push_back(static_cast<char>(value & 0xFF)); }

void AppendWord(TBytes& out, std::size_t value) {
    AppendByte(out, static_cast<int>(value & 0xFF));
    AppendByte(out, static_cast<int>((value >> 8) & 0xFF));
}

void AppendDword(TBytes& out, std::size_t value) {
    AppendWord(out, value & 0xFFFF);
    AppendWord(out, (value >> 16) & 0xFFFF);
}

// The one character of a small setting's decimal text ("2" for model 2).
char DecimalChar(int value) { return std::to_string(value).front(); }

// The key-code number of a byte: an ASCII digit stands for its value ("1" is logo 1).
uint8_t KeyCodeNumber(uint8_t b) {
    if (b >= '0' && b <= '9') return static_cast<uint8_t>(b - '0');
    return b;
}

void CheckGraphicsSize(std::size_t rasterSize, int AWidth, int AHeight) {
    // Sizes travel as two bytes; a larger one cannot be announced truthfully.
    if (AWidth < 0 || AHeight < 0 || AWidth > kMaxGraphicsSize || AHeight > kMaxGraphicsSize) {
        throw EPosImage(Format("Tamanho da imagem [%dx%d] inválido", AWidth, AHeight));
    }
    // The header announces ceil(W / 8) * H bytes; any other count would desynchronise the printer.
    const std::size_t expected =
        (static_cast<std::size_t>(AWidth) + 7) / 8 * static_cast<std::size_t>(AHeight);
    if (rasterSize != expected) {
        throw EPosImage(Format("Imagem de %dx%d pontos requer %zu bytes, recebidos %zu", AWidth,
                               AHeight, expected, rasterSize));
    }
}

// GS ( L for a body up to 65535 bytes, else GS 8 L with a four-byte length.
TBytes GraphicsFunction(const TBytes& body) {
    TBytes out;
    out.reserve(body.size() + 7);
    if (body.size() <= kMaxShortGraphicsBody) {
        out += "\x1D\x28\x4C";
        AppendWord(out, body.size());
    } else {
        out += "\x1D\x38\x4C";
        AppendDword(out, body.size());
    }
    out += body;
    return out;
}

TBytes GraphicsBody(std::string_view prefix, const TBytes& RasterStr, int AWidth, int AHeight,
                    std::string_view suffix) {
    TBytes body;
    body.reserve(prefix.size() + 4 + suffix.size() + RasterStr.size());
    body.append(prefix);
    AppendWord(body, static_cast<std::size_t>(AWidth));
    AppendWord(body, static_cast<std::size_t>(AHeight));
    body.append(suffix);
    body += RasterStr;
    return body;
}

// The bit rows of a raster that holds exactly what its size announces.
std::vector<std::string> RasterRows(const TBytes& RasterStr, int AWidth, int AHeight) {
    if (AWidth >= 1) CheckGraphicsSize(RasterStr.size(), AWidth, AHeight);
    std::vector<std::string> rows;
    RasterStrToAscII(RasterStr, AWidth, false, rows);  // a width below 1 fails here
    return rows;
}

}  // namespace

void ValidaKeyCodes(const TEpsonLogoSettings& logo) {
    const auto check = [](const char* name, uint8_t value) {
        if (value < 32 || value > 126) {
            throw EPosPrinterException(std::string(name) + " deve estar entre 32 a 126");
        }
    };
    check("KeyCode1", logo.KeyCode1);
    check("KeyCode2", logo.KeyCode2);
}

namespace {

// GS k function B; `escapeBraces` doubles the "{" of data that gets the code-set prefix, which
// only a printer with code-set selection reads as an escape.
TBytes BarcodeCommand(const std::string& ATag, const TBytes& ACodigo, bool AMostrarCodigo,
                      int AAltura, int ALarguraLinha, bool escapeBraces, std::string* ARecusa) {
    struct TSymbology {
        std::string_view Tag;
        int M;
        std::string_view Prefix;
    };
    static constexpr TSymbology kSymbologies[] = {
        {"<upca>", 0x41, ""},       {"<upce>", 0x42, ""},       {"<ean13>", 0x43, ""},
        {"<ean8>", 0x44, ""},       {"<code39>", 0x45, ""},     {"<inter>", 0x46, ""},
        {"<codabar>", 0x47, ""},    {"<code93>", 0x48, ""},     {"<code128>", 0x49, "{B"},
        {"<code128b>", 0x49, "{B"}, {"<code128a>", 0x49, "{A"}, {"<code128c>", 0x49, "{C"},
        {"<msi>", 0x52, ""},
    };
    const auto found = std::find_if(std::begin(kSymbologies), std::end(kSymbologies),
                                    [&](const TSymbology& s) { return s.Tag == ATag; });
    if (found == std::end(kSymbologies)) return ACodigo;
    // GS k needs at least one character; with none the printer would take what follows as data.
    if (ACodigo.empty() ||
        (found->Tag == "<code128c>" && std::none_of(ACodigo.begin(), ACodigo.end(),
                                                    [](char c) { return c >= '0' && c <= '9'; }))) {
        if (ARecusa != nullptr) *ARecusa = Format("Código de barras %s sem dados", ATag.c_str());
        return {};
    }

    TBytes data;
    if (found->Tag == "<code128c>") {
        // Code set C carries two digits a byte.
        std::string digits;
        std::copy_if(ACodigo.begin(), ACodigo.end(), std::back_inserter(digits),
                     [](char c) { return c >= '0' && c <= '9'; });
        if (digits.size() % 2 != 0) digits.insert(digits.begin(), '0');
        data.reserve(2 + digits.size() / 2);
        for (std::size_t i = 0; i < digits.size(); i += 2) {
            AppendByte(data, (digits[i] - '0') * 10 + (digits[i + 1] - '0'));
        }
    } else {
        data = ACodigo;
    }
    // Data that starts with its own code-set selection keeps it; any other "{" is a character.
    const bool ownSet =
        data.size() >= 2 && data[0] == '{' && (data[1] == 'A' || data[1] == 'B' || data[1] == 'C');
    if (found->M == 0x49 && !ownSet) {
        // After the prefix the printer reads "{" as the start of a code-set switch; "{{" is the
        // character itself. Packed set C bytes never reach 0x7B.
        TBytes prefixed(found->Prefix);
        prefixed.reserve(found->Prefix.size() + data.size() + 4);
        for (char c : data) {
            if (c == '{' && escapeBraces) prefixed += '{';
            prefixed += c;
        }
        data = std::move(prefixed);
    }
    if (data.size() > kMaxBarcodeData) {
        if (ARecusa != nullptr) {
            *ARecusa = Format("Código de barras %s com %zu bytes excede o limite de %zu bytes",
                              ATag.c_str(), data.size(), kMaxBarcodeData);
        }
        return {};
    }

    const int w = ALarguraLinha == 0 ? 2 : std::clamp(ALarguraLinha, 1, 4);
    const int h = AAltura == 0 ? 50 : std::clamp(AAltura, 1, 255);
    const int p = AMostrarCodigo ? 2 : 0;

    TBytes out;
    out.reserve(13 + data.size());
    out += "\x1D\x77";
    AppendByte(out, w);
    out += "\x1D\x68";
    AppendByte(out, h);
    out += "\x1D\x48";
    AppendByte(out, p);
    out += "\x1D\x6B";
    AppendByte(out, found->M);
    AppendByte(out, static_cast<int>(data.size()));
    out += data;
    return out;
}

bool IsQrAlphanumeric(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
           std::string_view(" $%*+-./:").find(c) != std::string_view::npos;
}

}  // namespace

TBytes ComandoCodBarrasEscPosEpson(const std::string& ATag, const TBytes& ACodigo,
                                   bool AMostrarCodigo, int AAltura, int ALarguraLinha,
                                   std::string* ARecusa) {
    return BarcodeCommand(ATag, ACodigo, AMostrarCodigo, AAltura, ALarguraLinha, true, ARecusa);
}

TBytes ComandoCodBarrasEscPosNo128ABC(const std::string& ATag, const TBytes& ACodigo,
                                      bool AMostrarCodigo, int AAltura, int ALarguraLinha) {
    const bool code128 =
        ATag == "<code128>" || ATag == "<code128a>" || ATag == "<code128b>" || ATag == "<code128c>";
    if (!code128) {
        return ComandoCodBarrasEscPosEpson(ATag, ACodigo, AMostrarCodigo, AAltura, ALarguraLinha);
    }
    // Without code-set selection "{" is an ordinary character: nothing to escape.
    TBytes out = BarcodeCommand("<code128>", ACodigo, AMostrarCodigo, AAltura, ALarguraLinha, false,
                                nullptr);
    if (out.empty()) return out;
    // The code-set marker is searched only in the data: a height or width byte may equal "{".
    constexpr std::size_t kLengthAt = 12;  // 1D 77 w 1D 68 h 1D 48 p 1D 6B m n
    const std::size_t brace = out.find('{', kLengthAt + 1);
    if (brace == TBytes::npos) return out;
    out.erase(brace, std::min<std::size_t>(2, out.size() - brace));
    // The length byte counts the data that is actually sent.
    out[kLengthAt] = static_cast<char>((out.size() - kLengthAt - 1) & 0xFF);
    return out;
}

std::size_t QrCodeCapacidade(const TBytes& ACodigo, int ErrorLevel) {
    // Version 40 capacities by error level L, M, Q, H.
    static constexpr std::size_t kNumeric[] = {7089, 5596, 3993, 3057};
    static constexpr std::size_t kAlphanumeric[] = {4296, 3391, 2420, 1852};
    static constexpr std::size_t kBytes[] = {2953, 2331, 1663, 1273};
    const auto level = static_cast<std::size_t>(std::clamp(ErrorLevel, 0, 3));
    const bool digits =
        std::all_of(ACodigo.begin(), ACodigo.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digits) return kNumeric[level];
    if (std::all_of(ACodigo.begin(), ACodigo.end(), IsQrAlphanumeric)) {
        return kAlphanumeric[level];
    }
    return kBytes[level];
}

TBytes EpsonQrCode(const TBytes& ACodigo, int Tipo, int LarguraModulo, int ErrorLevel,
                   std::string* ARecusa) {
    const std::size_t capacidade = QrCodeCapacidade(ACodigo, ErrorLevel);
    if (ACodigo.size() > capacidade) {
        if (ARecusa != nullptr) {
            *ARecusa = Format("QR Code com %zu bytes excede a capacidade do símbolo (%zu bytes)",
                              ACodigo.size(), capacidade);
        }
        return {};
    }
    const std::string_view data(ACodigo);
    TBytes out;
    out.reserve(data.size() + 40);
    out += std::string_view("\x1D\x28\x6B\x04\x00\x31\x41", 7);
    out.push_back(DecimalChar(Tipo));
    out.push_back('\0');
    out += std::string_view("\x1D\x28\x6B\x03\x00\x31\x43", 7);
    AppendByte(out, LarguraModulo);
    out += std::string_view("\x1D\x28\x6B\x03\x00\x31\x45", 7);
    out.push_back(DecimalChar(ErrorLevel));
    out += "\x1D\x28\x6B";
    AppendWord(out, data.size() + 3);
    out += "\x31\x50\x30";
    out += data;
    out += std::string_view("\x1D\x28\x6B\x03\x00\x31\x51\x30", 8);
    return out;
}

TBytes EpsonImprimirImagemRasterStr(const TBytes& RasterStr, int AWidth, int AHeight,
                                    const TEpsonLogoSettings& logo, const TBytes& lineSpacing16,
                                    const TBytes& lineSpacingNormal) {
    if (logo.KeyCode2 == 0) {
        return ComandoImprimirImagemColumnStr(RasterStr, AWidth, AHeight, lineSpacing16,
                                              lineSpacingNormal, true);
    }
    CheckGraphicsSize(RasterStr.size(), AWidth, AHeight);
    // Function 112: store raster graphics in the print buffer, scale 1 x 1, colour 1.
    TBytes out = GraphicsFunction(GraphicsBody(std::string_view("\x30\x70\x30\x01\x01\x31", 6),
                                               RasterStr, AWidth, AHeight, ""));
    // Function 50: print the buffered graphics.
    out += std::string_view("\x1D\x28\x4C\x02\x00\x30\x32", 7);
    return out;
}

TBytes ComandoImprimirImagemColumnStr(const TBytes& RasterStr, int AWidth, int AHeight,
                                      const TBytes& lineSpacing16, const TBytes& lineSpacingNormal,
                                      bool AddLF) {
    std::vector<std::string> rows = RasterRows(RasterStr, AWidth, AHeight);
    // Fewer than three rows would make one-byte bands, while ESC * 33 reads three bytes a column.
    if (!rows.empty() && rows.size() < static_cast<std::size_t>(kColumnBandBytes)) {
        rows.resize(kColumnBandBytes, std::string(rows.front().size(), '0'));
    }
    std::vector<TBytes> bands;
    ConverteAscIIParaColunas(rows, kColumnBandBytes, bands);

    TBytes out = lineSpacing16;
    for (const TBytes& band : bands) {
        out += "\x1B\x2A\x21";
        // Announce the columns the band really holds (whole bytes of the raster row).
        AppendWord(out, band.size() / kColumnBandBytes);
        out += band;
        if (AddLF) out.push_back('\n');
    }
    out += lineSpacingNormal;
    return out;
}

TBytes EpsonComandoLogo(const TEpsonLogoSettings& logo) {
    TBytes out;
    if (logo.KeyCode2 != 0) {
        ValidaKeyCodes(logo);
        out = std::string_view("\x1D\x28\x4C\x06\x00\x30\x45", 7);
        AppendByte(out, logo.KeyCode1);
        AppendByte(out, logo.KeyCode2);
        AppendByte(out, logo.FatorX);
        AppendByte(out, logo.FatorY);
        return out;
    }
    out = "\x1C\x70";
    AppendByte(out, KeyCodeNumber(logo.KeyCode1));
    AppendByte(out, (logo.FatorX > 1 ? 1 : 0) + (logo.FatorY > 1 ? 2 : 0));
    return out;
}

TBytes EpsonGravarLogoRasterStr(const TBytes& RasterStr, int AWidth, int AHeight,
                                const TEpsonLogoSettings& logo) {
    if (logo.KeyCode2 == 0) {
        return ComandoGravarLogoColumnStr(RasterStr, AWidth, AHeight, KeyCodeNumber(logo.KeyCode1));
    }
    ValidaKeyCodes(logo);
    CheckGraphicsSize(RasterStr.size(), AWidth, AHeight);
    // Function 67: define NV graphics in raster format, one colour.
    TBytes prefix = "\x30\x43\x30";
    AppendByte(prefix, logo.KeyCode1);
    AppendByte(prefix, logo.KeyCode2);
    AppendByte(prefix, 1);
    return GraphicsFunction(GraphicsBody(prefix, RasterStr, AWidth, AHeight, "\x31"));
}

TBytes EpsonApagarLogo(const TEpsonLogoSettings& logo) {
    if (logo.KeyCode2 == 0) {
        return ComandoGravarLogoColumnStr(TBytes(1, '\0'), 1, 1, KeyCodeNumber(logo.KeyCode1));
    }
    ValidaKeyCodes(logo);
    TBytes out(std::string_view("\x1D\x28\x4C\x04\x00\x30\x42", 7));
    AppendByte(out, logo.KeyCode1);
    AppendByte(out, logo.KeyCode2);
    return out;
}

TBytes ComandoGravarLogoColumnStr(const TBytes& RasterStr, int AWidth, int AHeight,
                                  uint8_t KeyCode) {
    if (KeyCode != 1) {
        throw EPosPrinterException(
            "PosPrinter gravando Logo em modo Legado (FS q), somente aceita a posição \"1\"");
    }
    const std::vector<std::string> rows = RasterRows(RasterStr, AWidth, AHeight);
    std::vector<TBytes> bands;
    ConverteAscIIParaColunas(rows, 0, bands);
    TBytes data = bands.empty() ? TBytes() : bands.front();

    // FS q counts its horizontal size in units of 8 dots and reads x * 8 columns of y bytes.
    const std::size_t x = (static_cast<std::size_t>(AWidth) + 7) / 8;
    const std::size_t y = (static_cast<std::size_t>(std::max(AHeight, 0)) + 7) / 8;
    data.resize(x * 8 * y, '\0');

    TBytes out = "\x1C\x71\x01";
    AppendWord(out, x);
    AppendWord(out, y);
    out += data;
    return out;
}

}  // namespace ruvelo

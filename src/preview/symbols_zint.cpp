// Barcodes and QR codes through libzint: the library encodes, this file lays the modules out in
// the printer's dots. The library is opened on the first picture: the service itself never draws
// one, and linking it would load it and libpng into every process of ruvelo-print.
#include <zint.h>

#include <memory>

#include "core/posix/shared_library.h"
#include "preview/symbols.h"

namespace ruvelo::preview {
namespace {

struct TZint {
    TSharedLibrary Library{RUVELO_ZINT_SONAME};
    decltype(ZBarcode_Create)* Create = Library.Find<decltype(ZBarcode_Create)>("ZBarcode_Create");
    decltype(ZBarcode_Encode)* Encode = Library.Find<decltype(ZBarcode_Encode)>("ZBarcode_Encode");
    decltype(ZBarcode_Delete)* Delete = Library.Find<decltype(ZBarcode_Delete)>("ZBarcode_Delete");

    bool Usable() const { return Create != nullptr && Encode != nullptr && Delete != nullptr; }
};

// Null when the library cannot be opened: the renderer then draws labelled boxes, as where no
// barcode library exists.
const TZint* Zint() {
    static const TZint zint;
    return zint.Usable() ? &zint : nullptr;
}

struct TSymbolDeleter {
    void operator()(zint_symbol* symbol) const { Zint()->Delete(symbol); }
};
using TSymbol = std::unique_ptr<zint_symbol, TSymbolDeleter>;

// A new symbol, or null when the library is missing or out of memory.
TSymbol NewSymbol() {
    const TZint* zint = Zint();
    return TSymbol(zint == nullptr ? nullptr : zint->Create());
}

int Encode(zint_symbol* symbol, const TBytes& data) {
    return Zint()->Encode(symbol, reinterpret_cast<const unsigned char*>(data.data()),
                          static_cast<int>(data.size()));
}

bool ModuleSet(const zint_symbol& symbol, int row, int column) {
    return ((symbol.encoded_data[row][column >> 3] >> (column & 7)) & 1) != 0;
}

bool AllDigits(const TBytes& data) {
    for (char c : data) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// The printer's CODE128 data names its code sets ("{A", "{B", "{C"); in set C every byte is two
// digits. What it prints is the plain text, which is what a scanner reads back.
bool Code128Text(const TBytes& data, TBytes& text) {
    char set = 'B';
    for (size_t i = 0; i < data.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(data[i]);
        if (c == '{' && i + 1 < data.size()) {
            const char next = data[++i];
            if (next == 'A' || next == 'B' || next == 'C') {
                set = next;
            } else if (next == '{') {
                text += '{';
            }  // FNC1..4 and SHIFT carry no text
            continue;
        }
        if (set == 'C') {
            if (c > 99) return false;
            text += static_cast<char>('0' + c / 10);
            text += static_cast<char>('0' + c % 10);
        } else {
            text += static_cast<char>(c);
        }
    }
    return !text.empty();
}

int ZintSymbology(unsigned symbology, TBytes& data) {
    switch (symbology) {
        case 65:
            return data.size() == 12 ? BARCODE_UPCA_CHK : BARCODE_UPCA;
        case 66:
            return data.size() == 8 ? BARCODE_UPCE_CHK : BARCODE_UPCE;
        case 67:
        case 68:
            return data.size() == 13 || data.size() == 8 ? BARCODE_EANX_CHK : BARCODE_EANX;
        case 69:
            if (data.size() >= 2 && data.front() == '*' && data.back() == '*') {
                data = data.substr(1, data.size() - 2);  // the printer adds its own
            }
            return BARCODE_CODE39;
        case 70:
            return BARCODE_C25INTER;
        case 71:
            return BARCODE_CODABAR;
        case 72:
            return BARCODE_CODE93;
        case 73: {
            TBytes text;
            if (!Code128Text(data, text)) return 0;
            data = text;
            return BARCODE_CODE128;
        }
        default:
            return 0;
    }
}

}  // namespace

bool SymbolsAvailable() { return Zint() != nullptr; }

TMonoImage DrawBarcode(unsigned symbology, const TBytes& data, int moduleWidth, int height,
                       std::string& hri) {
    TBytes text = data;
    const int type = ZintSymbology(symbology, text);
    if (type == 0 || text.empty()) return {};
    if ((symbology <= 68 || symbology == 70) && !AllDigits(text)) return {};
    TSymbol symbol = NewSymbol();
    if (!symbol) return {};
    symbol->symbology = type;
    symbol->input_mode = DATA_MODE;
    if (Encode(symbol.get(), text) >= ZINT_ERROR) return {};
    hri = reinterpret_cast<const char*>(symbol->text);
    if (hri.empty()) hri = text;
    TMonoImage image(symbol->width * moduleWidth, height);
    for (int column = 0; column < symbol->width; ++column) {
        if (ModuleSet(*symbol, 0, column))
            image.FillRect(column * moduleWidth, 0, moduleWidth, height);
    }
    return image;
}

TMonoImage DrawQrCode(const TBytes& data, int moduleSize, int errorLevel) {
    if (data.empty()) return {};
    TSymbol symbol = NewSymbol();
    if (!symbol) return {};
    symbol->symbology = BARCODE_QRCODE;
    symbol->input_mode = DATA_MODE;
    symbol->option_1 = errorLevel + 1;
    if (Encode(symbol.get(), data) >= ZINT_ERROR) return {};
    TMonoImage image(symbol->width * moduleSize, symbol->rows * moduleSize);
    for (int row = 0; row < symbol->rows; ++row) {
        for (int column = 0; column < symbol->width; ++column) {
            if (ModuleSet(*symbol, row, column)) {
                image.FillRect(column * moduleSize, row * moduleSize, moduleSize, moduleSize);
            }
        }
    }
    return image;
}

}  // namespace ruvelo::preview

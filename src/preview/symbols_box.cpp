// No barcode library exists for this platform's build: the renderer draws labelled boxes.
#include "preview/symbols.h"

namespace ruvelo::preview {

bool SymbolsAvailable() { return false; }

TMonoImage DrawBarcode(unsigned, const TBytes&, int, int, std::string&) { return {}; }

TMonoImage DrawQrCode(const TBytes&, int, int) { return {}; }

}  // namespace ruvelo::preview

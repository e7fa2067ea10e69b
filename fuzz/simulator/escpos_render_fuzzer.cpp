// The virtual printer reads whatever a connection sends: the scanner must never read past the
// bytes it has, whole streams must split into pieces that add up, and rendering must not fail.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "simulator/escpos_renderer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    size_t pos = 0;
    ruvelo::simulator::TEscPosPiece piece;
    while (pos < bytes.size() && ruvelo::simulator::ScanEscPos(bytes, pos, piece)) {
        if (piece.Length == 0 || piece.Length > bytes.size() - pos) std::abort();
        pos += piece.Length;
    }
    (void)ruvelo::simulator::RenderEscPos(bytes);
    return 0;
}

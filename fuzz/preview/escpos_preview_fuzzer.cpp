// The preview draws whatever bytes a printer connection or a file holds: no stream may make it read
// outside its input, fail, or draw a paper longer than its limit. The first byte picks the paper.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "preview/escpos_preview.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int columns = data[0] % 2 == 0 ? 48 : 32;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const ruvelo::preview::TMonoImage image = ruvelo::preview::RenderEscPosImage(bytes, {columns});
    if (image.Height() > 30000 + 2 * ruvelo::preview::kPaperMargin) std::abort();
    return 0;
}

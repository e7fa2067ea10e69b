// Feeds arbitrary bytes to the three API records' JSON mapping: only EJsonError may come out.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "api/new_order.h"
#include "api/print_queue.h"
#include "api/printing_configuration.h"

namespace {

template <typename TRecord>
void Load(std::string_view text) {
    TRecord record;
    try {
        record.LoadFromJson(text);
    } catch (const ruvelo::EJsonError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Load<ruvelo::TNewOrders>(text);
    Load<ruvelo::TClientConfiguration>(text);
    Load<ruvelo::TPrintQueue>(text);
    return 0;
}

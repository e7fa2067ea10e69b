// Feeds arbitrary bytes to the three API records' JSON mapping: only EJsonError may come out. The
// quick road through the JSON reader must agree with the reader alone on every input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "api/json_text.h"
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

// "ok:" and the value (only its kind when `shallow` is false: writing out a value nested
// thousands deep recurses as deep), or "error:" and the reader's message.
std::string Outcome(const std::function<nlohmann::json()>& parse, bool shallow) {
    try {
        const nlohmann::json value = parse();
        return "ok:" + (shallow ? value.dump() : std::string(value.type_name()));
    } catch (const nlohmann::json::exception& e) {
        return std::string("error:") + e.what();
    }
}

void CompareWithReader(std::string_view text) {
    std::size_t brackets = 0;
    for (const char c : text) brackets += c == '[' || c == '{';
    const bool shallow = brackets <= 1000;
    const std::string expected =
        Outcome([&] { return nlohmann::json::parse(text.begin(), text.end()); }, shallow);
    // Cutting out strings of one character or more sends every string down the quick road.
    if (Outcome([&] { return ruvelo::ParseJsonText(text, 1); }, shallow) != expected) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Load<ruvelo::TNewOrders>(text);
    Load<ruvelo::TClientConfiguration>(text);
    Load<ruvelo::TPrintQueue>(text);
    CompareWithReader(text);
    return 0;
}

// Reading a JSON text into nlohmann::json, quicker than the reader alone on answers that carry
// long plain strings (a print queue is mostly its Base64 documents).
#pragma once

#include <cstddef>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace ruvelo {

// Strings shorter than this go through the reader as they are.
inline constexpr std::size_t kJsonSplicedMinLength = 64;

// Returns exactly what nlohmann::json::parse returns for `text` and throws exactly what it throws
// (the same exception with the same message). String values of at least `splicedMinLength`
// printable ASCII characters without escapes are not scanned by the reader character by
// character: they are cut out of the text and put back into the parsed value. Tests and the
// fuzzer pass a small `splicedMinLength` to exercise that road on short texts.
nlohmann::json ParseJsonText(std::string_view text,
                             std::size_t splicedMinLength = kJsonSplicedMinLength);

}  // namespace ruvelo

// Documents arrive as Base64 from the platform: the strict reader must refuse damaged text rather
// than print garbage, take back every well-formed encoding (line breaks included), and agree with
// the lenient reader on what it accepts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/base64.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

// A reference encoder, kept apart from the product's code on purpose.
std::string Encode(std::string_view bytes, bool padded, std::size_t lineLength) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t column = 0;
    const auto put = [&](char c) {
        if (lineLength > 0 && column == lineLength) {
            out += "\r\n";
            column = 0;
        }
        out += c;
        ++column;
    };
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = bytes.size() - i < 3 ? bytes.size() - i : 3;
        uint32_t group = static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])) << 16;
        if (n > 1) group |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 1])) << 8;
        if (n > 2) group |= static_cast<uint8_t>(bytes[i + 2]);
        for (std::size_t k = 0; k < 4; ++k) {
            if (k <= n) {
                put(kAlphabet[(group >> (18 - 6 * k)) & 63]);
            } else if (padded) {
                put('=');
            }
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    // The input as text.
    ruvelo::TBytes strict = "stale";
    const bool accepted = ruvelo::DecodeBase64Strict(input, strict);
    if (accepted) {
        Check(strict == ruvelo::DecodeBase64Lenient(input));
    } else {
        Check(strict.empty());
    }
    if (ruvelo::IsBase64(input)) Check(accepted);

    // The input as bytes, encoded the ways senders do.
    const std::size_t lineLength = size == 0 ? 0 : (data[0] % 3) * 38;  // none, 38 or 76
    for (const bool padded : {true, false}) {
        ruvelo::TBytes decoded;
        Check(ruvelo::DecodeBase64Strict(Encode(input, padded, lineLength), decoded));
        Check(decoded == input);
    }
    return 0;
}

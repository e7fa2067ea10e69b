// Base64 decoding.
#include "core/base64.h"

#include <array>
#include <cstdint>

namespace ruvelo {
namespace {

// Every byte maps to -1 except the 64 alphabet characters, which map to their index, 0 to 63.
constexpr std::array<signed char, 256> MakeTable() {
    std::array<signed char, 256> t{};
    for (auto& v : t) v = -1;
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i)
        t[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
    return t;
}
constexpr auto kTable = MakeTable();

}  // namespace

TBytes DecodeBase64Lenient(std::string_view text) {
    TBytes out;
    // The largest possible output: three bytes per full group plus at most two from a partial one.
    out.reserve(text.size() / 4 * 3 + 2);
    uint32_t acc = 0;
    int count = 0;
    for (char c : text) {
        const int v = kTable[static_cast<unsigned char>(c)];
        if (v < 0) continue;
        // Each alphabet character adds 6 bits, so four of them fill 24 bits, which split into
        // three bytes.
        acc = (acc << 6) | static_cast<uint32_t>(v);
        if (++count == 4) {
            out += static_cast<char>((acc >> 16) & 0xFF);
            out += static_cast<char>((acc >> 8) & 0xFF);
            out += static_cast<char>(acc & 0xFF);
            acc = 0;
            count = 0;
        }
    }
    // Three leftover characters hold 18 bits: the top 16 make two bytes and the low 2 are padding
    // bits. Two characters hold 12 bits, which give one byte and 4 dropped bits.
    if (count == 3) {
        out += static_cast<char>((acc >> 10) & 0xFF);
        out += static_cast<char>((acc >> 2) & 0xFF);
    } else if (count == 2) {
        out += static_cast<char>((acc >> 4) & 0xFF);
    }
    return out;
}

bool DecodeBase64Strict(std::string_view text, TBytes& out) {
    out.clear();
    std::string compact;
    compact.reserve(text.size());
    size_t pads = 0;
    for (char c : text) {
        // Count the '=' signs rather than keep them, since the lenient decoder would skip them
        // anyway.
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') continue;
        if (c == '=') {
            ++pads;
            continue;
        }
        // Data after padding means the text was cut and joined somewhere.
        if (pads > 0 || kTable[static_cast<unsigned char>(c)] < 0) return false;
        compact += c;
    }
    // A single leftover character holds only 6 bits, less than one byte.
    if (pads > 2 || compact.size() % 4 == 1) return false;
    // With padding, characters plus '=' must fill whole groups: 6 characters plus 2 '=' make 8 and
    // pass, while 6 plus 1 make 7 and fail.
    if (pads > 0 && (compact.size() + pads) % 4 != 0) return false;
    out = DecodeBase64Lenient(compact);
    return true;
}

bool IsBase64(std::string_view text) {
    if (text.empty() || text.size() % 4 != 0) return false;
    size_t end = text.size();
    int pads = 0;
    // At most two trailing '=' are stripped. A third one stays in range and fails the table check,
    // since '=' maps to -1.
    while (end > 0 && text[end - 1] == '=' && pads < 2) {
        --end;
        ++pads;
    }
    for (size_t i = 0; i < end; ++i) {
        if (kTable[static_cast<unsigned char>(text[i])] < 0) return false;
    }
    return true;
}

}  // namespace ruvelo

/*
 * Turns arbitrary message bytes into one printable log line. SafeLogText walks the message one
 * UTF-8 sequence at a time, checking each with Utf8Length, and escapes invalid bytes and C0, DEL
 * and C1 controls. A valid sequence led by C2 always has its second byte, so the C1 test may read
 * it. The walk stops before the piece that would pass kMaxLogMessageChars shown characters.
 * FormatLogLine puts the time stamp in front.
 */
#include "app/activity_log.h"

#include <algorithm>
#include <cstdio>

namespace ruvelo {
namespace {

// Length of the UTF-8 sequence that starts at `at`, or 0 when it is not one (overlong forms,
// surrogates and values past U+10FFFF included).
size_t Utf8Length(std::string_view text, size_t at) {
    // Lead bytes C0, C1 and F5..FF are rejected outright. Example: C3 A9 gives (0x03 << 6) | 0x29
    // = 0xE9, which is at least 0x80, so the length is 2. ED A0 80 decodes to 0xD800, a surrogate,
    // so the result is 0.
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char c = byte(at);
    size_t length;
    unsigned min;
    unsigned value;
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2, min = 0x80, value = c & 0x1Fu;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3, min = 0x800, value = c & 0x0Fu;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4, min = 0x10000, value = c & 0x07u;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the text is invalid.
    if (at + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        value = (value << 6) | (byte(at + i) & 0x3Fu);
    }
    if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    return length;
}

// Produces four characters with upper-case hex, for example 0x1B gives "\x1B"; the buffer leaves
// room for the NUL.
std::string Hex(unsigned char c) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "\\x%02X", c);
    return buffer;
}

}  // namespace

std::string SafeLogText(std::string_view message) {
    std::string out;
    // The reserve covers the common case; escapes can still make the output grow past it.
    out.reserve(std::min(message.size(), kMaxLogMessageChars * 2));
    size_t chars = 0;
    size_t at = 0;
    while (at < message.size()) {
        const unsigned char c = static_cast<unsigned char>(message[at]);
        const size_t length = Utf8Length(message, at);
        std::string piece;
        // Checked first, so an invalid byte is escaped alone and scanning resumes at the next
        // byte: C3 41 gives "\xC3" then "A".
        if (length == 0) {
            piece = Hex(c);
        } else if (c == '\r') {
            piece = "\\r";
        } else if (c == '\n') {
            piece = "\\n";
        } else if (c == '\t') {
            piece = "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            piece = Hex(c);
        } else if (c == 0xC2 && static_cast<unsigned char>(message[at + 1]) < 0xA0) {
            // C1 controls (U+0080..U+009F): some terminals obey them as ESC sequences.
            piece = Hex(c) + Hex(static_cast<unsigned char>(message[at + 1]));
        } else {
            piece.assign(message.substr(at, length));
        }
        // An escape counts as the characters it shows.
        const size_t pieceChars = length > 1 && piece.size() == length ? 1 : piece.size();
        // A passed-through multibyte character counts 1, ASCII counts 1, and "\n" counts 2, "\x1B"
        // 4 and a C1 pair 8. A piece that would pass the limit is dropped whole, so an escape is
        // never split, and "…" ends the text.
        if (chars + pieceChars > kMaxLogMessageChars) {
            out += "…";
            break;
        }
        out += piece;
        chars += pieceChars;
        // An invalid byte advances by one; a valid sequence advances by its length.
        at += length == 0 ? 1 : length;
    }
    return out;
}

std::string FormatLogLine(TDateTime now, const std::string& message) {
    return FormatLogTimestamp(now) + " - " + SafeLogText(message);
}

}  // namespace ruvelo

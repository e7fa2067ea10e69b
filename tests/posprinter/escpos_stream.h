// A small, strict reader of the ESC/POS commands the engine may send, written from the command
// reference and independent of the engine's own code: a stream passes only when it is printable
// text and whole commands with parameters the printer accepts.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/errors.h"

namespace ruvelo::testing {

namespace escpos_stream_detail {

// Linear membership test used by every parameter whitelist below; an empty list matches nothing.
inline bool OneOf(unsigned v, std::initializer_list<unsigned> values) {
    for (unsigned x : values) {
        if (x == v) return true;
    }
    return false;
}

// Code 128 data of GS k: a code-set selection first, and every later "{" one of the escapes.
inline bool Code128Valid(const TBytes& data, std::string& why) {
    // The data needs at least two bytes, so "{" alone or a selector outside A, B and C fails here.
    // This first pair is never rescanned, because the loop below starts at index 2.
    if (data.size() < 2 || data[0] != '{' ||
        !OneOf(static_cast<unsigned char>(data[1]), {'A', 'B', 'C'})) {
        why = "Code 128 sem seleção de conjunto";
        return false;
    }
    // Example: "{B12{{3" passes. Index 4 is "{", and index 5 "{" is accepted and then skipped by
    // the increment, so a doubled brace stands for one literal brace. "{B12{" fails because
    // nothing follows the last brace.
    for (std::size_t i = 2; i < data.size(); ++i) {
        if (data[i] != '{') continue;
        if (i + 1 >= data.size() || !OneOf(static_cast<unsigned char>(data[i + 1]),
                                           {'A', 'B', 'C', 'S', '1', '2', '3', '4', '{'})) {
            why = "Code 128 com \"{\" solto";
            return false;
        }
        ++i;
    }
    return true;
}

}  // namespace escpos_stream_detail

// Returns false and says where and why in `error` when the stream is not whole commands; the
// commands found go to `commands` when given (text runs are not listed).
inline bool ParseEscPosStream(const TBytes& s, std::vector<TBytes>* commands, std::string* error) {
    using escpos_stream_detail::OneOf;
    // i always points at the start of the current token. fail reads it by reference, so the
    // reported byte is where the offending command begins, not where its bad parameter sits.
    std::size_t i = 0;
    const auto u = [&s](std::size_t k) {
        return static_cast<unsigned>(static_cast<unsigned char>(s[k]));
    };
    const auto fail = [&](const std::string& why) {
        if (error != nullptr) {
            *error = "byte " + std::to_string(i) + ": " + why;
        }
        return false;
    };
    while (i < s.size()) {
        const unsigned b = u(i);
        // Any byte from 0x20 up, except 0x7F, counts as text, including every byte above 0x7F.
        // Code-page characters therefore pass without any code-page check.
        if (b >= 0x20 && b != 0x7F) {
            ++i;
            continue;
        }
        std::size_t len = 0;
        std::string why;
        // rest counts the bytes from the command start to the end of the stream; need(n) asks
        // whether a command of n bytes fits in them.
        const std::size_t rest = s.size() - i;
        const auto need = [&](std::size_t n) { return rest >= n; };
        // Reads past the end return 0, so parameter checks never index out of range. A cut command
        // then either fails a whitelist and is reported as unknown, or passes one and is caught by
        // the length check. Example: a stream ending in 1B 45 gives p(2)=0, which is accepted, so
        // len is 3 while rest is 2, and the result is "comando cortado: 3 bytes anunciados, 2 no
        // fluxo".
        const auto p = [&](std::size_t k) { return i + k < s.size() ? u(i + k) : 0u; };
        if (b == 0x0A || b == 0x0D || b == 0x0C) {
            len = 1;
        } else if (b == 0x1B && need(2)) {
            const unsigned c = p(1);
            switch (c) {
                case '!':
                case 't':
                case '3':
                    len = 3;
                    break;
                case 'E':
                    len = OneOf(p(2), {0, 1}) ? 3 : 0;
                    break;
                case '-':
                    len = OneOf(p(2), {0, 1, 2}) ? 3 : 0;
                    break;
                case 'M':
                    len = OneOf(p(2), {0, 1, 48, 49}) ? 3 : 0;
                    break;
                case 'a':
                    len = OneOf(p(2), {0, 1, 2, 48, 49, 50}) ? 3 : 0;
                    break;
                case 'T':  // page-mode direction: the setting keeps values beyond 3 as they are
                    len = 3;
                    break;
                case '2':
                case '@':
                case 'L':
                case 'S':
                case 0x0C:
                    len = 2;
                    break;
                case 'p':
                    len = OneOf(p(2), {0, 1, 48, 49}) ? 5 : 0;
                    break;
                case 'W':
                    len = 10;
                    break;
                case '$':
                    len = 4;
                    break;
                case '*':
                    if (OneOf(p(2), {0, 1, 32, 33})) {
                        // The length is five header bytes plus nL+256*nH columns, with three bytes
                        // per column when m is 32 or 33. Example: m=33, nL=16, nH=0 gives 5+48=53
                        // bytes.
                        len = 5 + (p(3) + 256 * p(4)) * (p(2) >= 32 ? 3 : 1);
                    }
                    break;
                case '(':
                    // Length-prefixed form: five header bytes plus the 16-bit little-endian count.
                    // Example: pL=3, pH=0 gives 8 bytes.
                    if (p(2) == 'A') len = 5 + p(3) + 256 * p(4);
                    break;
                default:
                    break;
            }
        } else if (b == 0x1D && need(2)) {
            const unsigned c = p(1);
            switch (c) {
                case '!':
                    len = 3;
                    break;
                case 'B':
                    len = OneOf(p(2), {0, 1}) ? 3 : 0;
                    break;
                case 'V':
                    if (OneOf(p(2), {0, 1, 48, 49})) len = 3;
                    // Only m 65 and 66 take the extra parameter byte; any other m leaves len 0.
                    if (OneOf(p(2), {65, 66})) len = 4;
                    break;
                case 'w':
                    len = p(2) >= 1 && p(2) <= 6 ? 3 : 0;
                    break;
                case 'h':
                    len = p(2) >= 1 ? 3 : 0;
                    break;
                case 'H':
                    len = OneOf(p(2), {0, 1, 2, 3, 48, 49, 50, 51}) ? 3 : 0;
                    break;
                case 'k':
                    // Function B only: m 65..79, then the data length.
                    if (p(2) >= 65 && p(2) <= 79 && need(4) && p(3) >= 1) {
                        len = 4 + p(3);
                        // Code 128 data is checked only when the whole command is present; a cut
                        // one falls through to the length check below.
                        if (p(2) == 73 && need(len) &&
                            !escpos_stream_detail::Code128Valid(s.substr(i + 4, p(3)), why)) {
                            return fail(why);
                        }
                    }
                    break;
                case '(':
                    if (OneOf(p(2), {'k', 'L'})) len = 5 + p(3) + 256 * p(4);
                    break;
                case '8':
                    if (p(2) == 'L') {
                        // The length is a 32-bit little-endian count after seven header bytes; the
                        // top byte is widened to size_t before its shift.
                        len = 7 + p(3) + (p(4) << 8) + (p(5) << 16) +
                              (static_cast<std::size_t>(p(6)) << 24);
                    }
                    break;
                case '$':
                    len = 4;
                    break;
                default:
                    break;
            }
        } else if (b == 0x1C && need(2) && p(1) == 'p') {
            len = 4;
        }
        // Every control byte with no entry above, and every rejected parameter, ends here.
        if (len == 0) return fail("comando desconhecido ou parâmetro inválido");
        if (!need(len)) {
            return fail("comando cortado: " + std::to_string(len) + " bytes anunciados, " +
                        std::to_string(rest) + " no fluxo");
        }
        // Only commands are recorded; text runs are stepped over and never collected.
        if (commands != nullptr) commands->push_back(s.substr(i, len));
        i += len;
    }
    return true;
}

}  // namespace ruvelo::testing

// Byte-string assertions that show both sides as annotated hex on failure.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/errors.h"

namespace ruvelo::testing {

// "1B 21 08  |.!.|": hex, then the printable bytes.
inline std::string AnnotatedHex(const TBytes& bytes) {
    // Builds the hex column and the printable column in one pass; bytes outside 32..126 show as
    // "." in the text column.
    std::string hex;
    std::string text;
    for (char c : bytes) {
        char buf[4];
        std::snprintf(buf, sizeof buf, "%02X ", static_cast<unsigned char>(c));
        hex += buf;
        const auto b = static_cast<unsigned char>(c);
        text += (b >= 32 && b < 127) ? c : '.';
    }
    return hex + " |" + text + "| (" + std::to_string(bytes.size()) + " bytes)";
}

inline ::testing::AssertionResult BytesEqual(const char* expectedExpr, const char* actualExpr,
                                             const TBytes& expected, const TBytes& actual) {
    if (expected == actual) return ::testing::AssertionSuccess();
    // at stops at the first differing byte, or at the shorter length when one side is a prefix of
    // the other. Example: "AB" against "ABC" gives 2.
    size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
    return ::testing::AssertionFailure()
           << actualExpr << " differs from " << expectedExpr << " at byte " << at
           << "\n  expected: " << AnnotatedHex(expected)
           << "\n  actual:   " << AnnotatedHex(actual);
}

// Bytes from "1B 21 08" (blanks and line breaks ignored).
inline TBytes Hex(const std::string& text) {
    TBytes out;
    std::string digits;
    for (char c : text) {
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
        digits += c;
        // Digits are paired after blanks are dropped, so "1B21 08" equals "1B 21 08"; an odd final
        // digit is never emitted.
        if (digits.size() == 2) {
            out += static_cast<char>(std::stoi(digits, nullptr, 16));
            digits.clear();
        }
    }
    return out;
}

}  // namespace ruvelo::testing

// Both sides are converted to TBytes, so literals, std::string and TBytes compare alike.
#define EXPECT_HEX_EQ(expected, actual) \
    EXPECT_PRED_FORMAT2(::ruvelo::testing::BytesEqual, TBytes(expected), TBytes(actual))

// Lenient Base64: documents arrive wrapped, padded or not; decoding never fails.
#include "core/base64.h"

#include <gtest/gtest.h>

#include "posprinter/hex_helpers.h"

namespace ruvelo {
namespace {

// The lenient decoder skips blanks, padding and junk instead of rejecting them. A trailing group
// of three characters carries 18 bits, which yields 2 bytes ("YWI" gives "ab"). A lone trailing
// character carries only 6 bits, less than a byte, so "YWJjZ" drops the Z.
TEST(Base64Test, LenientDecoding) {
    struct Case {
        const char* name;
        const char* in;
        TBytes out;
    };
    // The binary case gives TBytes an explicit length of 3, because the leading \x00 would
    // otherwise end the literal at zero bytes.
    const Case cases[] = {
        {"padded", "PG4+b2k8L24+", "<n>oi</n>"},
        {"two left over", "YQ==", "a"},
        {"two left over without padding", "YQ", "a"},
        {"three left over", "YWI", "ab"},
        {"single leftover gives nothing", "YWJjZ", "abc"},
        {"blanks and junk skipped", " Y W\tJ j\r\n*", "abc"},
        {"binary", "AP8Q", TBytes("\x00\xFF\x10", 3)},
        {"empty", "", ""},
        {"only junk", "===\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_HEX_EQ(c.out, DecodeBase64Lenient(c.in));
    }
}

// The bytes are i*7 truncated to char, so they cover many values. Since 300 divides by 3, the
// loop's i+2 index stays in range and no padding is needed. The 400 characters wrap into five
// 76-character lines plus one of 20.
TEST(Base64Test, LineBreaksEvery76CharsDecodeTheSame) {
    TBytes data;
    for (int i = 0; i < 300; ++i) data += static_cast<char>(i * 7);
    // Encode by hand: 300 bytes -> 400 characters.
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string flat;
    for (size_t i = 0; i < data.size(); i += 3) {
        const uint32_t v = (static_cast<unsigned char>(data[i]) << 16) |
                           (static_cast<unsigned char>(data[i + 1]) << 8) |
                           static_cast<unsigned char>(data[i + 2]);
        // Shifts of 18, 12, 6 and 0 take the four 6-bit groups of each 24-bit value, most
        // significant first.
        for (int s = 18; s >= 0; s -= 6) flat += alphabet[(v >> s) & 63];
    }
    std::string wrapped;
    for (size_t i = 0; i < flat.size(); i += 76) wrapped += flat.substr(i, 76) + "\r\n";
    EXPECT_HEX_EQ(data, DecodeBase64Lenient(flat));
    EXPECT_HEX_EQ(data, DecodeBase64Lenient(wrapped));
}

// Unlike the decoders, recognition expects padding to a multiple of 4: "YQ" is refused here,
// although both decoders accept it.
TEST(Base64Test, StrictRecognition) {
    EXPECT_TRUE(IsBase64("Qk0+AAAA"));
    EXPECT_TRUE(IsBase64("YQ=="));
    EXPECT_TRUE(IsBase64("YWI="));
    EXPECT_FALSE(IsBase64(""));
    EXPECT_FALSE(IsBase64("YQ"));
    EXPECT_FALSE(IsBase64("Y==="));
    EXPECT_FALSE(IsBase64("Y=Q="));
    EXPECT_FALSE(IsBase64("/tmp/logo.bmp"));
    EXPECT_FALSE(IsBase64("ab c"));
}

}  // namespace
}  // namespace ruvelo

namespace ruvelo {
namespace {

// A document that lost or gained a character on the way must be refused, never printed as junk.
TEST(Base64Test, DocumentDecodingRefusesDamagedText) {
    struct Case {
        const char* name;
        const char* in;
        bool accepted;
        TBytes out;
    };
    const Case cases[] = {
        {"padded", "PG4+b2k8L24+", true, "<n>oi</n>"},
        {"two padding characters", "YQ==", true, "a"},
        {"one padding character", "YWI=", true, "ab"},
        {"missing padding", "YQ", true, "a"},
        {"missing padding of three", "YWI", true, "ab"},
        {"line breaks and blanks", "PG4+\r\nb2k8 L24+\t\n", true, "<n>oi</n>"},
        {"empty", "", true, ""},
        {"one character deleted (4n+1)", "PG4+b2k8L", false, ""},
        {"single character", "Y", false, ""},
        {"character outside the alphabet", "PG4+b2k*L24+", false, ""},
        {"url-safe alphabet", "PG4-b2k8L24_", false, ""},
        {"padding in the middle", "YQ==YWI=", false, ""},
        {"padding then data", "YW=I", false, ""},
        {"three padding characters", "Y===", false, ""},
        {"padding leaves a bad length", "YWI==", false, ""},
        {"only padding", "==", false, ""},
        {"non-ASCII byte", "YW\xC3\xA9", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The output starts as "stale", so a refused input is checked to leave it empty rather
        // than untouched.
        TBytes out = "stale";
        EXPECT_EQ(c.accepted, DecodeBase64Strict(c.in, out));
        EXPECT_HEX_EQ(c.out, out);
    }
}

}  // namespace
}  // namespace ruvelo

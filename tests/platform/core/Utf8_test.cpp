/*
 * Tests utf8::next, which decodes one code point and advances the position, under BadBytes::Skip
 * and BadBytes::Replace. They also test utf16Length on the same byte strings and append, which
 * encodes a code point in one to four bytes. Each DecodeCase pairs bytes with their expected code
 * points in both modes and their UTF-16 length.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/core/Utf8.h"

using platform::utf8::BadBytes;
using platform::utf8::kReplacement;
using platform::utf8::kSkip;

namespace {

constexpr char32_t R = kReplacement;

// One entry is added per call to next, so every rejected piece shows up as its own kSkip or R; the
// truncated "\xE3\x81" gives two.
std::vector<char32_t> decodeAll(const std::string& s, BadBytes bad) {
    std::vector<char32_t> out;
    for (std::size_t pos = 0; pos < s.size();) out.push_back(platform::utf8::next(s, pos, bad));
    return out;
}

struct DecodeCase {
    const char* name;
    std::string bytes;
    std::vector<char32_t> skipped;   // BadBytes::Skip, for text on the stage
    std::vector<char32_t> replaced;  // BadBytes::Replace, for conversions
    // The astral character counts as two units, an encoded surrogate half as one, and each other
    // rejected byte as one.
    std::size_t utf16;
};

// Makes gtest print the case's name instead of its raw bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class Utf8Decode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Utf8Decode, YieldsCodePointsAndCountsUtf16Units) {
    const DecodeCase& c = GetParam();
    EXPECT_EQ(decodeAll(c.bytes, BadBytes::Skip), c.skipped);
    EXPECT_EQ(decodeAll(c.bytes, BadBytes::Replace), c.replaced);
    EXPECT_EQ(platform::utf8::utf16Length(c.bytes), c.utf16);
}

// In the paired-halves case Skip joins the two encoded halves into 0x1F600, while Replace turns
// all six bytes into R.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Decode,
    ::testing::Values(
        DecodeCase{"ascii", "Ab\n", {U'A', U'b', U'\n'}, {U'A', U'b', U'\n'}, 3},
        DecodeCase{"japanese", "\xE3\x81\xB8\xE3\x82\x8D", {U'へ', U'ろ'}, {U'へ', U'ろ'}, 2},
        DecodeCase{"astral", "\xF0\x9F\x98\x80", {0x1F600}, {0x1F600}, 2},
        // The reveal cut a pair: each half arrives alone and draws nothing.
        // Converted, a half is no UTF-8: each of its bytes is replaced.
        DecodeCase{"lone high half", "A\xED\xA0\xBD", {U'A', kSkip}, {U'A', R, R, R}, 2},
        DecodeCase{"lone low half", "\xED\xB8\x80" "B", {kSkip, U'B'}, {R, R, R, U'B'}, 2},
        // Halves encoded one by one but adjacent form the character again.
        DecodeCase{"paired halves", "\xED\xA0\xBD\xED\xB8\x80", {0x1F600}, {R, R, R, R, R, R}, 2},
        DecodeCase{"stray continuation byte", "\x80Z", {kSkip, U'Z'}, {R, U'Z'}, 2},
        DecodeCase{"truncated sequence", "\xE3\x81", {kSkip, kSkip}, {R, R}, 2},
        DecodeCase{"overlong slash", "\xC0\xAF", {kSkip, kSkip}, {R, R}, 2},
        DecodeCase{"past U+10FFFF", "\xF4\x90\x80\x80", {kSkip, kSkip, kSkip, kSkip}, {R, R, R, R}, 4},
        DecodeCase{"empty", "", {}, {}, 0}),
    [](const auto& info) {
        // Spaces and '+' become '_', so "past U+10FFFF" is named past_U_10FFFF.
        std::string n = info.param.name;
        for (char& ch : n)
            if (ch == ' ' || ch == '+') ch = '_';
        return n;
    });

TEST(Utf8Append, WritesOneToFourBytesAndKeepsSurrogateHalves) {
    struct Case {
        char32_t cp;
        const char* bytes;
    };
    const Case cases[] = {{U'A', "A"}, {0xE9, "\xC3\xA9"}, {0x3042, "\xE3\x81\x82"}, {0x1F600, "\xF0\x9F\x98\x80"},
                          {0xD83D, "\xED\xA0\xBD"}};
    for (const Case& c : cases) {
        std::string out;
        platform::utf8::append(out, c.cp);
        EXPECT_EQ(out, c.bytes) << std::hex << static_cast<unsigned>(c.cp);
    }
}

}  // namespace

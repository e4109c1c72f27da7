/*
 * Checks the UTF-8 helpers: decoding bytes one code point at a time, counting the UTF-16 units the
 * text takes, and encoding a code point back into bytes. Malformed or partial input decodes to
 * kSkip entries, each of which still counts as one UTF-16 unit.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/text/Utf8.h"

using platform::utf8::kSkip;

namespace {

std::vector<char32_t> decodeAll(const std::string& s) {
    std::vector<char32_t> out;
    // The loop ends only because next moves pos forward on every call, malformed bytes included.
    for (std::size_t pos = 0; pos < s.size();) out.push_back(platform::utf8::next(s, pos));
    return out;
}

struct DecodeCase {
    const char* name;
    std::string bytes;
    std::vector<char32_t> expected;
    // The number of UTF-16 code units that utf16Length must report for bytes.
    std::size_t utf16;
};

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class Utf8Decode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Utf8Decode, YieldsCodePointsAndCountsUtf16Units) {
    const DecodeCase& c = GetParam();
    EXPECT_EQ(decodeAll(c.bytes), c.expected);
    EXPECT_EQ(platform::utf8::utf16Length(c.bytes), c.utf16);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Decode,
    ::testing::Values(
        DecodeCase{"ascii", "Ab\n", {U'A', U'b', U'\n'}, 3},
        DecodeCase{"japanese", "\xE3\x81\xB8\xE3\x82\x8D", {U'へ', U'ろ'}, 2},
        DecodeCase{"astral", "\xF0\x9F\x98\x80", {0x1F600}, 2},
        // The reveal cut a pair: each half arrives alone and draws nothing.
        DecodeCase{"lone high half", "A\xED\xA0\xBD", {U'A', kSkip}, 2},
        DecodeCase{"lone low half", "\xED\xB8\x80" "B", {kSkip, U'B'}, 2},
        // Halves encoded one by one but adjacent form the character again.
        DecodeCase{"paired halves", "\xED\xA0\xBD\xED\xB8\x80", {0x1F600}, 2},
        DecodeCase{"stray continuation byte", "\x80Z", {kSkip, U'Z'}, 2},
        DecodeCase{"truncated sequence", "\xE3\x81", {kSkip, kSkip}, 2},
        DecodeCase{"overlong slash", "\xC0\xAF", {kSkip, kSkip}, 2},
        DecodeCase{"empty", "", {}, 0}),
    [](const auto& info) {
        // gtest accepts only letters, digits and underscores in parameter names, so spaces become
        // underscores.
        std::string n = info.param.name;
        for (char& ch : n)
            if (ch == ' ') ch = '_';
        return n;
    });

TEST(Utf8Append, WritesOneToFourBytesAndKeepsSurrogateHalves) {
    struct Case {
        char32_t cp;
        const char* bytes;
    };
    // The last case is a lone surrogate code point, which append must still write as a three-byte
    // sequence rather than drop.
    const Case cases[] = {{U'A', "A"}, {0xE9, "\xC3\xA9"}, {0x3042, "\xE3\x81\x82"}, {0x1F600, "\xF0\x9F\x98\x80"},
                          {0xD83D, "\xED\xA0\xBD"}};
    for (const Case& c : cases) {
        std::string out;
        platform::utf8::append(out, c.cp);
        EXPECT_EQ(out, c.bytes) << std::hex << static_cast<unsigned>(c.cp);
    }
}

}  // namespace

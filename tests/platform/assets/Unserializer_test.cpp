/*
 * Tests Unserializer::run, which turns a text of one-letter tags into an ordered_json value.
 * Parameterized tables pair inputs with the JSON they must decode to, or with the exact message of
 * the runtime_error they must raise; caseName builds each case's name from its index and input.
 * Further tests cover non-finite numbers, a manifest asset list using string references, and
 * inputs that would grow huge if references were copied out.
 */
#include "platform/assets/Unserializer.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>
#include "support/CaseName.h"

using nlohmann::ordered_json;
using platform::Unserializer;

namespace {

struct TokenCase {
    const char* text;
    const char* json;  // expected value in JSON form
};

class UnserializerTokens : public ::testing::TestWithParam<TokenCase> {};

TEST_P(UnserializerTokens, DecodesToTheExpectedValue) {
    const TokenCase& c = GetParam();
    // Both sides are ordered_json, so object keys must also come out in the order the text gives
    // them.
    EXPECT_EQ(Unserializer::run(c.text), ordered_json::parse(c.json)) << c.text;
}

// String references count strings in the order first seen: in "oy2:idy4:pathR1R0g", "id" is 0 and
// "path" is 1, so R1 then R0 give "path" and "id". "u3" inside an array adds three nulls.
INSTANTIATE_TEST_SUITE_P(
    Tokens, UnserializerTokens,
    ::testing::Values(TokenCase{"n", "null"}, TokenCase{"t", "true"}, TokenCase{"f", "false"},
                      TokenCase{"z", "0"}, TokenCase{"i42", "42"}, TokenCase{"i-7", "-7"},
                      TokenCase{"i", "0"},  // no digits read as 0
                      TokenCase{"d1.5", "1.5"}, TokenCase{"d-2.5e3", "-2500.0"},
                      TokenCase{"y5:hello", "\"hello\""}, TokenCase{"y0:", "\"\""},
                      // the count is of the encoded characters
                      TokenCase{"y9:a%20b%2Fc", "\"a b/c\""}, TokenCase{"y18:%E3%81%82%E3%81%84", "\"あい\""},
                      TokenCase{"y3:%zz", "\"%zz\""},  // malformed escapes stay as they are
                      TokenCase{"ay1:aR0h", "[\"a\",\"a\"]"}, TokenCase{"ah", "[]"},
                      TokenCase{"ai1u3i2h", "[1,null,null,null,2]"},
                      TokenCase{"oy1:ai1y1:bng", "{\"a\":1,\"b\":null}"},
                      TokenCase{"oy2:idy4:pathR1R0g", "{\"id\":\"path\",\"path\":\"id\"}"},
                      // "r" counts arrays and objects in the order they open
                      TokenCase{"aoy1:xi1gr1h", "[{\"x\":1},{\"x\":1}]"},
                      TokenCase{"aai1hr1h", "[[1],[1]]"},
                      TokenCase{"i5trailing", "5"}),  // only the first value is read
    [](const auto& info) { return caseName(info.index, info.param.text); });

// "k", "m" and "p" give NaN, minus and plus infinity; a "d" followed by no number gives NaN rather
// than an error.
TEST(Unserializer, NonFiniteNumbers) {
    EXPECT_TRUE(std::isnan(Unserializer::run("k").get<double>()));
    EXPECT_EQ(Unserializer::run("m").get<double>(), -INFINITY);
    EXPECT_EQ(Unserializer::run("p").get<double>(), INFINITY);
    EXPECT_TRUE(std::isnan(Unserializer::run("dx").get<double>()));
}

// Strings are numbered path 0, data/all.dat 1, type 2, TEXT 3, so R0, R2 and R3 reuse them; the
// final R0 after the list's end is never read.
TEST(Unserializer, ManifestAssetList) {
    // What an older build tool writes for two entries sharing a type.
    auto list = Unserializer::run("aoy4:pathy14:data%2Fall.daty4:typey4:TEXTgoR0y15:data%2Fitem.datR2R3ghR0");
    ASSERT_TRUE(list.is_array());
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["path"], "data/all.dat");
    EXPECT_EQ(list[1]["path"], "data/item.dat");
    EXPECT_EQ(list[1]["type"], "TEXT");
}

struct ErrorCase {
    const char* text;
    const char* error;
};

class UnserializerErrors : public ::testing::TestWithParam<ErrorCase> {};

// Each case must throw a runtime_error whose message equals the expected text exactly.
TEST_P(UnserializerErrors, FailsWithTheReason) {
    const ErrorCase& c = GetParam();
    try {
        Unserializer::run(c.text);
        FAIL() << "no error for " << c.text;
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), c.error) << c.text;
    }
}

// Positions are where the bad character starts; when the text ends early the character is empty.
// In "aahr2h" the outer array is 0 and the inner 1, so r2 points nowhere; in "ar0h" array 0 is
// still open.
INSTANTIATE_TEST_SUITE_P(
    Errors, UnserializerErrors,
    ::testing::Values(ErrorCase{"[{\"path\":\"a\"}]", "Invalid char [ at position 0"},
                      ErrorCase{"ai1X", "Invalid char X at position 3"},
                      ErrorCase{"a", "Invalid char  at position 1"},  // the text ends inside the array
                      ErrorCase{"", "Invalid char  at position 0"},
                      ErrorCase{"a\xc3\xa9", "Invalid char \xc3\xa9 at position 1"},
                      // positions count UTF-16 units: the emoji takes two
                      ErrorCase{"ay2:\xf0\x9f\x98\x80X", "Invalid char X at position 6"},
                      ErrorCase{"u3", "Invalid char u at position 0"},  // null runs only inside arrays
                      ErrorCase{"y5:abc", "Invalid string length"}, ErrorCase{"y3abc", "Invalid string length"},
                      ErrorCase{"y-1:abc", "Invalid string length"},
                      ErrorCase{"R0", "Invalid string reference"}, ErrorCase{"ay1:aR1h", "Invalid string reference"},
                      ErrorCase{"ay1:aR-1h", "Invalid string reference"},
                      ErrorCase{"r0", "Invalid reference"}, ErrorCase{"aahr2h", "Invalid reference"},
                      ErrorCase{"ar0h", "Invalid reference"},  // an array inside itself
                      ErrorCase{"oy1:ai1", "Invalid object"}, ErrorCase{"o", "Invalid object"},
                      ErrorCase{"oi1i2g", "Invalid object key"}, ErrorCase{"ony1:ag", "Invalid object key"}),
    [](const auto& info) { return caseName(info.index, info.param.text); });

// Each new array references the previous one twice, so decoding must refuse instead of copying out
// every value.
TEST(Unserializer, HostileInputIsRefusedNotExpanded) {
    // Each array holds two copies of the one before: 2^40 values if expanded.
    std::string doubling = "aah";
    for (int i = 1; i < 40; ++i) doubling += "ar" + std::to_string(i) + "r" + std::to_string(i) + "h";
    doubling += "h";
    EXPECT_THROW(Unserializer::run(doubling), std::runtime_error);

    // A null run far beyond any reasonable size and nesting 100000 arrays deep both throw, while
    // 200 levels of nesting still decode.
    EXPECT_THROW(Unserializer::run("au99999999999h"), std::runtime_error);
    EXPECT_THROW(Unserializer::run(std::string(100000, 'a')), std::runtime_error);
    EXPECT_NO_THROW(Unserializer::run(std::string(200, 'a') + std::string(200, 'h')));
}

}  // namespace

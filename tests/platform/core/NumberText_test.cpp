/*
 * Tests leadingInteger, which reads the integer a text starts with under LeadingIntegerRules, and
 * clampToInt, which clamps the result to int's range.
 */
#include "platform/core/NumberText.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>

using namespace platform;

namespace {

TEST(LeadingInteger, ReadsTheIntegerATextStartsWithUnderEachReadersRules) {
    const LeadingIntegerRules decimal{};
    const LeadingIntegerRules withHex{.skipSpace = true, .hex = true};
    // Here leading whitespace is refused and growth stops once the value reaches 10^17.
    const LeadingIntegerRules tight{.skipSpace = false, .growUntil = 100000000000000000LL};
    struct Case {
        const char* text;
        LeadingIntegerRules rules;
        std::optional<long long> value;
    };
    // "0x1F" read as decimal stops at 'x' and gives 0. With the default rules, twelve nines
    // (999999999999) are still below 2^40, while thirteen pass it and reading stops there.
    const Case cases[] = {
        {"42", decimal, 42},
        {" \t\n-17px", decimal, -17},
        {"+5", decimal, 5},
        {"", decimal, std::nullopt},
        {"-", decimal, std::nullopt},
        {"abc", decimal, std::nullopt},
        {"12.9", decimal, 12},
        {"0x1F", decimal, 0},
        {"0x1F", withHex, 31},
        {"-0Xff", withHex, -255},
        {"0x", withHex, 0},
        {"0xg", withHex, 0},
        {" 7", tight, std::nullopt},
        {"99999999999999999999999", tight, 999999999999999999LL},
        {"-99999999999999999999999", decimal, -9999999999999LL},  // stops growing past 2^40
    };
    for (const Case& c : cases) EXPECT_EQ(leadingInteger(c.text, c.rules), c.value) << "\"" << c.text << "\"";
    // Whatever the digits, a value cut to int lands on the int's ends.
    EXPECT_EQ(clampToInt(*leadingInteger("99999999999999999999")), INT_MAX);
    EXPECT_EQ(clampToInt(*leadingInteger("-2147483648")), INT_MIN);
    // -0x80000001 is -2147483649, one below INT_MIN, so it clamps to INT_MIN.
    EXPECT_EQ(clampToInt(*leadingInteger("-0x80000001", withHex)), INT_MIN);
}

}  // namespace

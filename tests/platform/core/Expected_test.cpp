/*
 * Tests for Expected, which holds either a value or an Unexpected reason. digitsOf yields digits,
 * a refusal naming the bad character, or an empty reason for empty text. The tests cover access,
 * value_or, comparison with a plain value, the logic_error thrown by value() when there is none,
 * and moving a move-only value out.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/Expected.h"

using platform::Expected;
using platform::Unexpected;

namespace {

// "407" gives {4, 0, 7}; "4x" stops at 'x' and returns the reason "'x' is not a digit"; the empty
// string gives an empty reason.
Expected<std::vector<int>> digitsOf(const std::string& text) {
    if (text.empty()) return Unexpected{""};  // nothing there: no reason to give
    std::vector<int> digits;
    for (char c : text) {
        if (c < '0' || c > '9') return Unexpected{std::string("'") + c + "' is not a digit"};
        digits.push_back(c - '0');
    }
    return digits;
}

TEST(Expected, HoldsTheValueOrTheReasonThereIsNone) {
    auto digits = digitsOf("407");
    ASSERT_TRUE(digits);
    EXPECT_TRUE(digits.has_value());
    EXPECT_EQ(*digits, (std::vector<int>{4, 0, 7}));
    EXPECT_EQ(digits->size(), 3u);
    EXPECT_EQ(digits.value().front(), 4);

    auto refused = digitsOf("4x");
    EXPECT_FALSE(refused);
    EXPECT_EQ(refused.error(), "'x' is not a digit");
    // With no value, value_or returns the fallback it was given.
    EXPECT_EQ(refused.value_or(std::vector<int>{9}), std::vector<int>{9});

    // An absence is told from a refusal by its empty reason.
    auto absent = digitsOf("");
    EXPECT_FALSE(absent.has_value());
    EXPECT_EQ(absent.error(), "");
}

TEST(Expected, ComparesWithAValueOnlyWhenItHoldsOne) {
    Expected<std::string> text = std::string("script v1");
    EXPECT_EQ(text, "script v1");
    EXPECT_FALSE(text == "script v2");
    Expected<std::string> none = Unexpected{"script v1"};
    EXPECT_FALSE(none == "script v1") << "the reason is no value";
}

TEST(Expected, AskingForAMissingValueThrowsWithTheReason) {
    const Expected<int> none = Unexpected{"it is a folder"};
    try {
        (void)none.value();
        FAIL() << "no exception";
    } catch (const std::logic_error& e) {
        // The exception's message must contain the stored reason.
        EXPECT_NE(std::string(e.what()).find("it is a folder"), std::string::npos) << e.what();
    }
}

TEST(Expected, MovesItsValueOut) {
    Expected<std::unique_ptr<int>> owned = std::make_unique<int>(5);
    // Dereferencing an rvalue Expected moves the unique_ptr out, which works for a type that
    // cannot be copied.
    std::unique_ptr<int> taken = *std::move(owned);
    ASSERT_TRUE(taken);
    EXPECT_EQ(*taken, 5);
}

}  // namespace

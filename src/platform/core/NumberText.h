#pragma once
#include <optional>
#include <string_view>

namespace platform {

// How a reader of the integer at the start of a text reads it. Readers
// differ in what they allow before the digits and how large a number may
// grow, so each names its rules; the digits themselves are read one way.
struct LeadingIntegerRules {
    // White space (space, tab, line feed, vertical tab, form feed, carriage
    // return) may come before the sign.
    bool skipSpace = true;
    // "0x" or "0X" after the sign starts hexadecimal digits; the prefix
    // alone reads as 0.
    bool hex = false;
    // Digits go on being read past this magnitude but no longer change the
    // value, so a long run of digits never overflows; callers that clamp
    // the result to a smaller range see the same clamped value.
    long long growUntil = 1LL << 40;
};

// The value of the integer a text starts with (an optional sign, then
// digits), or nothing when no digit follows.
std::optional<long long> leadingInteger(std::string_view text, const LeadingIntegerRules& rules = {});

// The value of a hexadecimal digit, -1 for any other character.
int hexDigit(char c);

// A value cut to the int range.
int clampToInt(long long value);

}  // namespace platform

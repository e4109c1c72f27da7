/*
 * Reads numbers out of text: a hex digit's value, a long long clamped to int, and the integer at
 * the start of a string, with rules for leading space, a 0x prefix and a cap on growth.
 */
#include "platform/core/NumberText.h"

#include <climits>

namespace platform {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

int clampToInt(long long value) {
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

std::optional<long long> leadingInteger(std::string_view s, const LeadingIntegerRules& rules) {
    std::size_t i = 0;
    if (rules.skipSpace)
        while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';

    long long value = 0;
    bool any = false;
    int base = 10;
    if (rules.hex && i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
        // So "0x" followed by no digit still gives 0.
        any = true;  // the 0 of the prefix
    }
    for (; i < s.size(); ++i) {
        const int d = base == 16 ? hexDigit(s[i]) : (s[i] >= '0' && s[i] <= '9' ? s[i] - '0' : -1);
        if (d < 0) break;
        // Past growUntil, digits are read but no longer added: with 1000, "123456" gives 1234.
        if (value < rules.growUntil) value = value * base + d;
        any = true;
    }
    if (!any) return std::nullopt;
    return negative ? -value : value;
}

}  // namespace platform

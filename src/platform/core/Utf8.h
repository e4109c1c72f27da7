#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace platform::utf8 {

// Marks a code unit that draws nothing: an invalid byte, or a UTF-16
// surrogate half that arrived without its partner (the text reveal counts in
// UTF-16 units and can cut a pair in two).
inline constexpr char32_t kSkip = 0xFFFFFFFF;
// U+FFFD, the replacement character.
inline constexpr char32_t kReplacement = 0xFFFD;

// What the decoder makes of bytes that are not UTF-8. Either way a byte that
// starts no valid sequence (a stray continuation byte, a sequence cut short,
// an overlong form, a code point past U+10FFFF) moves one byte on.
enum class BadBytes {
    // For text on the stage: a bad byte yields kSkip, which draws nothing.
    // Surrogate halves encoded on their own (ED A0..BF xx), as the reveal
    // keeps them, are read back: a high half directly followed by a low half
    // yields the character they make, a lone half yields kSkip.
    Skip,
    // For conversions (to UTF-16): a bad byte yields kReplacement, and so
    // does each byte of an encoded surrogate half, which is no UTF-8.
    Replace,
};

// Reads one code point at `pos` and moves `pos` past it.
char32_t next(std::string_view text, std::size_t& pos, BadBytes bad);

// Appends a code point in UTF-8: one to four bytes. Surrogate halves are
// written as three bytes each, as the reveal keeps them.
void append(std::string& out, char32_t cp);

// Length of the text in UTF-16 code units, the unit the game counts in.
std::size_t utf16Length(std::string_view text);

}  // namespace platform::utf8

#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace platform::utf8 {

// Marks a code unit that draws nothing: an invalid byte, or a UTF-16
// surrogate half that arrived without its partner (the text reveal counts in
// UTF-16 units and can cut a pair in two).
inline constexpr char32_t kSkip = 0xFFFFFFFF;

// Reads one code point at `pos` and moves `pos` past it. Lenient: a byte that
// starts no valid sequence yields kSkip and moves one byte on. Surrogates
// encoded on their own (ED A0..BF xx) are recombined when a high half is
// directly followed by a low half; a lone half yields kSkip.
char32_t next(std::string_view text, std::size_t& pos);

// Appends a code point in UTF-8: one to four bytes. Surrogate halves are
// written as three bytes each, as the reveal keeps them.
void append(std::string& out, char32_t cp);

// Length of the text in UTF-16 code units, the unit the game counts in.
std::size_t utf16Length(std::string_view text);

}  // namespace platform::utf8

/*
 * Converts text between UTF-8 and UTF-16 one code point at a time, going through the utf8 helpers
 * in both directions and building or joining surrogate pairs for code points above U+FFFF.
 */
#include "platform/assets/Utf16.h"

#include "platform/core/Utf8.h"

namespace platform {

namespace {

void appendUtf16(std::u16string& out, char32_t cp) {
    if (cp >= 0x10000) {
        // Example: U+1F600 less 0x10000 is 0xF600, giving high unit 0xD800 + 0x3D = 0xD83D and low
        // unit 0xDC00 + 0x200 = 0xDE00.
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(cp));
    }
}

}  // namespace

std::u16string Utf16::fromUtf8(const std::string& text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) appendUtf16(out, utf8::next(text, pos, utf8::BadBytes::Replace));
    return out;
}

std::string Utf16::toUtf8(const std::u16string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t u = text[i];
        // A high surrogate is joined only with a low one right after it, so D83D DE00 gives back
        // 0x1F600; a lone surrogate of either kind becomes U+FFFD.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            utf8::append(out, 0x10000 + ((u - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            utf8::append(out, utf8::kReplacement);
        } else {
            utf8::append(out, u);
        }
    }
    return out;
}

}  // namespace platform

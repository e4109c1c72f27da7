#pragma once
#include <string>

namespace platform {

// Conversions between UTF-8 (how our texts are stored) and UTF-16 (how the
// serialized asset lists count lengths and positions). Malformed input turns
// into U+FFFD instead of failing: the caller reports errors in its own terms.
class Utf16 {
public:
    static std::u16string fromUtf8(const std::string& text);
    static std::string toUtf8(const std::u16string& text);
};

}  // namespace platform

#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

enum class TextFormatAlign { LEFT, CENTER, RIGHT };

// A set of character and paragraph settings. Every field is optional: an
// absent field leaves the setting it would replace as it is when the format
// is applied (merged) to a text field's format.
struct TextFormat {
    std::optional<std::string> font;     // name of a registered font
    std::optional<double> size;          // pixels
    std::optional<std::uint32_t> color;  // RGB; a top (alpha) byte is kept but text is drawn opaque
    std::optional<TextFormatAlign> align;
    std::optional<double> leading;        // extra pixels between lines
    std::optional<double> letterSpacing;  // extra pixels after each character

    TextFormat() = default;
    explicit TextFormat(std::optional<std::string> font, std::optional<double> size = std::nullopt,
                        std::optional<std::uint32_t> color = std::nullopt)
        : font(std::move(font)), size(size), color(color) {}

    // Takes every field that `other` sets.
    void merge(const TextFormat& other) {
        if (other.font) font = other.font;
        if (other.size) size = other.size;
        if (other.color) color = other.color;
        if (other.align) align = other.align;
        if (other.leading) leading = other.leading;
        if (other.letterSpacing) letterSpacing = other.letterSpacing;
    }

    bool operator==(const TextFormat&) const = default;
};

}  // namespace platform

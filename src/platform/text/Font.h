#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// A TrueType font: its name and its file data (absent when the file could
// not be read or holds no font; text then falls back to a system font). A
// font made without a name takes the family name stored in the file.
class Font {
public:
    std::string fontName;
    std::string path;
    std::vector<std::uint8_t> data;
    bool hasData() const { return !data.empty(); }

    static std::shared_ptr<Font> fromBytes(const std::vector<std::uint8_t>& bytes, const std::string& name = "");
    static std::shared_ptr<Font> fromFile(const std::string& path, const std::string& name = "");

    // The font registry by name: text formats that name a registered font use it.
    static void registerFont(std::shared_ptr<Font> font);
    static std::shared_ptr<Font> byName(const std::string& name);
    static std::vector<std::shared_ptr<Font>> enumerateFonts();

    // The font that text naming `name` is drawn with: the registered font
    // when it has data, else a font of that name read from data and still in
    // use (an asset library's font), else the system fallback (null only when
    // the machine has no usable font at all).
    static std::shared_ptr<Font> resolve(const std::string& name);
    // System fonts in the order they stand in for a missing one (and for
    // glyphs the chosen font lacks): VL Gothic first for Japanese text, then
    // DejaVu Sans. Only fonts that could be read are listed; read once.
    static const std::vector<std::shared_ptr<Font>>& systemFallbacks();
    static std::shared_ptr<Font> systemFallback();
};

}  // namespace platform

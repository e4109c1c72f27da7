#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// A TrueType font: its name and its file data (absent when the file could
// not be read; text then falls back to a system font).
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
};

}  // namespace platform

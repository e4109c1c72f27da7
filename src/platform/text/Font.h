#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/FileBytes.h"

namespace platform {

// A font file: its name and its data (absent when the file could not be read
// or holds no font; text then falls back to a system font). TrueType and
// OpenType fonts serve, and so do fonts of bitmaps alone (their strikes are
// scaled to the size asked for). A font made without a name takes the family
// name stored in the file.
class Font {
public:
    std::string fontName;
    std::string path;
    // The file's bytes, shared with the faces opened from them (a font of
    // several megabytes is held once; a font file is mapped, not read).
    std::shared_ptr<const SharedBytes> data;
    bool hasData() const { return data && !data->empty(); }

    static std::shared_ptr<Font> fromBytes(const std::vector<std::uint8_t>& bytes, const std::string& name = "");
    static std::shared_ptr<Font> fromFile(const std::string& path, const std::string& name = "");

private:
    static std::shared_ptr<Font> fromShared(std::shared_ptr<const SharedBytes> bytes, const std::string& name);

public:

    // The font registry by name: text formats that name a registered font use it.
    static void registerFont(std::shared_ptr<Font> font);
    static std::shared_ptr<Font> byName(const std::string& name);
    static std::vector<std::shared_ptr<Font>> enumerateFonts();

    // The font that text naming `name` is drawn with: the registered font
    // when it has data, else a font of that name read from data and still in
    // use (an asset library's font), else the system's stand-in (null only
    // when the machine has no usable font at all). Characters the font lacks
    // come from other system fonts (`FallbackFaces`).
    static std::shared_ptr<Font> resolve(const std::string& name);
    // The system font that stands in for a missing one, found once: VL
    // Gothic for Japanese text, else fontconfig's choice of a sans-serif font
    // for Japanese, else DejaVu Sans.
    static std::shared_ptr<Font> systemFallback();
};

}  // namespace platform

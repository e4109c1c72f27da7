#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/FileBytes.h"

namespace platform {

// A font file: its name and its data (absent when the file could not be read,
// holds no font or holds one that cannot draw; text then falls back to a
// system font). Which font a name stands for is the business of the game's
// FontRegistry. TrueType and OpenType fonts serve, and so do fonts of bitmaps
// alone (their strikes are scaled to the size asked for). A font made without
// a name takes the family name stored in the file.
class Font {
public:
    std::string fontName;
    std::string path;
    // The file's bytes, shared with the faces opened from them (a font of
    // several megabytes is held once; a font file is kept open and read
    // where its glyphs are, not read whole).
    std::shared_ptr<const SharedBytes> data;
    bool hasData() const { return data && !data->empty(); }
    // Why a font read from a file or bytes has no data, in a few words that
    // follow its path ("cannot be read", "cannot be read (it is a folder)",
    // "is no font", "draws no letters: ..."); empty when it has data.
    std::string problem;

    // A usable font read here is noted in the current runtime's font
    // registry (FontRegistry::noteLoaded), so text can name it while it
    // lives; that needs a current runtime (Runtime::current()).
    static std::shared_ptr<Font> fromBytes(const std::vector<std::uint8_t>& bytes, const std::string& name = "");
    static std::shared_ptr<Font> fromFile(const std::string& path, const std::string& name = "");

    // The system font that stands in for a missing one, found once: VL
    // Gothic for Japanese text, else fontconfig's choice of a sans-serif font
    // for Japanese, else DejaVu Sans.
    static std::shared_ptr<Font> systemFallback();
};

}  // namespace platform

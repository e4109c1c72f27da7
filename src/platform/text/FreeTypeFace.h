#pragma once
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// One FreeType face over its own copy of a font file's bytes (FreeType reads
// the bytes for as long as the face lives). Used by the text service only.
class FreeTypeFace {
public:
    // Null when the bytes hold no font FreeType can read.
    static std::unique_ptr<FreeTypeFace> open(std::vector<std::uint8_t> bytes);
    ~FreeTypeFace();
    FreeTypeFace(const FreeTypeFace&) = delete;
    FreeTypeFace& operator=(const FreeTypeFace&) = delete;

    FT_Face face() const { return face_; }
    std::string familyName() const;
    // Selects the pixel size for the next metric or glyph request; cheap when
    // the size is already selected.
    bool selectSize(int pixelSize);

private:
    FreeTypeFace() = default;
    std::vector<std::uint8_t> bytes_;
    FT_Face face_ = nullptr;
    int selectedSize_ = 0;
};

}  // namespace platform

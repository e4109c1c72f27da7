#pragma once
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/FileBytes.h"

namespace platform {

// One FreeType face, over a font's bytes (FreeType reads them for as long as
// the face lives): held in memory, or a file kept open and read as glyphs are
// needed, never mapped, so a file cut short while open gives glyphs that fail
// to load rather than a fault; or over a font of the system, which FreeType
// opens itself. Used by the text service only.
//
// Both outline fonts and fonts made of bitmaps alone (BDF, PCF, a TrueType
// file with embedded bitmaps only) serve, as long as they map Unicode. A
// bitmap font draws at the size of its strikes: a request for another size
// takes the nearest larger strike (else the largest) and scales its glyphs
// by `scale`, so text keeps the size it asked for.
//
// A face that cannot draw is refused like one that does not open: a font file
// cut short inside its glyph table still opens and maps every character, but
// its glyphs come out empty. A few letters of common scripts that the face
// maps are loaded when it opens; one that fails to load, or that moves the
// pen but has no outline (or bitmap), refuses the face.
class FreeTypeFace {
public:
    // Nothing when the bytes hold no font FreeType can read, one without a
    // Unicode map, or one that cannot draw, with what is wrong in a few
    // words ("is no font", ...). A face given is never null.
    using Opened = Expected<std::unique_ptr<FreeTypeFace>>;
    static Opened open(std::shared_ptr<const SharedBytes> bytes);
    // The same for face `index` of a font file on disk (a collection holds
    // several faces); the file is read as glyphs are needed.
    static Opened openFile(const std::string& path, int index);
    ~FreeTypeFace();
    FreeTypeFace(const FreeTypeFace&) = delete;
    FreeTypeFace& operator=(const FreeTypeFace&) = delete;

    FT_Face face() const { return face_; }
    std::string familyName() const;
    bool hasGlyph(char32_t codePoint) const { return FT_Get_Char_Index(face_, codePoint) != 0; }
    // Selects the pixel size for the next metric or glyph request; cheap when
    // the size is already selected.
    bool selectSize(int pixelSize);
    // What the selected size's metrics and glyphs are to be multiplied by to
    // reach the requested size: 1 for outline fonts.
    double scale() const { return scale_; }

private:
    FreeTypeFace() = default;
    static Opened checked(std::unique_ptr<FreeTypeFace> f);
    // Opens face `index` of bytes_ into face_.
    bool openFace(FT_Library lib, int index);
    std::shared_ptr<const SharedBytes> bytes_;  // FreeType reads them in place, or through stream_
    std::unique_ptr<FT_StreamRec> stream_;      // the reads of a file, for as long as the face lives
    FT_Face face_ = nullptr;
    int selectedSize_ = 0;
    double scale_ = 1;
};

}  // namespace platform

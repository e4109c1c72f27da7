#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform {

class FreeTypeFace;

// Faces that draw the characters a font lacks (Japanese text in a font made
// for Latin letters), found among the system's fonts through fontconfig.
// The finder names the fonts that may hold a character, best first; they are
// tried in turn until one opens, can draw and has the character, so a font
// that fontconfig lists but that is gone (a stale cache, a dangling link)
// gives way to the next. Every answer is kept for the whole run, so a
// character is looked up once however often and at however many sizes it is
// drawn; and a face found for one character is asked first about the other
// characters of its Unicode block (256 code points), so a line of kana looks
// up once, not once per kana. Each runtime has its own (Runtime::service):
// the glyph cache uses the one of its runtime, and tests may put a finder of
// their own in it.
class FallbackFaces {
public:
    struct FontFile {
        std::string path;
        int index = 0;  // the face within a font collection
    };
    // The font files that may hold a character, best first (none: no font
    // has it).
    using Finder = std::function<std::vector<FontFile>(char32_t)>;

    FallbackFaces();
    FallbackFaces(const FallbackFaces&) = delete;
    FallbackFaces& operator=(const FallbackFaces&) = delete;

    // The faces of Runtime::current().
    static FallbackFaces& current();

    // The face that draws `codePoint`, or null when no font of the system
    // has it (the text then shows its own font's missing-glyph box).
    std::shared_ptr<FreeTypeFace> faceFor(char32_t codePoint);

    // Puts another finder in place and forgets every answer. Tests count or
    // replace the look-ups with it; null restores fontconfig.
    void setFinder(Finder finder);

    // The fonts that fontconfig lists as holding the character, in the order
    // of its preference (FcFontSort). Fonts for Japanese, the language of the
    // story, come first, so shared Han characters take their Japanese forms.
    static std::vector<FontFile> fontconfigFinder(char32_t codePoint);
    // The same over the fonts of another fontconfig configuration file
    // instead of the system's (nothing when the file cannot be loaded).
    static Finder fontconfigFinderOf(const std::string& configFile);
    // fontconfig's choices of a sans-serif font for Japanese, best first.
    static std::vector<FontFile> fontconfigDefault();

private:
    std::shared_ptr<FreeTypeFace> find(char32_t codePoint);
    std::shared_ptr<FreeTypeFace> openOnce(const FontFile& file);

    Finder finder_;
    std::unordered_map<char32_t, std::shared_ptr<FreeTypeFace>> byCharacter_;
    std::unordered_map<char32_t, std::vector<std::shared_ptr<FreeTypeFace>>> byBlock_;
    // Each file is opened once, whatever number of characters it serves;
    // files that are no usable font are kept as null.
    std::map<std::pair<std::string, int>, std::shared_ptr<FreeTypeFace>> byFile_;
};

}  // namespace platform

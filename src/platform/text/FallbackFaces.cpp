#include "platform/text/FallbackFaces.h"

#include <fontconfig/fontconfig.h>

#include "platform/core/CHandle.h"
#include "platform/core/Runtime.h"
#include "platform/text/FreeTypeFace.h"

namespace platform {

FallbackFaces::FallbackFaces() : finder_(&FallbackFaces::fontconfigFinder) {}

FallbackFaces& FallbackFaces::current() { return Runtime::current().service<FallbackFaces>(); }

void FallbackFaces::setFinder(Finder finder) {
    finder_ = finder ? std::move(finder) : Finder(&FallbackFaces::fontconfigFinder);
    byCharacter_.clear();
    byBlock_.clear();
    byFile_.clear();
}

std::shared_ptr<FreeTypeFace> FallbackFaces::faceFor(char32_t codePoint) {
    auto it = byCharacter_.find(codePoint);
    if (it != byCharacter_.end()) return it->second;
    std::shared_ptr<FreeTypeFace> face = find(codePoint);
    byCharacter_.emplace(codePoint, face);
    return face;
}

std::shared_ptr<FreeTypeFace> FallbackFaces::find(char32_t codePoint) {
    std::vector<std::shared_ptr<FreeTypeFace>>& neighbours = byBlock_[codePoint >> 8];
    for (const auto& face : neighbours)
        if (face->hasGlyph(codePoint)) return face;
    std::optional<FontFile> file = finder_(codePoint);
    if (!file) return nullptr;
    std::shared_ptr<FreeTypeFace> face = openOnce(*file);
    // A finder may name a font that does not have the character after all.
    if (!face || !face->hasGlyph(codePoint)) return nullptr;
    neighbours.push_back(face);
    return face;
}

std::shared_ptr<FreeTypeFace> FallbackFaces::openOnce(const FontFile& file) {
    auto key = std::make_pair(file.path, file.index);
    auto it = byFile_.find(key);
    if (it != byFile_.end()) return it->second;
    std::shared_ptr<FreeTypeFace> face = FreeTypeFace::openFile(file.path, file.index);
    byFile_.emplace(std::move(key), face);
    return face;
}

namespace {

// The configuration and the font list, loaded at the first look-up (which
// only a character missing from the chosen font, or a missing font, causes).
// One for the whole process, never released: it describes the machine's
// fonts, the same for every game, and loading it takes long.
FcConfig* fontconfig() {
    static FcConfig* const config = FcInitLoadConfigAndFonts();
    return config;
}

using Pattern = CHandle<FcPattern, FcPatternDestroy>;

// fontconfig's best match for a Japanese font with `build`'s further wishes,
// when `accept` takes it.
std::optional<FallbackFaces::FontFile> bestMatch(const std::function<bool(FcPattern*)>& build,
                                                 const std::function<bool(FcPattern*)>& accept) {
    FcConfig* config = fontconfig();
    if (!config) return std::nullopt;
    Pattern pattern(FcPatternCreate());
    if (!pattern) return std::nullopt;
    std::optional<FallbackFaces::FontFile> found;
    if (build(pattern.get()) && FcPatternAddString(pattern.get(), FC_LANG, reinterpret_cast<const FcChar8*>("ja"))) {
        FcConfigSubstitute(config, pattern.get(), FcMatchPattern);
        FcDefaultSubstitute(pattern.get());
        FcResult result = FcResultNoMatch;
        if (Pattern match{FcFontMatch(config, pattern.get(), &result)}) {
            FcChar8* path = nullptr;
            int index = 0;
            if (accept(match.get()) && FcPatternGetString(match.get(), FC_FILE, 0, &path) == FcResultMatch && path) {
                if (FcPatternGetInteger(match.get(), FC_INDEX, 0, &index) != FcResultMatch) index = 0;
                found = FallbackFaces::FontFile{reinterpret_cast<const char*>(path), index};
            }
        }
    }
    return found;
}

}  // namespace

std::optional<FallbackFaces::FontFile> FallbackFaces::fontconfigFinder(char32_t codePoint) {
    return bestMatch(
        [&](FcPattern* pattern) {
            // The pattern takes its own reference to the set.
            CHandle<FcCharSet, FcCharSetDestroy> wanted(FcCharSetCreate());
            return wanted && FcCharSetAddChar(wanted.get(), codePoint) &&
                   FcPatternAddCharSet(pattern, FC_CHARSET, wanted.get());
        },
        [&](FcPattern* match) {
            // The best match is only the closest font: it may lack the character.
            FcCharSet* has = nullptr;
            return FcPatternGetCharSet(match, FC_CHARSET, 0, &has) == FcResultMatch && FcCharSetHasChar(has, codePoint);
        });
}

std::optional<FallbackFaces::FontFile> FallbackFaces::fontconfigDefault() {
    return bestMatch(
        [](FcPattern* pattern) {
            return FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif")) != 0;
        },
        [](FcPattern*) { return true; });
}

}  // namespace platform

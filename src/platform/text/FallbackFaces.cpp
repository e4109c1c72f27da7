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
    // A file named may be gone, be no font, fail to draw, or not have the
    // character after all: the next one is tried.
    for (const FontFile& file : finder_(codePoint)) {
        std::shared_ptr<FreeTypeFace> face = openOnce(file);
        if (!face || !face->hasGlyph(codePoint)) continue;
        neighbours.push_back(face);
        return face;
    }
    return nullptr;
}

std::shared_ptr<FreeTypeFace> FallbackFaces::openOnce(const FontFile& file) {
    auto key = std::make_pair(file.path, file.index);
    auto it = byFile_.find(key);
    if (it != byFile_.end()) return it->second;
    std::shared_ptr<FreeTypeFace> face = FreeTypeFace::openFile(file.path, file.index).value_or(nullptr);
    byFile_.emplace(std::move(key), face);
    return face;
}

namespace {

using Config = std::shared_ptr<FcConfig>;

// The system's configuration and font list, loaded at the first look-up
// (which only a character missing from the chosen font, or a missing font,
// causes). One for the whole process, never released: it describes the
// machine's fonts, the same for every game, and loading it takes long.
FcConfig* systemConfig() {
    static FcConfig* const config = FcInitLoadConfigAndFonts();
    return config;
}

using Pattern = CHandle<FcPattern, FcPatternDestroy>;
using FontSet = CHandle<FcFontSet, FcFontSetDestroy>;

// fontconfig's fonts for Japanese with `build`'s further wishes, in its order
// of preference, those that `accept` takes. The list is not trimmed: a font
// that is listed but gone must not hide the fonts after it.
std::vector<FallbackFaces::FontFile> sortedMatches(FcConfig* config, const std::function<bool(FcPattern*)>& build,
                                                   const std::function<bool(FcPattern*)>& accept) {
    std::vector<FallbackFaces::FontFile> found;
    if (!config) return found;
    Pattern pattern(FcPatternCreate());
    if (!pattern || !build(pattern.get()) ||
        !FcPatternAddString(pattern.get(), FC_LANG, reinterpret_cast<const FcChar8*>("ja")))
        return found;
    FcConfigSubstitute(config, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    FontSet sorted(FcFontSort(config, pattern.get(), FcFalse, nullptr, &result));
    if (!sorted) return found;
    for (int i = 0; i < sorted->nfont; ++i) {
        FcPattern* font = sorted->fonts[i];
        FcChar8* path = nullptr;
        int index = 0;
        if (!accept(font) || FcPatternGetString(font, FC_FILE, 0, &path) != FcResultMatch || !path) continue;
        if (FcPatternGetInteger(font, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
        found.push_back(FallbackFaces::FontFile{reinterpret_cast<const char*>(path), index});
    }
    return found;
}

// The fonts of `config` that hold the character, best first.
std::vector<FallbackFaces::FontFile> holding(FcConfig* config, char32_t codePoint) {
    return sortedMatches(
        config,
        [&](FcPattern* pattern) {
            // The pattern takes its own reference to the set.
            CHandle<FcCharSet, FcCharSetDestroy> wanted(FcCharSetCreate());
            return wanted && FcCharSetAddChar(wanted.get(), codePoint) &&
                   FcPatternAddCharSet(pattern, FC_CHARSET, wanted.get());
        },
        [&](FcPattern* font) {
            // The sorted list holds every font, the closest first: only
            // those that have the character are wanted.
            FcCharSet* has = nullptr;
            return FcPatternGetCharSet(font, FC_CHARSET, 0, &has) == FcResultMatch && FcCharSetHasChar(has, codePoint);
        });
}

}  // namespace

std::vector<FallbackFaces::FontFile> FallbackFaces::fontconfigFinder(char32_t codePoint) {
    return holding(systemConfig(), codePoint);
}

FallbackFaces::Finder FallbackFaces::fontconfigFinderOf(const std::string& configFile) {
    Config config(FcConfigCreate(), FcConfigDestroy);
    if (!config || !FcConfigParseAndLoad(config.get(), reinterpret_cast<const FcChar8*>(configFile.c_str()), FcTrue) ||
        !FcConfigBuildFonts(config.get()))
        return [](char32_t) { return std::vector<FontFile>{}; };
    return [config](char32_t codePoint) { return holding(config.get(), codePoint); };
}

std::vector<FallbackFaces::FontFile> FallbackFaces::fontconfigDefault() {
    return sortedMatches(
        systemConfig(),
        [](FcPattern* pattern) {
            return FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif")) != 0;
        },
        [](FcPattern*) { return true; });
}

}  // namespace platform

#include "platform/text/Font.h"

#include "platform/text/FallbackFaces.h"
#include "platform/text/FontRegistry.h"
#include "platform/text/FreeTypeFace.h"

namespace platform {

namespace {

// A font of those bytes, noted nowhere.
std::shared_ptr<Font> readFont(std::shared_ptr<const SharedBytes> bytes, const std::string& name) {
    auto font = std::make_shared<Font>();
    font->fontName = name;
    // Bytes FreeType cannot read or draw with are dropped, so `hasData`
    // means "usable".
    if (auto face = FreeTypeFace::open(bytes)) {
        font->data = std::move(bytes);
        if (name.empty()) font->fontName = (*face)->familyName();
    } else {
        font->problem = face.error();
    }
    return font;
}

// A font of that file, noted in the current registry when `note` is set.
std::shared_ptr<Font> readFontFile(const std::string& path, const std::string& name, bool note) {
    std::shared_ptr<Font> font = std::make_shared<Font>();
    if (auto bytes = SharedBytes::ofFile(path, FileKind::Font)) {
        font = readFont(std::move(*bytes), name);
        if (note && font->hasData()) FontRegistry::current().noteLoaded(font);
    } else {
        font->problem = bytes.error().empty() ? "cannot be read" : "cannot be read (" + bytes.error() + ")";
    }
    if (!font->hasData()) font->fontName = name;
    font->path = path;
    return font;
}

}  // namespace

std::shared_ptr<Font> Font::fromBytes(const std::vector<std::uint8_t>& bytes, const std::string& name) {
    std::shared_ptr<Font> font = readFont(SharedBytes::of(bytes), name);
    if (font->hasData()) FontRegistry::current().noteLoaded(font);
    return font;
}

std::shared_ptr<Font> Font::fromFile(const std::string& path, const std::string& name) {
    return readFontFile(path, name, true);
}

std::shared_ptr<Font> Font::systemFallback() {
    static const std::shared_ptr<Font> font = []() -> std::shared_ptr<Font> {
        // Found for the whole process, as the system's fonts are: this font
        // holds nothing but its bytes, and no game's registry notes it.
        auto usable = [](const std::string& path) {
            auto f = readFontFile(path, "", false);
            return f->hasData() ? f : nullptr;
        };
        if (auto f = usable("/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf")) return f;
        // fontconfig's list may name fonts that are gone (a stale cache, a
        // dangling link): the first that serves is taken.
        for (const FallbackFaces::FontFile& file : FallbackFaces::fontconfigDefault())
            if (auto f = usable(file.path)) return f;
        for (const char* p : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/usr/share/fonts/TTF/DejaVuSans.ttf",
                              "/usr/share/fonts/dejavu/DejaVuSans.ttf"})
            if (auto f = usable(p)) return f;
        return nullptr;
    }();
    return font;
}

}  // namespace platform

#include "platform/text/Font.h"

#include <map>

#include "platform/core/FileBytes.h"
#include "platform/text/FallbackFaces.h"
#include "platform/text/FreeTypeFace.h"

namespace platform {

namespace {

struct Registry {
    std::vector<std::shared_ptr<Font>> fonts;
    std::map<std::string, std::shared_ptr<Font>> byName;
    // Fonts read from data that nobody registered (an asset library's font
    // file without a class), so text can still name them while they live.
    std::map<std::string, std::weak_ptr<Font>> loaded;
};

Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

std::shared_ptr<Font> Font::fromBytes(const std::vector<std::uint8_t>& bytes, const std::string& name) {
    return fromShared(SharedBytes::of(bytes), name);
}

std::shared_ptr<Font> Font::fromShared(std::shared_ptr<const SharedBytes> shared, const std::string& name) {
    auto font = std::make_shared<Font>();
    font->fontName = name;
    // Bytes FreeType cannot read are dropped, so `hasData` means "usable".
    if (auto face = FreeTypeFace::open(shared)) {
        font->data = std::move(shared);
        if (name.empty()) font->fontName = face->familyName();
        registry().loaded[font->fontName] = font;
    }
    return font;
}

std::shared_ptr<Font> Font::fromFile(const std::string& path, const std::string& name) {
    auto bytes = SharedBytes::ofFile(path);
    std::shared_ptr<Font> font = bytes ? fromShared(std::move(bytes), name) : std::make_shared<Font>();
    if (!font->hasData()) font->fontName = name;
    font->path = path;
    return font;
}

void Font::registerFont(std::shared_ptr<Font> font) {
    if (!font) return;
    Registry& r = registry();
    r.fonts.push_back(font);
    r.byName[font->fontName] = font;
}

std::shared_ptr<Font> Font::byName(const std::string& name) {
    Registry& r = registry();
    auto it = r.byName.find(name);
    return it == r.byName.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<Font>> Font::enumerateFonts() { return registry().fonts; }

std::shared_ptr<Font> Font::systemFallback() {
    static const std::shared_ptr<Font> font = []() -> std::shared_ptr<Font> {
        auto usable = [](const std::string& path) {
            auto f = fromFile(path);
            return f->hasData() ? f : nullptr;
        };
        if (auto f = usable("/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf")) return f;
        if (auto file = FallbackFaces::fontconfigDefault())
            if (auto f = usable(file->path)) return f;
        for (const char* p : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/usr/share/fonts/TTF/DejaVuSans.ttf",
                              "/usr/share/fonts/dejavu/DejaVuSans.ttf"})
            if (auto f = usable(p)) return f;
        return nullptr;
    }();
    return font;
}

std::shared_ptr<Font> Font::resolve(const std::string& name) {
    auto font = byName(name);
    if (font && font->hasData()) return font;
    Registry& r = registry();
    if (auto it = r.loaded.find(name); it != r.loaded.end()) {
        if (auto alive = it->second.lock(); alive && alive->hasData()) return alive;
    }
    return systemFallback();
}

}  // namespace platform

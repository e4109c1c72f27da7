#include "platform/text/FontRegistry.h"

#include "platform/core/Runtime.h"
#include "platform/text/Font.h"

namespace platform {

FontRegistry& FontRegistry::current() { return Runtime::current().service<FontRegistry>(); }

void FontRegistry::registerFont(std::shared_ptr<Font> font) {
    if (!font) return;
    fonts_.push_back(font);
    // A later font of the same name replaces this entry, while fonts_ keeps both.
    byName_[font->fontName] = font;
}

std::shared_ptr<Font> FontRegistry::byName(const std::string& name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second;
}

void FontRegistry::noteLoaded(const std::shared_ptr<Font>& font) {
    if (font && font->hasData()) loaded_[font->fontName] = font;
}

std::shared_ptr<Font> FontRegistry::resolve(const std::string& name) const {
    auto font = byName(name);
    if (font && font->hasData()) return font;
    if (auto it = loaded_.find(name); it != loaded_.end()) {
        // The lock fails once every owner of the font has released it.
        if (auto alive = it->second.lock(); alive && alive->hasData()) return alive;
    }
    return Font::systemFallback();
}

}  // namespace platform

#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class Font;

// The fonts that the text of one game can name: fonts registered by name,
// and fonts read from data that nobody registered (an asset library's font
// file without a class), which text can name while they live. Each runtime
// has one, made on first use (Runtime::service).
class FontRegistry {
public:
    // The registry of Runtime::current().
    static FontRegistry& current();

    // Text formats that name a registered font use it; a later font of the
    // same name takes the name over. Null is ignored.
    void registerFont(std::shared_ptr<Font> font);
    std::shared_ptr<Font> byName(const std::string& name) const;
    std::vector<std::shared_ptr<Font>> enumerateFonts() const { return fonts_; }

    // Notes a usable font read from data under its name, without keeping it
    // alive (Font::fromBytes does this for every font it reads).
    void noteLoaded(const std::shared_ptr<Font>& font);

    // The font that text naming `name` is drawn with: the registered font
    // when it has data, else a font of that name read from data and still in
    // use, else the system's stand-in (Font::systemFallback; null only when
    // the machine has no usable font at all). Characters the font lacks come
    // from other system fonts (`FallbackFaces`).
    std::shared_ptr<Font> resolve(const std::string& name) const;

private:
    std::vector<std::shared_ptr<Font>> fonts_;
    std::map<std::string, std::shared_ptr<Font>> byName_;
    std::map<std::string, std::weak_ptr<Font>> loaded_;
};

}  // namespace platform

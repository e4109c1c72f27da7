// The stage font ("data/inkLine.ttf"): a face file read as the game reads
// it, then a story line with Latin letters, kana, kanji and punctuation laid
// out and drawn in it at the sizes text is shown at. Characters the face
// lacks come from the system's fonts, as in the game.
#include <cstdint>
#include <map>
#include <vector>

#include "platform/core/Runtime.h"
#include "platform/render/BitmapData.h"
#include "platform/text/FallbackFaces.h"
#include "platform/text/Font.h"
#include "platform/text/FontRegistry.h"
#include "platform/text/TextLayout.h"

namespace {

using platform::FallbackFaces;

// fontconfig's answer for each character, asked once for the whole run: each
// input has a runtime of its own, whose fallback faces would ask again.
std::vector<FallbackFaces::FontFile> systemFonts(char32_t codePoint) {
    static std::map<char32_t, std::vector<FallbackFaces::FontFile>> known;
    auto it = known.find(codePoint);
    if (it == known.end()) it = known.emplace(codePoint, FallbackFaces::fontconfigFinder(codePoint)).first;
    return it->second;
}

constexpr const char* kLine = "Hello, 9mado! \xe6\x98\xa5\xe3\x81\xaf\xe3\x81\x82\xe3\x81\x91\xe3\x81\xbc\xe3\x81\xae"
                              "\xe3\x80\x82\n\xe3\x82\xab\xe3\x82\xbf\xe3\x82\xab\xe3\x83\x8a\xe2\x80\xa6 caf\xc3\xa9"
                              " \xe2\x99\xaa\tAVAWAy";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::Runtime runtime;
    platform::Runtime::Scope scope(runtime);
    FallbackFaces::current().setFinder(&systemFonts);
    auto font = platform::Font::fromBytes(std::vector<std::uint8_t>(data, data + size), "InkLineFont");
    // A refused font leaves the text to the system's fonts: nothing of the
    // input is drawn.
    if (!font->hasData()) return 0;
    platform::FontRegistry::current().registerFont(font);
    for (double pixels : {7.0, 20.0, 41.0}) {
        platform::TextLayout layout;
        layout.build(kLine, platform::TextFormat("InkLineFont", pixels, 0x303030));
        platform::BitmapData out(360, 120, true, 0);
        layout.draw(out, 360, 0x303030);
    }
    return 0;
}

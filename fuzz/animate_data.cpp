// The animation data file of a bundle: read into symbols as a library loads
// it, then every frame of the root timeline is built and drawn.
#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/anim/AnimateLibrary.h"
#include "platform/core/Runtime.h"
#include "platform/display/DisplayRenderer.h"
#include "platform/display/MovieClip.h"
#include "platform/render/BitmapData.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A fresh runtime for every input: nothing one input leaves behind meets the next.
    platform::Runtime runtime;
    platform::Runtime::Scope scope(runtime);
    // An unusable data file fails the load with its reason; nothing escapes.
    auto library = platform::AnimateLibrary::create(std::vector<std::string>{"data.json"});
    library->types["data.json"] = "TEXT";
    library->cachedText["data.json"] = std::string(reinterpret_cast<const char*>(data), size);
    bool loaded = false;
    library->load([&](const std::optional<std::string>& error) { loaded = !error; });
    if (!loaded) return 0;
    std::shared_ptr<platform::MovieClip> clip = library->getMovieClip("");
    if (!clip) return 0;
    // The whole of a stage the size of the sample's (800 by 600) is drawn,
    // shrunk to the canvas: every shape is rasterised at the size it is
    // seen, not at full size for a corner of 64 pixels.
    platform::BitmapData canvas(64, 64);
    const platform::Matrix shrink{0.08, 0, 0, 0.08, 0, 0};
    for (int frame = 1; frame <= std::min(clip->totalFrames(), 32); ++frame) {
        clip->gotoAndStop(frame);
        platform::drawToBitmap(canvas, *clip, &shrink);
    }
    return 0;
}

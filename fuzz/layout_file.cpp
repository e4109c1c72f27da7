// The layout file ("data/9mado.dat"): the game is built from it, walked into
// the story and its first question, and a frame is drawn.
#include "FuzzGame.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_game::prepare({"data/9mado.dat"}, data, size);
    fuzz_game::run([](platform::Harness& harness, DocumentClass& game) {
        fuzz_game::clickThrough(harness, game, 8);
        // Drawn only at sizes a screen shows; the design may be far larger.
        if (harness.stage().stageWidth() <= 2048 && harness.stage().stageHeight() <= 2048) harness.renderFrame();
    });
    return 0;
}

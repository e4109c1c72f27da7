// The decoration files ("data/item.dat", "data/item2.dat"): both layers are
// made from the input, drift for a while and are drawn.
#include "FuzzGame.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_game::prepare({"data/item.dat", "data/item2.dat"}, data, size);
    fuzz_game::run([](platform::Harness& harness, DocumentClass& game) {
        fuzz_game::clickThrough(harness, game, 4);
        harness.advance(1000);
        harness.renderFrame();
    });
    return 0;
}

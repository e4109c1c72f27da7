// The settings file ("Save/SettingSave.dat"): read back at start-up and its
// values applied; the story is then played a little with them.
#include "FuzzGame.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_game::prepare({"Save/SettingSave.dat"}, data, size);
    fuzz_game::run([](platform::Harness& harness, DocumentClass& game) { fuzz_game::clickThrough(harness, game, 8); });
    return 0;
}

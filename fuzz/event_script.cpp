// The event script ("data/all.dat"): the game starts with it and the story is
// played through, answering every question, jumping and ending as it says.
#include "FuzzGame.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_game::prepare({"data/all.dat"}, data, size);
    fuzz_game::run([](platform::Harness& harness, DocumentClass& game) { fuzz_game::clickThrough(harness, game, 40); });
    return 0;
}

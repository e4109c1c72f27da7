// The settings-board lists ("data/settingBoard.dat",
// "data/settingBoard_image.dat"): both boards are made from the input, opened
// on the title and every choice clicked, which applies and saves it.
#include "FuzzGame.h"
#include "platform/core/Event.h"
#include "shell/SettingBoard.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_game::prepare({"data/settingBoard.dat", "data/settingBoard_image.dat"}, data, size);
    fuzz_game::run([](platform::Harness& harness, DocumentClass& game) {
        fuzz_game::clickThrough(harness, game, 2);
        game.mouseClick("mySettingButton");
        for (SettingBoard* board : {game.mySettingBoard.get(), game.mySettingImageBoard.get()}) {
            if (!board) continue;
            // A copy: a click may rebuild the stage.
            auto choices = board->children();
            for (std::size_t i = 0; i < choices.size() && i < 32; ++i) {
                platform::Event click(platform::EventType::CLICK);
                choices[i]->dispatchEvent(click);
            }
        }
        harness.advance(100);
        harness.renderFrame();
    });
    return 0;
}

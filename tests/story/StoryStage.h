#pragma once
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/app/Harness.h"
#include "platform/text/TextField.h"
#include "shell/MorunaNovel.h"
#include "shell/MyKazariButton.h"
#include "story/MyBar.h"
#include "story/MyEvent.h"
#include "story/MyEventLog.h"
#include "story/MyImage.h"
#include "story/MyItem.h"
#include "story/MyQuestion.h"
#include "support/GameBoot.h"
#include "support/TempWorkDir.h"
#include "support/TextManifest.h"

// The controller with nothing to load (the base list names libraries these
// tests do not have), so the stage is assembled at the first update after it
// is built.
class StoryGame : public MorunaNovel {
public:
    explicit StoryGame(Key key) : MorunaNovel(key) {}
    static std::shared_ptr<StoryGame> create() { return std::make_shared<StoryGame>(Key{}); }
    void new_settingInfo() override {
        MorunaNovel::new_settingInfo();
        loadingLibraryList.clear();
    }
};

// A story screen of 400 by 300 with a question panel of three buttons at
// (250, 10), over a working folder that holds the layout and the script
// (and the files given, those under data/audio/ listed as music).
// Pictures are absent, so every one is the 100 by 100 placeholder.
inline nlohmann::ordered_json storyLayout() {
    return nlohmann::ordered_json::parse(R"({"width":400,"height":300,
        "text_x":10,"text_y":200,"text_width":380,"text_height":90,"text_size":20,
        "image_x":0,"image_y":0,"image_width":400,"image_height":200,
        "qst_max":3,"qst_x":250,"qst_y":10,"bar_x":0,"bar_y":185})");
}

class StoryStage {
public:
    explicit StoryStage(const std::string& script, const nlohmann::ordered_json& layout = storyLayout(),
                        const std::vector<std::pair<std::string, std::string>>& files = {}) {
        TempWorkDir::write("data/9mado.dat", layout.dump());
        TempWorkDir::write("data/all.dat", script);
        TempWorkDir::write("data/settingBoard.dat", "{}");
        TempWorkDir::write("data/settingBoard_image.dat", "{}");
        std::vector<std::string> music;  // the files under data/audio/
        for (const auto& [path, bytes] : files) {
            TempWorkDir::write(path, bytes);
            if (path.starts_with("data/audio/")) music.push_back(path);
        }
        writeTextManifest("manifest/default.json",
                          {"data/9mado.dat", "data/all.dat", "data/settingBoard.dat", "data/settingBoard_image.dat"},
                          music);
        auto future = game_boot::loadDefault(h, 5, /*withEnding=*/false);
        EXPECT_TRUE(future.isComplete()) << future.error();

        game = StoryGame::create();
        h.stage().addChild(game);
        game->construct();
        h.advance(0);  // the window takes the design size; the stage is assembled
        EXPECT_TRUE(game->stageF && *game->stageF == STAGE_F::LOADING_OK);
    }

    MyEvent& ev() { return *game->myEvent; }
    MyEventLog& log() { return *game->myEventLog; }

    // A click on the stage, away from the corner buttons and the panel.
    void clickStage() { h.click(150, 100); }

    // Clicks the stage until the story runs (the scenes before it have no
    // pictures or lists here, so each may end early).
    void enterStory() {
        for (int i = 0; i < 6 && !(game->stageF && *game->stageF == STAGE_F::EVENT); ++i) {
            clickStage();
            h.advance(0);
        }
        ASSERT_TRUE(game->stageF && *game->stageF == STAGE_F::EVENT);
        // The decoration layer, which the opening showed, lies over the answer
        // panel; it is kept out of the way here (one test puts it back).
        game->myItem->visible = false;
    }

    std::string text() { return ev().myTextF->text(); }
    // Long enough for any reveal or fade of these tests to end.
    void settle() { h.advance(2000); }

    // Centre of answer button i: the placeholder buttons stand 104 apart.
    void clickAnswer(int i) { h.click(300, 10 + 104 * i + 50); }

    std::vector<std::string> logLines() {
        std::vector<std::string> all;
        for (const auto& page : log().logTextList) all.insert(all.end(), page.begin(), page.end());
        return all;
    }

    bool buttonsShown() {
        return game->myStageButton->visible && game->myEventLogButton->visible && game->mySettingButton->visible;
    }
    bool buttonsHidden() {
        return !game->myStageButton->visible && !game->myEventLogButton->visible && !game->mySettingButton->visible;
    }

    TempWorkDir work;
    platform::Harness h;
    std::shared_ptr<StoryGame> game;
};

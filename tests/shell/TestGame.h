#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/DocumentClass.h"
#include "support/GameBoot.h"
#include "support/PictureFixtures.h"
#include "support/TempWorkDir.h"
#include "support/TextManifest.h"
#include "platform/app/Harness.h"
#include "platform/display/MovieClip.h"

// A small game folder written into a temporary working directory, played
// through the headless harness. Tests change `files` before `boot()`.
//
// Geometry (design 800 by 600, window 800 by 600, so stage = design):
// stage button picture 20x20 at (780, 580), hit area the whole design;
// log button 30x20 at (40, 580); settings button 30x20 at (0, 580);
// settings board 100x60 at (0, 517); picture-set board 100x60 at (350, 517);
// log background 200x100 at (0, 0), so the overlay is reachable elsewhere.
// Settings board boxes: textSpeed 1 at (10,10), 3 at (40,10); sound 2 at
// (10,35), 4 at (40,35). Picture-set boxes: e 0 at (10,10), 1 at (50,10).
// Cursors are opaque CURSOR squares, board backgrounds opaque white.
class TestGame {
public:
    static constexpr std::uint32_t BACK0 = 0xFF112233;
    static constexpr std::uint32_t BACK1 = 0xFF445566;
    static constexpr std::uint32_t CURSOR = 0xFFFF00FF;

    TestGame() {
        files["data/9mado.dat"] = R"({"width": 800, "height": 600, "text_x": 20, "text_y": 450, "text_width": 700,
            "text_height": 120, "image_x": 250, "image_y": 20, "image_width": 300, "image_height": 420,
            "text_size": 16})";
        files["data/all.dat"] = "ev1=First line of the story.\n\nSecond line.&ev1_backimg=back&ev1_img=chara";
        files["data/settingBoard.dat"] =
            R"({"textSpeed": {"1": {"x": 10, "y": 10}, "3": {"x": 40, "y": 10}},
                "sound": {"2": {"x": 10, "y": 35}, "4": {"x": 40, "y": 35}}})";
        files["data/settingBoard_image.dat"] =
            R"({"e": {"0": {"x": 10, "y": 10, "width": 30, "height": 30},
                      "1": {"x": 50, "y": 10, "width": 30, "height": 30}}})";
        // Small, slow decoration layers keep the tests quick.
        files["data/item.dat"] = R"({"kazari_max": 1, "delay": 100, "itemScreenWidth": 8, "itemScreenHeight": 8})";
        files["data/item2.dat"] = files["data/item.dat"];
        files["data/img/0/opening.dat"] = "op1=a.png&op2=b.png";
        files["data/img/0/title.dat"] = "t1=t.png";
        files["data/img/0/goodend.dat"] = "g1=g.png&g2=h.png";
        files["data/img/0/badend.dat"] = "b1=b.png";
        files["data/img/1/opening.dat"] = "op1=a.png";
        for (const char* set : {"0", "1"}) {
            std::string dir = std::string("data/img/") + set + "/";
            files[dir + "stage_back.png"] = fixtures::solidPng(8, 6, set[0] == '0' ? BACK0 : BACK1);
            files[dir + "stageButton.png"] = fixtures::solidPng(20, 20, 0xFF0000FF);
            files[dir + "logButton.png"] = fixtures::solidPng(30, 20, 0xFF00FF00);
            files[dir + "settingButton.png"] = fixtures::solidPng(30, 20, 0xFFFF0000);
            files[dir + "settingBoard.png"] = fixtures::solidPng(100, 60, 0xFFFFFFFF);
            files[dir + "settingImage.png"] = fixtures::solidPng(100, 60, 0xFFFFFFFF);
            files[dir + "logBack.png"] = fixtures::solidPng(200, 100, 0xFFEEEEEE);
            files[dir + "settingBoardChoice.png"] = fixtures::solidPng(18, 18, CURSOR);
            files[dir + "settingImageChoice.png"] = fixtures::solidPng(30, 30, CURSOR);
        }
    }

    ~TestGame() {
        game.reset();
        harness.reset();
    }

    // Writes the files, loads "default" as the preloader would, builds the
    // document object as start-up does and lets the library chain finish.
    void boot(bool finishLoading = true) {
        game.reset();
        container.reset();
        harness.reset();
        writeFiles();
        harness = std::make_unique<platform::Harness>();
        auto loaded = game_boot::loadDefault(*harness);
        ASSERT_TRUE(loaded.isComplete()) << "the test manifest did not load";
        auto document = game_boot::startDocument(*harness, /*resized=*/true);
        container = document.container;
        game = document.game;
        if (finishLoading) harness->advance(0);
    }

    void writeFiles() {
        std::vector<std::string> texts;
        for (const auto& [path, bytes] : files) {
            TempWorkDir::write(path, bytes);
            if (path.size() > 4 && path.compare(path.size() - 4, 4, ".dat") == 0) texts.push_back(path);
        }
        writeTextManifest("manifest/default.json", texts);
        TempWorkDir::write("manifest/goodend.json", R"({"name":"goodend","assets":[]})");
    }

    // The lines of a captured standard error that mention `needle`.
    static int linesWith(const std::string& text, const std::string& needle) {
        int count = 0;
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            if (text.substr(start, end - start).find(needle) != std::string::npos) ++count;
            start = end + 1;
        }
        return count;
    }

    void click(double x, double y) { harness->click(x, y); }
    void advance(double ms) { harness->advance(ms); }
    STAGE_F scene() const { return game->stageF.value(); }

    std::map<std::string, std::string> files;
    std::unique_ptr<platform::Harness> harness;
    std::shared_ptr<platform::MovieClip> container;
    std::shared_ptr<DocumentClass> game;
};

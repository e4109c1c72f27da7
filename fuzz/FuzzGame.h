#pragma once
// A small game folder in a temporary working directory, built afresh for
// every input: one of its files is replaced by the input, the game is started
// as the program starts it and played for a while through the headless
// harness, so the input is read by the same code the game reads it with.
//
// The program shows a std::runtime_error in its error box and ends; that is
// the documented way a data file stops the game, so it ends the play here.
// Any other exception escapes and is a finding.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/app/Harness.h"
#include "shell/DocumentClass.h"
#include "shell/MyKazariButton.h"
#include "story/MyEvent.h"
#include "story/MyQuestion.h"
#include "support/GameBoot.h"

namespace fuzz_game {

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::filesystem::path p(path);
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// The folder every play starts from: a story of two events with a question
// panel, small decoration layers and boards. No pictures, so every picture
// is the placeholder and nothing is decoded.
inline const std::map<std::string, std::string>& baseFiles() {
    static const std::map<std::string, std::string> files{
        {"data/9mado.dat", R"({"width":200,"height":150,"text_x":10,"text_y":100,"text_width":180,
            "text_height":40,"text_size":12,"image_x":50,"image_y":0,"image_width":100,"image_height":100,
            "qst_max":3,"qst_x":120,"qst_y":10,"bar_x":0,"bar_y":90})"},
        {"data/all.dat", "ev1=First line.\n\n>bgm:song\n\nSecond line.&ev1_ok=a&ev1_good=Right.&ev1_bad=No."
                         "&ev2=Last.\n\n>jdg:5&goodend=>end&badend=>badend&qst=a,b,c"},
        {"data/settingBoard.dat", R"({"textSpeed":{"1":{"x":10,"y":10},"3":{"x":40,"y":10}},
            "sound":{"2":{"x":10,"y":35},"4":{"x":40,"y":35}}})"},
        {"data/settingBoard_image.dat", R"({"e":{"0":{"x":10,"y":10,"width":30,"height":30}}})"},
        {"data/item.dat", R"({"kazari_max":2,"delay":100,"itemScreenWidth":8,"itemScreenHeight":8})"},
        {"data/item2.dat", R"({"kazari_max":2,"delay":100,"itemScreenWidth":8,"itemScreenHeight":8})"},
        {"data/img/0/opening.dat", "op1=a.png"},
        {"data/img/0/goodend.dat", "g1=g.png"},
        {"manifest/goodend.json", R"({"name":"goodend","assets":[]})"},
    };
    return files;
}

// Makes the folder the working directory, once per process. The game's notes
// on standard error are silenced: every other input would print one.
inline void enterFolder() {
    static const bool entered = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "nine-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
        static const std::filesystem::path folder = pattern;
        std::filesystem::current_path(folder);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        });
        std::string assets;
        for (const char* path : {"data/9mado.dat", "data/all.dat", "data/settingBoard.dat",
                                 "data/settingBoard_image.dat", "data/item.dat", "data/item2.dat"}) {
            if (!assets.empty()) assets += ",";
            assets += std::string(R"({"id":")") + path + R"(","path":")" + path + R"(","type":"TEXT"})";
        }
        writeFile("manifest/default.json", R"({"rootPath":"../","assets":[)" + assets + "]}");
        std::cerr.setstate(std::ios::badbit);
        return true;
    }();
    (void)entered;
}

// Restores the folder, then puts `bytes` at each of `paths`.
inline void prepare(const std::vector<std::string>& paths, const std::uint8_t* data, std::size_t size) {
    enterFolder();
    std::error_code ec;
    std::filesystem::remove_all("Save", ec);
    for (const auto& [path, bytes] : baseFiles()) writeFile(path, bytes);
    for (const std::string& path : paths) writeFile(path, std::string(reinterpret_cast<const char*>(data), size));
}

// What to do once the game runs; it may click, advance time and look at the game.
using Play = void (*)(platform::Harness&, DocumentClass&);

// Starts the game as start-up does (the preloader loads "default", then the
// document object is built and the library chain runs), then hands it to
// `play`.
inline void run(Play play) {
    // Each play has a fresh runtime of its own, with a fresh asset system.
    platform::Harness harness;
    game_boot::loadDefault(harness);
    try {
        std::shared_ptr<DocumentClass> game = game_boot::startDocument(harness).game;
        harness.advance(0);
        if (play) play(harness, *game);
    } catch (const std::runtime_error&) {
    }
}

// Walks the scenes with stage clicks and, in the story, answers each question
// in turn (one in five times as the time bar reports running out), `clicks`
// times. Only what a player could reach is clicked: a game that stopped while
// it was built shows nothing.
inline void clickThrough(platform::Harness& harness, DocumentClass& game, int clicks) {
    for (int i = 0; i < clicks; ++i) {
        if (game.myStageButton && game.myStageButton->visible) {
            game.mouseClick("myStageButton");
        } else if (game.stageF == STAGE_F::EVENT && game.myEvent->myQuest->visible && game.myEvent->myQuest->stage()) {
            game.mouseClick("qst_" + std::to_string(i % 5 == 4 ? -1 : i % 5));
        }
        harness.advance(100);
    }
}

}  // namespace fuzz_game

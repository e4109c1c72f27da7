#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "shell/ApplicationMain.h"
#include "shell/DocumentClass.h"
#include "shell/F_SAVE_LOAD.h"
#include "GameFolder.h"
#include "story/MyEvent.h"
#include "story/MyEventLog.h"
#include "shell/MyKazariButton.h"
#include "story/MyQuestion.h"
#include "shell/SettingBoard.h"
#include "sound/SongPlayer.h"
#include "sound/SePlayer.h"
#include "platform/app/Harness.h"
#include "platform/assets/Assets.h"
#include "platform/text/TextField.h"
#include "support/GameBoot.h"

// A part of a picture, in its own pixels; an empty one means the whole picture.
struct Area {
    int x = 0, y = 0, width = 0, height = 0;
};

// The bundled sample game, started the way the program starts it (asset
// root, preloading of "loading" and "default", the document object built by
// ApplicationMain::start) in a private copy of game/, and played through the
// headless harness with clicks at design coordinates.
//
// Screen geometry of the sample game (design 800 by 600 = the window):
// the stage button's hit area is the whole design; settings button at
// (0, 580) and log button at (40, 580), both 36 by 20; the settings board
// (300 by 110) at (0, 467) with its choice boxes at (120 + 28 k, 16) for the
// text speed and (120 + 28 k, 52) for the volume, 18 by 18; the picture-set
// board (220 by 56) at (290, 521) with its boxes at (120, 13) and (166, 13),
// 30 by 30; the answer buttons (120 by 40) in a row from (154, 380), 4 apart;
// the log's page buttons "back", "prev", "now", "close" at x 680, 710, 740,
// 770, y 577, 30 by 20.
class SampleGame : public testing::Test {
protected:
    static constexpr double kStageX = 400, kStageY = 200;  // a point only the stage button covers
    static constexpr double kSettingButtonX = 18, kSettingButtonY = 590;
    static constexpr double kLogButtonX = 58, kLogButtonY = 590;
    static constexpr int kSettingBoardY = 467;
    static constexpr int kImageBoardX = 290, kImageBoardY = 521;
    static constexpr const char* kSettingsFile = "Save/SettingSave.dat";

    void SetUp() override { ASSERT_NO_FATAL_FAILURE(boot()); }
    void TearDown() override { shutdown(); }

    // Starts the program in the game folder and waits for the loaded stage.
    void boot() {
        shutdown();
        harness = std::make_unique<platform::Harness>(ApplicationMain::windowAttributes());
        // Every frame of a play-through is drawn both ways, by damage and in
        // full, and the two must agree to the pixel.
        harness->setCheckDamage(true);
        game_boot::startProgram(*harness, preloading, game, 100);
        ASSERT_TRUE(game) << "the document object was never built";
        ASSERT_EQ(scene(), STAGE_F::LOADING_OK);
    }

    // Ends the run: the document, the window and every loaded library go.
    void shutdown() {
        game.reset();
        preloading = {};
        harness.reset();
    }

    STAGE_F scene() const { return game->stageF.value_or(STAGE_F::LOADING); }
    MyEvent& story() const { return *game->myEvent; }
    MyEventLog& log() const { return *game->myEventLog; }
    std::string shownText() const { return story().myTextF->text(); }
    bool asking() const { return story().myQuest->visible; }

    // A click at design coordinates, where the window shows them however
    // the stage is fitted to it, then a little time for what it set going.
    void click(double x, double y, double settle = 50) {
        const platform::Sprite* fit = game && game->myStage ? game->myStage.get() : nullptr;
        if (fit) harness->click(fit->x() + x * fit->scaleX(), fit->y() + y * fit->scaleY());
        else harness->click(x, y);
        harness->advance(settle);
    }
    void stageClick() { click(kStageX, kStageY); }
    void advance(double ms) { harness->advance(ms); }

    // Stage clicks until the scene is `wanted` (bounded).
    void clickUntil(STAGE_F wanted, int maxClicks = 10) {
        for (int i = 0; i < maxClicks && scene() != wanted; ++i) stageClick();
        ASSERT_EQ(scene(), wanted);
    }
    // Time passes until the scene is `wanted` (bounded).
    void waitFor(STAGE_F wanted, double maxMs) {
        for (double t = 0; t < maxMs && scene() != wanted; t += 100) advance(100);
        ASSERT_EQ(scene(), wanted);
    }

    // Answers the running question: an answer index, or -1 to let the time run out.
    void answer(int index) {
        if (index < 0) {
            advance(10'000 + 200);
        } else {
            click(154 + 124 * index + 60, 400);
        }
    }

    struct Answered {
        std::string event;
        int answer;
        int love;
        bool operator==(const Answered&) const = default;
    };
    friend std::ostream& operator<<(std::ostream& out, const Answered& a) {
        return out << "{" << a.event << ", " << a.answer << ", " << a.love << "}";
    }

    // Plays the story from wherever it is until it leaves the scene EVENT
    // (or, with `until`, until that event's first line stands whole),
    // answering each question by the event's entry in `answers`.
    std::vector<Answered> playStory(const std::map<std::string, int>& answers, const std::string& until = "") {
        std::vector<Answered> played;
        for (int step = 0; step < 3000 && scene() == STAGE_F::EVENT; ++step) {
            if (!until.empty() && story().nowEventID == until) {
                if (story().textAnimeNow_F) stageClick();
                return played;
            }
            if (!asking()) {
                stageClick();
                continue;
            }
            const std::string event = story().nowEventID.value_or("null");
            auto it = answers.find(event);
            if (it == answers.end()) {
                ADD_FAILURE() << "unexpected question in " << event;
                return played;
            }
            answer(it->second);
            played.push_back({event, it->second, story().love});
        }
        if (until.empty()) EXPECT_NE(scene(), STAGE_F::EVENT) << "the story did not end";
        else ADD_FAILURE() << "the event " << until << " was never reached";
        return played;
    }

    // Every line of the log, oldest first.
    std::vector<std::string> logLines() const {
        std::vector<std::string> lines;
        for (const auto& page : log().logTextList) lines.insert(lines.end(), page.begin(), page.end());
        return lines;
    }
    static std::vector<std::string> answerLines(const std::vector<std::string>& lines) {
        std::vector<std::string> picked;
        for (const auto& line : lines)
            if (line.rfind(" ---「", 0) == 0) picked.push_back(line);
        return picked;
    }

    std::string settingsFile() const { return GameFolder::read(kSettingsFile); }

    // A picture file of the game, decoded as the game decodes it.
    static platform::BitmapDataPtr picture(const std::string& path) { return F_SAVE_LOAD::getImage(path); }

    // Expects the frame to show `path` with its top-left corner at (left,
    // top), seen through the colour transform `ct`, at a dozen of the
    // picture's opaque pixels inside `area` (where a picture is translucent,
    // what lies under it shows through, so only opaque pixels tell). One
    // step of rounding is allowed for a transform.
    static void expectPicture(const platform::BitmapData& frame, const std::string& path, int left, int top,
                              Area area = {}, const platform::ColorTransform& ct = {}) {
        auto pic = picture(path);
        ASSERT_GT(pic->width(), 0) << path;
        if (area.width <= 0) area = {0, 0, pic->width(), pic->height()};
        std::vector<std::pair<int, int>> opaque;
        for (int y = area.y; y < std::min(area.y + area.height, pic->height()); ++y)
            for (int x = area.x; x < std::min(area.x + area.width, pic->width()); ++x)
                if ((pic->getPixel32(x, y) >> 24) == 0xFF) opaque.emplace_back(x, y);
        ASSERT_FALSE(opaque.empty()) << path << " has no opaque pixel to look at";
        const int tolerance = ct.isIdentity() ? 0 : 1;
        const std::size_t samples = std::min<std::size_t>(12, opaque.size());
        for (std::size_t i = 0; i < samples; ++i) {
            auto [x, y] = opaque[i * opaque.size() / samples + opaque.size() / (2 * samples)];
            const std::uint32_t want = transformed(pic->getPixel32(x, y), ct);
            const std::uint32_t seen = frame.getPixel32(left + x, top + y);
            bool close = (seen >> 24) == (want >> 24);
            for (int shift : {16, 8, 0})
                close = close && std::abs(int((seen >> shift) & 0xFF) - int((want >> shift) & 0xFF)) <= tolerance;
            EXPECT_TRUE(close) << path << " at (" << x << ", " << y << "), screen (" << left + x << ", " << top + y
                               << "): seen " << std::hex << seen << ", expected " << want << std::dec;
        }
    }
    // An opaque pixel seen through a colour transform (alpha kept).
    static std::uint32_t transformed(std::uint32_t argb, const platform::ColorTransform& ct) {
        auto channel = [](std::uint32_t v, double m, double o) {
            const double c = std::clamp(double(v) * m + o, 0.0, 255.0);
            return static_cast<std::uint32_t>(std::lround(c));
        };
        return (argb & 0xFF000000u) | channel((argb >> 16) & 0xFF, ct.redMultiplier, ct.redOffset) << 16 |
               channel((argb >> 8) & 0xFF, ct.greenMultiplier, ct.greenOffset) << 8 |
               channel(argb & 0xFF, ct.blueMultiplier, ct.blueOffset);
    }

    // From the loaded stage through the opening and the title into the
    // story, up to its first line standing whole.
    void enterStory() {
        stageClick();
        ASSERT_EQ(scene(), STAGE_F::OPENING);
        stageClick();
        ASSERT_EQ(scene(), STAGE_F::TITLE);
        stageClick();
        ASSERT_EQ(scene(), STAGE_F::EVENT);
        if (story().textAnimeNow_F) stageClick();
        ASSERT_FALSE(story().textAnimeNow_F);
    }

    // Reads on (completing lines as needed) until the log holds `count`
    // lines and the last one stands whole.
    void readUntilLogged(std::size_t count) {
        for (int i = 0; i < 200 && (logLines().size() < count || story().textAnimeNow_F) && !asking(); ++i)
            stageClick();
        ASSERT_EQ(logLines().size(), count);
    }

    GameFolder folder;
    std::unique_ptr<platform::Harness> harness;
    ApplicationMain::Preloading preloading;
    std::shared_ptr<DocumentClass> game;
};

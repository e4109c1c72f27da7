/*
 * Tests how the game controller starts: the order of its hooks around the chain that loads asset
 * libraries, the base class defaults, the checks on the layout read from data/9mado.dat, and how
 * the stage is scaled to fit the window. RecordingGame logs each hook with a marker of the state
 * it found, then calls the base so that the behaviour is unchanged. Startup's layout helper builds
 * a layout with every required member, optionally leaving one out, so that each requirement can be
 * tested.
 */
#include <gtest/gtest.h>

#include "TestGame.h"
#include "shell/MyLoading.h"
#include "shell/SettingBoard.h"
#include "story/MyEvent.h"
#include "story/MyEventLog.h"
#include "story/MyItem.h"
#include "story/MyItem_orginal.h"

namespace {

// Records the hooks as the controller calls them, with a little of the
// state each one finds.
class RecordingGame : public Main {
public:
    explicit RecordingGame(Key key) : Main(key) {}
    static std::shared_ptr<RecordingGame> create() { return std::make_shared<RecordingGame>(Key{}); }
    std::vector<std::string> calls;
    void new_settingInfo() override {
        // A trailing " late" marks a call made after myEvent already exists; the expected logs
        // never contain it.
        calls.push_back(std::string("new_settingInfo") + (myEvent ? " late" : ""));
        Main::new_settingInfo();
    }
    void new_init() override {
        // new_init is expected while stageF is still LOADING; any other scene is marked " late".
        calls.push_back(std::string("new_init") + (stageF == STAGE_F::LOADING ? "" : " late"));
        Main::new_init();
    }
    void new_loadSetKazari() override {
        calls.push_back("new_loadSetKazari");
        Main::new_loadSetKazari();
    }
};

class Startup : public ::testing::Test {
protected:
    TempWorkDir dir;
    TestGame t;

    // Stored in t.files; the test that boots repeatedly writes the files out with writeFiles
    // before each boot.
    void setLayout(const std::string& json) { t.files["data/9mado.dat"] = json; }
    static std::string layout(const std::string& extra, const std::string& without = "") {
        std::string members = extra;
        for (const std::string& m : MorunaNovel::requiredLayoutMembers()) {
            if (m == without) continue;
            // width reads 800, height 600, and every other member 10; for example,
            // layout("\"qst_max\": 4", "image_y") gives {"qst_max": 4, ...} with every required
            // member except image_y.
            std::string value = m == "width" ? "800" : m == "height" ? "600" : "10";
            // A comma goes in only when members is not empty, so a layout with no extra members
            // still starts without one.
            members += std::string(members.empty() ? "" : ", ") + "\"" + m + "\": " + value;
        }
        return "{" + members + "}";
    }
};

TEST_F(Startup, HooksRunInOrderAroundTheLibraryChain) {
    t.boot(false);
    auto game = RecordingGame::create();
    t.container->addChild(game);
    // construct runs only new_settingInfo at once; the other hooks wait for the loop.
    game->construct();
    EXPECT_EQ(game->calls, (std::vector<std::string>{"new_settingInfo"}));
    EXPECT_EQ(game->stageF, STAGE_F::LOADING);
    EXPECT_EQ(game->GameID, "9mado");
    EXPECT_EQ(game->loadingLibraryList, std::vector<std::string>{"goodend"});
    // myItem is MyItem_orginal, while myItem_Back exists and is of another type.
    EXPECT_TRUE(dynamic_cast<MyItem_orginal*>(game->myItem.get()));
    ASSERT_TRUE(game->myItem_Back);
    EXPECT_FALSE(dynamic_cast<MyItem_orginal*>(game->myItem_Back.get()));

    // A single loop turn is enough for the one library, after which new_init and new_loadSetKazari
    // run and the scene is LOADING_OK.
    t.advance(0);
    EXPECT_EQ(game->calls, (std::vector<std::string>{"new_settingInfo", "new_init", "new_loadSetKazari"}));
    EXPECT_EQ(game->stageF, STAGE_F::LOADING_OK);
    EXPECT_EQ(game->loadingLibraryList_c, 1);
    t.advance(1000);
    // More time must not move the chain on again or repeat any hook.
    EXPECT_EQ(game->calls.size(), 3u) << "the chain moves on exactly once";
}

// A library that is already loaded completes at once; the chain still moves
// on once per library and only from the loop, after construction.
class PreloadedFirstGame : public RecordingGame {
public:
    explicit PreloadedFirstGame(Key key) : RecordingGame(key) {}
    static std::shared_ptr<PreloadedFirstGame> create() { return std::make_shared<PreloadedFirstGame>(Key{}); }
    void new_settingInfo() override {
        RecordingGame::new_settingInfo();
        // default appears twice, so the counter is expected to reach 3 with each entry counted
        // separately.
        loadingLibraryList = {"default", "goodend", "default"};
    }
};

TEST_F(Startup, AnAlreadyLoadedLibraryMovesTheChainOnExactlyOnce) {
    t.boot(false);
    auto game = PreloadedFirstGame::create();
    t.container->addChild(game);
    game->construct();
    EXPECT_EQ(game->stageF, STAGE_F::LOADING);
    // The first library is counted during construct, yet stageF stays LOADING until the loop moves
    // the chain on.
    EXPECT_EQ(game->loadingLibraryList_c, 1);
    // Five turns are more than three libraries need, so any extra move of the chain would show up.
    for (int i = 0; i < 5; ++i) t.advance(0);
    EXPECT_EQ(game->loadingLibraryList_c, 3);
    EXPECT_EQ(game->stageF, STAGE_F::LOADING_OK);
    EXPECT_EQ(std::count(game->calls.begin(), game->calls.end(), "new_init"), 1);
}

class NothingToLoadGame : public RecordingGame {
public:
    explicit NothingToLoadGame(Key key) : RecordingGame(key) {}
    static std::shared_ptr<NothingToLoadGame> create() { return std::make_shared<NothingToLoadGame>(Key{}); }
    void new_settingInfo() override {
        RecordingGame::new_settingInfo();
        // With the list empty, the chain has no library to wait for.
        loadingLibraryList.clear();
    }
};

TEST_F(Startup, WithNothingToLoadTheStageIsAssembledAndPlayable) {
    t.boot(false);
    auto game = NothingToLoadGame::create();
    t.container->addChild(game);
    game->construct();
    // Even with nothing to load, new_init waits for the loop instead of running inside construct.
    EXPECT_EQ(game->stageF, STAGE_F::LOADING);
    t.advance(0);
    EXPECT_EQ(game->calls, (std::vector<std::string>{"new_settingInfo", "new_init", "new_loadSetKazari"}));
    EXPECT_EQ(game->stageF, STAGE_F::LOADING_OK);
    EXPECT_FALSE(game->myLoading->loadingF) << "the clip was started, then let go on";
    // A click in the middle of the 800 by 600 stage moves a playable game from LOADING_OK to
    // OPENING.
    t.click(400, 300);
    EXPECT_EQ(game->stageF, STAGE_F::OPENING);
}

TEST_F(Startup, BaseDefaultsBeforeTheGameChangesThem) {
    auto base = MorunaNovel::create();
    // Only new_settingInfo runs here, with no boot and no layout, so these values are the base
    // class's own.
    base->new_settingInfo();
    EXPECT_EQ(base->loadingLibraryList,
              (std::vector<std::string>{"GameStage", "QuestButton", "Bar", "Bar_back", "goodend"}));
    EXPECT_EQ(base->image_dir, "data/img/");
    EXPECT_EQ(base->sound_dir, "data/audio/");
    EXPECT_EQ(base->image_exp, ".pdat");
    EXPECT_EQ(base->SETTING_BOARD_IMAGE_ID, "_image");
    // getImageDir adds "0/" to image_dir.
    EXPECT_EQ(base->getImageDir(), "data/img/0/");
    EXPECT_EQ(base->basic_width, 300);
    EXPECT_FALSE(base->stageF.has_value());
}

TEST_F(Startup, BoardsAreMadeAtTheInitialDesignSize) {
    t.boot();
    EXPECT_EQ(t.game->basic_width, 800);
    // The boards are 300 pixels, the basic_width set by new_settingInfo, not the layout's 800 that
    // replaces it afterwards.
    EXPECT_EQ(t.game->mySettingBoard->SettingBoard_Bmp->bitmapData->width(), 300);
    EXPECT_EQ(t.game->mySettingImageBoard->SettingBoard_Bmp->bitmapData->height(), 300);
}

TEST_F(Startup, AMissingRequiredMemberStopsConstructionAndNamesIt) {
    setLayout(layout("\"qst_max\": 4", "image_y"));
    // The error is only printed, not thrown, so stderr is captured to check that it names the
    // member and the layout once each.
    testing::internal::CaptureStderr();
    t.boot();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(TestGame::linesWith(err, "\"image_y\""), 1) << err;
    EXPECT_EQ(TestGame::linesWith(err, "layout"), 1) << err;
    MorunaNovel& g = *t.game;
    EXPECT_FALSE(g.stageF.has_value());
    EXPECT_FALSE(g.myStage);
    EXPECT_FALSE(g.myLoading);
    EXPECT_EQ(g.loadingLibraryList_c, 0);
    ASSERT_TRUE(g.myEvent);
    EXPECT_TRUE(dynamic_cast<MyItem_orginal*>(g.myItem.get())) << "the game's own steps still run";
    // Later loop turns and clicks must not start the game either, and the window keeps the width
    // of 800.
    t.advance(1000);
    t.click(400, 300);
    EXPECT_FALSE(g.stageF.has_value());
    EXPECT_EQ(t.harness->window().width(), 800);
}

TEST_F(Startup, EveryRequiredMemberIsTested) {
    for (const std::string& member : MorunaNovel::requiredLayoutMembers()) {
        setLayout(layout("", member));
        // setLayout only changes t.files, so the files are written out again before each boot.
        t.writeFiles();
        testing::internal::CaptureStderr();
        t.boot();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(t.game->stageF.has_value()) << member;
        EXPECT_NE(err.find("\"" + member + "\""), std::string::npos) << member;
    }
}

TEST_F(Startup, ALayoutWithOnlyTheRequiredMembersBuildsTheStage) {
    setLayout(layout(""));
    t.boot();
    EXPECT_EQ(t.scene(), STAGE_F::LOADING_OK);
}

TEST_F(Startup, TheWindowIsAskedForTheDesignSize) {
    // The 12 characters replaced are exactly "\"width\": 800"; a width given as the string "640"
    // is still read as 640.
    setLayout(layout("").replace(layout("").find("\"width\": 800"), 12, "\"width\": \"640\""));
    t.boot();
    EXPECT_EQ(t.game->basic_width, 640);
    t.advance(0);
    // The window takes the design size on the next loop turn, not during boot.
    EXPECT_EQ(t.harness->window().width(), 640);
    EXPECT_EQ(t.harness->window().height(), 600);
}

TEST_F(Startup, AnOversizedDesignIsRefusedWithAClearError) {
    // A side too long, or sides within bounds but too many pixels for the
    // full-stage pictures made at the design size.
    const std::string defaultSize = "\"width\": 800, \"height\": 600";
    for (const std::string size : {"\"width\": 1e9, \"height\": 600", "\"width\": 16384, \"height\": 16384",
                                   "\"width\": 16384, \"height\": 4097"}) {
        std::string json = layout("");
        setLayout(json.replace(json.find(defaultSize), defaultSize.size(), size));
        try {
            t.boot();
            ADD_FAILURE() << "the game should not start with " << size;
        } catch (const std::runtime_error& e) {
            // The error is thrown out of boot as a runtime_error whose message starts with the
            // file name.
            EXPECT_NE(std::string(e.what()).find("data/9mado.dat: the design size"), std::string::npos) << e.what();
        }
    }
}

TEST_F(Startup, ALayoutThatIsNotJsonFailsConstruction) {
    setLayout("{\"width\": ");
    EXPECT_THROW(t.boot(), std::runtime_error);
}

// The window size, and the scale and stage position expected once the stage is fitted to it.
struct FitCase {
    int windowWidth;
    int windowHeight;
    double scale;
    double x;
    double y;
};

class WindowFitting : public ::testing::TestWithParam<FitCase> {
protected:
    TempWorkDir dir;
    TestGame t;
};

// The scale comes from the window's shorter side against the matching design side, with height
// used on a tie; for 600 by 1000 it is 600 / 800 = 0.75, and y is (1000 - 600 * 0.75) / 2 = 275.
// An offset goes negative when the scaled stage is wider than the window, as with 700 by 600,
// where x is (700 - 800) / 2 = -50.
TEST_P(WindowFitting, ScalesByTheWindowsShorterSideAndCentres) {
    const FitCase& c = GetParam();
    t.boot();
    t.harness->window().resize(c.windowWidth, c.windowHeight);
    t.advance(0);
    const platform::Sprite& stage = *t.game->myStage;
    EXPECT_DOUBLE_EQ(stage.scaleX(), c.scale);
    EXPECT_DOUBLE_EQ(stage.scaleY(), c.scale);
    EXPECT_NEAR(stage.x(), c.x, 1e-9);
    EXPECT_NEAR(stage.y(), c.y, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Sizes, WindowFitting,
                         ::testing::Values(FitCase{800, 600, 1.0, 0, 0}, FitCase{1000, 600, 1.0, 100, 0},
                                           FitCase{700, 600, 1.0, -50, 0}, FitCase{600, 1000, 0.75, 0, 275},
                                           FitCase{800, 800, 800.0 / 600.0, (800 - 800 * 4.0 / 3.0) * 0.5, 0}),
                         [](const auto& info) {
                             // Names each case after its window size, such as Window800x600.
                             return "Window" + std::to_string(info.param.windowWidth) + "x" +
                                    std::to_string(info.param.windowHeight);
                         });

// A side of 0 or less leaves the stage nothing to fit to the window: the
// game does not start, and the error says which size it was given.
TEST_F(Startup, ADesignWithoutAreaIsRefusedWithAClearError) {
    const std::string defaultSize = "\"width\": 800, \"height\": 600";
    const struct {
        const char* size;
        const char* read;
    } cases[] = {
        {"\"width\": -800, \"height\": 600", "-800 by 600"},
        {"\"width\": 800, \"height\": 0", "800 by 0"},
        {"\"width\": -1e12, \"height\": -5", "-2147483648 by -5"},
        {"\"width\": \"wide\", \"height\": 600", "0 by 600"},  // letters read as no integer
    };
    for (const auto& c : cases) {
        std::string json = layout("");
        setLayout(json.replace(json.find(defaultSize), defaultSize.size(), c.size));
        try {
            t.boot();
            ADD_FAILURE() << "the game should not start with " << c.size;
        } catch (const std::runtime_error& e) {
            // The message gives both sides as they were read, then "has no area".
            EXPECT_NE(std::string(e.what()).find(std::string("data/9mado.dat: the design size ") + c.read +
                                                 " has no area"),
                      std::string::npos)
                << e.what();
        }
    }
}

}  // namespace

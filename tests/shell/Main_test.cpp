#include <gtest/gtest.h>

#include "TestGame.h"
#include "shell/Main.h"
#include "story/MyEvent.h"
#include "story/MyImage.h"
#include "story/MyItem.h"
#include "story/MyItem_orginal.h"

namespace {

// A game whose library list is empty still assembles its stage from the
// loop, after the game's own construction steps have run.
class NothingToLoad : public Main {
public:
    explicit NothingToLoad(Key key) : Main(key) {}
    static std::shared_ptr<NothingToLoad> create() { return std::make_shared<NothingToLoad>(Key{}); }
    void new_settingInfo() override {
        Main::new_settingInfo();
        loadingLibraryList.clear();
    }
};

// The game's two decoration layers end up where they belong whether or not
// a library is loaded first.
TEST(MainLayers, InPlaceWithOrWithoutALibraryToLoad) {
    for (bool nothingToLoad : {false, true}) {
        SCOPED_TRACE(nothingToLoad ? "nothing to load" : "after loading \"goodend\"");
        TempWorkDir dir;
        TestGame t;
        t.boot(false);
        std::shared_ptr<Main> game = nothingToLoad ? NothingToLoad::create() : Main::create();
        t.container->addChild(game);
        game->construct();
        t.advance(0);

        ASSERT_EQ(game->stageF, STAGE_F::LOADING_OK);
        ASSERT_TRUE(dynamic_cast<MyItem_orginal*>(game->myItem.get()));
        EXPECT_EQ(game->myItem->parent(), game->myStage.get()) << "the shown layer is the falling one";
        ASSERT_TRUE(game->myItem_Back);
        EXPECT_FALSE(dynamic_cast<MyItem_orginal*>(game->myItem_Back.get()));
        auto& back = *game->myEvent->myBackImage;
        EXPECT_EQ(back.getChildAt(back.numChildren() - 1), game->myItem_Back.get());
    }
}

// The back layer is started with the stage: its copies move from then on,
// before any scene shows them.
TEST(MainLayers, TheBackLayerMovesFromTheStageOn) {
    TempWorkDir dir;
    TestGame t;
    t.files["data/item2.dat"] = R"({"kazari_max": 1, "delay": 100, "itemScreenWidth": 800, "itemScreenHeight": 600,
        "yp_start": 1, "xp_start": 1, "yp": 3})";
    t.boot();
    ASSERT_EQ(t.scene(), STAGE_F::LOADING_OK);
    MyItem& back = *t.game->myItem_Back;
    EXPECT_TRUE(back.myTimer.running());
    t.advance(100);
    ASSERT_EQ(back.kazari_moveP.count(0), 1u);
    const double y = back.kazari_moveP.at(0).y;
    t.advance(100);
    EXPECT_EQ(back.kazari_moveP.at(0).y, y + 3);
}

// Decoration files that the game does not have: both layers stay empty for
// the whole run, each with its line on standard error.
TEST(MainLayers, MissingDecorationFilesShowNothing) {
    TempWorkDir dir;
    TestGame t;
    t.files.erase("data/item.dat");
    t.files.erase("data/item2.dat");
    testing::internal::CaptureStderr();
    t.boot();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(TestGame::linesWith(err, "missing: the layer shows nothing"), 2) << err;
    t.click(400, 300);  // the opening shows and starts the front layer
    t.advance(1000);
    for (MyItem* layer : {t.game->myItem.get(), t.game->myItem_Back.get()}) {
        EXPECT_EQ(layer->kazari_max, 0);
        const platform::BitmapData& canvas = *layer->bitmapData;
        int drawn = 0;
        for (int y = 0; y < canvas.height(); ++y)
            for (int x = 0; x < canvas.width(); ++x) drawn += canvas.getPixel32(x, y) != 0;
        EXPECT_EQ(drawn, 0);
    }
}

}  // namespace

#include <gtest/gtest.h>

#include "Main.h"
#include "MyEvent.h"
#include "MyImage.h"
#include "MyItem.h"
#include "MyItem_orginal.h"
#include "TestGame.h"

namespace {

// A game whose library list is empty still assembles its stage from the
// loop, after the game's own construction steps have run.
class NothingToLoad : public Main {
public:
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
        std::shared_ptr<Main> game = nothingToLoad ? std::make_shared<NothingToLoad>() : std::make_shared<Main>();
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

}  // namespace

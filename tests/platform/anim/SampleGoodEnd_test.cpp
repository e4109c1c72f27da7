#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/anim/AnimateDataReader.h"
#include "platform/anim/AnimateFilters.h"
#include "platform/anim/AnimateLibrary.h"
#include "platform/assets/Assets.h"
#include "platform/core/Runtime.h"
#include "platform/display/DisplayRenderer.h"
#include "platform/display/FrameCompositor.h"
#include "platform/display/MovieClip.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "platform/render/RenderTarget.h"
#include "support/RuntimeInPlace.h"

// The sample game's good-ending movie, read from its committed sources, as
// the picture-sequence player uses it: started on frame 100, then played
// until it rests on its last frame but one.
class SampleGoodEnd : public ::testing::Test {
protected:
    testsupport::RuntimeInPlace rt_;
    void SetUp() override {
        platform::Assets& assets = platform::Assets::current();
        platform::AnimateLibrary::registerType(assets);
        assets.setLibraryPath("goodend", NINE_SOURCE_DIR "/game/bundles/goodend/library.json");
        auto future = assets.loadLibrary("goodend");
        rt_.runtime.update(rt_.runtime.now());
        ASSERT_TRUE(future.isComplete()) << future.error();
    }

    static std::shared_ptr<platform::MovieClip> movie() { return platform::Assets::current().getMovieClip("goodend:"); }
};

// The bounds on filter chains leave every filter of the movie drawn.
TEST(SampleGoodEndFilters, EveryFilterOfTheMovieIsDrawn) {
    std::ifstream file(NINE_SOURCE_DIR "/game/bundles/goodend/goodend.json");
    std::stringstream text;
    text << file.rdbuf();
    const platform::AnimateData data = platform::AnimateDataReader::read(text.str());
    int chains = 0;
    for (const auto& symbol : data.symbols) {
        if (!symbol || symbol->kind != platform::AnimateSymbol::Kind::Sprite) continue;
        for (const auto& frame : static_cast<const platform::SpriteSymbol&>(*symbol).frames)
            for (const auto& object : frame.objects) {
                if (!object.filters || object.filters->empty()) continue;
                ++chains;
                bool cut = true;
                EXPECT_EQ(platform::bitmapFiltersOf(*object.filters, &cut).size(), object.filters->size());
                EXPECT_FALSE(cut);
            }
    }
    EXPECT_GT(chains, 0);
}

TEST_F(SampleGoodEnd, PlaysFromItsFirstFrameAfterTheFrameItIsStartedOn) {
    auto clip = movie();
    ASSERT_TRUE(clip);
    ASSERT_GE(clip->totalFrames(), 100);
    clip->gotoAndPlay(1);
    clip->gotoAndPlay(100);
    int last = clip->totalFrames() - 1, steps = 0;
    while (clip->currentFrame() != last && steps < 1000) {
        clip->advanceTime(1000 / 30);
        ++steps;
    }
    EXPECT_EQ(clip->currentFrame(), last);
    // At 24 frames a second, shown 30 times a second, every frame is met.
    EXPECT_GT(steps, 100);
}

TEST_F(SampleGoodEnd, TheFrameShownFirstLooksLikeFrameOne) {
    auto first = movie();
    auto hundredth = movie();
    hundredth->gotoAndStop(100);
    ASSERT_EQ(first->numChildren(), hundredth->numChildren());
    for (int i = 0; i < first->numChildren(); ++i) {
        EXPECT_EQ(first->getChildAt(i)->matrix(), hundredth->getChildAt(i)->matrix()) << i;
        EXPECT_EQ(first->getChildAt(i)->colorTransform(), hundredth->getChildAt(i)->colorTransform()) << i;
    }
}

TEST_F(SampleGoodEnd, TheSunHasRisenByTheEnd) {
    auto clip = movie();
    clip->gotoAndStop(clip->totalFrames() - 1);
    platform::RenderTarget target(800, 600);
    target.clear(0xFF000000);
    platform::renderDisplayObject(*clip, target, platform::Matrix{});
    std::uint32_t sun = target.getPixel32(430, 262);
    EXPECT_GT((sun >> 16) & 0xFF, 0xF0);
    EXPECT_GT((sun >> 8) & 0xFF, 0xE0);
    std::uint32_t hills = target.getPixel32(400, 580);
    EXPECT_GT((hills >> 8) & 0xFF, (hills >> 16) & 0xFF);  // green grass, lit
}

// Played as the window shows it at twice the design size: drawings that turn
// or grow every frame are drawn at once, the others kept, and frames are
// drawn by damage; every frame must match a full redraw.
TEST_F(SampleGoodEnd, PlayedByDamageAtTwiceTheSizeEveryFrameMatchesAFullRedraw) {
    auto clip = movie();
    ASSERT_TRUE(clip);
    auto stage = platform::Stage::create(1600, 1200, 0);
    auto root = platform::Sprite::create();
    root->setMatrix(platform::Matrix{2, 0, 0, 2, 0, 0});
    root->addChild(clip);
    stage->addChild(root);
    platform::FrameCompositor compositor;
    platform::RenderTarget full(1600, 1200);
    for (int frame = 1; frame <= clip->totalFrames(); ++frame) {
        clip->gotoAndStop(frame);
        compositor.update(*stage);
        platform::renderStage(*stage, full);
        const std::uint32_t* kept = compositor.frame()->data();
        const std::uint32_t* redrawn = full.data();
        const auto [a, b] = std::mismatch(kept, kept + 1600 * 1200, redrawn);
        const long i = a - kept;
        ASSERT_EQ(a, kept + 1600 * 1200) << "frame " << frame << " at " << i % 1600 << "," << i / 1600 << ": "
                                         << std::hex << *a << " instead of " << *b;
    }
}

// Shown on a stage that draws a frame every tenth of a second (a loaded
// machine drops two of every three), the still sky is kept from its
// second frame, as it would be on time, rather than rasterised again in
// every frame drawn.
TEST_F(SampleGoodEnd, OnAStageThatDropsFramesTheStillSkyIsKeptFromItsSecondFrame) {
    auto clip = movie();
    ASSERT_TRUE(clip);
    auto library = std::static_pointer_cast<platform::AnimateLibrary>(platform::Assets::current().getLibrary("goodend"));
    ASSERT_TRUE(library && library->symbolById(1));
    std::shared_ptr<platform::ShapeDrawing> sky = library->drawingOf(*library->symbolById(1));
    ASSERT_TRUE(sky);
    auto stage = platform::Stage::create(800, 600, 0);
    stage->addChild(clip);
    clip->gotoAndPlay(1);
    clip->gotoAndPlay(100);
    platform::FrameCompositor compositor;
    for (int frame = 0; frame < 8; ++frame) {
        if (frame) {
            rt_.runtime.setNow(rt_.runtime.now() + 100);
            clip->advanceTime(100);
        }
        compositor.update(*stage);
    }
    EXPECT_EQ(sky->rasterisations(), 2);
}

// Its first frames rasterised ahead, as the game asks while its story waits
// for the click that starts the ending: those frames find the still
// drawings kept and rasterise none of them, and they look as if played
// without.
TEST_F(SampleGoodEnd, RasterisedAheadItsFirstFramesFindTheStillDrawingsMadeAndLookTheSame) {
    auto library = std::static_pointer_cast<platform::AnimateLibrary>(platform::Assets::current().getLibrary("goodend"));
    ASSERT_TRUE(library);
    const platform::Matrix twice{2, 0, 0, 2, 0, 0};
    auto ahead = movie();
    ahead->gotoAndPlay(1);
    ahead->gotoAndPlay(100);
    platform::ShapeDrawing::rasteriseAhead(*ahead, twice, 1600, 1200, 30, 12);
    std::vector<std::shared_ptr<platform::ShapeDrawing>> still;
    for (int symbol : {1, 3}) still.push_back(library->drawingOf(*library->symbolById(symbol)));
    still.front()->budget().waitAhead();

    auto clip = movie();
    auto stage = platform::Stage::create(1600, 1200, 0);
    auto root = platform::Sprite::create();
    root->setMatrix(twice);
    root->addChild(clip);
    stage->addChild(root);
    clip->gotoAndPlay(1);
    clip->gotoAndPlay(100);
    platform::FrameCompositor compositor;
    platform::RenderTarget full(1600, 1200);
    for (int frame = 0; frame < 12; ++frame) {
        if (frame) {
            rt_.runtime.setNow(rt_.runtime.now() + 1000.0 / 30);
            clip->advanceTime(frame % 3 ? 33 : 34);
        }
        compositor.update(*stage);
        platform::renderStage(*stage, full);
        ASSERT_TRUE(std::equal(full.data(), full.data() + 1600 * 1200, compositor.frame()->data())) << frame;
    }
    for (const auto& drawing : still) EXPECT_EQ(drawing->rasterisations(), 0);
}

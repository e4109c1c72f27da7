/*
 * Tests the movie clips an AnimateLibrary builds from its JSON symbols. It covers timing and frame
 * jumps, which sprite becomes the root, lookup by class name, and how placement records become
 * display objects with their properties. It also covers filter chains and guards against symbols
 * that contain themselves. Data is built with the animtest helpers: sprite, frame, and the create,
 * update and destroy records, where create takes an instance id, a symbol id and a depth. Lengths
 * and translations are in twips, 20 to a pixel. Clips run at 25 frames a second unless the data
 * says otherwise, so one frame is 40 ms.
 */
#include <gtest/gtest.h>

#include "support/AnimTestData.h"
#include "platform/anim/AnimateFilters.h"
#include "platform/anim/AnimateMovieClip.h"
#include "platform/anim/AnimateShape.h"
#include "platform/text/TextField.h"
#include "support/RuntimeInPlace.h"

using namespace animtest;
using platform::MovieClip;

namespace {

// Loads the data and returns its root clip. It uses EXPECT rather than ASSERT because gtest's
// fatal assertions only work in functions that return void, so a failure hands a null clip to the
// caller.
std::shared_ptr<MovieClip> rootOf(const J& d) {
    Loaded l = load(d);
    EXPECT_FALSE(l.error) << *l.error;
    auto clip = l.library->getMovieClip("");
    EXPECT_TRUE(clip);
    return clip;
}

// A root of `frames` empty frames at 25 frames a second (40 ms a frame).
std::shared_ptr<MovieClip> emptyRoot(int frames) { return rootOf(data(J::array({sprite(1, emptyFrames(frames))}))); }

}  // namespace

TEST(AnimateTimeline, AdvancesByElapsedTimeKeepingTheRemainder) {
    auto clip = emptyRoot(20);
    EXPECT_EQ(clip->currentFrame(), 1);
    EXPECT_TRUE(clip->isPlaying());
    // At 40 ms a frame, 100 ms moves two frames, from 1 to 3, and keeps 20 ms.
    clip->advanceTime(100);  // two frames, 20 ms left over
    EXPECT_EQ(clip->currentFrame(), 3);
    clip->advanceTime(100);  // 120 ms: three frames, nothing left
    EXPECT_EQ(clip->currentFrame(), 6);
    // 39 ms is one short of a frame; the next 1 ms completes it.
    clip->advanceTime(39);
    EXPECT_EQ(clip->currentFrame(), 6);
    clip->advanceTime(1);
    EXPECT_EQ(clip->currentFrame(), 7);
}

TEST(AnimateTimeline, WrapsFromTheLastFrameToTheFirst) {
    auto clip = emptyRoot(10);
    clip->gotoAndPlay(10);
    // 80 ms is two frames: from frame 10 the clip wraps to 1, then moves on to 2.
    clip->advanceTime(80);
    EXPECT_EQ(clip->currentFrame(), 2);
}

TEST(AnimateTimeline, GotoClampsIntoTheTimeline) {
    auto clip = emptyRoot(10);
    // A frame below 1 shows frame 1, and a frame past the end shows the last one; gotoAndStop
    // always leaves the clip stopped.
    struct Case { int asked, shown; } cases[] = {{0, 1}, {-5, 1}, {100, 10}, {4, 4}};
    for (const auto& c : cases) {
        clip->gotoAndStop(c.asked);
        EXPECT_EQ(clip->currentFrame(), c.shown) << c.asked;
        EXPECT_FALSE(clip->isPlaying());
    }
}

TEST(AnimateTimeline, GotoAndPlayOnAStoppedClipPlaysOnFromThere) {
    auto clip = emptyRoot(10);
    clip->stop();
    // A stopped clip ignores elapsed time, however much arrives.
    clip->advanceTime(400);
    EXPECT_EQ(clip->currentFrame(), 1);
    // From frame 3, one 40 ms step lands on frame 4.
    clip->gotoAndPlay(3);
    clip->advanceTime(40);
    EXPECT_EQ(clip->currentFrame(), 4);
}

TEST(AnimateTimeline, ASingleFrameClipNeverPlays) {
    // With one frame there is nothing to play, so the clip starts stopped and gotoAndPlay does not
    // start it.
    auto clip = emptyRoot(1);
    EXPECT_FALSE(clip->isPlaying());
    clip->gotoAndPlay(1);
    clip->advanceTime(1000);
    EXPECT_EQ(clip->currentFrame(), 1);
    EXPECT_EQ(clip->totalFrames(), 1);
}

TEST(AnimateTimeline, EachRootRequestGivesAnIndependentClip) {
    Loaded l = load(data(J::array({sprite(1, J::array({frame(J::array({create(1, 2, 1)})), frame()})), square(2)})));
    auto a = l.library->getMovieClip("");
    ASSERT_TRUE(a);
    // Moving the first clip one frame must not move a clip made afterwards, and each clip gets its
    // own child objects.
    a->advanceTime(40);
    auto b = l.library->getMovieClip("");
    EXPECT_EQ(a->currentFrame(), 2);
    EXPECT_EQ(b->currentFrame(), 1);
    ASSERT_EQ(a->numChildren(), 1);
    ASSERT_EQ(b->numChildren(), 1);
    EXPECT_NE(a->getChildAt(0), b->getChildAt(0));
}

TEST(AnimateTimeline, RootIsTheSpriteAtThePositionGiven) {
    J symbols = J::array({square(9), sprite(7, emptyFrames(2)), nullptr, sprite(2, emptyFrames(3)), sprite(3, emptyFrames(4))});
    // The second argument of data picks the root by its position in the symbol list: position 3
    // holds the sprite with id 2, which has three frames.
    EXPECT_EQ(rootOf(data(symbols, 3))->totalFrames(), 3);
    // A position that holds no sprite, or none at all, gives no root clip.
    for (int position : {0, 2, 5, -1}) EXPECT_FALSE(load(data(symbols, position)).library->getMovieClip("")) << position;
}

TEST(AnimateTimeline, SpritesAreFoundByClassName) {
    // Class names are registered in the current runtime's table, so a runtime must be in place.
    testsupport::RuntimeInPlace rt;
    J symbols = J::array({sprite(1, emptyFrames(1)), sprite(2, emptyFrames(5), "Spinner"), square(3)});
    symbols[2]["className"] = "Dot";
    Loaded l = load(data(symbols));
    auto spinner = l.library->getMovieClip("Spinner");
    ASSERT_TRUE(spinner);
    EXPECT_EQ(spinner->totalFrames(), 5);
    EXPECT_FALSE(l.library->getMovieClip("Dot"));  // a shape, not a sprite
    EXPECT_FALSE(l.library->getMovieClip("Nothing"));
    // forClassName maps a class name back to the library that declared it.
    EXPECT_EQ(platform::AnimateLibrary::forClassName("Spinner"), l.library.get());
}

TEST(AnimateTimeline, ClassNamesBelongToTheRuntimeTheLibraryIsReadIn) {
    using platform::AnimateLibrary;
    testsupport::RuntimeInPlace outer;
    Loaded kept = load(data(J::array({sprite(1, emptyFrames(1), "Outer")})));
    Loaded survivor;
    {
        testsupport::RuntimeInPlace inner;
        // A new runtime starts with its own table, so the outer library's names are not visible
        // inside it.
        EXPECT_EQ(AnimateLibrary::forClassName("Outer"), nullptr);
        survivor = load(data(J::array({sprite(1, emptyFrames(1), "Inner")})));
        EXPECT_EQ(AnimateLibrary::forClassName("Inner"), survivor.library.get());
    }
    // When the inner runtime ends, its names go with it, and the outer ones are visible again.
    EXPECT_EQ(AnimateLibrary::forClassName("Inner"), nullptr);
    EXPECT_EQ(AnimateLibrary::forClassName("Outer"), kept.library.get());
    survivor.library.reset();  // its runtime is gone: nothing to take its names out of
    kept.library.reset();
    EXPECT_EQ(AnimateLibrary::forClassName("Outer"), nullptr) << "a library that goes takes its names with it";
}

TEST(AnimateTimeline, NoClipBeforeTheDataIsRead) {
    // The library is created but never loaded, so it has no symbols to build a root from.
    auto library = platform::AnimateLibrary::create({"anim.json"});
    EXPECT_FALSE(library->getMovieClip(""));
}

TEST(AnimateTimeline, RecordFieldsBecomeInstanceProperties) {
    J record = create(1, 2, 1,
                      {{"matrix", {1, 0, 0, 1, 200, 100}},
                       {"colorTransform", {20, 20, 20, 20, 0, 0, 0, 0}},
                       {"name", "dot"},
                       {"blendMode", "add"},
                       {"filters", J::array({J::array({0, 4, 4, 1}), J::array({9, 1})})},
                       {"visible", false}});
    auto clip = rootOf(data(J::array({sprite(1, J::array({frame(J::array({record}))})), square(2)})));
    ASSERT_EQ(clip->numChildren(), 1);
    auto* dot = clip->getChildAt(0);
    // The translation of 200 and 100 twips becomes 10 and 5 pixels.
    EXPECT_EQ(dot->matrix(), (platform::Matrix{1, 0, 0, 1, 10, 5}));
    // Colour multipliers are in twentieths, so each 20 reads as 1 and the transform is the
    // identity.
    EXPECT_TRUE(dot->colorTransform().isIdentity());
    EXPECT_EQ(dot->name, "dot");
    EXPECT_EQ(dot->blendMode, platform::BlendMode::ADD);
    EXPECT_FALSE(dot->visible);
    auto* filters = static_cast<platform::AnimateMovieClip&>(*clip).filtersOf(dot);
    ASSERT_TRUE(filters);
    ASSERT_EQ(filters->size(), 1u);  // the unknown kind 9 is dropped
    // A filter's values are the record's entries after its kind, here 4, 4 and 1.
    EXPECT_EQ(filters->front().values, (std::vector<double>{4, 4, 1}));
}

// However long a record's filter chain, what is drawn of it blurs at most
// fifteen times over, in at most sixteen filters; the file that was cut says
// so once.
TEST(AnimateTimeline, LongFilterChainsAreCutToWhatIsDrawn) {
    // Builds a chain of n copies of one filter record.
    auto repeat = [](J filter, int n) {
        J chain = J::array();
        for (int i = 0; i < n; ++i) chain.push_back(filter);
        return chain;
    };
    // Sums the passes of each drawn filter that has a quality field; a filter without one, such as
    // a colour matrix, adds nothing.
    auto passesOf = [](const std::vector<platform::BitmapFilter>& chain) {
        int passes = 0;
        for (const auto& f : chain)
            std::visit([&](const auto& filter) {
                if constexpr (requires { filter.quality; }) passes += platform::filters::passesOf(filter.quality);
            }, f);
        return passes;
    };
    const J sample = J::array({J::array({2, 3, 45, 0xC9614F, 0.55, 2, 2, 1, 1, false, false, false}),
                               J::array({3, 0xFFE8A8, 0.85, 10, 10, 2, 2, false, false})});
    const J hugeBlur = J::array({0, 2000, 2000, 15});
    const J highBlur = J::array({0, 8, 8, 3});
    const J grey = J::array({1, J::array({0.3, 0.6, 0.1, 0, 0, 0.3, 0.6, 0.1, 0, 0, 0.3, 0.6, 0.1, 0, 0, 0, 0, 0, 1, 0})});
    J glowsThenBlur = repeat(J::array({3, 0xFF0000, 1, 6, 6, 2, 4, false, false}), 4);
    glowsThenBlur.push_back(J::array({0, 4, 4, 1}));
    // A filter that blurs nothing after the one that breaks the cap is left out too.
    J blursThenGrey = repeat(highBlur, 6);
    blursThenGrey.push_back(grey);
    struct Case {
        const char* name;
        J chain;
        std::size_t drawn;
        int passes;
        bool cut;
    };
    // Five blurs of 3 passes each make 15, and a sixth would make 18, so it is cut. Three glows
    // give the 12 passes shown, and a fourth would pass 15, so it and the blur after it are
    // dropped. Colour matrices add no passes and are cut only by the sixteen-filter limit.
    const Case cases[] = {
        {"the sample's shadow and glow", sample, 2, 3, false},
        {"sixteen of the widest blurs at best quality", repeat(hugeBlur, 16), 1, 15, true},
        {"five blurs at high quality", repeat(highBlur, 5), 5, 15, false},
        {"six blurs at high quality", repeat(highBlur, 6), 5, 15, true},
        {"four glows of quality 4, then a blur", glowsThenBlur, 3, 12, true},
        {"six blurs at high quality, then a colour matrix", blursThenGrey, 5, 15, true},
        {"sixteen colour matrices", repeat(grey, 16), 16, 0, false},
        {"seventeen colour matrices", repeat(grey, 17), 16, 0, true},
    };
    for (const Case& c : cases) {
        // Two instances with the same chain, on two frames: one line for the file.
        J root = sprite(1, J::array({frame(J::array({create(1, 2, 1, {{"filters", c.chain}})})),
                                     frame(J::array({create(2, 2, 2, {{"filters", c.chain}})}))}));
        ::testing::internal::CaptureStderr();
        Loaded l = load(data(J::array({root, square(2)})));
        // Stderr is captured around the load, because the cut warning is written while the data is
        // read.
        const std::string log = ::testing::internal::GetCapturedStderr();
        ASSERT_FALSE(l.error) << c.name;

        auto clip = l.library->getMovieClip("");
        ASSERT_TRUE(clip && clip->numChildren() == 1) << c.name;
        const auto* read = static_cast<platform::AnimateMovieClip&>(*clip).filtersOf(clip->getChildAt(0));
        ASSERT_TRUE(read) << c.name;
        // The flag starts at the opposite of the expected value, so the check below passes only if
        // bitmapFiltersOf sets it either way.
        bool cut = !c.cut;
        const auto drawn = platform::bitmapFiltersOf(*read, &cut);
        EXPECT_EQ(drawn.size(), c.drawn) << c.name;
        EXPECT_EQ(passesOf(drawn), c.passes) << c.name;
        EXPECT_EQ(cut, c.cut) << c.name;
        if (c.cut) {
            // Two records share the cut chain, yet the log holds a single line naming the file.
            EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << c.name << ": " << log;
            EXPECT_NE(log.find("\"anim.json\""), std::string::npos) << c.name << ": " << log;
        } else {
            EXPECT_EQ(log, "") << c.name;
        }
    }
}

TEST(AnimateTimeline, EachSymbolKindMakesItsDisplayObject) {
    testsupport::RuntimeInPlace rt;  // its text field reaches the glyph cache of the current runtime
    J state = {{"frames", J::array({frame(J::array({create(1, 2, 1)}))})}};
    // The root's seven records place a shape, a bitmap, a button, a text holder, a font, a sprite
    // and a records shape; the font gives no child, which leaves six.
    J symbols = J::array({
        sprite(1, J::array({frame(J::array({create(1, 2, 1), create(2, 3, 2), create(3, 4, 3), create(4, 5, 4),
                                            create(5, 6, 5), create(6, 7, 6), create(7, 8, 7)}))})),
        square(2),
        {{"type", 0}, {"id", 3}, {"path", "none.png"}},
        {{"type", 1}, {"id", 4}, {"upState", state}, {"overState", state}, {"downState", state}, {"hitState", state}},
        {{"type", 2}, {"id", 5}, {"text", "<p>Hi &amp; bye</p>"}, {"html", true}, {"fontHeight", 240},
         {"rect", {40, 60, 2000, 400}}},
        {{"type", 3}, {"id", 6}, {"name", "Sans"}},
        sprite(7, emptyFrames(3)),
        {{"type", 6}, {"id", 8}, {"records", J::array()}},
    });
    auto clip = rootOf(data(symbols));
    ASSERT_EQ(clip->numChildren(), 6);  // a font is no display object
    EXPECT_TRUE(dynamic_cast<platform::AnimateShape*>(clip->getChildAt(0)));
    auto* bitmap = dynamic_cast<platform::Bitmap*>(clip->getChildAt(1));
    ASSERT_TRUE(bitmap);
    EXPECT_FALSE(bitmap->bitmapData);  // its picture is missing
    auto* button = dynamic_cast<platform::SimpleButton*>(clip->getChildAt(2));
    ASSERT_TRUE(button);
    // The hit state is built as a movie clip, like the other states.
    EXPECT_TRUE(dynamic_cast<platform::MovieClip*>(button->hitTestState.get()));
    auto* holder = dynamic_cast<platform::DisplayObjectContainer*>(clip->getChildAt(3));
    ASSERT_TRUE(holder);
    auto* field = dynamic_cast<platform::TextField*>(holder->getChildAt(0));
    ASSERT_TRUE(field);
    // html text is read as markup, so the tags are removed and &amp; becomes &.
    EXPECT_EQ(field->text(), "Hi & bye");
    // The rect's 40 and 60 twips place the field at 2 and 3 pixels, and its width of 2000 gives
    // 100.
    EXPECT_EQ(field->x(), 2);
    EXPECT_EQ(field->y(), 3);
    EXPECT_EQ(field->width(), 100);
    EXPECT_EQ(dynamic_cast<MovieClip*>(clip->getChildAt(4))->totalFrames(), 3);
    EXPECT_TRUE(dynamic_cast<platform::AnimateShape*>(clip->getChildAt(5)));
}

TEST(AnimateTimeline, MatrixTranslationIsCutToWholeTwipsAndColoursToTwentieths) {
    J record = create(1, 2, 1, {{"matrix", {2, 0, 0, 0.5, 205.9, -19.9}}, {"colorTransform", {10, 20, 40, 5, 20, -40, 0, 2550}}});
    auto clip = rootOf(data(J::array({sprite(1, J::array({frame(J::array({record}))})), square(2)})));
    auto* o = clip->getChildAt(0);
    // Translations are cut to whole twips before dividing by 20, toward zero. 205.9 becomes 205,
    // which is 10.25 pixels, and -19.9 becomes -19, which is -0.95; the scales stay 2 and 0.5.
    EXPECT_EQ(o->matrix(), (platform::Matrix{2, 0, 0, 0.5, 10.25, -0.95}));
    // Every colour entry is divided by 20: the multiplier 10 gives 0.5 and the offset 2550 gives
    // 127.5.
    EXPECT_EQ(o->colorTransform(), (platform::ColorTransform{0.5, 1, 2, 0.25, 1, -2, 0, 127.5}));
}

TEST(AnimateTimeline, RecordNamingNoSymbolCreatesNothing) {
    // Symbol 99 does not exist, so instance 1 is never made, and the later update and destroy for
    // it change nothing.
    J frames = J::array({frame(J::array({create(1, 99, 1), create(2, 2, 2)})),
                         frame(J::array({update(1, {{"name", "ghost"}})})), frame(J::array({destroy(1)}))});
    auto clip = rootOf(data(J::array({sprite(1, frames), square(2)})));
    EXPECT_EQ(clip->numChildren(), 1);
    clip->gotoAndStop(3);
    EXPECT_EQ(clip->numChildren(), 1);
    EXPECT_NE(clip->getChildAt(0)->name, "ghost");
}

TEST(AnimateTimeline, ChildrenStayInDepthOrder) {
    J frames = J::array({frame(J::array({create(1, 2, 5, {{"name", "top"}}), create(2, 2, 1, {{"name", "bottom"}})})),
                         frame(J::array({create(3, 2, 3, {{"name", "middle"}})})), frame(J::array({destroy(2)}))});
    auto clip = rootOf(data(J::array({sprite(1, frames), square(2)})));
    auto names = [&] {
        std::vector<std::string> n;
        for (int i = 0; i < clip->numChildren(); ++i) n.push_back(clip->getChildAt(i)->name);
        return n;
    };
    // Children are ordered by the depth given to create, not by record order, so depth 1 comes
    // before depth 5.
    EXPECT_EQ(names(), (std::vector<std::string>{"bottom", "top"}));
    clip->gotoAndStop(2);
    EXPECT_EQ(names(), (std::vector<std::string>{"bottom", "middle", "top"}));
    clip->gotoAndStop(3);
    // Destroying instance 2 removes the child at depth 1.
    EXPECT_EQ(names(), (std::vector<std::string>{"middle", "top"}));
    clip->gotoAndStop(1);  // back: rebuilt from the first frame
    EXPECT_EQ(names(), (std::vector<std::string>{"bottom", "top"}));
}

TEST(AnimateTimeline, GoingBackRestoresPropertiesAndKeepsTheSamePlacement) {
    J frames = J::array({frame(J::array({create(1, 2, 1)})), frame(J::array({update(1, {{"matrix", {1, 0, 0, 1, 400, 0}}})})),
                         frame(J::array({destroy(1), create(1, 2, 1, {{"matrix", {1, 0, 0, 1, 0, 800}}})}))});
    auto clip = rootOf(data(J::array({sprite(1, frames), square(2)})));
    auto* first = clip->getChildAt(0);
    clip->gotoAndStop(2);
    // The update moves the child 400 twips, which is 20 pixels.
    EXPECT_EQ(clip->getChildAt(0)->x(), 20);
    clip->gotoAndStop(1);
    EXPECT_EQ(clip->getChildAt(0), first);  // the same placement stays the same object
    EXPECT_EQ(clip->getChildAt(0)->x(), 0);
    clip->gotoAndStop(3);
    // Frame 3 destroys instance 1 and creates it again with an offset of 800 twips, which is 40
    // pixels.
    EXPECT_EQ(clip->getChildAt(0)->y(), 40);
    clip->gotoAndStop(2);
    EXPECT_EQ(clip->numChildren(), 1);
    // Going back to frame 2 replays from frame 1, so the recreated child is replaced and frame 2's
    // matrix applies again.
    EXPECT_EQ(clip->getChildAt(0)->matrix(), (platform::Matrix{1, 0, 0, 1, 20, 0}));
}

TEST(AnimateTimeline, NestedSpritesPlayOnTheirOwn) {
    // The root holds a 10-frame sprite on its first frame and a second one
    // that its second frame creates.
    J root = sprite(1, J::array({frame(J::array({create(1, 3, 1)})), frame(J::array({create(2, 3, 2)}))}));
    auto clip = rootOf(data(J::array({root, square(2), sprite(3, emptyFrames(10))})));
    auto* inner = dynamic_cast<MovieClip*>(clip->getChildAt(0));
    ASSERT_TRUE(inner);
    EXPECT_TRUE(inner->isPlaying());
    clip->advanceTime(40);  // the root moves to frame 2 and creates the second
    EXPECT_EQ(inner->currentFrame(), 2);
    auto* later = dynamic_cast<MovieClip*>(clip->getChildAt(1));
    ASSERT_TRUE(later);
    EXPECT_EQ(later->currentFrame(), 1);  // made during this step: starts counting next time
    clip->stop();
    // Stopping the root does not stop its children; each one still advances a frame.
    clip->advanceTime(40);
    EXPECT_EQ(inner->currentFrame(), 3);
    EXPECT_EQ(later->currentFrame(), 2);
}

TEST(AnimateTimeline, ASpriteThatContainsItselfIsNotInstantiatedForever) {
    // Sprite 1 places itself; that record is skipped, and only the square is built.
    J frames = J::array({frame(J::array({create(1, 1, 1), create(2, 2, 2)}))});
    auto clip = rootOf(data(J::array({sprite(1, frames), square(2)})));
    ASSERT_EQ(clip->numChildren(), 1);  // the square only
}

// A button's states are sprites too: a button placed in one of its own
// states, or in a sprite such a state places, is no more instantiated
// forever than a sprite in itself.
TEST(AnimateTimeline, AButtonThatContainsItselfIsNotInstantiatedForever) {
    // Builds a button symbol whose four states share one frame list.
    auto button = [](int id, J state) {
        return J{{"type", 1}, {"id", id}, {"upState", state}, {"overState", state}, {"downState", state},
                 {"hitState", state}};
    };
    // In the first symbol set the button's state places the button itself; in the second it places
    // sprite 4, which places the button.
    J inItself = {{"frames", J::array({frame(J::array({create(1, 2, 1), create(2, 3, 2)}))})}};
    J throughASprite = {{"frames", J::array({frame(J::array({create(1, 4, 1), create(2, 3, 2)}))})}};
    for (const J& symbols : {J::array({sprite(1, J::array({frame(J::array({create(1, 2, 1)}))})), button(2, inItself),
                                       square(3)}),
                             J::array({sprite(1, J::array({frame(J::array({create(1, 2, 1)}))})),
                                       button(2, throughASprite), square(3),
                                       sprite(4, J::array({frame(J::array({create(1, 2, 1)}))}))})}) {
        auto clip = rootOf(data(symbols));
        ASSERT_EQ(clip->numChildren(), 1);
        auto* outer = dynamic_cast<platform::SimpleButton*>(clip->getChildAt(0));
        ASSERT_TRUE(outer);
        // Its up state shows the square; the button in it is not made.
        auto* up = dynamic_cast<platform::DisplayObjectContainer*>(outer->upState.get());
        ASSERT_TRUE(up);
        // The up state holds at most the square and, in the second set, sprite 4; the nested
        // button adds no child.
        EXPECT_LE(up->numChildren(), 2);
    }
}

/*
 * Tests the sequence player in three stages. First, add_list_forDataBase parses list text into
 * allInfo: step ids, completed picture paths, overDraw flags and private copies of effect
 * settings. Then clearStart, stop, nextStart and stopAll walk those steps over a front picture, a
 * back picture and a movie clip. The tests expect stop() to return true while a later step remains
 * and false on the last one. Movie steps are checked against a test library registered at setup,
 * and the sample game's own list files are checked against its manifest and picture folders.
 */
#include "story/MyAnimation.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "PictureKit.h"
#include "StoryStage.h"
#include "platform/assets/AssetLibrary.h"
#include "platform/assets/Assets.h"
#include "shell/MyEffect.h"
#include "shell/MyKazariButton.h"

namespace {

// Opaque ARGB colours, compared with getPixel32 results; WHITE is what a merged canvas shows where
// neither picture reaches.
constexpr std::uint32_t RED = 0xFFFF0000;
constexpr std::uint32_t GREEN = 0xFF00FF00;
constexpr std::uint32_t BLUE = 0xFF0000FF;
constexpr std::uint32_t WHITE = 0xFFFFFFFF;

// ---------------------------------------------------------------- list format

class SequenceList : public ::testing::Test {
protected:
    // Each call replaces the whole list, so one player serves every case in a test; the player
    // comes back so a case can read it straight away.
    MyAnimation& load(const std::string& id, const std::string& text) {
        player->add_list_forDataBase(id, text);
        return *player;
    }
    // Declared before player on purpose: members are built in declaration order, and player's
    // initialiser reads c.game.
    BareController c;
    std::shared_ptr<MyAnimation> player = MyAnimation::create(c.game.get());
};

TEST_F(SequenceList, PictureNamesAreCompletedWithTheSetFolderAndTheExtensionUnlessTheyNameOne) {
    // By these expectations only a lower-case ".png" or ".jpg" found after the first character
    // keeps a name as written, wherever it sits: "a.png.bak" stays, while "A.PNG" and ".png" get
    // ".pdat". Every name is put under the set folder.
    const std::pair<const char*, const char*> cases[] = {
        {"a", "data/img/0/a.pdat"},
        {"a.png", "data/img/0/a.png"},
        {"a.jpg", "data/img/0/a.jpg"},
        {"A.PNG", "data/img/0/A.PNG.pdat"},
        {".png", "data/img/0/.png.pdat"},
        {".png.jpg", "data/img/0/.png.jpg"},
        {"a.png.bak", "data/img/0/a.png.bak"},
        {"sub/a", "data/img/0/sub/a.pdat"},
    };
    // The same id "opening" is loaded again for each case; the replacement rule tested below makes
    // that enough.
    for (const auto& [value, path] : cases) {
        load("opening", std::string("img=") + value);
        EXPECT_EQ(player->allInfo.text("img"), path) << value;
    }

    // A bare key with no "=" still becomes a step, whose value is the text "null".
    load("opening", "img");
    EXPECT_EQ(player->allInfo.text("img"), "data/img/0/null.pdat") << "an entry without a value names null";

    // The set folder comes from image_choice as it stands when the list is parsed, not when a step
    // is played.
    c.game->image_choice = 1;
    load("opening", "img=a");
    EXPECT_EQ(player->allInfo.text("img"), "data/img/1/a.pdat") << "the picture set of the moment of loading";
}

TEST_F(SequenceList, TheWorkedExampleIsStoredWithPathsFlagsAndParameterCopies) {
    const std::string fadeIn =
        R"({"delay":50,"repeatCount":20,"repeatType":"FIN","colorList":[[1,1,1,0,0,0,0,0],[1,1,1,1,0,0,0,0]]})";
    // The second "img" becomes "img1", and the overDraw and anime entries after it attach to that
    // step, not to the first one.
    load("goodend", "movie=goodend&img=end&img_anime=" + fadeIn + "&img=logo&img_overDraw=true&img_anime=" + fadeIn);

    EXPECT_EQ(player->AnimationID, "goodend");
    EXPECT_EQ(player->allInfo.ids, (std::vector<std::string>{"movie", "img", "img1"}));
    EXPECT_EQ(player->allInfo.text("movie"), "goodend");
    EXPECT_EQ(player->allInfo.text("img"), "data/img/0/end.pdat");
    EXPECT_EQ(player->allInfo.text("img1"), "data/img/0/logo.pdat");
    // Every step gets an overDraw flag, false unless its own entry says true; the movie step gets
    // one as well.
    EXPECT_EQ(player->allInfo.datas.at("movie_overDraw"), MyAnimation::ListInfo::Value(false));
    EXPECT_EQ(player->allInfo.datas.at("img_overDraw"), MyAnimation::ListInfo::Value(false));
    EXPECT_EQ(player->allInfo.datas.at("img1_overDraw"), MyAnimation::ListInfo::Value(true));
    EXPECT_EQ(player->allInfo.text("img_c"), "1") << "the parser's own entries stay";
    EXPECT_EQ(player->allInfo.text("img1_anime"), fadeIn);
    EXPECT_FALSE(player->allInfo.has("movie_animeBase"));

    const ColorList fade{{1, 1, 1, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 0, 0, 0, 0}};
    for (const char* key : {"img_animeBase", "img1_animeBase"}) {
        std::shared_ptr<AnimeBase> p = player->allInfo.animeBase(key);
        ASSERT_TRUE(p) << key;
        // A step holding the shared default object would pick up any later parse; the stored
        // pointer must be a separate copy.
        EXPECT_NE(p, F_ETC::_animeBasicDef) << "each step keeps a copy of its own";
        EXPECT_EQ(p->delay, 50);
        EXPECT_EQ(p->repeatCount, 20);
        EXPECT_EQ(p->repeatType, ANIME_REPEAT_TYPE::FIN);
        EXPECT_EQ(p->colorList, fade);
    }
    EXPECT_NE(player->allInfo.animeBase("img_animeBase"), player->allInfo.animeBase("img1_animeBase"));

    // This parse goes through the same F_ETC function the list parser uses, so the next two checks
    // show the stored copies are detached from it.
    F_ETC::getAnimeBase_forString(
        R"({"delay":7,"repeatType":"NONE","colorList":[[0,0,0,0,0,0,0,0],[0,0,0,0,0,0,0,0]]})");
    EXPECT_EQ(player->allInfo.animeBase("img_animeBase")->delay, 50) << "later parses leave the copies alone";
    EXPECT_EQ(player->allInfo.animeBase("img_animeBase")->colorList, fade);
}

TEST_F(SequenceList, StepKindsFlagsAndSuffixesFollowTheIds) {
    // Repeats are numbered for each base name on its own: img, img1, img2 and movie, movie1. The
    // first img_anime comes before any img step.
    load("opening",
         "img_anime={\"delay\":33}&img=a&image=b&imgs=c&movie=m&movie=n&img_overDraw=TRUE&img=d&img_overDraw= true"
         "&img=e&img_overDraw=true&img_anime=not json");
    EXPECT_EQ(player->allInfo.ids,
              (std::vector<std::string>{"img", "image", "imgs", "movie", "movie1", "img1", "img2"}));
    EXPECT_EQ(player->allInfo.text("image"), "b") << "\"ima\" is an empty step";
    // "imgs" is completed like "img", while "image" keeps its raw text.
    EXPECT_EQ(player->allInfo.text("imgs"), "data/img/0/c.pdat");
    EXPECT_EQ(player->allInfo.text("movie1"), "n") << "a second movie is an empty step";
    // A flag is true only for the exact text "true".
    EXPECT_FALSE(player->allInfo.flag("img_overDraw")) << "TRUE is not true";
    EXPECT_FALSE(player->allInfo.flag("img1_overDraw")) << "a blank before true is kept";
    EXPECT_TRUE(player->allInfo.flag("img2_overDraw"));
    for (const char* step : {"image", "imgs", "movie", "movie1"})
        EXPECT_FALSE(player->allInfo.flag(std::string(step) + "_overDraw")) << step;

    ASSERT_TRUE(player->allInfo.animeBase("img_animeBase")) << "an effect before the first img belongs to it";
    EXPECT_EQ(player->allInfo.animeBase("img_animeBase")->delay, 33);
    ASSERT_TRUE(player->allInfo.animeBase("img2_animeBase"));
    // img2's own anime text is "not json", so its copy carries the values of the last good parse,
    // the delay of 33 from the first entry.
    EXPECT_EQ(player->allInfo.animeBase("img2_animeBase")->delay, 33) << "bad JSON keeps the last good parse";
}

TEST_F(SequenceList, ASecondListReplacesTheFirstWhole) {
    load("opening", "img=a&img_anime={}&extra=1");
    load("title", "pic=z");
    EXPECT_EQ(player->AnimationID, "title");
    EXPECT_EQ(player->allInfo.ids, std::vector<std::string>{"pic"});
    EXPECT_FALSE(player->allInfo.has("img"));
    EXPECT_FALSE(player->allInfo.has("img_animeBase"));
    EXPECT_FALSE(player->allInfo.has("extra"));

    // Both an empty text and a missing list file leave no steps at all.
    load("badend", std::string());
    EXPECT_TRUE(player->allInfo.ids.empty());
    player->add_list_forDataBase("badend", std::nullopt);  // a list file the library does not hold
    EXPECT_TRUE(player->allInfo.ids.empty());
    // Starting an empty list still moves the step counter to 1, and stop() then reports that no
    // step follows.
    player->clearStart();
    EXPECT_EQ(player->allInfo_c, 1);
    EXPECT_FALSE(player->stop());
}

// ---------------------------------------------------------------- pictures

// The player over a small design (40 by 30) with pictures of known colours:
// a.png red 10x10, b.png green 20x5, c.png blue 5x20.
class SequencePlayer : public ::testing::Test {
protected:
    // The pictures are registered before the player is created, and the player goes on the stage
    // so its layers can be checked.
    SequencePlayer() : c(40, 30) {
        BareController::picture("data/img/0/a.png", 10, 10, RED);
        BareController::picture("data/img/0/b.png", 20, 5, GREEN);
        BareController::picture("data/img/0/c.png", 5, 20, BLUE);
        player = MyAnimation::create(c.game.get());
        c.h.stage().addChild(player);
    }
    // The front layer's bitmap, which is the picture in sight or, after a merge, the canvas of the
    // design size.
    const platform::BitmapData& shown() const { return *player->myImage->bitmapData; }

    BareController c;
    std::shared_ptr<MyAnimation> player;
};

// Worked trace: a (red 10x10) replaces, b (green 20x5) is laid over it, then c (blue 5x20). At
// (5,8) b has ended, since it is 5 high, so a's red shows. At (15,8) neither reaches, so the
// canvas is white.
TEST_F(SequencePlayer, OverDrawnStepsBuildOneMergedPictureOfTheDesignSize) {
    player->add_list_forDataBase("test", "img=a.png&img=b.png&img_overDraw=true&img=c.png&img_overDraw=true");
    player->clearStart();
    EXPECT_TRUE(player->myImage->visible);
    EXPECT_FALSE(player->backImage->visible);
    EXPECT_EQ(shown().width(), 10);
    EXPECT_TRUE(player->stop());
    EXPECT_EQ(shown().width(), 10) << "a step that replaces is not merged";

    // On an overDraw step the back layer shows the previous picture and the front shows the new
    // one at its own size. The merge only happens in stop().
    player->nextStart();
    EXPECT_TRUE(player->backImage->visible);
    EXPECT_EQ(player->backImage->bitmapData->getPixel32(0, 0), RED) << "the previous picture lies under";
    EXPECT_EQ(shown().width(), 20);
    EXPECT_TRUE(player->stop());
    EXPECT_FALSE(player->backImage->visible);
    ASSERT_EQ(shown().width(), 40);
    ASSERT_EQ(shown().height(), 30);
    EXPECT_EQ(shown().getPixel32(0, 0), GREEN);
    EXPECT_EQ(shown().getPixel32(5, 8), RED);
    EXPECT_EQ(shown().getPixel32(15, 8), WHITE) << "opaque white where the back picture does not reach";

    // c's blue covers x 0 to 4 and y 0 to 19; (8,2) is past c but inside b, and (8,8) is below b
    // but inside a.
    player->nextStart();
    EXPECT_FALSE(player->stop());
    EXPECT_EQ(shown().getPixel32(2, 2), BLUE);
    EXPECT_EQ(shown().getPixel32(8, 2), GREEN);
    EXPECT_EQ(shown().getPixel32(8, 8), RED);
    EXPECT_EQ(shown().getPixel32(30, 25), WHITE);
}

TEST_F(SequencePlayer, StopAllLeavesTheFinalPictureOnATransparentCanvasWithoutEffects) {
    // Five steps, img, movie, img1, none and img2, which is why stopAll leaves the counter at 5.
    player->add_list_forDataBase("test",
                                 "img=a.png&img_anime={\"delay\":10,\"repeatCount\":50,\"repeatType\":\"LOOP\"}"
                                 "&movie=nothing&img=b.png&img_overDraw=true&none=1&img=c.png&img_overDraw=true");
    player->clearStart();
    // Three updates of the LOOP effect have already lowered alpha, so the later identity check
    // shows that stopAll clears it.
    c.updates(3);
    EXPECT_LT(player->myImage->colorTransform().alphaMultiplier, 1.0);

    player->stopAll();
    EXPECT_EQ(player->allInfo_c, 5);
    EXPECT_FALSE(player->stop());
    EXPECT_TRUE(player->myImage->colorTransform().isIdentity());
    EXPECT_FALSE(player->myEffect->myTimer.running());
    ASSERT_EQ(shown().width(), 40);
    EXPECT_EQ(shown().getPixel32(2, 2), BLUE);
    EXPECT_EQ(shown().getPixel32(8, 2), GREEN);
    EXPECT_EQ(shown().getPixel32(8, 8), RED);
    // Unlike a merge made by stop(), the canvas left by stopAll has no white fill: uncovered
    // pixels stay fully transparent.
    EXPECT_EQ(shown().getPixel32(30, 25), 0x00000000u) << "transparent where no picture reaches";
}

// stopAll during an overDraw step that is not yet merged still lays c over a on the canvas and
// hides the back layer.
TEST_F(SequencePlayer, StopAllOnAnOverDrawnStepLaysItAgainOverThePreviousPicture) {
    player->add_list_forDataBase("test", "img=a.png&img=c.png&img_overDraw=true");
    player->clearStart();
    player->stop();
    player->nextStart();  // c over a, not merged yet
    player->stopAll();
    EXPECT_FALSE(player->backImage->visible);
    ASSERT_EQ(shown().width(), 40);
    EXPECT_EQ(shown().getPixel32(2, 2), BLUE);
    EXPECT_EQ(shown().getPixel32(8, 8), RED);
}

TEST_F(SequencePlayer, APictureStepWithoutEffectKeepsTheColoursAnEarlierEffectLeft) {
    // A FIN effect of two repeats at delay 10; after four updates its alpha has fallen to 0.
    player->add_list_forDataBase("test",
                                 R"(img=a.png&img_anime={"delay":10,"repeatCount":2,"repeatType":"FIN"}&img=b.png)");
    player->clearStart();
    c.updates(4);
    EXPECT_NEAR(player->myImage->colorTransform().alphaMultiplier, 0.0, 1e-9);
    player->stop();
    // b's step names no effect, so the colour transform from a's effect is not reset and b stays
    // invisible.
    player->nextStart();
    EXPECT_EQ(shown().width(), 20);
    EXPECT_NEAR(player->myImage->colorTransform().alphaMultiplier, 0.0, 1e-9) << "the new picture stays faded";
}

TEST_F(SequencePlayer, NewInitHidesTheLayersAndAFirstOverDrawnStepLiesOverTheOldPicture) {
    player->add_list_forDataBase("test", "img=a.png");
    player->clearStart();
    // new_init hides all three layers and sets the counter back to 0, but the front bitmap keeps
    // a's red.
    player->new_init();
    EXPECT_FALSE(player->myImage->visible);
    EXPECT_FALSE(player->backImage->visible);
    EXPECT_FALSE(player->myMovie->visible);
    EXPECT_EQ(player->allInfo_c, 0);

    // Because of that, an overDraw first step of a new list puts the old picture under itself in
    // the back layer.
    player->add_list_forDataBase("title", "img=b.png&img_overDraw=true");
    player->clearStart();
    EXPECT_TRUE(player->backImage->visible);
    EXPECT_EQ(player->backImage->bitmapData->getPixel32(0, 0), RED);
}

// ---------------------------------------------------------------- movies

// A timeline of a chosen length that moves a chosen number of frames per
// loop update, standing in for an animation library's root timeline.
class TestReel : public platform::MovieClip {
public:
    // Moves step frames per update and wraps past the last one: with 10 frames and step 2, frame 8
    // goes to 10, and 10 goes to (9+2)%10+1 = 2.
    TestReel(Key key, int frames, int framesPerUpdate) : MovieClip(key), frames_(frames), step_(framesPerUpdate) {}
    static std::shared_ptr<TestReel> create(int frames, int framesPerUpdate) {
        return std::make_shared<TestReel>(Key{}, frames, framesPerUpdate);
    }
    int totalFrames() const override { return frames_; }
    void advanceTime(int) override {
        if (isPlaying()) gotoAndPlay((currentFrame() - 1 + step_) % frames_ + 1);
    }

private:
    int frames_;
    int step_;
};

// The size and speed of every TestReel made from now on; the MoviePlayer constructor resets it for
// each test.
struct ReelShape {
    int frames = 120;
    int step = 1;
};
// A function-local static, so that the library built by the registered factory and the tests read
// the same shape.
ReelShape& reelShape() {
    static ReelShape shape;
    return shape;
}

class ReelLibrary : public platform::AssetLibrary {
public:
    // Only the root timeline, asked for by an empty symbol, is a TestReel; any named symbol gets
    // nothing.
    std::shared_ptr<platform::MovieClip> getMovieClip(const std::string& symbol) override {
        if (!symbol.empty()) return nullptr;
        return TestReel::create(reelShape().frames, reelShape().step);
    }
};

// The story controller with a loaded library "reel" whose root timeline is
// a TestReel. The ending ids move the controller, so their reports show.
class MoviePlayer : public ::testing::Test {
protected:
    MoviePlayer() : s("ev=Hello.") {
        // Registers the library type, writes its manifest and loads it. Loading completes on the
        // runtime's ticks, so up to five zero-length advances are run before the check.
        platform::Assets::current().registerLibraryType(
            "TestReelLibrary", [](const std::vector<std::string>&) { return std::make_shared<ReelLibrary>(); });
        TempWorkDir::write("manifest/reel.json", R"({"name":"reel","libraryType":"TestReelLibrary","assets":[]})");
        platform::Assets::current().setLibraryPath("reel", "manifest/reel.json");
        auto loaded = platform::Assets::current().loadLibrary("reel");
        for (int i = 0; i < 5 && !loaded.isComplete(); ++i) s.h.advance(0);
        EXPECT_TRUE(loaded.isComplete());
        // The shape is static and outlives each test, so it is put back to 120 frames moving one
        // frame each update.
        reelShape() = ReelShape{};
    }

    MyAnimation& player() { return *s.game->myAnimation; }
    void play(const std::string& id, const std::string& list) {
        // new_init first, so a test can play several lists in a row with the counter back at 0 and
        // the old layers hidden.
        player().new_init();
        player().add_list_forDataBase(id, list);
        player().clearStart();
        player().visible = true;
    }
    void updates(int n) {
        // Each advance covers one frame interval, so n calls move a TestReel n steps.
        for (int i = 0; i < n; ++i) s.h.advance(s.h.frameInterval());
    }
    // The controller's END stage, which the tests treat as the end scene.
    bool ended() const { return s.game->stageF == STAGE_F::END; }

    StoryStage s;
};

TEST_F(MoviePlayer, AMovieStepPutsANewClipUnderThePicturesAndStartsItAtFrameHundred) {
    std::shared_ptr<platform::MovieClip> first = player().myMovie;
    // With 120 frames the clip starts at frame 100; with 30 frames (below) it starts at 30, the
    // last one.
    play("goodend", "movie=reel&img=none");
    ASSERT_NE(player().myMovie, first);
    EXPECT_TRUE(dynamic_cast<TestReel*>(player().myMovie.get()));
    EXPECT_EQ(player().getChildAt(0), player().myMovie.get()) << "in the old clip's place";
    // The new clip takes index 0 and the old one is removed, so the child count stays at three.
    EXPECT_EQ(player().numChildren(), 3);
    EXPECT_FALSE(player().contains(first.get()));
    EXPECT_TRUE(player().myMovie->visible);
    EXPECT_TRUE(player().myMovie->isPlaying());
    EXPECT_EQ(player().myMovie->currentFrame(), 100);

    reelShape().frames = 30;
    play("goodend", "movie=reel");
    EXPECT_EQ(player().myMovie->currentFrame(), 30) << "a shorter clip starts on its last frame";
}

TEST_F(MoviePlayer, AMovieReportsItsEndOnItsLastFrameButOneAndStopsThere) {
    reelShape().frames = 10;
    play("goodend", "movie=reel&img=none");
    // Starts on frame 10; wrapping gives 1 on the first update and 8 on the eighth. The ninth
    // lands on 9, the last frame but one.
    updates(8);  // 10 -> 1 -> ... -> 8
    EXPECT_EQ(player().allInfo_c, 1);
    updates(1);
    EXPECT_EQ(player().allInfo_c, 2) << "the controller went on to the next step";
    EXPECT_EQ(player().myMovie->currentFrame(), 9);
    EXPECT_FALSE(player().myMovie->isPlaying());
    // The clip is stopped at frame 9 but left visible, and the list is on the img=none step, so it
    // has not ended.
    EXPECT_TRUE(player().myMovie->visible) << "it stays in sight under the pictures";
    updates(5);
    EXPECT_EQ(player().allInfo_c, 2) << "a single report";
    EXPECT_FALSE(ended());
}

TEST_F(MoviePlayer, AClipThatSkipsOverItsLastFrameButOnePlaysOnUntilItLandsOnIt) {
    reelShape().frames = 10;
    reelShape().step = 2;
    play("goodend", "movie=reel");
    // With step 2 from frame 10 the clip only visits even frames, never 9, so it plays on and the
    // step never ends.
    updates(5);  // 10 -> 2 4 6 8 10: frame 9 passed over
    EXPECT_FALSE(ended());
    EXPECT_TRUE(player().myMovie->isPlaying());

    reelShape().step = 1;
    play("goodend", "movie=reel");  // a new clip with single steps
    updates(9);
    // Nine single steps reach frame 9; the list has only the movie step, so reporting its end
    // leads to the end scene.
    EXPECT_TRUE(ended()) << "the list had no step left: the end scene";
}

TEST_F(MoviePlayer, AReplacedClipNoLongerReports) {
    reelShape().frames = 200;
    play("goodend", "movie=reel&img=none&img=none");
    // Kept alive, as a platform that holds every "enterFrame" listener would.
    std::shared_ptr<platform::MovieClip> old = player().myMovie;
    reelShape().frames = 10;
    player().MoviePlay("reel");
    player().myMovie->gotoAndPlay(100);
    // The replaced clip has lost its enterFrame listener, so it can no longer report an end, even
    // while still alive.
    EXPECT_FALSE(old->hasEventListener(platform::EventType::ENTER_FRAME));
    updates(9);
    EXPECT_EQ(player().allInfo_c, 2) << "the new clip reported its end";
    updates(5);
    EXPECT_EQ(player().allInfo_c, 2) << "the old clip's frames do not report the new clip's end again";
    EXPECT_FALSE(ended());
}

// A movie after a picture plays under it; a timeline of one frame never
// stands on its last frame but one (frame 0), so its step never ends.
TEST_F(MoviePlayer, AMovieAfterAPicturePlaysUnderItAndAOneFrameClipNeverReports) {
    // One frame: (0+1)%1+1 gives 1 on every update, so frame 0, the last but one, is never
    // reached.
    reelShape().frames = 1;
    play("goodend", "img=none&movie=reel&img=none");
    // stop and nextStart take the list from the picture to the movie step, and the counter is then
    // 2.
    player().stop();
    player().nextStart();
    EXPECT_TRUE(dynamic_cast<TestReel*>(player().myMovie.get()));
    EXPECT_TRUE(player().myImage->visible) << "the picture stays in sight over the movie";
    EXPECT_LT(player().getChildIndex(player().myMovie.get()), player().getChildIndex(player().myImage.get()));
    updates(30);
    EXPECT_EQ(player().myMovie->currentFrame(), 1);
    EXPECT_EQ(player().allInfo_c, 2) << "no report: the list stays on the movie";
    EXPECT_FALSE(ended());
}

TEST_F(MoviePlayer, AMovieOfALibraryThatIsNotLoadedShowsNothingAndNeverEnds) {
    // An unknown library still yields a clip, of one frame, put in the movie's place at index 0.
    play("goodend", "movie=nosuch&img=none");
    ASSERT_TRUE(player().myMovie);
    EXPECT_EQ(player().myMovie->totalFrames(), 1);
    EXPECT_EQ(player().getChildAt(0), player().myMovie.get());
    updates(30);
    EXPECT_EQ(player().allInfo_c, 1);
    EXPECT_FALSE(ended());
}

TEST_F(MoviePlayer, AFinEffectEndsItsStepAndTheTitleNeverMovesOn) {
    BareController::picture("data/img/0/p.png", 10, 10, RED);
    const std::string fin = R"({"delay":10,"repeatCount":3,"repeatType":"FIN"})";
    // Each FIN effect runs three repeats at delay 10; three updates end the first step, three more
    // end the second and the list.
    play("badend", "img=p.png&img_anime=" + fin + "&img=p.png&img_overDraw=true&img_anime=" + fin);
    updates(3);
    EXPECT_EQ(player().allInfo_c, 2);
    EXPECT_FALSE(ended());
    updates(3);
    EXPECT_TRUE(ended());
    EXPECT_TRUE(s.game->myStageButton->visible);
    // The canvas has the controller's design width of 400, not the 10 of the picture, so the last
    // step was merged on ending.
    EXPECT_EQ(player().myImage->bitmapData->width(), 400) << "the last over-drawn step was merged";

    play("title", "img=p.png&img_anime=" + fin + "&img=p.png");
    updates(10);
    // Ten updates are well past the three its effect needs, yet the title list stays on its first
    // step.
    EXPECT_EQ(player().allInfo_c, 1) << "the title plays its first step only";
}

// ---------------------------------------------------------------- sample game

std::string readFile(const std::filesystem::path& path) {
    // Reads the whole file as bytes; a missing file gives an empty string, which the caller's
    // ASSERT catches.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// For both picture sets and all four lists, checks that the list is named in the manifest, parses
// to at least one step, and that its picture steps name files present in the game folder.
TEST(SampleSequences, EveryListOfBothSetsNamesPicturesThatExistAndIsListedInTheManifest) {
    const std::filesystem::path game = std::filesystem::path(NINE_SOURCE_DIR) / "game";
    const std::string manifest = readFile(game / "manifest/default.json");
    BareController c;
    auto player = MyAnimation::create(c.game.get());
    for (int set : {0, 1}) {
        c.game->image_choice = set;
        bool overDrawn = false, movie = false, effect = false;
        for (const char* stem : {"opening", "title", "goodend", "badend"}) {
            const std::string path = "data/img/" + std::to_string(set) + "/" + stem + ".dat";
            EXPECT_NE(manifest.find("\"" + path + "\""), std::string::npos) << path << " is not in the manifest";
            const std::string text = readFile(game / path);
            ASSERT_FALSE(text.empty()) << path;
            player->add_list_forDataBase(stem, text);
            ASSERT_FALSE(player->allInfo.ids.empty()) << path;
            for (const std::string& id : player->allInfo.ids) {
                if (MyAnimation::isPictureStep(id)) {
                    // A picture step's text is its completed path, relative to the game folder, so
                    // it can be joined to it directly.
                    std::string picture = *player->allInfo.text(id);
                    EXPECT_TRUE(std::filesystem::is_regular_file(game / picture)) << picture << " in " << path;
                }
                movie = movie || (MyAnimation::isMovieStep(id) && player->allInfo.text(id) == "goodend");
                overDrawn = overDrawn || player->allInfo.flag(id + "_overDraw");
                std::shared_ptr<AnimeBase> p = player->allInfo.animeBase(id + "_animeBase");
                effect = effect || (p && p->repeatType == ANIME_REPEAT_TYPE::FIN);
            }
        }
        // Each set must use at least one overDraw step, a movie step naming "goodend" and a FIN
        // effect somewhere in its four lists.
        EXPECT_TRUE(overDrawn && movie && effect)
            << "set " << set << " lacks an over-drawn step, the movie or a FIN effect";
    }
}

}  // namespace

/*
 * Checks the decoration layer. integerRead and numberRead turn stored values, whether numbers or
 * texts with a leading number, into ints and doubles. setting_forString fills the info record with
 * defaults and sizes a transparent canvas from itemScreenWidth and itemScreenHeight. Each tick
 * tests every copy against the area before moving it, respawns the copies outside, and draws them
 * on a cleared canvas, touching only where copies were and are. After stop, copies that leave are
 * retired until none is left. The sample game's two decoration files and their pictures are
 * checked too.
 */
#include "story/MyItem.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "PictureKit.h"
#include "platform/core/Runtime.h"

namespace {

using Value = MyItem::InfoValue;

// ---------------------------------------------------------------- reads

TEST(DecorationReads, IntegerAndNumberReadsOfTextsAndNumbers) {
    struct Case {
        Value value;
        int integer;
        double number;
    };
    // integerRead truncates toward zero and stops at int max, so 1e12 and 99999999999 give
    // 2147483647 and -3.9 gives -3. Texts are read from their leading number after spaces and a
    // sign. The integer read stops at a dot or an e, so 1e2 gives 1 there but 100 from the number
    // read. The texts 0x10, true, a list and an empty text, and an absent value, give 0.
    const Case cases[] = {
        {12.7, 12, 12.7},
        {-3.9, -3, -3.9},
        {1e12, 2147483647, 1e12},
        {std::string("12.7"), 12, 12.7},
        {std::string("640px"), 640, 640},
        {std::string("12.7px"), 12, 12.7},
        {std::string("abc"), 0, 0},
        {std::string(" \t-8"), -8, -8},
        {std::string("+5"), 5, 5},
        {std::string("0.5"), 0, 0.5},
        {std::string(".5"), 0, 0.5},
        {std::string("1e2"), 1, 100},
        {std::string("2e"), 2, 2},
        {std::string("0x10"), 0, 0},
        {std::string("true"), 0, 0},
        {std::string("[1,2]"), 0, 0},
        {std::string("99999999999"), 2147483647, 99999999999.0},
        {std::string(""), 0, 0},
        {std::monostate{}, 0, 0},
    };
    for (const Case& c : cases) {
        // This builds a label for failure messages: the text, the number, or absent.
        std::string shown = std::holds_alternative<std::string>(c.value) ? std::get<std::string>(c.value)
                            : std::holds_alternative<double>(c.value)    ? std::to_string(std::get<double>(c.value))
                                                                         : "absent";
        EXPECT_EQ(MyItem::integerRead(c.value), c.integer) << shown;
        EXPECT_DOUBLE_EQ(MyItem::numberRead(c.value), c.number) << shown;
    }
}

class DecorationFile : public ::testing::Test {
protected:
    // The stage is 800 by 600, which %stage_width% and %stage_height% stand for.
    DecorationFile() : c(800, 600) { item = MyItem::create(c.game.get()); }
    const platform::BitmapData& canvas() const { return *item->bitmapData; }
    const Value& value(const std::string& key) const { return item->info->at(key); }

    BareController c;
    std::shared_ptr<MyItem> item;
};

TEST_F(DecorationFile, SizesAndCopiesFromNumbersTextsPlaceholdersAndZeros) {
    struct Case {
        const char* json;
        int width, height, copies;
    };
    // Zero or unreadable sizes fall back to the stage, while a null width gives 0 and 12.9 gives a
    // height of 12. kazari_max is truncated, read from its leading digits, 0 when unreadable, kept
    // when negative and capped at kMaxCopies. A root that is not an object gives every default.
    const Case cases[] = {
        {"{}", 800, 600, 1},
        {R"({"itemScreenWidth":"%stage_width%","itemScreenHeight":"%stage_height%"})", 800, 600, 1},
        {R"({"itemScreenWidth":0,"itemScreenHeight":"0"})", 800, 600, 1},
        {R"({"itemScreenWidth":"wide","itemScreenHeight":"0.0"})", 800, 600, 1},
        {R"({"itemScreenWidth":640,"itemScreenHeight":480})", 640, 480, 1},
        {R"({"itemScreenWidth":"640","itemScreenHeight":"480px"})", 640, 480, 1},
        {R"({"itemScreenWidth":"%stage_height%","itemScreenHeight":"%Stage_height%"})", 600, 600, 1},
        {R"({"itemScreenWidth":null,"itemScreenHeight":12.9})", 0, 12, 1},
        {R"({"kazari_max":2.9})", 800, 600, 2},
        {R"({"kazari_max":"7 copies"})", 800, 600, 7},
        {R"({"kazari_max":"many"})", 800, 600, 0},
        {R"({"kazari_max":-4})", 800, 600, -4},
        {R"({"kazari_max":1e9})", 800, 600, MyItem::kMaxCopies},
        {"[1,2,3]", 800, 600, 1},
    };
    for (const Case& k : cases) {
        // Standard error is captured and thrown away, so whatever a case prints there leaves no
        // output.
        testing::internal::CaptureStderr();
        item->setting_forString(std::string(k.json));
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(canvas().width(), k.width) << k.json;
        EXPECT_EQ(canvas().height(), k.height) << k.json;
        EXPECT_EQ(item->kazari_max, k.copies) << k.json;
        EXPECT_EQ(canvas().getPixel32(0, 0) >> 24, 0u) << "a new canvas is transparent";
    }
}

TEST_F(DecorationFile, TheRecordKeepsTextFormsAndDefaults) {
    // JSON numbers such as xp -1.5 and itemScreenWidth 320 are stored as text, and so are
    // booleans. Placeholders and defaults are stored as numbers, and null as absent. The delay
    // text 33.9 reaches the timer unchanged, and setting starts nothing.
    item->setting_forString(std::string(R"({"filename":"petal.png","xp":-1.5,"yp":"2.5","xp_start":"%stage_width%",
        "delay":"33.9","mine":true,"list":[1,2],"gone":null,"itemScreenWidth":320})"));
    EXPECT_EQ(value("filename"), Value(std::string("petal.png")));
    EXPECT_EQ(value("xp"), Value(std::string("-1.5")));
    EXPECT_EQ(value("yp"), Value(std::string("2.5")));
    EXPECT_EQ(value("xp_start"), Value(800.0)) << "placeholders are stored as numbers";
    EXPECT_EQ(value("itemScreenWidth"), Value(std::string("320")));
    EXPECT_EQ(value("itemScreenHeight"), Value(600.0));
    EXPECT_EQ(value("mine"), Value(std::string("true")));
    EXPECT_EQ(MyItem::integerRead(value("list")), 0);
    EXPECT_TRUE(MyItem::isAbsent(value("gone")));
    EXPECT_EQ(value("kazari_max"), Value(1.0)) << "a default";
    EXPECT_EQ(value("yp_random2"), Value(0.0));
    EXPECT_EQ(item->getImageFile(), "petal.png");
    EXPECT_DOUBLE_EQ(item->myTimer.delay(), 33.9);
    EXPECT_FALSE(item->myTimer.running());
}

TEST_F(DecorationFile, AMissingFileGivesTheDefaultsButNoCopiesAndOneLineOnStandardError) {
    testing::internal::CaptureStderr();
    // std::nullopt stands for a missing file, which gives the defaults but kazari_max 0 and
    // exactly one line on standard error.
    item->setting_forString(std::nullopt);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(canvas().width(), 800);
    EXPECT_EQ(canvas().height(), 600);
    EXPECT_EQ(item->kazari_max, 0);
    EXPECT_EQ(item->getImageFile(), "");
    // Nothing is ever drawn: no placeholder picture rests in the corner.
    item->setImage();
    item->start();
    platform::Event tick(platform::EventType::TIMER);
    item->updateAnimation(tick);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 120; ++x) ASSERT_EQ(canvas().getPixel32(x, y), 0u) << x << ", " << y;
    item->stop();
}

TEST_F(DecorationFile, BadJsonAndHugeCanvasesAreClearErrors) {
    // An unclosed object and a 100000 by 100000 canvas both throw std::runtime_error.
    EXPECT_THROW(item->setting_forString(std::string("{kazari_max: 3")), std::runtime_error);
    EXPECT_THROW(item->setting_forString(std::string(R"({"itemScreenWidth":100000,"itemScreenHeight":100000})")),
                 std::runtime_error);
}

// ---------------------------------------------------------------- ticks

// A drifting layer over an area of 100 by 50 whose copies move one pixel to
// the right per tick and respawn at (0, 0) unless a test says otherwise.
class DriftingLayer : public ::testing::Test {
protected:
    DriftingLayer() : c(800, 600) {
        item = MyItem::create(c.game.get());
        configure(R"({"itemScreenWidth":100,"itemScreenHeight":50,"kazari_max":3,"xp":1})");
    }
    void configure(const std::string& json) { item->setting_forString(json); }
    void tick() {
        platform::Event e(platform::EventType::TIMER);
        item->updateAnimation(e);
    }
    platform::Point at(int i) const { return item->kazari_moveP.at(i); }

    BareController c;
    std::shared_ptr<MyItem> item;
};

TEST_F(DriftingLayer, EdgesAreInsideAndTheOutsideTestComesBeforeTheMove) {
    item->kazari_moveP[0] = {100, 50};  // on the right and bottom edges: inside
    item->kazari_moveP[1] = {101, 10};  // one pixel beyond: outside
    item->kazari_moveP[2] = {5, -20};   // above the top: inside
    // Each copy is tested before it moves. Copy 0 on both edges is inside and moves to 101, copy 1
    // at 101 respawns at 0 and moves to 1, and copy 2 above the top stays inside.
    tick();
    EXPECT_EQ(at(0).x, 101) << "moved past the edge, and drawn this once more";
    EXPECT_EQ(at(1).x, 1) << "respawned at (0, 0) and moved";
    EXPECT_EQ(at(1).y, 0);
    EXPECT_EQ(at(2).x, 6);
    EXPECT_EQ(at(2).y, -20);
    tick();
    EXPECT_EQ(at(0).x, 1) << "respawned on the next tick";
    EXPECT_EQ(at(0).y, 0);
}

TEST_F(DriftingLayer, NewCopiesRespawnOnTheirFirstTickAndDrawTheirRandomPartsInOrder) {
    configure(R"({"itemScreenWidth":300,"itemScreenHeight":200,"kazari_max":2,"xp":0.5,"yp":-1,
        "xp_start":80,"yp_start":50,"xp_random":5,"xp_random2":7,"yp_random":3,"yp_random2":4})");
    platform::Runtime& random = platform::Runtime::current();
    // Seeding twice replays the draws. For each copy in turn, y is drawn within yp_start and x
    // within xp_start, then xp_random, xp_random2, yp_random and yp_random2 are drawn, and each is
    // added to xp or yp.
    random.seed(1234);
    tick();

    random.seed(1234);
    for (int i = 0; i < 2; ++i) {
        double y = random.random(50);
        double x = random.random(80);
        const int xr = random.random(5), xr2 = random.random(7), yr = random.random(3), yr2 = random.random(4);
        x += 0.5 + xr + xr2;
        y += -1 + yr + yr2;
        EXPECT_DOUBLE_EQ(at(i).x, x) << "copy " << i;
        EXPECT_DOUBLE_EQ(at(i).y, y) << "copy " << i;
    }
}

TEST_F(DriftingLayer, CopiesAreDrawnWithTheirAlphaTakenOnePixelRightAndDown) {
    configure(R"({"itemScreenWidth":20,"itemScreenHeight":20,"kazari_max":1})");
    auto picture = std::make_shared<platform::BitmapData>(3, 2, true, 0xFF00FF00);
    // Each drawn pixel takes its colour from (x, y) and its alpha from (x + 1, y + 1), so this 3
    // by 2 picture draws only 2 by 1 pixels.
    picture->setPixel32(1, 1, 0x80FF0000);
    picture->setPixel32(2, 1, 0x40FF0000);
    item->kazari_moto = picture;
    item->kazari_moveP[0] = {4, 6};
    tick();
    const platform::BitmapData& canvas = *item->bitmapData;
    EXPECT_EQ(canvas.getPixel32(4, 6), 0x8000FF00u) << "green at (0, 0) takes the alpha of (1, 1)";
    EXPECT_EQ(canvas.getPixel32(5, 6), 0x4000FF00u) << "green at (1, 0) takes the alpha of (2, 1)";
    EXPECT_EQ(canvas.getPixel32(6, 6), 0u) << "no alpha pixel beyond the picture's right edge";
    EXPECT_EQ(canvas.getPixel32(4, 7), 0u) << "nor below its bottom";
    EXPECT_EQ(canvas.getPixel32(3, 6), 0u);

    item->kazari_moveP[0] = {10, 10};
    tick();
    EXPECT_EQ(canvas.getPixel32(4, 6), 0u) << "every tick starts from a clear canvas";
}

TEST_F(DriftingLayer, StopRetiresCopiesThatLeaveAndEndsWhenNoneIsLeft) {
    configure(R"({"itemScreenWidth":100,"itemScreenHeight":50,"kazari_max":2,"xp":10})");
    item->start();
    // A second start adds no second listener, so each update moves the copies once.
    item->start();  // one listener all the same
    item->kazari_moveP[0] = {75, 0};
    item->kazari_moveP[1] = {85, 0};
    c.updates(1);
    EXPECT_EQ(at(0).x, 85) << "one move per timer event";

    item->stop();
    // stop lets the timer run on, and copies are retired only as they leave.
    EXPECT_TRUE(item->myTimer.running());
    c.updates(1);  // 95 and 105: both still inside before the move
    EXPECT_EQ(at(1).x, 105);
    c.updates(1);  // copy 1 is retired, copy 0 moves to 105
    EXPECT_EQ(at(1).x, 105) << "a retired copy is not moved";
    EXPECT_TRUE(item->myTimer.running());
    c.updates(1);
    EXPECT_FALSE(item->myTimer.running()) << "every copy outside: the layer ends";
    EXPECT_FALSE(item->myTimer.hasEventListener(platform::EventType::TIMER));
    EXPECT_EQ(item->bitmapData->getPixel32(99, 5), 0u) << "the last tick drew nothing";
    EXPECT_TRUE(item->stopF);

    // start clears stopF, and copy 0, outside at 105, respawns at 0 and moves by 10.
    item->start();
    EXPECT_FALSE(item->stopF);
    c.updates(1);
    EXPECT_EQ(at(0).x, 10) << "copies outside respawn at once";
}

TEST_F(DriftingLayer, AnEmptyObjectRestsOneCopyAtTheCornerEveryUpdateAndNoCopiesStopAtOnce) {
    // An empty object gives one copy with no movement and a delay of 0, so the timer fires on
    // every update.
    configure("{}");
    item->start();
    c.updates(3);
    EXPECT_EQ(item->myTimer.currentCount(), 3) << "a delay of 0 ticks at every update";
    EXPECT_EQ(at(0).x, 0);
    EXPECT_EQ(at(0).y, 0);
    EXPECT_EQ(item->bitmapData->getPixel32(0, 0), 0xFFFFFFFFu) << "the 10 by 10 white square of construction";

    configure(R"({"kazari_max":0})");
    // With kazari_max 0, the first update after stop finds no copy left.
    item->start();
    item->stop();
    c.updates(1);
    EXPECT_FALSE(item->myTimer.running());
}

TEST_F(DriftingLayer, ATickRedrawsOnlyWhereCopiesWereAndAreAndALayerWithoutCopiesChangesNothing) {
    configure(R"({"itemScreenWidth":400,"itemScreenHeight":300,"kazari_max":3,"xp":2,"yp":1})");
    item->kazari_moto = std::make_shared<platform::BitmapData>(6, 6, true, 0xFFFF0000);
    item->kazari_moveP[0] = {10, 10};
    item->kazari_moveP[1] = {200, 100};
    item->kazari_moveP[2] = {350, 250};
    tick();
    platform::BitmapData& canvas = *item->bitmapData;
    const std::uint64_t before = canvas.version();
    tick();

    // The bound of 3 copies times 2 places times 8 by 8 comes to 384 pixels and leaves a margin
    // around each 6 by 6 copy.
    std::vector<platform::PixelRect> changed;
    // changesSince lists the rectangles changed since the version before, and the test requires
    // that it can tell.
    ASSERT_TRUE(canvas.changesSince(before, changed));
    long long area = 0;
    for (const platform::PixelRect& r : changed) area += r.area();
    EXPECT_LE(area, 3 * 2 * 8 * 8) << "old and new places of three 6 by 6 copies, not the canvas";
    // The canvas is exactly what a cleared canvas with the copies drawn on would be.
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) {
            // Copies cover 5 by 5 pixels from their point, one less than the picture each way,
            // since each alpha comes from one pixel right and down.
            bool inCopy = false;
            for (int i = 0; i < 3; ++i) {
                const platform::Point p = at(i);
                inCopy = inCopy || (x >= p.x && x < p.x + 5 && y >= p.y && y < p.y + 5);
            }
            ASSERT_EQ(canvas.getPixel32(x, y), inCopy ? 0xFFFF0000u : 0u) << x << "," << y;
        }

    // Drawing on the canvas from elsewhere: the next tick clears all of it.
    canvas.fillRect({0, 290, 10, 10}, 0xFF00FF00);
    tick();
    EXPECT_EQ(canvas.getPixel32(5, 295), 0u);

    configure(R"({"itemScreenWidth":400,"itemScreenHeight":300,"kazari_max":0})");
    const std::uint64_t idle = item->bitmapData->version();
    tick();
    tick();
    EXPECT_EQ(item->bitmapData->version(), idle) << "no copies: the canvas is never touched";
}

TEST_F(DriftingLayer, ALayerWithoutCopiesLetsTheLoopSleepUntilItHasSomethingToDraw) {
    platform::Runtime& runtime = c.h.runtime();
    // At 30 frames a second, with a delay of 40 and no copies, nextUpdate is infinite, so the loop
    // need not wake.
    runtime.setFrameRate(30);
    configure(R"({"itemScreenWidth":100,"itemScreenHeight":50,"kazari_max":0,"delay":40})");
    item->start();
    c.updates(1);
    EXPECT_TRUE(std::isinf(runtime.nextUpdate())) << "no tick is due: nothing would change";

    // Drawn on from elsewhere: one tick clears the canvas, then the layer sleeps again.
    item->bitmapData->fillRect({0, 0, 10, 10}, 0xFF00FF00);
    // After outside drawing, start runs one tick that clears the canvas; the count reaches 1 and
    // the loop sleeps again.
    item->start();
    c.updates(2);
    EXPECT_EQ(item->bitmapData->getPixel32(5, 5), 0u);
    EXPECT_EQ(item->myTimer.currentCount(), 1);
    EXPECT_TRUE(std::isinf(runtime.nextUpdate()));

    configure(R"({"itemScreenWidth":100,"itemScreenHeight":50,"kazari_max":1,"delay":0})");
    item->start();
    c.updates(2);
    EXPECT_EQ(item->myTimer.currentCount(), 2) << "with a copy to draw it ticks again";
}

// ---------------------------------------------------------------- sample game

TEST(SampleDecorations, BothFilesParseAndNameAPictureInEachSet) {
    // NINE_SOURCE_DIR points at the source tree, and the manifest text is searched for each file
    // name in quotes.
    const std::filesystem::path game = std::filesystem::path(NINE_SOURCE_DIR) / "game";
    std::ifstream manifestFile(game / "manifest/default.json");
    const std::string manifest((std::istreambuf_iterator<char>(manifestFile)), std::istreambuf_iterator<char>());
    BareController c;
    for (const char* file : {"data/item.dat", "data/item2.dat"}) {
        EXPECT_NE(manifest.find(std::string("\"") + file + "\""), std::string::npos)
            << file << " is not in the manifest";
        std::ifstream in(game / file);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto item = MyItem::create(c.game.get());
        // Each file must parse, give copies and a positive delay, and name a picture present in
        // both set folders 0 and 1.
        ASSERT_NO_THROW(item->setting_forString(text)) << file;
        EXPECT_GT(item->kazari_max, 0) << file;
        EXPECT_GT(item->myTimer.delay(), 0) << file;
        for (const char* set : {"0", "1"}) {
            const auto picture = game / "data/img" / set / item->getImageFile();
            EXPECT_TRUE(std::filesystem::is_regular_file(picture)) << picture;
        }
    }
}

}  // namespace

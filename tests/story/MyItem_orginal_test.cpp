/*
 * Checks the falling layer. Each copy at kazari_moveP falls by yp plus its random steps every
 * tick, and once it is below its own fade line in kazari_tokeruP it loses 0.1 alpha per tick until
 * it respawns above every line. Fade lines come from the middle third of the design height, and
 * setImage makes every copy opaque again where it is. After stop, copies that leave the 800 by 600
 * design are retired, and the timer ends on the tick that finds none left.
 */
#include "story/MyItem_orginal.h"

#include "PictureKit.h"
#include "platform/core/Runtime.h"

namespace {

// A falling layer over a design of 800 by 600 (fade lines from 200 to 399)
// with a 4 by 4 red picture.
class FallingLayer : public ::testing::Test {
protected:
    // The picture is written before create, and the 800 by 600 design puts the fade lines from 600
    // / 3 = 200.
    FallingLayer() : c(800, 600) {
        BareController::picture("data/img/0/petal.png", 4, 4, 0xFFFF0000);
        item = MyItem_orginal::create(c.game.get());
    }
    void configure(const std::string& json) {
        item->setting_forString(json);
        item->setImage();
    }
    // This calls updateAnimation directly, so ticks need neither start nor the timer.
    void tick() {
        platform::Event e(platform::EventType::TIMER);
        item->updateAnimation(e);
    }
    platform::Point at(int i) const { return item->kazari_moveP.at(i); }
    double alpha(int i) const { return item->kazari_transColor.at(i).alphaMultiplier; }

    BareController c;
    std::shared_ptr<MyItem_orginal> item;
};

TEST_F(FallingLayer, FadeLinesLieInTheMiddleThirdOfTheDesign) {
    EXPECT_EQ(item->kazari_tokeruPLINE, 200);
    configure(R"({"filename":"petal.png","kazari_max":300})");
    ASSERT_EQ(item->kazari_tokeruP.size(), 300u);
    for (const auto& [i, line] : item->kazari_tokeruP) {
        // Each line is 200 plus a draw below 200, so it lies between 200 and 399.
        EXPECT_GE(line, 200) << i;
        EXPECT_LE(line, 399) << i;
    }
    EXPECT_EQ(item->kazari_bmpD.at(7)->getPixel32(0, 0), 0xFFFF0000u);
    EXPECT_TRUE(item->kazari_transColor.at(7).isIdentity());

    // A design 2 high gives 2 / 3 = 0 as an integer, so every line sits at 0.
    c.game->basic_height = 2;
    auto flat = MyItem_orginal::create(c.game.get());
    EXPECT_EQ(flat->kazari_tokeruPLINE, 0);
    flat->setting_forString(std::string(R"({"kazari_max":3})"));
    flat->setImage();
    for (const auto& [i, line] : flat->kazari_tokeruP) EXPECT_EQ(line, 0);
}

TEST_F(FallingLayer, ACopyBelowItsLineFadesInStepsOfATenthAndRespawnsOnTheTwelfthTick) {
    configure(R"({"filename":"petal.png","yp_start":100,"xp_start":"%stage_width%"})");
    item->kazari_moveP[0] = {10, 450};  // below every fade line; "yp" 0: it stays there
    for (int t = 1; t <= 10; ++t) {
        tick();
        EXPECT_NEAR(alpha(0), 1.0 - 0.1 * t, 1e-12) << "tick " << t;
    }
    // Repeated subtraction of 0.1 does not land on exactly 0.
    EXPECT_GT(alpha(0), 0.0) << "ten steps of 0.1 leave a tiny positive alpha";
    EXPECT_LT(alpha(0), 1e-15);
    // An eleventh tick takes the alpha to -0.1 yet the copy keeps its place; the twelfth tick
    // respawns it.
    tick();
    EXPECT_NEAR(alpha(0), -0.1, 1e-12);
    EXPECT_EQ(at(0).y, 450) << "still drawn in the eleventh tick";

    platform::Runtime& random = platform::Runtime::current();
    // Reseeding replays the draws the respawn made, in this order: the fade line, then y within
    // yp_start, then x within the stage width.
    random.seed(77);
    tick();
    random.seed(77);
    const int line = 200 + random.random(200);
    const int y = random.random(100);
    const int x = random.random(800);
    EXPECT_EQ(item->kazari_tokeruP.at(0), line);
    EXPECT_EQ(at(0).y, y);
    EXPECT_EQ(at(0).x, x);
    EXPECT_EQ(alpha(0), 1.0) << "respawned fully opaque, above every fade line";
}

TEST_F(FallingLayer, CopiesFallByTheirRandomStepsAndAreDrawnWithTheirAlpha) {
    configure(R"({"filename":"petal.png","kazari_max":1,"yp":2.5,"yp_random":4,"yp_random2":3,
        "xp":50,"xp_random":9})");
    item->kazari_moveP[0] = {20, 350};
    item->kazari_tokeruP[0] = 300;
    platform::Runtime& random = platform::Runtime::current();
    random.seed(5);
    tick();
    random.seed(5);
    // The fall draws yp_random and then yp_random2; the xp keys given above move nothing.
    const int yr = random.random(4), yr2 = random.random(3);
    EXPECT_EQ(at(0).x, 20) << "no sideways drift";
    EXPECT_DOUBLE_EQ(at(0).y, 350 + 2.5 + yr + yr2);
    EXPECT_NEAR(alpha(0), 0.9, 1e-12);
    // The pixel is read one right and one down, inside the 4 by 4 copy, and 0.9 of 255 is about
    // 229.
    const std::uint32_t drawn = item->bitmapData->getPixel32(21, static_cast<int>(at(0).y) + 1);
    EXPECT_EQ(drawn & 0x00FFFFFF, 0xFF0000u);
    EXPECT_NEAR(static_cast<double>(drawn >> 24), 0.9 * 255, 1.0);
}

TEST_F(FallingLayer, ACopyFadesOnlyOnceItIsBelowItsLineNotOnIt) {
    configure(R"({"filename":"petal.png","kazari_max":3})");  // no fall: each copy stays where it is
    // With every line at 300, only the copy at 301 is below it.
    const double ys[] = {299, 300, 301};
    for (int i = 0; i < 3; ++i) {
        item->kazari_moveP[i] = {10.0 + 10 * i, ys[i]};
        item->kazari_tokeruP[i] = 300;
    }
    tick();
    EXPECT_EQ(alpha(0), 1.0) << "above the line";
    EXPECT_EQ(alpha(1), 1.0) << "on the line";
    EXPECT_NEAR(alpha(2), 0.9, 1e-12) << "one below it";
}

TEST_F(FallingLayer, TheDesignAreaDecidesWhatIsOutside) {
    configure(R"({"filename":"petal.png","kazari_max":5,"itemScreenWidth":50,"itemScreenHeight":50,
        "yp_start":10,"xp_start":10})");
    // Outside is judged against the 800 by 600 design, not the 50 by 50 canvas, and copies found
    // outside respawn within the start ranges of 10.
    item->kazari_moveP[0] = {800, 600};                        // on both edges: inside
    item->kazari_moveP[1] = {801, 100};                        // right of the design
    item->kazari_moveP[2] = {100, 601};                        // below it
    item->kazari_moveP[3] = {-1, 100};                         // left of it
    item->kazari_moveP[4] = {100, -500};                       // above it: inside
    for (auto& [i, line] : item->kazari_tokeruP) line = 1000;  // no fading here
    tick();
    EXPECT_EQ(at(0).x, 800) << "a canvas smaller than the design does not stop the fall";
    EXPECT_EQ(at(4).y, -500);
    for (int i : {1, 2, 3}) {
        EXPECT_LT(at(i).x, 10) << i;
        EXPECT_LT(at(i).y, 10) << i;
    }
}

TEST_F(FallingLayer, ANewPictureSetMakesHalfFadedCopiesOpaqueWhereTheyAre) {
    configure(R"({"filename":"petal.png","kazari_max":2})");
    item->kazari_moveP[0] = {10, 450};
    item->kazari_moveP[1] = {30, 500};
    // Four ticks below the lines bring copy 0 to 0.6, and setImage then resets every alpha to 1
    // without moving any copy.
    for (int t = 0; t < 4; ++t) tick();
    EXPECT_NEAR(alpha(0), 0.6, 1e-12);
    item->setImage();
    EXPECT_EQ(alpha(0), 1.0);
    EXPECT_EQ(alpha(1), 1.0);
    EXPECT_EQ(at(0).y, 450);
    EXPECT_EQ(at(1).x, 30);
}

TEST_F(FallingLayer, AStopEndsInTheFirstTickThatFindsEveryCopyGone) {
    configure(R"({"filename":"petal.png","kazari_max":2,"yp":100})");
    item->start();
    item->kazari_moveP[0] = {10, 450};
    item->kazari_moveP[1] = {20, 100};
    // Lines at 1000 keep both copies from fading, so only position decides when each one leaves.
    item->kazari_tokeruP[0] = 1000;
    item->kazari_tokeruP[1] = 1000;
    item->stop();
    c.updates(2);  // copy 0: 550, 650; copy 1: 200, 300
    EXPECT_TRUE(item->myTimer.running());
    c.updates(1);  // copy 0 retired, copy 1: 400
    EXPECT_EQ(at(0).y, 650);
    EXPECT_NEAR(alpha(1), 1.0, 1e-12);
    c.updates(3);  // copy 1: 500, 600 (inside, on the edge), 700
    EXPECT_TRUE(item->myTimer.running());
    c.updates(1);
    // The seventh update finds copy 1 at 700, beyond the design, and with no copy left the timer
    // stops.
    EXPECT_FALSE(item->myTimer.running());
    EXPECT_FALSE(item->myTimer.hasEventListener(platform::EventType::TIMER));
}

TEST_F(FallingLayer, ALayerStartedBeforeItsPictureDrawsThePlainPicture) {
    // Without a setImage call the layer draws the plain picture, and two ticks of yp 1 bring copy
    // 1 to y 2 at full alpha.
    item->setting_forString(std::string(R"({"kazari_max":2,"yp":1})"));
    tick();
    tick();
    EXPECT_EQ(at(1).y, 2);
    EXPECT_EQ(alpha(1), 1.0);
}

}  // namespace

/*
 * Checks how F_ETC::getAnimeBase_forString reads a JSON text into the one AnimeBase held at
 * F_ETC::_animeBasicDef and hands back that same object. The fixture resets the object around
 * every test, and fillDistinct seeds values that no default matches, so a test can see which
 * fields a call wrote. The cases cover defaults for missing keys, text that fails to parse,
 * unknown repeat types, JSON that is not an object and the shapes a colour list can take.
 * animeRepeatTypeFromName is checked for exact names.
 */
#include <gtest/gtest.h>

#include "shell/F_ETC.h"

namespace {

// The parameter object is shared by the whole process; every test starts
// from the defaults.
class AnimeParameters : public ::testing::Test {
protected:
    void SetUp() override { *F_ETC::_animeBasicDef = AnimeBase{}; }
    // Resetting afterwards as well keeps the values a test wrote out of later tests in other
    // suites that read the same object.
    void TearDown() override { *F_ETC::_animeBasicDef = AnimeBase{}; }

    // A state that no default matches, to see what a call leaves alone.
    static void fillDistinct() {
        auto& p = *F_ETC::_animeBasicDef;
        p.delay = 77;
        p.repeatCount = 5;
        p.repeatType = ANIME_REPEAT_TYPE::NONE;
        // Three sets, so the tests below read a list size of 3 as the sign that a call left the
        // colours alone.
        p.colorList = ColorList{{0, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 9, 9, 9, 9}, {2, 2, 2, 2, 0, 0, 0, 0}};
    }
};

TEST_F(AnimeParameters, EmptyObjectFillsAllFourDefaults) {
    fillDistinct();
    // Parsing succeeds, so each missing key is written with its default over the seeded value.
    auto p = F_ETC::getAnimeBase_forString("{}");
    EXPECT_EQ(p->delay, 10);
    EXPECT_EQ(p->repeatCount, 0);
    EXPECT_EQ(p->repeatType, ANIME_REPEAT_TYPE::LOOP);
    EXPECT_EQ(p->colorList, AnimeBase::defaultColorList());
}

TEST_F(AnimeParameters, ReadsEveryKey) {
    // 50.9 is cut to 50, and true reads as a repeat count of 1.
    auto p = F_ETC::getAnimeBase_forString(
        R"({"delay": 50.9, "repeatCount": true, "repeatType": "FIN", "colorList": [[1,0,0,1,0,0,0,0],[0,1,0,1,10,0,0,0]]})");
    EXPECT_EQ(p->delay, 50);
    EXPECT_EQ(p->repeatCount, 1);
    EXPECT_EQ(p->repeatType, ANIME_REPEAT_TYPE::FIN);
    ASSERT_TRUE(p->colorList);
    ASSERT_EQ(p->colorList->size(), 2u);
    EXPECT_EQ((*p->colorList)[1][4], 10.0);
}

TEST_F(AnimeParameters, InvalidOrEmptyTextLeavesTheObjectUnchanged) {
    // Each text is empty or fails to parse, so the returned object still holds every seeded value.
    // The object is reseeded on each pass.
    for (const char* text : {"", "{", "not json", "{\"delay\": }"}) {
        fillDistinct();
        auto p = F_ETC::getAnimeBase_forString(text);
        EXPECT_EQ(p->delay, 77) << text;
        EXPECT_EQ(p->repeatCount, 5) << text;
        EXPECT_EQ(p->repeatType, ANIME_REPEAT_TYPE::NONE) << text;
        EXPECT_EQ(p->colorList->size(), 3u) << text;
    }
}

TEST_F(AnimeParameters, UnknownRepeatTypeKeepsOldTypeAndColoursButTakesNewTiming) {
    // Each text sets delay 20 and repeatCount 4. A repeat type that matches no name (wrong case, a
    // number or null) leaves repeatType and colorList at their seeded NONE and three sets, even
    // where a colour list is given.
    for (const char* text : {R"({"delay": 20, "repeatCount": 4, "repeatType": "loop", "colorList": [[0],[1]]})",
                             R"({"delay": 20, "repeatCount": 4, "repeatType": 3})",
                             R"({"delay": 20, "repeatCount": 4, "repeatType": null})"}) {
        fillDistinct();
        auto p = F_ETC::getAnimeBase_forString(text);
        EXPECT_EQ(p->delay, 20) << text;
        EXPECT_EQ(p->repeatCount, 4) << text;
        EXPECT_EQ(p->repeatType, ANIME_REPEAT_TYPE::NONE) << text;
        EXPECT_EQ(p->colorList->size(), 3u) << text;
    }
}

TEST_F(AnimeParameters, EveryCallReturnsTheSameObject) {
    auto first = F_ETC::getAnimeBase_forString(R"({"delay": 30})");
    auto second = F_ETC::getAnimeBase_forString(R"({"delay": 40, "repeatType": "NONE"})");
    // Both calls return pointers to the one shared object, so the first pointer also sees the
    // second call's values.
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(first->delay, 40);
    EXPECT_EQ(first->repeatType, ANIME_REPEAT_TYPE::NONE);
}

TEST_F(AnimeParameters, ValueReadingOfTimingKeys) {
    struct Case {
        const char* text;
        int delay;
        int repeatCount;
    };
    // The object is not reset between cases. So the last case shows a missing delay taking its
    // default of 10 rather than the -3 left by the case before. null and the string "15" read 0,
    // -3.9 is cut toward zero, false reads 0, and 1e12 is held at INT_MAX.
    for (const Case& c : {Case{R"({"delay": null})", 0, 0}, Case{R"({"delay": "15"})", 0, 0},
                          Case{R"({"delay": -3.9, "repeatCount": false})", -3, 0},
                          Case{R"({"repeatCount": 1e12})", 10, 2147483647}}) {
        auto p = F_ETC::getAnimeBase_forString(c.text);
        EXPECT_EQ(p->delay, c.delay) << c.text;
        EXPECT_EQ(p->repeatCount, c.repeatCount) << c.text;
    }
}

TEST_F(AnimeParameters, ColourListThatIsNotAListIsStoredAsAbsent) {
    // A value that is not a list is stored as absent, unlike the lists below, which fall back to
    // the default.
    auto p = F_ETC::getAnimeBase_forString(R"({"colorList": 5})");
    EXPECT_FALSE(p->colorList.has_value());
}

TEST_F(AnimeParameters, ColourListThatCannotBeWalkedFallsBackToTheDefaultFade) {
    // An empty list, a single set, or a list with an entry that is not a set each give the default
    // colour list.
    for (const char* text : {R"({"colorList": []})", R"({"colorList": [[1,1,1,1,0,0,0,0]]})",
                             R"({"colorList": [[1,1,1,1,0,0,0,0], 3]})"}) {
        auto p = F_ETC::getAnimeBase_forString(text);
        EXPECT_EQ(p->colorList, AnimeBase::defaultColorList()) << text;
    }
}

TEST_F(AnimeParameters, ShortOrNonNumericSetValuesAreKeptAsMissing) {
    // Sets keep their own length, and a non-numeric member becomes an empty optional in its place
    // rather than dropping the set.
    auto p = F_ETC::getAnimeBase_forString(R"({"colorList": [[0.5, 1], [1, "x", 1, 0]]})");
    ASSERT_TRUE(p->colorList);
    EXPECT_EQ((*p->colorList)[0], (ColorSet{0.5, 1}));
    EXPECT_EQ((*p->colorList)[1], (ColorSet{1, std::nullopt, 1, 0}));
}

TEST_F(AnimeParameters, JsonThatIsNotAnObjectSetsAllDefaults) {
    fillDistinct();
    // Valid JSON that is not an object resets every field, whereas invalid text changes none.
    auto p = F_ETC::getAnimeBase_forString("[1, 2]");
    EXPECT_EQ(p->delay, 10);
    EXPECT_EQ(p->repeatCount, 0);
    EXPECT_EQ(p->repeatType, ANIME_REPEAT_TYPE::LOOP);
    EXPECT_EQ(p->colorList, AnimeBase::defaultColorList());
}

TEST(AnimeRepeatType, NamesAreExact) {
    // Names match only in full, with exact case and no surrounding spaces.
    EXPECT_EQ(animeRepeatTypeFromName("RE_LOOP"), ANIME_REPEAT_TYPE::RE_LOOP);
    EXPECT_EQ(animeRepeatTypeFromName("RE_FIN"), ANIME_REPEAT_TYPE::RE_FIN);
    EXPECT_EQ(animeRepeatTypeFromName("Fin"), std::nullopt);
    EXPECT_EQ(animeRepeatTypeFromName(" FIN"), std::nullopt);
}

}  // namespace

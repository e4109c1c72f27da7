/*
 * Checks the story rules of MyEvent that need no running screen: grading an answer against an
 * event's answer keys, the occurrence test beneath it, clamping the score, and cutting a line to a
 * count of UTF-16 code units for the text reveal. Grading cases run as one parameterised table,
 * each case building the event's data from a key string and comparing all four fields of the
 * returned grade.
 */
#include <gtest/gtest.h>

#include "platform/core/Utf8.h"
#include "shell/F_ETC.h"
#include "story/MyEvent.h"

namespace {

// ---------------------------------------------------------------- grading

struct GradeCase {
    const char* name;
    const char* script;  // the answer keys of event "e"
    // An empty optional stands for an absent answer, which the table expects never to be accepted.
    std::optional<std::string> answer;
    const char* resultKey;
    int points;
    const char* mark;
    bool right;
};
// Lets gtest print a failing case by its name instead of as raw bytes.
void PrintTo(const GradeCase& c, std::ostream* os) { *os << c.name; }


class GradeTable : public ::testing::TestWithParam<GradeCase> {};

TEST_P(GradeTable, TiersInOrderFirstSecondThirdThenWrong) {
    const GradeCase& c = GetParam();
    // The "e=x&" prefix gives event "e" its own entry, so only the answer keys vary between cases;
    // an empty script leaves just that entry.
    const DataString data = F_ETC::getData_forString(std::string("e=x&") + c.script);
    const MyEvent::Grade g = MyEvent::grade(data, "e", c.answer);
    EXPECT_EQ(g.resultKey, c.resultKey);
    EXPECT_EQ(g.points, c.points);
    EXPECT_EQ(g.mark, c.mark);
    EXPECT_EQ(g.right, c.right);
}

// The naming lambda turns each case name into the test's suffix, so names must stay letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Story, GradeTable,
    ::testing::Values(
        GradeCase{"FirstTier", "e_ok=bus:coach", "bus", "e_good", 10, "♪♪♪", true},
        GradeCase{"FirstTierSecondAnswer", "e_ok=bus:coach", "coach", "e_good", 10, "♪♪♪", true},
        GradeCase{"PartOfAnAcceptedText", "e_ok=bus:coach", "oa", "e_good", 10, "♪♪♪", true},
        GradeCase{"WrongAnswer", "e_ok=bus:coach", "train", "e_bad", -1, "", false},
        GradeCase{"SecondTier", "e_ok=bus&e_ok2=tram", "tram", "e_good2", 8, "♪♪", true},
        GradeCase{"FirstTierWinsOverSecond", "e_ok=bus&e_ok2=bus", "bus", "e_good", 10, "♪♪♪", true},
        GradeCase{"ThirdTierWithoutSecond", "e_ok=bus&e_ok3=car", "car", "e_good3", 5, "♪", true},
        GradeCase{"ThirdTierIgnoredWhenSecondExists", "e_ok=bus&e_ok2=tram&e_ok3=car", "car", "e_bad", -1, "",
                  false},
        GradeCase{"SecondKeyWithoutValueSearchesNull", "e_ok=bus&e_ok2&e_ok3=car", "ul", "e_good2", 8, "♪♪", true},
        GradeCase{"TimeOutAcceptedWhenListed", "e_ok=無:雪", "無", "e_good", 10, "♪♪♪", true},
        GradeCase{"NoOkKeySearchesColonNull", "", "null", "e_good", 10, "♪♪♪", true},
        GradeCase{"NoOkKeyAcceptsPartOfNull", "", "ul", "e_good", 10, "♪♪♪", true},
        GradeCase{"EmptyAnswerIsNeverAccepted", "e_ok=bus", "", "e_bad", -1, "", false},
        GradeCase{"AbsentAnswerIsNeverAccepted", "e_ok=null", std::nullopt, "e_bad", -1, "", false},
        // Found first at index 0 (the colon added in front), so not accepted
        // even though it also occurs further on.
        GradeCase{"AnswerStartingWithColon", "e_ok=:x", ":", "e_bad", -1, "", false},
        GradeCase{"LeadingBlankBelongsToTheAnswer", "e_ok=bus", " bus", "e_bad", -1, "", false}),
    [](const ::testing::TestParamInfo<GradeCase>& info) { return info.param.name; });

// The answer is searched in the text with a colon in front and must be found past index 0: "s:c"
// in ":bus:coach" is found at 3, while ":b" in ":bus" is first found at 0 and fails.
TEST(StoryRules, OccursNeedsAnOccurrenceAfterTheAddedColon) {
    EXPECT_TRUE(MyEvent::occurs("bus", "bus:coach"));
    EXPECT_TRUE(MyEvent::occurs("s:c", "bus:coach"));
    EXPECT_FALSE(MyEvent::occurs("", "bus"));
    EXPECT_FALSE(MyEvent::occurs(":b", "bus"));
    EXPECT_FALSE(MyEvent::occurs("train", "bus:coach"));
}

// The score is held between -100 and 200; for example 205 becomes 200 and -101 becomes -100, while
// values inside pass through.
TEST(StoryRules, ScoreStaysWithinItsRange) {
    EXPECT_EQ(MyEvent::clampLove(195 + 10), 200);
    EXPECT_EQ(MyEvent::clampLove(200), 200);
    EXPECT_EQ(MyEvent::clampLove(-100 - 1), -100);
    EXPECT_EQ(MyEvent::clampLove(-100), -100);
    EXPECT_EQ(MyEvent::clampLove(37), 37);
}

// ---------------------------------------------------------------- reveal arithmetic

TEST(StoryRules, PrefixCountsUtf16CodeUnits) {
    const std::string line = "aへ😀b";  // 1 + 1 + 2 + 1 units
    // The prefix expectations below rest on this count of five units.
    ASSERT_EQ(platform::utf8::utf16Length(line), 5u);
    EXPECT_EQ(MyEvent::utf16Prefix(line, 0), "");
    EXPECT_EQ(MyEvent::utf16Prefix(line, 1), "a");
    EXPECT_EQ(MyEvent::utf16Prefix(line, 2), "aへ");
    // Four units end just after the emoji: 1 for "a", 1 for "へ", 2 for the pair.
    EXPECT_EQ(MyEvent::utf16Prefix(line, 4), "aへ😀");
    EXPECT_EQ(MyEvent::utf16Prefix(line, 5), line);
    // A count past the line's length returns the whole line.
    EXPECT_EQ(MyEvent::utf16Prefix(line, 99), line);
}

TEST(StoryRules, PrefixCuttingAPairKeepsALoneFirstHalfThatDrawsNothing) {
    const std::string line = "a😀";  // U+1F600 = D83D DE00
    // Two units stop inside the pair: "a" is unit 1 and the first surrogate is unit 2.
    const std::string cut = MyEvent::utf16Prefix(line, 2);
    EXPECT_EQ(cut, "a\xED\xA0\xBD");  // "a" and D83D on its own
    EXPECT_EQ(platform::utf8::utf16Length(cut), 2u);
    std::size_t pos = 1;
    // Decoding the lone half from byte 1 with Skip reports kSkip, so it is counted but draws
    // nothing.
    EXPECT_EQ(platform::utf8::next(cut, pos, platform::utf8::BadBytes::Skip), platform::utf8::kSkip);
}

TEST(StoryRules, PrefixKeepsStrayBytesAsOneUnitEach) {
    const std::string line = "a\xFF" "b";
    // The stray byte counts as one unit and is kept as it stands.
    EXPECT_EQ(MyEvent::utf16Prefix(line, 2), "a\xFF");
    EXPECT_EQ(MyEvent::utf16Prefix(line, 3), line);
}

}  // namespace

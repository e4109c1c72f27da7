#include <functional>

#include <gtest/gtest.h>

#include "StoryStage.h"
#include "platform/core/Timer.h"
#include "platform/core/Utf8.h"
#include "platform/audio/VorbisStream.h"
#include "sound/SongPlayer.h"
#include "story/MyItem.h"
#include "support/PictureFixtures.h"

namespace {

const std::string kDay =
    "day=Good morning.\n\n>bgm:town\n\nThe bus is late.\n\n>move:street:bus"
    "&day_img=girl&day_ok=bus:coach&day_good=Right.&day_bad=No.&qst=bus,train";

// Plays the one-event story up to its question.
void playDayToQuestion(StoryStage& s) {
    s.enterStory();
    EXPECT_EQ(s.ev().nowEventID, "day");
    EXPECT_TRUE(s.ev().myImage->visible);  // "girl" from the picture set
    s.settle();
    EXPECT_EQ(s.text(), "Good morning.");

    s.clickStage();  // the music starts and the next line comes in the same click
    EXPECT_EQ(s.game->mySound->soundfile, "data/audio/town.ogg");
    s.settle();
    EXPECT_EQ(s.text(), "The bus is late.");

    s.clickStage();  // the fade hides the buttons until it has ended
    EXPECT_TRUE(s.buttonsHidden());
    s.clickStage();  // nothing takes this click
    s.settle();
    EXPECT_TRUE(s.buttonsShown());
    EXPECT_EQ(s.text(), "The bus is late.");

    s.clickStage();  // no line left: the question
    EXPECT_TRUE(s.buttonsHidden());
    EXPECT_TRUE(s.ev().myQuest->visible);
    EXPECT_TRUE(s.ev().myBar->visible);
    EXPECT_TRUE(s.ev().myQuest->QstImage[0]->visible);
    EXPECT_TRUE(s.ev().myQuest->QstImage[1]->visible);
    EXPECT_FALSE(s.ev().myQuest->QstImage[2]->visible);  // three buttons, two answers
}

TEST(StoryPlay, WorkedExampleRightAnswer) {
    StoryStage s(kDay);
    playDayToQuestion(s);

    s.clickAnswer(0);  // "bus"
    EXPECT_EQ(s.ev().love, 10);
    EXPECT_FALSE(s.ev().myQuest->visible);
    EXPECT_FALSE(s.ev().myBar->visible);
    EXPECT_TRUE(s.buttonsShown());
    s.settle();
    EXPECT_EQ(s.text(), "Right.");
    EXPECT_EQ(s.logLines(), (std::vector<std::string>{"Good morning.", "The bus is late.", " ---「bus」♪♪♪", "Right."}));

    // The added ">event" finds no further event: the absent one shows one empty line.
    s.clickStage();
    EXPECT_EQ(s.ev().nowEventID, std::nullopt);
    s.settle();
    EXPECT_EQ(s.text(), "");
    EXPECT_EQ(s.logLines().back(), "");
    s.clickStage();  // and its question follows
    EXPECT_TRUE(s.ev().myQuest->visible);
}

TEST(StoryPlay, WorkedExampleWrongAnswer) {
    StoryStage s(kDay);
    playDayToQuestion(s);

    s.clickAnswer(1);  // "train"
    EXPECT_EQ(s.ev().love, -1);
    s.settle();
    EXPECT_EQ(s.text(), "No.");
    EXPECT_EQ(s.logLines()[2], " ---「train」");
}

TEST(StoryPlay, TimeOutAnswersNothingWithTheLastDrawingAt99Percent) {
    // The answer "無" is accepted here, so a time-out scores like a right answer.
    StoryStage s("e=Wait.&e_ok=無&e_good=Patience.&qst=a,b");
    s.enterStory();
    s.settle();
    s.clickStage();
    ASSERT_TRUE(s.ev().myQuest->visible);
    const int width = s.ev().myBar->myBar_moto->width();  // the 100 by 100 placeholder
    s.h.advance(9950);
    EXPECT_TRUE(s.ev().myQuest->visible);
    s.h.advance(100);  // tick 100: the last drawing, then the time-out
    EXPECT_FALSE(s.ev().myQuest->visible);
    EXPECT_EQ(s.ev().myBar->myTimer->currentCount(), 100);
    const auto& canvas = *s.ev().myBar->myBar->bitmapData;
    EXPECT_EQ(canvas.getPixel32(width * 99 / 100 - 1, 0), 0xFFCCCCCCu);
    EXPECT_EQ(canvas.getPixel32(width * 99 / 100, 0) >> 24, 0u);
    EXPECT_EQ(s.ev().love, 10);
    s.settle();
    EXPECT_EQ(s.logLines()[1], " ---「無」♪♪♪");
    EXPECT_EQ(s.text(), "Patience.");
}

TEST(StoryPlay, ResultScriptRunsItsCommandsAndJudgesWithTheNewScore) {
    StoryStage s(
        "q=Ready?&q_ok=a&q_good=Good.\n\n>jdg:10\n\nnot reached&q_bad=>jdg:10"
        "&goodend=Happy.\n\n>end&badend=Sad.\n\n>badend&qst=a,b");
    s.enterStory();
    s.settle();
    s.clickStage();
    s.clickAnswer(0);
    // The result plays as the running script: the event and the index stay.
    EXPECT_EQ(s.ev().nowEventID, "q");
    EXPECT_EQ(s.ev().id_I, 1);
    s.settle();
    EXPECT_EQ(s.text(), "Good.");
    s.clickStage();  // ">jdg:10" with 10 points: "goodend" within the same click
    EXPECT_EQ(s.ev().nowEventID, "goodend");
    EXPECT_EQ(s.ev().id_I, 2);  // an entry by name moves the index on as well
    s.settle();
    EXPECT_EQ(s.text(), "Happy.");
    s.clickStage();
    EXPECT_EQ(*s.game->stageF, STAGE_F::ENDING);
    EXPECT_FALSE(s.ev().visible);
    EXPECT_FALSE(s.ev().myImage->visible);
}

TEST(StoryPlay, JudgementBelowTheThresholdGoesToBadend) {
    StoryStage s("q=Ready?&q_ok=a&q_bad=>jdg:0&goodend=Happy.&badend=Sad.\n\n>badend&qst=a,b");
    s.enterStory();
    s.settle();
    s.clickStage();
    s.clickAnswer(1);  // wrong: the score is -1, below 0
    EXPECT_EQ(s.ev().nowEventID, "badend");
    s.settle();
    s.clickStage();
    EXPECT_EQ(*s.game->stageF, STAGE_F::ENDING);
}

TEST(StoryPlay, JudgementThresholdIsReadAsAnInteger) {
    struct Case {
        const char* arg;
        int love;
        const char* event;
    };
    StoryStage s("a=hi&goodend=G&badend=B");
    s.ev().setTimerDelay(0);
    for (const Case& c : {Case{"0", 0, "goodend"}, Case{"0", -1, "badend"}, Case{"  5", 5, "goodend"},
                          Case{"0x10", 15, "badend"}, Case{"0x10", 16, "goodend"}, Case{"-3", -3, "goodend"},
                          Case{"", 100, "badend"}, Case{"many", 100, "badend"}}) {
        s.ev().love = c.love;
        s.ev().ReadEvent_start(std::string(">jdg:") + c.arg);
        EXPECT_EQ(s.ev().nowEventID, c.event) << c.arg << " at " << c.love;
        EXPECT_EQ(s.text(), c.event == std::string("goodend") ? "G" : "B");
    }
}

// ---------------------------------------------------------------- reading lines

TEST(StoryPlay, ScriptSavedWithCarriageReturnsPlaysAsOneLine) {
    const std::string line = "One.\r\n\r\n>bgm:x\r\n\r\nTwo.";
    StoryStage s("a=" + line);
    s.enterStory();
    s.settle();
    EXPECT_EQ(s.text(), line);
    EXPECT_EQ(s.logLines(), std::vector<std::string>{line});
    EXPECT_EQ(s.game->mySound->soundfile, "");
    s.clickStage();  // nothing else to read: the question
    EXPECT_TRUE(s.ev().myQuest->visible);
}

TEST(StoryPlay, SeparatorRules) {
    // Three line feeds end a line and the third is trimmed off the next; four
    // leave an empty line between.
    StoryStage s("a=A\n\n\nB\n\n\n\nC\nD", storyLayout(), {});
    s.ev().setTimerDelay(0);
    s.enterStory();
    for (int i = 0; i < 3; ++i) s.clickStage();
    EXPECT_EQ(s.logLines(), (std::vector<std::string>{"A", "B", "", "C\nD"}));
}

TEST(StoryPlay, CommandWordsAndWaiting) {
    StoryStage s(
        "a=>bgm:one\n\n>bgm: two\n\nFirst.\n\n>kazari\n\n>imgAnimeStart\n\n>\n\n>end:now\n\n>badend:now\n\n"
        ">nothing:x\n\n>img:pics/face.png\n\n>end   ");
    s.ev().setTimerDelay(0);
    s.enterStory();
    // A run of music lines is read together with the text line after them.
    EXPECT_EQ(s.game->mySound->soundfile, "data/audio/ two.ogg");
    EXPECT_EQ(s.text(), "First.");
    // Each of the next seven lines costs one click and leaves the text as it was.
    for (int i = 0; i < 7; ++i) {
        s.clickStage();
        EXPECT_EQ(s.text(), "First.");
        EXPECT_EQ(*s.game->stageF, STAGE_F::EVENT);
    }
    EXPECT_EQ(s.ev().lineI, 10);
    s.clickStage();  // ">end" followed by blanks is still ">end"
    EXPECT_EQ(*s.game->stageF, STAGE_F::ENDING);
    EXPECT_EQ(s.logLines(), std::vector<std::string>{"First."});
}

TEST(StoryPlay, KazariStopsOnlyOnTheExactArgument) {
    StoryStage s("a=Hi.\n\n>kazari:stop\n\n>kazari:stopped\n\n>kazari:stop");
    s.ev().setTimerDelay(0);
    s.enterStory();
    ASSERT_FALSE(s.game->myItem->stopF);  // the opening started it
    s.clickStage();
    EXPECT_TRUE(s.game->myItem->stopF);
    s.clickStage();
    EXPECT_FALSE(s.game->myItem->stopF);
}

TEST(StoryPlay, EventKeysSetPicturesAndTheRunningEventsKeysAreItsOwn) {
    // The second "ev" is an event of its own, and the keys after it are its keys.
    StoryStage s("ev=>event&ev_backimg=hall&ev_img=girl&ev=Two.&ev_img=none&third=Three.");
    s.ev().setTimerDelay(0);
    s.enterStory();
    EXPECT_EQ(s.text(), "Two.");
    EXPECT_EQ(s.ev().nowEventID, "ev1");
    EXPECT_FALSE(s.ev().myImage->visible);      // "none" hides the character
    EXPECT_TRUE(s.ev().myBackImage->visible);  // no key: the back picture stays
}

TEST(StoryPlay, AnimationKeysSetAndStartTheSlotsAnimations) {
    StoryStage s("a=One.&a_imgAnime={}&a_backimgAnime={}&b=Two.&qst=x");
    s.ev().setTimerDelay(0);
    s.enterStory();
    EXPECT_TRUE(s.ev().myImage->animeF);
    EXPECT_TRUE(s.ev().myBackImage->animeF);
    s.clickStage();               // the question
    s.clickAnswer(0);             // and its result, then the next event
    s.clickStage();
    EXPECT_EQ(s.ev().nowEventID, "b");
    EXPECT_TRUE(s.ev().myImage->animeF);  // no key does not stop them
}

TEST(StoryPlay, BackFadeHidesTheButtonsUntilItEnds) {
    StoryStage s("a=One.\n\n>backmove:from\n\nTwo.");
    s.ev().setTimerDelay(0);
    s.enterStory();
    s.clickStage();
    EXPECT_TRUE(s.buttonsHidden());
    EXPECT_TRUE(s.ev().myBackImage->myImageBitmap_back->visible);  // "null.pdat" fades in
    s.settle();
    EXPECT_TRUE(s.buttonsShown());
    EXPECT_FALSE(s.ev().myBackImage->myImageBitmap_back->visible);
    s.clickStage();
    EXPECT_EQ(s.text(), "Two.");
}

TEST(StoryPlay, BlankAfterACommaBelongsToTheAnswer) {
    StoryStage s("a=hi&a_ok=b&qst=a, b");
    s.ev().setTimerDelay(0);
    s.enterStory();
    s.clickStage();
    EXPECT_EQ(s.ev().myQuest->QstImage[1]->buttonLabel->text(), " b");
    s.clickAnswer(1);
    EXPECT_EQ(s.logLines()[1], " ---「 b」");  // " b" is not in ":b"
    EXPECT_EQ(s.ev().love, -1);
}

TEST(StoryPlay, ScriptWithoutEventsEntersTheAbsentEventEachTime) {
    StoryStage s("qst=a");
    s.ev().setTimerDelay(0);
    s.enterStory();
    EXPECT_EQ(s.ev().nowEventID, std::nullopt);
    EXPECT_FALSE(s.ev().myImage->visible);
    EXPECT_EQ(s.text(), "");
    EXPECT_EQ(s.logLines(), std::vector<std::string>{""});
    s.clickStage();
    ASSERT_TRUE(s.ev().myQuest->visible);
    s.clickAnswer(0);  // no "_ok" key: ":null" holds no "a"
    EXPECT_EQ(s.ev().love, -1);
    EXPECT_EQ(s.text(), "null");
    s.clickStage();  // the added ">event" again finds no event
    EXPECT_EQ(s.ev().nowEventID, std::nullopt);
    EXPECT_EQ(s.logLines(), (std::vector<std::string>{"", " ---「a」", "null", ""}));
    s.clickStage();
    EXPECT_TRUE(s.ev().myQuest->visible);
}

// ---------------------------------------------------------------- picture commands

// What a picture command can change on a slot.
struct SlotState {
    bool visible;
    bool animationSet;
    bool animationRuns;
    bool fading;                // the incoming picture shows behind the front one
    std::uint32_t front, back;  // top-left pixels of the front and the incoming picture
    bool operator==(const SlotState&) const = default;
};
void PrintTo(const SlotState& s, std::ostream* os) {
    *os << std::hex << "{visible " << s.visible << ", set " << s.animationSet << ", runs " << s.animationRuns
        << ", fading " << s.fading << ", front " << s.front << ", back " << s.back << "}";
}

SlotState stateOf(const MyImage& slot) {
    return {slot.visible, slot.settingF, slot.animeF, slot.myImageBitmap_back->visible,
            slot.myImageBitmap->bitmapData->getPixel32(0, 0), slot.myImageBitmap_back->bitmapData->getPixel32(0, 0)};
}

TEST(StoryPlay, EachPictureCommandActsOnItsOwnSlotAndWaitsForAClick) {
    constexpr std::uint32_t kShown = 0xFF102030, kFrom = 0xFF405060, kTo = 0xFF708090, kNullPicture = 0xFFA0B0C0;
    const std::vector<std::pair<std::string, std::string>> files{
        {"pics/shown.png", fixtures::solidPng(4, 3, kShown)},
        {"data/img/0/from.pdat", fixtures::solidPng(4, 3, kFrom)},
        {"data/img/0/to.pdat", fixtures::solidPng(4, 3, kTo)},
        {"data/img/0/null.pdat", fixtures::solidPng(4, 3, kNullPicture)}};
    struct Case {
        const char* command;  // after ">" and the slot's prefix
        std::function<void(MyImage&)> prepare;
        std::function<void(SlotState&)> effect;
    };
    const auto setAnimation = [](MyImage& slot) { slot.settingAnime_forString("{}"); };
    const Case cases[] = {
        {"img:pics/shown.png", nullptr, [&](SlotState& s) { s.visible = true, s.front = kShown; }},
        {"imgAnime:{}", nullptr, [](SlotState& s) { s.animationSet = true; }},
        {"imgAnimeStart", setAnimation, [](SlotState& s) { s.animationRuns = true; }},
        {"imgAnimeRemove", [&](MyImage& slot) { setAnimation(slot), slot.startAnime(); },
         [](SlotState& s) { s.animationRuns = false; }},
        {"move:from:to", nullptr, [&](SlotState& s) { s.fading = true, s.front = kFrom, s.back = kTo; }},
        // A missing second name reads as "null".
        {"move:from", nullptr, [&](SlotState& s) { s.fading = true, s.front = kFrom, s.back = kNullPicture; }},
    };
    for (const bool back : {false, true}) {
        for (const Case& c : cases) {
            const std::string command = std::string(">") + (back ? "back" : "") + c.command;
            SCOPED_TRACE(command);
            StoryStage s("a=Start.\n\n" + command + "\n\nAfter.", storyLayout(), files);
            s.ev().setTimerDelay(0);
            s.enterStory();
            MyImage& slot = back ? *s.ev().myBackImage : *s.ev().myImage;
            MyImage& other = back ? *s.ev().myImage : *s.ev().myBackImage;
            if (c.prepare) c.prepare(slot);
            SlotState want = stateOf(slot);
            c.effect(want);
            const SlotState otherBefore = stateOf(other);

            s.clickStage();
            EXPECT_EQ(stateOf(slot), want);
            EXPECT_EQ(stateOf(other), otherBefore);
            EXPECT_EQ(s.text(), "Start.");  // the command is used up and waits
            EXPECT_EQ(s.ev().lineI, 2);
            EXPECT_EQ(s.buttonsHidden(), std::string(c.command).starts_with("move"));
            s.settle();
            s.clickStage();
            EXPECT_EQ(s.text(), "After.");
        }
    }
}

// ---------------------------------------------------------------- reveal

TEST(StoryPlay, LineOfNUnitsTakesNPlusOneTicks) {
    const std::string line = "a😀b";  // four UTF-16 code units
    StoryStage s("a=" + line);
    s.enterStory();
    ASSERT_TRUE(s.ev().textAnimeNow_F);
    EXPECT_EQ(s.text(), "");
    const std::size_t n = platform::utf8::utf16Length(line);
    // The reveal timer (30 ms) fires once in each 33 ms frame.
    for (std::size_t tick = 1; tick <= n; ++tick) {
        s.h.advance(s.h.frameInterval());
        EXPECT_EQ(s.text(), MyEvent::utf16Prefix(line, tick - 1)) << "tick " << tick;
        EXPECT_TRUE(s.ev().textAnimeNow_F);
    }
    s.h.advance(s.h.frameInterval());
    EXPECT_EQ(s.text(), line);
    EXPECT_FALSE(s.ev().textAnimeNow_F);
    EXPECT_FALSE(s.ev().myTimer->running());
}

TEST(StoryPlay, ClickCompletesTheLineAndOnlyTheNextClickReadsOn) {
    StoryStage s("a=A long first line.\n\nSecond.");
    s.enterStory();
    s.h.advance(100);
    s.clickStage();
    EXPECT_EQ(s.text(), "A long first line.");
    EXPECT_FALSE(s.ev().textAnimeNow_F);
    s.h.advance(1000);
    EXPECT_EQ(s.text(), "A long first line.");
    s.clickStage();
    EXPECT_TRUE(s.ev().textAnimeNow_F);
    EXPECT_EQ(s.logLines().back(), "Second.");  // logged whole when it starts
}

TEST(StoryPlay, SpeedZeroShowsTheLineBeingRevealedAndLaterLinesWhole) {
    StoryStage s("a=First line.\n\nSecond line.");
    s.enterStory();
    s.h.advance(100);
    s.ev().setTimerDelay(0);
    EXPECT_EQ(s.text(), "First line.");
    EXPECT_FALSE(s.ev().textAnimeNow_F);
    s.clickStage();
    EXPECT_EQ(s.text(), "Second line.");
    EXPECT_FALSE(s.ev().myTimer->running());
}

TEST(StoryPlay, OpeningTheLogPausesTheRevealAndClosingResumesIt) {
    StoryStage s("a=Twenty characters!!");
    s.enterStory();
    s.h.advance(s.h.frameInterval() * 5);
    const std::string before = s.text();
    ASSERT_EQ(before, "Twen");  // tick k shows k - 1 characters
    s.h.click(120, 290);  // the log button
    ASSERT_TRUE(s.log().visible);
    s.h.advance(1000);
    EXPECT_EQ(s.text(), before);
    EXPECT_TRUE(s.ev().textAnimeNow_F);
    s.h.click(120, 290);  // closes it again
    EXPECT_FALSE(s.log().visible);
    s.h.advance(s.h.frameInterval());
    EXPECT_EQ(s.text(), MyEvent::utf16Prefix("Twenty characters!!", 5));
}

TEST(StoryPlay, SpeedChangedWhilePausedWaitsForTheBoardToClose) {
    StoryStage s("a=Twenty characters!!");
    s.enterStory();
    s.h.advance(s.h.frameInterval() * 3);
    const std::string before = s.text();
    s.ev().stop_forSetting();
    s.ev().setTimerDelay(60);
    s.h.advance(1000);
    EXPECT_EQ(s.text(), before);
    EXPECT_TRUE(s.ev().textAnimeNow_F);
    s.ev().reStart_forSetting();
    s.h.advance(2000);
    EXPECT_EQ(s.text(), "Twenty characters!!");
    EXPECT_EQ(s.ev().myTimer->delay(), 60);
    // Without a reveal the pair changes nothing.
    s.ev().stop_forSetting();
    s.ev().reStart_forSetting();
    EXPECT_FALSE(s.ev().myTimer->running());
}

// ---------------------------------------------------------------- runaway jumps

struct RunawayCase {
    const char* name;
    const char* script;
    std::optional<std::string> eventAfter;
};
void PrintTo(const RunawayCase& c, std::ostream* os) { *os << c.name; }


class RunawayJumps : public ::testing::TestWithParam<RunawayCase> {};

TEST_P(RunawayJumps, EndWithoutExhaustingTheStack) {
    StoryStage s(GetParam().script);
    s.ev().setTimerDelay(0);
    s.enterStory();
    EXPECT_EQ(s.ev().nowEventID, GetParam().eventAfter);
    s.clickStage();  // and the story goes on answering clicks
    s.clickStage();
}

INSTANTIATE_TEST_SUITE_P(
    Story, RunawayJumps,
    ::testing::Values(
        // Each event jumps at once: the chain runs off the list into the absent event.
        RunawayCase{"JumpAsFirstLine", "a=>event&b=>bgm:m\n\n>event&c=>event", std::nullopt},
        // Judgement into an event that judges again, for ever.
        RunawayCase{"JudgementIntoItself", "goodend=>jdg:0\n\nAfter.", std::string("goodend")},
        // An event named "null" that jumps, reached once the list is used up.
        RunawayCase{"NullEventThatJumps", "null=>event", std::nullopt}),
    [](const ::testing::TestParamInfo<RunawayCase>& info) { return info.param.name; });

TEST(StoryPlay, CutOffJumpIsUsedUpAndTheEventReadsOn) {
    StoryStage s("goodend=>jdg:0\n\nAfter.");
    s.ev().setTimerDelay(0);
    s.enterStory();
    s.clickStage();
    EXPECT_EQ(s.text(), "After.");
}

// The game's two pieces of music, as the files "a" and "b".
std::vector<std::pair<std::string, std::string>> twoMusics() {
    const std::string audio = std::string(NINE_SOURCE_DIR) + "/game/data/audio/";
    return {{"data/audio/a.ogg", TempWorkDir::read(audio + "bgm1.ogg")},
            {"data/audio/b.ogg", TempWorkDir::read(audio + "bgm2.ogg")}};
}

// A run of music lines, however long and whatever jumps lie between them,
// costs one change of music: only the music that plays after it is read
// and its decoder set up (once: its first play takes the one that measured
// it). It plays from its start, as it would after the others.
TEST(StoryPlay, ARunOfMusicLinesChangesTheMusicOnce) {
    std::string run;
    for (int i = 0; i < 10'000; ++i) run += i % 2 ? ">bgm:b\n\n" : ">bgm:a\n\n";
    struct Case {
        const char* name;
        std::string script;
        const char* plays;
    };
    const Case cases[] = {
        {"in one event", "day=First.\n\n" + run + "Second.", "data/audio/b.ogg"},
        {"across jumps", "day=First.\n\n>bgm:b\n\n>event&night=>bgm:a\n\n>event&dawn=Second.", "data/audio/a.ogg"},
    };
    for (const Case& c : cases) {
        StoryStage s(c.script, storyLayout(), twoMusics());
        s.ev().setTimerDelay(0);
        s.enterStory();
        ASSERT_EQ(s.text(), "First.") << c.name;
        const std::size_t opened = platform::VorbisStream::decodersOpened();
        s.clickStage();
        EXPECT_EQ(s.text(), "Second.") << c.name;
        EXPECT_EQ(platform::VorbisStream::decodersOpened() - opened, 1u) << c.name;
        EXPECT_EQ(s.game->mySound->soundfile, c.plays) << c.name;
        EXPECT_EQ(s.game->mySound->soundNowF, SOUND_NOW::PLAY) << c.name;
        ASSERT_TRUE(s.game->mySound->_soundChannel) << c.name;
        EXPECT_NEAR(s.game->mySound->_soundChannel->position(), 0, 50) << c.name;
    }
}

// Music asked for plays before what the script does next: here the same
// music asked for again after other music starts again from its beginning,
// where asking for it alone lets it play on.
TEST(StoryPlay, MusicAskedAgainAfterOtherMusicStartsAgain) {
    for (const bool other : {false, true}) {
        StoryStage s("day=>bgm:a\n\nFirst.\n\n" + std::string(other ? ">bgm:b\n\n" : "") + ">bgm:a\n\nSecond.",
                     storyLayout(), twoMusics());
        s.ev().setTimerDelay(0);
        s.enterStory();
        const auto first = s.game->mySound->_soundChannel;
        ASSERT_TRUE(first);
        s.clickStage();
        EXPECT_EQ(s.game->mySound->soundfile, "data/audio/a.ogg");
        EXPECT_EQ(s.game->mySound->_soundChannel == first, !other) << other;
    }
}

}  // namespace

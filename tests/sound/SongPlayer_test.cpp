#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "SoundFixture.h"
#include "platform/assets/Assets.h"
#include "sound/SongPlayer.h"

namespace {

class SongPlayerTest : public SoundFixture {
protected:
    SongPlayer player{library.source()};
};

}  // namespace

// What a request for music does, by whether it is the music asked for last,
// whether the player is muted and whether that music still plays.
TEST_F(SongPlayerTest, BGMDecisionTable) {
    struct Row {
        const char* name;
        std::function<void(SongPlayer&)> before;
        const char* file;
        int heard;           // the next output sample: which music plays, at volume 1
        bool sameChannel;    // the channel of before goes on (no restart)
        SOUND_NOW state;
    };
    const Row rows[] = {
        {"different, playing: switches", [](SongPlayer& p) { p.BGM("a"); }, "b", 2000, false, SOUND_NOW::PLAY},
        {"different, stopped: starts", [](SongPlayer& p) { p.BGM("a"); p.loopStop(); }, "b", 2000, false,
         SOUND_NOW::PLAY},
        {"different, muted: only remembered", [](SongPlayer& p) { p.BGM("a"); p.setVolume(0); }, "b", 0, true,
         SOUND_NOW::FIN},
        {"same, muted: nothing", [](SongPlayer& p) { p.BGM("a"); p.setVolume(0); }, "a", 0, true, SOUND_NOW::FIN},
        {"same, playing: goes on", [](SongPlayer& p) { p.BGM("a"); }, "a", 1000, true, SOUND_NOW::PLAY},
        {"same, stopped: starts again", [](SongPlayer& p) { p.BGM("a"); p.loopStop(); }, "a", 1000, false,
         SOUND_NOW::PLAY},
    };
    for (const Row& row : rows) {
        mixer().reset();
        SongPlayer p(library.source());
        row.before(p);
        hear(4410);
        auto channelBefore = p._soundChannel;
        double positionBefore = channelBefore ? channelBefore->position() : 0;

        p.BGM(row.file);
        EXPECT_EQ(p.soundfile, row.file) << row.name;
        EXPECT_EQ(hear(), row.heard) << row.name;
        EXPECT_EQ(p._soundChannel == channelBefore, row.sameChannel) << row.name;
        EXPECT_EQ(p.soundNowF, row.state) << row.name;
        if (!row.sameChannel) {
            EXPECT_NEAR(p._soundChannel->position(), 0, 0.1) << row.name;
        }
        if (row.sameChannel && row.heard) {
            EXPECT_GT(p._soundChannel->position(), positionBefore) << row.name;
        }
        EXPECT_LE(mixer().playingChannels(), 1) << row.name << ": no cross-fade, never two musics";
    }
}

TEST_F(SongPlayerTest, VolumeStepsFollowTheTableAndApplyToThePlayingMusicAtOnce) {
    const std::pair<int, int> steps[] = {{1, 300}, {2, 500}, {3, 700}, {4, 1000}, {5, 1500}};
    player.BGM("a");
    for (auto [step, heard] : steps) {
        auto channel = player._soundChannel;
        player.setVolume(step);
        EXPECT_EQ(hear(), heard) << "step " << step;
        EXPECT_EQ(player._soundChannel, channel) << "a volume change does not restart";
    }
}

TEST_F(SongPlayerTest, StepsThatGiveSilenceMuteAndTheNextStepRestartsFromTheBeginning) {
    for (int silent : {0, 6, -1, 100}) {
        mixer().reset();
        SongPlayer p(library.source());
        p.BGM("a");
        hear(22050);
        p.setVolume(silent);
        EXPECT_TRUE(p.volumeZeroStopF) << silent;
        EXPECT_EQ(p.soundNowF, SOUND_NOW::FIN) << silent;
        EXPECT_EQ(hear(), 0) << silent;
        EXPECT_EQ(p._volume, 0.0);

        p.setVolume(3);
        EXPECT_FALSE(p.volumeZeroStopF);
        EXPECT_EQ(p.soundNowF, SOUND_NOW::PLAY);
        EXPECT_NEAR(p._soundChannel->position(), 0, 0.1) << "from its beginning";
        EXPECT_EQ(hear(), 700) << silent;
    }
}

TEST_F(SongPlayerTest, UnmutingStartsTheLastMusicAskedForWhateverItsStateWas) {
    // Stopped by the opening scene, then muted and unmuted.
    player.BGM("a");
    player.loopStop();
    player.setVolume(0);
    player.setVolume(4);
    EXPECT_EQ(hear(), 1000);

    // A new music asked for while muted waits for the unmute.
    player.setVolume(0);
    player.BGM("b");
    EXPECT_EQ(hear(), 0);
    EXPECT_EQ(library.lookups.back(), "b");
    player.setVolume(2);
    EXPECT_EQ(hear(), 1000);  // 2000 at 0.5
}

TEST_F(SongPlayerTest, AnotherVolumeWhileNotMutedStartsNothing) {
    player.BGM("a");
    player.loopStop();
    player.setVolume(5);
    EXPECT_EQ(hear(), 0);
    player.BGM("a");
    EXPECT_EQ(hear(), 1500);
}

// ">bgm:none" reaches the player as the path of a sound the library lacks.
TEST_F(SongPlayerTest, MissingMusicStopsTheMusicBeforeAndPlaysNothing) {
    player.BGM("a");
    EXPECT_NO_THROW(player.BGM("data/audio/none.ogg"));
    EXPECT_EQ(hear(), 0);
    EXPECT_EQ(player.soundNowF, SOUND_NOW::FIN);
    EXPECT_EQ(player._sound, nullptr);
    EXPECT_EQ(mixer().playingChannels(), 0);

    player.BGM("data/audio/none.ogg");  // again: still nothing
    EXPECT_EQ(hear(), 0);
    player.BGM("a");
    EXPECT_EQ(hear(), 1000);
}

TEST_F(SongPlayerTest, AMusicThatFailsToLoadPlaysNothingAndCountsAsPlaying) {
    player.BGM("a");
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(player.BGM("broken"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "sound broken cannot be loaded (cannot decode); it stays silent\n");
    EXPECT_EQ(hear(), 0);
    ASSERT_NE(player._sound, nullptr) << "the empty sound stays";
    EXPECT_EQ(player._soundChannel, nullptr);
    EXPECT_EQ(player.soundNowF, SOUND_NOW::PLAY);
    player.BGM("broken");
    EXPECT_EQ(hear(), 0);
}

TEST_F(SongPlayerTest, WithAllChannelsBusyTheMusicIsRefusedButCountsAsPlaying) {
    auto effect = library.sounds["goodse"];
    std::vector<platform::SoundChannelPtr> busy;
    for (int i = 0; i < platform::Mixer::kMaxChannels; ++i) busy.push_back(effect->play());
    player.BGM("a");
    EXPECT_EQ(player._soundChannel, nullptr);
    EXPECT_EQ(player.soundNowF, SOUND_NOW::PLAY);

    for (auto& c : busy) c->stop();
    player.BGM("a");  // same music, "playing": nothing happens until it is stopped
    EXPECT_EQ(hear(), 0);
}

// After its 999 plays the music runs once more, then ends for good.
TEST_F(SongPlayerTest, TheMusicRunsTwiceThenEnds) {
    library.add("short", 5, 10);
    player.BGM("short");
    auto first = player._soundChannel;
    EXPECT_EQ(hear(999 * 10 - 1), 5);
    auto second = player._soundChannel;
    EXPECT_NE(second, first);
    EXPECT_TRUE(second->playing());
    EXPECT_EQ(player.soundNowF, SOUND_NOW::PLAY);

    EXPECT_EQ(hear(999 * 10), 0);
    EXPECT_EQ(player._soundChannel, second);
    EXPECT_FALSE(second->playing());
}

TEST_F(SongPlayerTest, LoopStopStopsListeningSoAStoppedMusicStaysStopped) {
    library.add("short", 5, 10);
    player.BGM("short");
    hear(5);
    player.loopStop();
    EXPECT_FALSE(player._soundChannel->hasEventListener(platform::EventType::SOUND_COMPLETE));
    EXPECT_EQ(player._soundChannel->position(), 0);
    EXPECT_EQ(player.soundNowF, SOUND_NOW::FIN);
    EXPECT_EQ(hear(20000), 0);
}

// A channel still listened to can outlive the player when the music was
// started again by hand; its end must not reach the player any more.
TEST_F(SongPlayerTest, AnEndAfterThePlayerIsGoneReachesNobody) {
    library.add("short", 5, 10);
    {
        SongPlayer p(library.source());
        p.BGM("short");
        p.soundPlay();
    }
    EXPECT_EQ(mixer().playingChannels(), 1);
    EXPECT_EQ(hear(999 * 10), 0);
    EXPECT_EQ(mixer().playingChannels(), 0);
}

// Through the asset library: a sound it does not hold plays nothing.
TEST_F(SongPlayerTest, TheAssetLibraryWithoutTheFilePlaysNothing) {
    SongPlayer fromAssets;
    EXPECT_NO_THROW(fromAssets.BGM("data/audio/none.ogg"));
    EXPECT_EQ(fromAssets._sound, nullptr);
    EXPECT_EQ(hear(), 0);
}

// A run of music requests played as one (the story's run of ">bgm" lines:
// BGM for the last music when the run named only that one, else switchTo
// it) sounds as BGM for each in turn does: the same music at the same
// volume from the same point, and the same after it (asked for again, or
// silenced and back). Whatever the player did before: playing, stopped,
// silenced, or with music it lacks.
TEST_F(SongPlayerTest, ARunOfRequestsPlayedAsOneSoundsAsEachInTurn) {
    using Before = std::function<void(SongPlayer&)>;
    const std::pair<const char*, Before> befores[] = {
        {"nothing asked", [](SongPlayer&) {}},
        {"a playing", [](SongPlayer& p) { p.BGM("a"); }},
        {"a stopped", [](SongPlayer& p) { p.BGM("a"); p.loopStop(); }},
        {"a silenced", [](SongPlayer& p) { p.BGM("a"); p.setVolume(0); }},
        {"a at step 2", [](SongPlayer& p) { p.BGM("a"); p.setVolume(2); }},
        {"missing music", [](SongPlayer& p) { p.BGM("none"); }},
        {"music that fails to load", [](SongPlayer& p) { p.BGM("broken"); }},
    };
    const std::vector<std::vector<std::string>> runs = {
        {"a"}, {"b"}, {"a", "a"}, {"a", "b"}, {"b", "a"}, {"a", "b", "a"}, {"b", "b", "a", "a"},
        {"a", "none"}, {"none", "a"}, {"broken", "a", "a"}, {"a", "broken"},
    };
    struct Heard {
        std::string file;
        bool silenced;
        int level;          // the next sample, 0.1 s on
        double position;    // of the music playing then, ms; -1 when none plays
        int again;          // once the last music is asked for again
        int back;           // once silenced and brought back
    };
    auto play = [&](const Before& before, const std::function<void(SongPlayer&)>& requests) {
        mixer().reset();
        SongPlayer p(library.source());
        before(p);
        hear(4410);
        requests(p);
        Heard h{p.soundfile, p.volumeZeroStopF, hear(4410), -1, 0, 0};
        if (mixer().playingChannels() > 0) h.position = p._soundChannel->position();
        p.BGM(p.soundfile);
        h.again = hear(4410);
        p.setVolume(0);
        p.setVolume(4);
        h.back = hear(4410);
        return h;
    };
    for (const auto& [name, before] : befores) {
        for (const auto& run : runs) {
            const Heard oneByOne = play(before, [&](SongPlayer& p) {
                for (const std::string& file : run) p.BGM(file);
            });
            const bool mixed = std::any_of(run.begin(), run.end(), [&](const std::string& f) { return f != run.back(); });
            const Heard asOne = play(before, [&](SongPlayer& p) {
                if (mixed) {
                    p.switchTo(run.back());
                } else {
                    p.BGM(run.back());
                }
            });
            std::string what = std::string(name) + ", then";
            for (const std::string& file : run) what += " " + file;
            EXPECT_EQ(asOne.file, oneByOne.file) << what;
            EXPECT_EQ(asOne.silenced, oneByOne.silenced) << what;
            EXPECT_EQ(asOne.level, oneByOne.level) << what;
            EXPECT_NEAR(asOne.position, oneByOne.position, 1) << what;
            EXPECT_EQ(asOne.again, oneByOne.again) << what;
            EXPECT_EQ(asOne.back, oneByOne.back) << what;
        }
    }
}

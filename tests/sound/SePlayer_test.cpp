/*
 * Tests the sound-effect player against the fixture's library and mixer. hear() gives the next
 * mixed output sample, so a sum shows which effects play and how loud: goodse is 100 and badse is
 * 10 at volume 1. Each SE call looks its name up and starts a new channel, so effects overlap.
 * _soundChannel keeps only the last channel, and setVolume retunes or stops that one alone. Steps
 * 1 to 5 map through a volume table, while the tested steps 0, 6 and -1 mute and make SE drop
 * effects without looking them up.
 */
#include "SoundFixture.h"
#include "sound/SePlayer.h"

namespace {

class SePlayerTest : public SoundFixture {
protected:
    // Built on the fixture's source, so every lookup is recorded in library.lookups.
    SePlayer player{library.source()};
};

}  // namespace

// 100 + 10 = 110 at first. Step 5 scales only badse by 1.5, giving 100 + 15, while the first
// channel stays at volume 1.0.
TEST_F(SePlayerTest, EffectsOverlapAndAVolumeChangeReachesOnlyTheLastOne) {
    player.SE("goodse");
    auto first = player._soundChannel;
    player.SE("badse");
    EXPECT_NE(player._soundChannel, first);
    EXPECT_EQ(hear(), 110);

    player.setVolume(5);
    EXPECT_EQ(hear(), 100 + 15);
    EXPECT_DOUBLE_EQ(first->soundTransform().volume, 1.0);
}

TEST_F(SePlayerTest, VolumeStepsFollowTheTable) {
    // The step factors are 0.3, 0.5, 0.7, 1.0 and 1.5 of goodse's 100. The mixer is reset each
    // round so earlier effects do not add in.
    const std::pair<int, int> steps[] = {{1, 30}, {2, 50}, {3, 70}, {4, 100}, {5, 150}};
    for (auto [step, heard] : steps) {
        mixer().reset();
        player.setVolume(step);
        player.SE("goodse");
        EXPECT_EQ(hear(), heard) << "step " << step;
    }
}

TEST_F(SePlayerTest, SilentStepsDropEffectsWithoutFetchingThem) {
    // A fresh player each round. Muting stops the playing effect, and SE then drops badse without
    // a lookup. Unmuting does not replay the dropped effect. A new badse at step 2 is 10 x 0.5 =
    // 5.
    for (int silent : {0, 6, -1}) {
        mixer().reset();
        SePlayer p(library.source());
        p.SE("goodse");
        p.setVolume(silent);
        EXPECT_TRUE(p.volumeZeroStopF) << silent;
        EXPECT_EQ(hear(), 0) << silent << ": the effect playing is stopped";

        library.lookups.clear();
        p.SE("badse");
        EXPECT_TRUE(library.lookups.empty()) << silent;
        EXPECT_EQ(hear(), 0) << silent;

        p.setVolume(2);
        EXPECT_FALSE(p.volumeZeroStopF);
        EXPECT_EQ(hear(), 0) << silent << ": a dropped effect is not played later";
        p.SE("badse");
        EXPECT_EQ(hear(), 5) << silent;
    }
}

// Only badse, the last channel, is stopped, so goodse's 100 remains.
TEST_F(SePlayerTest, MutingStopsOnlyTheEffectStartedLast) {
    player.SE("goodse");
    player.SE("badse");
    player.setVolume(0);
    EXPECT_EQ(hear(), 100);
}

// Nothing is cached: each call looks the name up again and starts its own channel, so 100 + 100 =
// 200.
TEST_F(SePlayerTest, TheSameEffectTwiceIsLookedUpAndPlayedTwice) {
    player.SE("goodse");
    player.SE("goodse");
    EXPECT_EQ(library.lookups, (std::vector<std::string>{"goodse", "goodse"}));
    EXPECT_EQ(hear(), 200);
}

// A name the library lacks leaves _sound null and keeps the last channel. "broken" gives an empty
// sound with no channel, so only goodse's 100 is heard.
TEST_F(SePlayerTest, AMissingEffectPlaysNothingAndKeepsTheLastChannel) {
    player.SE("goodse");
    auto last = player._soundChannel;
    EXPECT_NO_THROW(player.SE("data/audio/nothing.ogg"));
    EXPECT_EQ(player._soundChannel, last);
    EXPECT_EQ(player._sound, nullptr);
    EXPECT_EQ(mixer().playingChannels(), 1);

    EXPECT_NO_THROW(player.SE("broken"));
    EXPECT_NE(player._sound, nullptr);
    EXPECT_EQ(player._soundChannel, nullptr) << "the empty sound gives no channel";
    EXPECT_EQ(hear(), 100);
}

// Every channel the mixer allows carries a badse at 10 each, for 320. The next SE gets no channel
// and adds nothing.
TEST_F(SePlayerTest, BeyondThirtyTwoChannelsTheEffectIsSkipped) {
    for (int i = 0; i < platform::Mixer::kMaxChannels; ++i) {
        player.SE("badse");
        ASSERT_TRUE(player._soundChannel) << i;
    }
    player.SE("goodse");
    EXPECT_EQ(player._soundChannel, nullptr);
    EXPECT_EQ(hear(), 320);
}

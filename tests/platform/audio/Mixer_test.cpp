/*
 * Tests the mixer by mixing interleaved stereo 16-bit frames directly and delivering completions
 * by hand. Each case builds a sound from a helper buffer (`constant` or `ramp`) and plays it on
 * the fixture's mixer. A refused play gives a null channel. Completion listeners hear nothing
 * until `deliverCompletions` runs after a mix, so tests that count ends mix first, then deliver.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "platform/audio/MixFormat.h"
#include "platform/audio/Mixer.h"
#include "platform/audio/Sound.h"

#include "AudioTestSupport.h"

using namespace platform;
using namespace audio_test;

namespace {

// The test owns the mixer and stands in for the audio output: it calls
// `mix` itself and delivers completions as the loop would.
class MixerTest : public ::testing::Test {
protected:
    Mixer& mixer() { return mixer_; }

    std::vector<std::int16_t> mix(std::size_t frames) {
        // Each frame is two samples, left then right. The fill value would show through anywhere
        // `mix` failed to write.
        std::vector<std::int16_t> out(frames * 2, 12345);  // overwritten
        mixer().mix(out.data(), frames);
        return out;
    }

    Mixer mixer_;
};

}  // namespace

TEST_F(MixerTest, VolumeScalesAndTheSumClipsInsteadOfWrapping) {
    struct Case {
        std::vector<std::pair<double, std::int16_t>> channels;  // volume, sample
        std::int16_t expected;
    };
    // Volume is held between 0 and 1.5 before scaling, and the sum of channels saturates. For
    // example, 1.5 × 20000 twice gives 60000, which is clipped to 32767. A volume of 3.0 on 10000
    // gives 15000, and -1.0 gives 0.
    const Case cases[] = {
        {{{1.0, 1000}}, 1000},
        {{{0.5, 1000}}, 500},
        {{{0.0, 1000}}, 0},
        {{{1.5, 20000}}, 30000},
        {{{1.5, 30000}}, 32767},
        {{{1.5, -30000}}, -32768},
        {{{1.5, 20000}, {1.5, 20000}}, 32767},
        {{{1.0, -32768}, {1.0, -32768}}, -32768},
        {{{3.0, 10000}}, 15000},  // louder than 1.5 is held at 1.5
        {{{-1.0, 10000}}, 0},
    };
    for (const Case& c : cases) {
        // Without the reset, channels left from the previous case would add into this sum.
        mixer().reset();
        for (auto [volume, sample] : c.channels) {
            Sound sound(constant(64, sample), mixer());
            ASSERT_TRUE(sound.play(0, 1, SoundTransform(volume)));
        }
        auto out = mix(16);
        EXPECT_EQ(out[0], c.expected) << "first channel volume " << c.channels[0].first;
        // Index 31 is the right sample of frame 15, the last of the 16 frames mixed.
        EXPECT_EQ(out[31], c.expected);
    }
}

TEST_F(MixerTest, LoopCountIsPlaysInAllThenOneCompletion) {
    // A loop count of 0 or below still plays once. With 3 plays of 100 frames, frames 300 to 449
    // must be silent.
    const std::pair<int, int> cases[] = {{0, 1}, {1, 1}, {3, 3}, {-4, 1}};  // loops, plays
    for (auto [loops, plays] : cases) {
        mixer().reset();
        Sound sound(ramp(100), mixer());
        auto channel = sound.play(0, loops);
        ASSERT_TRUE(channel);
        CompletionCounter done;
        done.listen(*channel);

        auto out = mix(450);
        for (int f = 0; f < 450; ++f) {
            // Frame i of `ramp` holds i + 1, so each play repeats the values 1 to 100.
            std::int16_t want = f < plays * 100 ? static_cast<std::int16_t>(f % 100 + 1) : 0;
            ASSERT_EQ(out[2 * f], want) << "loops " << loops << " frame " << f;
        }
        mixer().deliverCompletions();
        // A further mix and delivery check that the end is reported once, not again.
        mix(100);
        mixer().deliverCompletions();
        EXPECT_EQ(done.count, 1) << "loops " << loops;
        EXPECT_FALSE(channel->playing());
        EXPECT_EQ(mixer().playingChannels(), 0);
    }
}

TEST_F(MixerTest, EveryPlayBeginsAtTheStartTime) {
    Sound sound(ramp(882), mixer());  // 20 ms
    // The start is in milliseconds: 10 ms at 44100 Hz is 441 frames. Both plays therefore give 442
    // to 882, which makes 882 frames before silence.
    auto channel = sound.play(10, 2);
    ASSERT_TRUE(channel);
    EXPECT_DOUBLE_EQ(channel->position(), 10);
    auto out = mix(1000);
    for (int f = 0; f < 882; ++f) ASSERT_EQ(out[2 * f], 442 + f % 441) << f;
    EXPECT_EQ(out[2 * 882], 0);
}

TEST_F(MixerTest, AStartAtOrPastTheEndPlaysNothingAndCompletesOnce) {
    Sound sound(ramp(441), mixer());
    // 50 ms is 2205 frames, past the end of a 441-frame sound, so even 999 loops play nothing.
    auto channel = sound.play(50, 999);
    ASSERT_TRUE(channel);
    CompletionCounter done;
    done.listen(*channel);
    EXPECT_EQ(mix(10)[0], 0);
    mixer().deliverCompletions();
    EXPECT_EQ(done.count, 1);
}

TEST_F(MixerTest, TheThirtyThirdChannelIsRefusedUntilOneEnds) {
    Sound sound(constant(441, 1), mixer());
    std::vector<SoundChannelPtr> channels;
    for (int i = 0; i < Mixer::kMaxChannels; ++i) {
        channels.push_back(sound.play());
        ASSERT_TRUE(channels.back()) << i;
    }
    EXPECT_FALSE(sound.play());
    // Each of the 32 channels adds 1, so the sum is 32.
    EXPECT_EQ(mix(1)[0], 32);

    // Stopping one channel frees its slot at once, so exactly one more play fits.
    channels[5]->stop();
    EXPECT_TRUE(sound.play());
    EXPECT_FALSE(sound.play());

    // All channels reach frame 441 and end within this mix.
    mix(441);  // all end; their slots are free again even before delivery
    EXPECT_TRUE(sound.play());
}

TEST_F(MixerTest, ASoundWithoutDataGivesNoChannel) {
    EXPECT_FALSE(Sound().play());
    EXPECT_FALSE(Sound(nullptr, mixer()).play());
    // A buffer with no frames is refused like a null one.
    EXPECT_FALSE(Sound(std::make_shared<AudioBuffer>(), mixer()).play());
}

TEST_F(MixerTest, AnAssignedTransformAppliesFromTheNextFrame) {
    Sound sound(constant(kMixRate, 1000), mixer());
    auto channel = sound.play();
    ASSERT_TRUE(channel);
    auto before = mix(100);
    channel->setSoundTransform(SoundTransform(0.5));
    auto after = mix(100);
    EXPECT_EQ(before[198], 1000);
    EXPECT_EQ(after[0], 500);
    EXPECT_EQ(after[1], 500);
    EXPECT_DOUBLE_EQ(channel->soundTransform().volume, 0.5);

    // The second argument pans fully left, so the right sample is 0.
    channel->setSoundTransform(SoundTransform(1, -1));  // left only
    auto panned = mix(1);
    EXPECT_EQ(panned[0], 1000);
    EXPECT_EQ(panned[1], 0);
}

TEST_F(MixerTest, AChannelOfAForgottenSoundPlaysToItsEnd) {
    CompletionCounter done;
    {
        Sound sound(constant(100, 7), mixer());
        auto channel = sound.play();
        done.listen(*channel);
    }
    EXPECT_EQ(mix(1)[0], 7);
    mix(100);
    mixer().deliverCompletions();
    EXPECT_EQ(done.count, 1);
}

TEST_F(MixerTest, StopSilencesWithoutCompletionAndKeepsThePosition) {
    Sound sound(constant(kMixRate, 1000), mixer());
    auto channel = sound.play();
    CompletionCounter done;
    done.listen(*channel);
    mix(4410);
    // 4410 frames at 44100 Hz is 100 ms.
    EXPECT_DOUBLE_EQ(channel->position(), 100);
    channel->stop();
    EXPECT_EQ(mix(1)[0], 0);
    EXPECT_DOUBLE_EQ(channel->position(), 100);
    // A position change followed by a second stop still reports no end.
    channel->setPosition(0);
    channel->stop();
    mixer().deliverCompletions();
    EXPECT_EQ(done.count, 0);
}

TEST_F(MixerTest, AStopBetweenTheEndAndItsDeliverySendsNothing) {
    Sound sound(constant(10, 1), mixer());
    auto channel = sound.play();
    CompletionCounter done;
    done.listen(*channel);
    // The 10-frame sound ends inside this mix, but its completion is only queued until delivery.
    mix(20);
    channel->stop();
    mixer().deliverCompletions();
    EXPECT_EQ(done.count, 0);
}

TEST_F(MixerTest, SettingThePositionMovesThePlay) {
    Sound sound(ramp(4410), mixer());
    auto channel = sound.play();
    mix(10);
    channel->setPosition(50);  // 2205 frames in
    // Frame 2205 of the ramp holds 2206.
    EXPECT_EQ(mix(1)[0], 2206);
    channel->setPosition(1e9);  // past the end: this play is over
    mix(1);
    mixer().deliverCompletions();
    EXPECT_FALSE(channel->playing());
}

// A sound or channel kept after its mixer is gone (a game object that
// outlives the application) plays nothing and stops quietly.
TEST(MixerLifetime, SoundsAndChannelsOutlivingTheMixerAreSilent) {
    std::optional<Sound> sound;
    SoundChannelPtr channel;
    {
        // The mixer is destroyed at the end of this block while the sound and channel live on.
        Mixer mixer;
        sound.emplace(constant(100, 1), mixer);
        channel = sound->play();
        ASSERT_TRUE(channel);
        EXPECT_TRUE(channel->playing());
    }
    EXPECT_FALSE(channel->playing());
    EXPECT_NO_THROW(channel->stop());
    EXPECT_NO_THROW(channel->setSoundTransform(SoundTransform(0.5)));
    EXPECT_FALSE(sound->play());
}

/*
 * Tests the shared Mixer by standing in for the sound device. The fixture switches the mixer to
 * device-driven mode and calls mix to fill interleaved stereo 16-bit blocks. It then calls
 * deliverCompletions to run SOUND_COMPLETE listeners the way the loop would. Buffers are ramps or
 * constants, so each output sample can be traced back to a source frame and play. Mixer and
 * Runtime are single shared instances, so the mixer is reset at both ends of every test. The last
 * test instead leaves the mixer loop-driven and moves it on with Runtime::update.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/audio/Mixer.h"
#include "platform/audio/Sound.h"
#include "platform/core/Runtime.h"

using namespace platform;

namespace {

// A stereo buffer in the mixing format; `value(frame)` gives both samples.
template <class F>
std::shared_ptr<AudioBuffer> makeBuffer(std::size_t frames, F value) {
    auto b = std::make_shared<AudioBuffer>();
    b->samples.resize(frames * 2);
    // Samples are interleaved left then right, so frame f sits at indices 2f and 2f+1; both get
    // the same value.
    for (std::size_t f = 0; f < frames; ++f) b->samples[2 * f] = b->samples[2 * f + 1] = value(f);
    return b;
}

std::shared_ptr<AudioBuffer> constant(std::size_t frames, std::int16_t v) {
    return makeBuffer(frames, [v](std::size_t) { return v; });
}

// 1, 2, 3, ... so every frame of a play is recognisable.
std::shared_ptr<AudioBuffer> ramp(std::size_t frames) {
    // Starting at 1 rather than 0 keeps every played frame distinct from the 0 the mixer writes
    // where nothing plays.
    return makeBuffer(frames, [](std::size_t f) { return static_cast<std::int16_t>(f + 1); });
}

// Counts SOUND_COMPLETE events on each channel it listens to, so a test can check that an end is
// sent exactly once or not at all.
struct CompletionCounter {
    int count = 0;
    void listen(SoundChannel& channel) {
        channel.addEventListener(EventType::SOUND_COMPLETE, ListenerKey{this, "count"},
                                 [this](Event&) { ++count; });
    }
};

// The test stands in for the sound device: it calls `mix` itself and
// delivers completions as the loop would.
class MixerTest : public ::testing::Test {
protected:
    // Clears what an earlier test left in the shared instances; in device-driven mode the channels
    // advance only through this test's own mix calls.
    void SetUp() override {
        Runtime::instance().reset();
        mixer().reset();
        mixer().setDeviceDriven(true);
    }
    // Leaves the mixer loop-driven, the mode MixerClock and any later user of the shared mixer
    // expect.
    void TearDown() override {
        mixer().reset();
        mixer().setDeviceDriven(false);
    }
    static Mixer& mixer() { return Mixer::instance(); }

    std::vector<std::int16_t> mix(std::size_t frames) {
        // A sample still reading 12345 after the call would show that mix skipped it.
        std::vector<std::int16_t> out(frames * 2, 12345);  // overwritten
        mixer().mix(out.data(), frames);
        return out;
    }
};

}  // namespace

TEST_F(MixerTest, VolumeScalesAndTheSumClipsInsteadOfWrapping) {
    struct Case {
        std::vector<std::pair<double, std::int16_t>> channels;  // volume, sample
        std::int16_t expected;
    };
    // The volume is held between 0 and 1.5 before clipping: 3.0 × 10000 gives 15000, -1.0 gives 0,
    // 1.5 × 30000 = 45000 clips to 32767, and two channels of 30000 sum to 60000, also clipped
    // rather than wrapped.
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
        mixer().reset();
        for (auto [volume, sample] : c.channels) {
            Sound sound(constant(64, sample));
            ASSERT_TRUE(sound.play(0, 1, SoundTransform(volume)));
        }
        // Sixteen frames give 32 samples: out[0] is the first left sample and out[31] the last
        // right one; the 64-frame sound does not end inside this block.
        auto out = mix(16);
        EXPECT_EQ(out[0], c.expected) << "first channel volume " << c.channels[0].first;
        EXPECT_EQ(out[31], c.expected);
    }
}

TEST_F(MixerTest, LoopCountIsPlaysInAllThenOneCompletion) {
    // Zero or negative loop counts still play once; 450 frames cover three plays of 100 plus 150
    // frames of silence.
    const std::pair<int, int> cases[] = {{0, 1}, {1, 1}, {3, 3}, {-4, 1}};  // loops, plays
    for (auto [loops, plays] : cases) {
        mixer().reset();
        Sound sound(ramp(100));
        auto channel = sound.play(0, loops);
        ASSERT_TRUE(channel);
        CompletionCounter done;
        done.listen(*channel);

        auto out = mix(450);
        for (int f = 0; f < 450; ++f) {
            std::int16_t want = f < plays * 100 ? static_cast<std::int16_t>(f % 100 + 1) : 0;
            ASSERT_EQ(out[2 * f], want) << "loops " << loops << " frame " << f;
        }
        // A further mix and a second delivery must not repeat the completion.
        mixer().deliverCompletions();
        mix(100);
        mixer().deliverCompletions();
        EXPECT_EQ(done.count, 1) << "loops " << loops;
        EXPECT_FALSE(channel->playing());
        EXPECT_EQ(mixer().playingChannels(), 0);
    }
}

TEST_F(MixerTest, EveryPlayBeginsAtTheStartTime) {
    Sound sound(ramp(882));  // 20 ms
    auto channel = sound.play(10, 2);
    ASSERT_TRUE(channel);
    EXPECT_DOUBLE_EQ(channel->position(), 10);
    auto out = mix(1000);
    // 10 ms is 441 frames, so each play runs ramp frames 441 to 881 (values 442 to 882); two plays
    // fill 882 output frames, then silence.
    for (int f = 0; f < 882; ++f) ASSERT_EQ(out[2 * f], 442 + f % 441) << f;
    EXPECT_EQ(out[2 * 882], 0);
}

TEST_F(MixerTest, AStartAtOrPastTheEndPlaysNothingAndCompletesOnce) {
    Sound sound(ramp(441));
    // 50 ms is 2205 frames, past this 441-frame sound; even with 999 loops the channel completes
    // once.
    auto channel = sound.play(50, 999);
    ASSERT_TRUE(channel);
    CompletionCounter done;
    done.listen(*channel);
    EXPECT_EQ(mix(10)[0], 0);
    mixer().deliverCompletions();
    EXPECT_EQ(done.count, 1);
}

TEST_F(MixerTest, TheThirtyThirdChannelIsRefusedUntilOneEnds) {
    Sound sound(constant(441, 1));
    std::vector<SoundChannelPtr> channels;
    for (int i = 0; i < Mixer::kMaxChannels; ++i) {
        channels.push_back(sound.play());
        ASSERT_TRUE(channels.back()) << i;
    }
    EXPECT_FALSE(sound.play());
    // Each of the 32 channels adds 1 to the first frame.
    EXPECT_EQ(mix(1)[0], 32);

    // Stopping one channel frees exactly one slot.
    channels[5]->stop();
    EXPECT_TRUE(sound.play());
    EXPECT_FALSE(sound.play());

    // 441 frames reach the end of every channel at once.
    mix(441);  // all end; their slots are free again even before delivery
    EXPECT_TRUE(sound.play());
}

TEST_F(MixerTest, ASoundWithoutDataGivesNoChannel) {
    EXPECT_FALSE(Sound().play());
    EXPECT_FALSE(Sound(nullptr).play());
    // A buffer with no samples counts as no data.
    EXPECT_FALSE(Sound(std::make_shared<AudioBuffer>()).play());
}

TEST_F(MixerTest, AnAssignedTransformAppliesFromTheNextFrame) {
    Sound sound(constant(44100, 1000));
    auto channel = sound.play();
    ASSERT_TRUE(channel);
    auto before = mix(100);
    channel->setSoundTransform(SoundTransform(0.5));
    auto after = mix(100);
    // Index 198 is the left sample of frame 99, the last of the first block; the new volume
    // applies from the next block's first frame, with no fade.
    EXPECT_EQ(before[198], 1000);
    EXPECT_EQ(after[0], 500);
    EXPECT_EQ(after[1], 500);
    EXPECT_DOUBLE_EQ(channel->soundTransform().volume, 0.5);

    // A pan of -1 sends everything left.
    channel->setSoundTransform(SoundTransform(1, -1));  // left only
    auto panned = mix(1);
    EXPECT_EQ(panned[0], 1000);
    EXPECT_EQ(panned[1], 0);
}

TEST_F(MixerTest, AChannelOfAForgottenSoundPlaysToItsEnd) {
    CompletionCounter done;
    {
        // The Sound and the local channel pointer die at the end of this scope; the listener lives
        // in done, outside it.
        Sound sound(constant(100, 7));
        auto channel = sound.play();
        done.listen(*channel);
    }
    EXPECT_EQ(mix(1)[0], 7);
    mix(100);
    mixer().deliverCompletions();
    EXPECT_EQ(done.count, 1);
}

TEST_F(MixerTest, StopSilencesWithoutCompletionAndKeepsThePosition) {
    Sound sound(constant(44100, 1000));
    auto channel = sound.play();
    CompletionCounter done;
    done.listen(*channel);
    // 4410 frames at 44100 Hz is 100 ms.
    mix(4410);
    EXPECT_DOUBLE_EQ(channel->position(), 100);
    channel->stop();
    EXPECT_EQ(mix(1)[0], 0);
    EXPECT_DOUBLE_EQ(channel->position(), 100);
    // Moving a stopped channel and stopping it again still sends no completion.
    channel->setPosition(0);
    channel->stop();
    mixer().deliverCompletions();
    EXPECT_EQ(done.count, 0);
}

TEST_F(MixerTest, AStopBetweenTheEndAndItsDeliverySendsNothing) {
    Sound sound(constant(10, 1));
    auto channel = sound.play();
    CompletionCounter done;
    done.listen(*channel);
    // The end falls inside this mix, so a completion is pending when stop cancels it.
    mix(20);
    channel->stop();
    mixer().deliverCompletions();
    EXPECT_EQ(done.count, 0);
}

TEST_F(MixerTest, SettingThePositionMovesThePlay) {
    Sound sound(ramp(4410));
    auto channel = sound.play();
    mix(10);
    channel->setPosition(50);  // 2205 frames in
    // Ramp frame 2205 holds 2206, so the play resumes exactly at the new position.
    EXPECT_EQ(mix(1)[0], 2206);
    channel->setPosition(1e9);  // past the end: this play is over
    mix(1);
    mixer().deliverCompletions();
    EXPECT_FALSE(channel->playing());
}

// Without a device the loop's clock drives the mixer, so a sound ends at a
// known update and its listener runs inside that update.
TEST(MixerClock, WithoutADeviceTheLoopClockEndsChannelsOnTime) {
    Runtime& rt = Runtime::instance();
    Mixer& mixer = Mixer::instance();
    rt.reset();
    mixer.reset();
    // Without the fixture, both instances are reset here; loop-driven mode lets rt.update advance
    // the mixer.
    mixer.setDeviceDriven(false);
    rt.update(0);

    // Two plays of one second end at 2000 ms; at 1900 the channel is 900 ms into its second play,
    // and at the end its position is 1000.
    Sound sound(constant(44100, 1));  // one second
    auto channel = sound.play(0, 2);
    std::vector<double> completedAt;
    SoundChannelPtr second;
    channel->addEventListener(EventType::SOUND_COMPLETE, ListenerKey{&completedAt, "c"}, [&](Event& e) {
        completedAt.push_back(rt.now());
        EXPECT_EQ(e.target, channel.get());
        second = sound.play();  // a listener may start the next sound at once
    });

    for (double t = 100; t <= 1900; t += 100) rt.update(t);
    EXPECT_TRUE(completedAt.empty());
    EXPECT_NEAR(channel->position(), 900, 0.1);
    rt.update(2000);
    ASSERT_EQ(completedAt.size(), 1u);
    EXPECT_EQ(completedAt[0], 2000);
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->playing());
    EXPECT_DOUBLE_EQ(channel->position(), 1000);

    // The clock going back (a reset) starts counting afresh rather than
    // mixing a negative stretch.
    rt.reset();
    // The second channel began at 2000; after the reset, updates at 0 and 500 advance it by 500
    // ms.
    rt.update(0);
    rt.update(500);
    EXPECT_NEAR(second->position(), 500, 0.1);
    mixer.reset();
}

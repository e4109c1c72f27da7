#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/AudioSystem.h"
#include "platform/audio/MixFormat.h"
#include "platform/audio/Sound.h"
#include "platform/core/Runtime.h"

#include "AudioTestSupport.h"
#include "support/RuntimeInPlace.h"

using namespace platform;
using namespace audio_test;

namespace {

// An output that writes down what is done with it.
class RecordingOutput : public AudioOutput {
public:
    RecordingOutput(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
    ~RecordingOutput() override { log_.push_back("stop " + name_); }
    void start() override { log_.push_back("start " + name_); }
    void update(double nowMs) override { log_.push_back("update " + name_ + " " + std::to_string(int(nowMs))); }
    const char* driverName() const override { return name_.c_str(); }

private:
    std::string name_;
    std::vector<std::string>& log_;
};

}  // namespace

// Without a sound device the loop's clock drives the mixer, so a sound ends
// at a known update and its listener runs inside that update.
TEST(AudioSystem, TheSilentOutputEndsChannelsOnTheLoopsClock) {
    testsupport::RuntimeInPlace inPlace;
    Runtime& rt = inPlace.runtime;
    AudioSystem audio(rt);
    EXPECT_STREQ(audio.output().driverName(), "silent");
    rt.update(0);

    Sound sound(constant(kMixRate, 1), audio.mixer());  // one second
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

    // The clock going back (set back) starts counting afresh rather than
    // mixing a negative stretch.
    rt.setNow(0);
    rt.update(0);
    rt.update(500);
    EXPECT_NEAR(second->position(), 500, 0.1);
}

// One output at a time: a new one starts only after the old one stopped,
// the loop drives only the output in place, and once the system is gone
// the loop no longer reaches it.
TEST(AudioSystem, OutputsTakeTurnsAndTheLoopLetsGoOfAGoneSystem) {
    testsupport::RuntimeInPlace inPlace;
    Runtime& rt = inPlace.runtime;
    std::vector<std::string> log;
    {
        AudioSystem audio(rt);
        audio.setOutput(std::make_unique<RecordingOutput>("a", log));
        rt.update(10);
        audio.setOutput(std::make_unique<RecordingOutput>("b", log));
        rt.update(20);
        audio.setOutput(nullptr);
        EXPECT_STREQ(audio.output().driverName(), "silent");
        rt.update(30);
        audio.setOutput(std::make_unique<RecordingOutput>("c", log));
    }
    rt.update(40);
    EXPECT_EQ(log, (std::vector<std::string>{"start a", "update a 10", "stop a", "start b", "update b 20", "stop b",
                                             "start c", "stop c"}));
}

// The loop sleeps while nothing is due. A channel that a sound device ends
// on its own thread wakes it for a frame, which sends "soundComplete"; the
// silent output, which only the loop moves on, keeps frames coming while a
// channel plays.
TEST(AudioSystem, TheEndOfASoundWakesASleepingLoop) {
    testsupport::RuntimeInPlace inPlace;
    Runtime& rt = inPlace.runtime;
    const double never = std::numeric_limits<double>::infinity();
    rt.setFrameRate(30);
    std::vector<std::string> log;  // outlives the output that writes to it
    AudioSystem audio(rt);
    rt.update(0);
    EXPECT_EQ(rt.nextUpdate(), never);

    Sound sound(constant(4410, 1), audio.mixer());  // 100 ms
    int completions = 0;
    auto listen = [&](const SoundChannelPtr& channel) {
        channel->addEventListener(EventType::SOUND_COMPLETE, ListenerKey{&completions, "c"},
                                  [&](Event&) { ++completions; });
    };
    listen(sound.play());
    rt.requestFrame();  // as the input that started it does
    int updates = 0;
    while (rt.nextUpdate() < 1000) {
        rt.update(rt.nextUpdate());
        ++updates;
    }
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(updates, 4) << "every frame to the end at 100 ms, and the one the end asked for";
    EXPECT_EQ(rt.nextUpdate(), never);

    audio.setOutput(std::make_unique<RecordingOutput>("device", log));
    std::atomic<int> wakes{0};
    rt.setWaker([&] { ++wakes; });
    listen(sound.play());
    rt.update(rt.nextUpdate() == never ? rt.now() : rt.nextUpdate());
    EXPECT_EQ(rt.nextUpdate(), never) << "a device moves the sound on by itself";
    std::thread([&] {
        std::vector<std::int16_t> out(2 * 4410);
        audio.mixer().mix(out.data(), 4410);
    }).join();
    EXPECT_EQ(wakes, 1);
    EXPECT_EQ(completions, 1) << "delivered by the loop, not by the device's thread";
    rt.update(rt.nextUpdate());
    EXPECT_EQ(completions, 2);
    EXPECT_EQ(rt.nextUpdate(), never);
    rt.setWaker(nullptr);
}

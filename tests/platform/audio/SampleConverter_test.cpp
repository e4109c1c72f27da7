#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "platform/audio/MixFormat.h"
#include "platform/audio/SampleConverter.h"

#include "AudioTestSupport.h"
#include "support/CaseName.h"

using platform::SampleConverter;
using namespace audio_test;

namespace {

constexpr double kAmplitude = 16000;

std::vector<std::int16_t> sine(int rate, double hz, std::size_t frames) {
    std::vector<std::int16_t> s(frames);
    for (std::size_t i = 0; i < frames; ++i)
        s[i] = static_cast<std::int16_t>(std::lrint(kAmplitude * std::sin(2 * std::numbers::pi * hz * i / rate)));
    return s;
}

struct ToneCase {
    const char* name;
    int rate;
    double hz;       // the tone in the file
    bool audible;    // below both Nyquist frequencies: it must come through whole
    double ghostHz;  // where a poor converter puts an image or an alias
};

class ConvertTone : public ::testing::TestWithParam<ToneCase> {};

}  // namespace

// A tone keeps its pitch and level, the converted length follows the exact
// rule, and no ghost tone comes in above -97 dB: not the image of an
// up-sampled tone, nor the alias of one the new rate cannot carry.
TEST_P(ConvertTone, KeepsPitchLevelAndLengthWithoutGhosts) {
    const ToneCase& t = GetParam();
    const std::size_t frames = static_cast<std::size_t>(t.rate);  // one second
    std::vector<std::int16_t> out;
    SampleConverter::appendConverted(sine(t.rate, t.hz, frames).data(), frames, 1, t.rate, out);

    const std::size_t length = out.size() / 2;
    EXPECT_EQ(length, static_cast<std::size_t>(std::llround(frames * double(platform::kMixRate) / t.rate)));
    ASSERT_GT(length, 20000u);

    // Measured in the middle, away from where the filter starts and stops.
    const std::size_t first = length / 4, count = 16384;
    for (int channel : {0, 1}) {
        double tone = amplitudeAt(out.data() + channel, 2, first, count, platform::kMixRate, t.hz);
        double ghost = amplitudeAt(out.data() + channel, 2, first, count, platform::kMixRate, t.ghostHz);
        if (t.audible) {
            EXPECT_NEAR(decibels(tone, kAmplitude), 0, 0.5) << t.name << ": the tone keeps its pitch and level";
        } else {
            EXPECT_LT(decibels(tone, kAmplitude), -97) << t.name;
        }
        EXPECT_LT(decibels(ghost, kAmplitude), -97) << t.name << ": ghost at " << t.ghostHz << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, ConvertTone,
                         ::testing::Values(ToneCase{"6 kHz at 22050 Hz", 22050, 6000, true, 16050},
                                           ToneCase{"9.9 kHz at 22050 Hz", 22050, 9900, true, 12150},
                                           ToneCase{"3 kHz at 8000 Hz", 8000, 3000, true, 5000},
                                           ToneCase{"1 kHz at 11025 Hz", 11025, 1000, true, 10025},
                                           ToneCase{"15 kHz at 48000 Hz", 48000, 15000, true, 11100},
                                           ToneCase{"23 kHz at 48000 Hz", 48000, 23000, false, 21100},
                                           // Just past the mixing rate's Nyquist frequency, where a
                                           // filter a little too short lets the alias through.
                                           ToneCase{"22.1 kHz at 48000 Hz", 48000, 22100, false, 22000},
                                           ToneCase{"22.1 kHz at 64000 Hz", 64000, 22100, false, 22000},
                                           ToneCase{"30 kHz at 96000 Hz", 96000, 30000, false, 14100},
                                           // No small fraction of ours: the general converter.
                                           ToneCase{"5 kHz at 23456 Hz", 23456, 5000, true, 18456},
                                           ToneCase{"5 kHz at 44100 Hz", platform::kMixRate, 5000, true, 10000}),
                         [](const auto& info) { return caseName(info.param.name); });

// Whatever the rate (even one the converter refuses, which gives silence),
// the length is the input's duration rounded to whole frames, at least one.
TEST(SampleConverter, TheLengthIsTheDurationRoundedAndAtLeastOneFrame) {
    const int rates[] = {8000, 11025, 22050, platform::kMixRate, 48000, 96000, 100, 12'000'000};
    const std::size_t counts[] = {1, 2, 3, 7, 1000, 22051};
    for (int rate : rates) {
        for (std::size_t n : counts) {
            std::vector<std::int16_t> in(n * 3, 1000);  // three channels
            std::vector<std::int16_t> out;
            SampleConverter::appendConverted(in.data(), n, 3, rate, out);
            std::size_t want = std::max<std::size_t>(1, static_cast<std::size_t>(std::llround(n * double(platform::kMixRate) / rate)));
            EXPECT_EQ(out.size(), 2 * want) << n << " frames at " << rate;
            EXPECT_EQ(SampleConverter::convertedLength(n, rate), want);
        }
    }
}

// Converting as a stream, in pieces of any size, gives the very samples of
// the conversion at once, so a streamed sound plays like a decoded one.
TEST(SampleConverter, PiecewiseConversionEqualsTheWhole) {
    const int rate = 22050;
    const std::size_t frames = 10007;
    std::vector<std::int16_t> in(frames * 2);
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<std::int16_t>((i * 7919) % 20000 - 10000);
    std::vector<std::int16_t> whole;
    SampleConverter::appendConverted(in.data(), frames, 2, rate, whole);

    const std::size_t length = SampleConverter::convertedLength(frames, rate);
    SampleConverter converter(2, rate, length);
    std::vector<std::int16_t> pieces;
    std::size_t pushed = 0;
    while (!converter.done()) {
        if (converter.pull(pieces, 37) > 0) continue;
        if (pushed == frames) {
            converter.endInput();
            continue;
        }
        std::size_t n = std::min<std::size_t>(101, frames - pushed);
        converter.push(in.data() + 2 * pushed, n);
        pushed += n;
    }
    EXPECT_EQ(pieces, whole);
}

// The filter of a rate heard lately is not designed again when a converter
// at that rate comes back after the last one went: one effect after
// another at 32000 Hz, or a chained stream whose links at 8000 and
// 32000 Hz take turns, design each filter once.
TEST(SampleConverter, AFilterHeardLatelyIsNotDesignedAgain) {
    const std::size_t before = SampleConverter::filtersDesigned();
    std::vector<std::int16_t> in(2 * 100, 500), out;
    for (int rate : {32000, 32000, 8000, 32000, 8000, 32000}) {
        SampleConverter converter(2, rate, SampleConverter::convertedLength(100, rate));
        converter.push(in.data(), 100);
        converter.endInput();
        while (!converter.done()) converter.pull(out, 1000);
    }
    EXPECT_LE(SampleConverter::filtersDesigned() - before, 2u);
}

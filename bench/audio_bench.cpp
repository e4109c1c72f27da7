// Sound speed on one core: rate conversion alone, streamed as a sound plays
// (pushed and pulled a device block at a time), for the rates sounds come
// in; and the sample game's music played through the mixer, decoding and
// conversion included, as the audio thread does it. Each of those
// iterations is one second of sound, so 1 / the time is how many times
// faster than real time. Then the one-off costs: music going back to its
// start on the audio thread, and a new effect decoded when first asked for.
#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/AudioBuffer.h"
#include "platform/audio/Mixer.h"
#include "platform/audio/MixFormat.h"
#include "platform/audio/SampleConverter.h"
#include "platform/audio/Sound.h"

using namespace platform;

namespace {

constexpr std::size_t kBlock = 1024;  // frames a device asks for at a time

// Converts one second at `rate` (state.range(0)) with `channels`
// (state.range(1)) channels.
void BM_Convert(benchmark::State& state) {
    const int rate = static_cast<int>(state.range(0));
    const int channels = static_cast<int>(state.range(1));
    const auto frames = static_cast<std::size_t>(rate);
    std::vector<std::int16_t> in(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<std::int16_t>(8000 * std::sin(0.05 * static_cast<double>(i)));
    const std::size_t length = SampleConverter::convertedLength(frames, rate);
    SampleConverter converter(channels, rate, length);
    std::vector<std::int16_t> out;
    out.reserve(2 * kMixChannels * kBlock);
    for (auto _ : state) {
        converter.restart(length);
        std::size_t pushed = 0;
        while (!converter.done()) {
            out.clear();
            if (converter.pull(out, kBlock) > 0) continue;
            if (pushed == frames) {
                converter.endInput();
                continue;
            }
            std::size_t n = std::min(kBlock, frames - pushed);
            converter.push(in.data() + pushed * static_cast<std::size_t>(channels), n);
            pushed += n;
        }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_Convert)
    ->ArgNames({"rate", "channels"})
    ->Args({22050, 1})
    ->Args({22050, 2})
    ->Args({48000, 2})
    ->Args({8000, 1})
    ->Args({32000, 2})
    ->Args({23456, 2})  // no small fraction: the general converter
    ->Unit(benchmark::kMicrosecond);

// The game's music (22050 Hz mono, kept encoded) played one second at a
// time, a device block after another.
void BM_PlayMusic(benchmark::State& state) {
    std::ifstream file(std::string(NINE_SOURCE_DIR) + "/game/data/audio/bgm1.ogg", std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    auto buffer = AudioBuffer::fromBytes(bytes, "bgm1.ogg");
    if (!buffer || !buffer->streamed()) {
        state.SkipWithError("game/data/audio/bgm1.ogg is not streamed music");
        return;
    }
    Mixer mixer;
    Sound sound(buffer, mixer);
    auto channel = sound.play(0, 1'000'000);
    std::vector<std::int16_t> out(kMixChannels * kBlock);
    for (auto _ : state) {
        for (std::size_t done = 0; done < static_cast<std::size_t>(kMixRate); done += kBlock)
            mixer.mix(out.data(), kBlock);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_PlayMusic)->Unit(benchmark::kMicrosecond);

std::vector<std::uint8_t> readFile(const std::string& path) {
    std::ifstream file(std::string(NINE_SOURCE_DIR) + "/" + path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// What the audio thread does when the game's music comes round to its
// start again: the decoder goes back to the beginning and the first
// quarter of a second is decoded (the stream was last read halfway).
void BM_MusicBackToItsStart(benchmark::State& state) {
    auto buffer = AudioBuffer::fromBytes(readFile("game/data/audio/bgm1.ogg"), "bgm1.ogg");
    if (!buffer || !buffer->streamed()) {
        state.SkipWithError("game/data/audio/bgm1.ogg is not streamed music");
        return;
    }
    VorbisStream stream(buffer->stream);
    for (auto _ : state) {
        state.PauseTiming();
        std::size_t count = 1;
        stream.framesAt(buffer->frames() / 2, count);
        state.ResumeTiming();
        count = 1;
        benchmark::DoNotOptimize(stream.framesAt(0, count));
    }
}
BENCHMARK(BM_MusicBackToItsStart)->Unit(benchmark::kMicrosecond);

// A new short effect at 48000 Hz decoded whole, as the asset library does
// when an effect is first asked for, after others at that rate have been.
void BM_NewEffectAt48000(benchmark::State& state) {
    const auto bytes = readFile("tests/platform/audio/data/left_48000_1000hz.ogg");
    for (auto _ : state) benchmark::DoNotOptimize(AudioBuffer::fromBytes(bytes, "effect"));
}
BENCHMARK(BM_NewEffectAt48000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

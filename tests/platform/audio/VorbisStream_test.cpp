#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/AudioBuffer.h"
#include "platform/audio/Mixer.h"
#include "platform/audio/Sound.h"

#include "AudioTestSupport.h"
#include "support/OggPages.h"

using namespace platform;
using namespace audio_test;

namespace {

constexpr std::size_t kWhole = std::numeric_limits<std::size_t>::max();

struct Played {
    std::vector<std::int16_t> out;
    int completions = 0;
};

// Plays `buffer` `loops` times on a mixer of its own, mixed in uneven
// pieces as a device would pull it, `extra` frames past the end.
Played play(std::shared_ptr<const AudioBuffer> buffer, int loops, std::size_t extra = 500) {
    Mixer mixer;
    Sound sound(buffer, mixer);
    auto channel = sound.play(0, loops);
    Played p;
    if (!channel) return p;
    CompletionCounter done;
    done.listen(*channel);
    std::size_t total = buffer->frames() * static_cast<std::size_t>(loops) + extra;
    p.out.resize(2 * total);
    for (std::size_t at = 0, piece = 1; at < total; at += piece, piece = piece * 7 % 1023 + 1) {
        piece = std::min(piece, total - at);
        mixer.mix(p.out.data() + 2 * at, piece);
    }
    mixer.deliverCompletions();
    p.completions = done.count;
    return p;
}

std::vector<std::uint8_t> chained() {
    auto bytes = readBytes(kData + "mono_22050_440hz.ogg");
    auto second = readBytes(kData + "left_48000_1000hz.ogg");
    bytes.insert(bytes.end(), second.begin(), second.end());
    return bytes;
}

}  // namespace

// A sound kept encoded plays, loop after loop, exactly what the same sound
// decoded whole plays: same samples, same length, one end after the last
// play. Also for a chained file, one cut short and one whose pages give
// no positions.
TEST(VorbisStream, AStreamedSoundPlaysExactlyLikeTheDecodedOne) {
    auto cut = readBytes(kGameAudio + "bgm1.ogg");  // 8 s of music, many pages
    cut.resize(cut.size() * 2 / 3);
    // Pages in order but giving no position: the decoder's seeking has
    // nothing to go by.
    auto unplaced = readBytes(kGameAudio + "bgm1.ogg");
    for (std::size_t page = 2; page + 1 < ogg_test::pageBounds(unplaced).size(); ++page)
        unplaced = ogg_test::withPosition(unplaced, page, -1);
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files = {
        {"mono 22050", readBytes(kData + "mono_22050_440hz.ogg")},
        {"left 48000", readBytes(kData + "left_48000_1000hz.ogg")},
        {"5.1 centre", readBytes(kData + "centre_51_440hz.ogg")},
        {"chained", chained()},
        {"music cut short", cut},
        {"music whose pages give no position", unplaced},
    };
    for (const auto& [name, bytes] : files) {
        testing::internal::CaptureStderr();
        auto decoded = AudioBuffer::fromBytes(bytes, name, kWhole);
        auto streamed = AudioBuffer::fromBytes(bytes, name, 0);
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE(decoded && streamed) << name;
        EXPECT_FALSE(decoded->streamed()) << name;
        ASSERT_TRUE(streamed->streamed()) << name;
        EXPECT_TRUE(streamed->samples.empty()) << name;
        ASSERT_EQ(streamed->frames(), decoded->frames()) << name;
        ASSERT_GT(decoded->frames(), 0u) << name;

        Played a = play(decoded, 3), b = play(streamed, 3);
        EXPECT_EQ(a.completions, 1) << name;
        EXPECT_EQ(b.completions, 1) << name;
        ASSERT_EQ(a.out.size(), b.out.size());
        std::size_t firstDifference = 0;
        while (firstDifference < a.out.size() && a.out[firstDifference] == b.out[firstDifference]) ++firstDifference;
        EXPECT_EQ(firstDifference, a.out.size()) << name << ": differs from frame " << firstDifference / 2;
        // And silence after the last play.
        EXPECT_EQ(b.out[b.out.size() - 1], 0) << name;
    }
}

// A play moved elsewhere (or started past the beginning) seeks: from the
// very frame it was moved to, it gives what the decoded sound holds there,
// the converter having been started far enough back to be settled.
TEST(VorbisStream, AMovedPlayPicksUpWhereItWasMovedTo) {
    for (const char* file : {"mono_22050_440hz.ogg", "left_48000_1000hz.ogg"}) {
        auto bytes = readBytes(kData + file);
        auto decoded = AudioBuffer::fromBytes(bytes, file, kWhole);
        auto streamed = AudioBuffer::fromBytes(bytes, file, 0);
        ASSERT_TRUE(decoded && streamed);

        Mixer mixer;
        Sound sound(streamed, mixer);
        auto channel = sound.play(50);  // 2205 frames in
        ASSERT_TRUE(channel);
        std::vector<std::int16_t> out(2 * 2000);
        mixer.mix(out.data(), 1000);
        channel->setPosition(150);  // 6615 frames in
        mixer.mix(out.data() + 2000, 1000);

        auto expectSame = [&](std::size_t outFrame, std::size_t soundFrame, const char* what) {
            int worst = 0;
            for (std::size_t i = 0; i < 2 * 1000; ++i)
                worst = std::max(worst, std::abs(out[2 * outFrame + i] - decoded->samples[2 * soundFrame + i]));
            EXPECT_EQ(worst, 0) << file << ": " << what;
        };
        expectSame(0, 2205, "started 50 ms in");
        expectSame(1000, 6615, "moved to 150 ms");
    }
}

// A damaged stream (junk, pages of other streams and pages out of their
// place: a fuzzer made it from the game's music) is moved about by decoding
// up to the new position, and plays there what the decoded sound holds.
// The decoder's own seeking, led by those pages, would write memory it
// does not own.
TEST(VorbisStream, ADamagedStreamIsMovedAboutByDecodingUpToThere) {
    testing::internal::CaptureStderr();  // it is cut short, and says so
    auto bytes = readBytes(kData + "damaged_seek.ogg");
    auto decoded = AudioBuffer::fromBytes(bytes, "damaged", kWhole);
    auto streamed = AudioBuffer::fromBytes(bytes, "damaged", 0);
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(decoded && streamed && streamed->streamed());
    EXPECT_FALSE(streamed->stream->orderly());
    ASSERT_GT(decoded->frames(), 40000u);

    Mixer mixer;
    Sound sound(streamed, mixer);
    auto channel = sound.play(0, 2);
    ASSERT_TRUE(channel);
    std::vector<std::int16_t> out(2 * 3000);
    mixer.mix(out.data(), 1000);
    channel->setPosition(600);  // 26460 frames in
    mixer.mix(out.data() + 2000, 1000);
    channel->setPosition(100);  // back: 4410 frames in
    mixer.mix(out.data() + 4000, 1000);
    for (auto [at, frame] : {std::pair<std::size_t, std::size_t>{0, 0}, {1000, 26460}, {2000, 4410}}) {
        for (std::size_t i = 0; i < 2 * 1000; ++i) {
            ASSERT_EQ(out[2 * at + i], decoded->samples[2 * frame + i]) << "frame " << frame + i / 2;
        }
    }
}

// Going round again sets up no decoder on the audio thread: a stream in
// good order goes back by the decoder's own seeking, a damaged one (cut
// short, or with pages out of place) takes a decoder that the game thread
// set up ahead, and sets up the next one when it delivers the ends.
TEST(VorbisStream, LoopingSetsUpNoDecoderWhilePlaying) {
    auto cut = readBytes(kGameAudio + "bgm1.ogg");
    cut.resize(cut.size() * 2 / 3);
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files = {
        {"in good order", readBytes(kGameAudio + "bgm1.ogg")},
        {"chained", chained()},
        {"cut short", cut},
        {"damaged", readBytes(kData + "damaged_seek.ogg")},
    };
    for (const auto& [name, bytes] : files) {
        testing::internal::CaptureStderr();
        auto buffer = AudioBuffer::fromBytes(bytes, name, 0);
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE(buffer && buffer->streamed()) << name;
        EXPECT_EQ(buffer->stream->orderly(), name == "in good order" || name == "chained") << name;

        Mixer mixer;
        Sound sound(buffer, mixer);
        auto channel = sound.play(0, 4);
        ASSERT_TRUE(channel) << name;
        CompletionCounter done;
        done.listen(*channel);
        const std::size_t before = VorbisStream::decodersSetUpWhileReading();
        std::vector<std::int16_t> out(2 * 1024);
        for (std::size_t at = 0; at < 4 * buffer->frames() + 1024; at += 1024) {
            mixer.mix(out.data(), 1024);
            mixer.deliverCompletions();  // as the loop does every frame
        }
        EXPECT_EQ(VorbisStream::decodersSetUpWhileReading(), before) << name;
        EXPECT_EQ(done.count, 1) << name;
    }
}

// The sample game's music is kept encoded, at its file's size; its
// effects are decoded, since they are short and played often.
TEST(VorbisStream, TheGamesMusicStreamsAndItsEffectsAreDecoded) {
    const std::pair<const char*, bool> sounds[] = {
        {"title.ogg", true}, {"bgm1.ogg", true}, {"bgm2.ogg", true}, {"goodse.ogg", false}, {"badse.ogg", false}};
    for (auto [file, music] : sounds) {
        auto buffer = AudioBuffer::fromFile(kGameAudio + file);
        ASSERT_TRUE(buffer) << file;
        EXPECT_EQ(buffer->streamed(), music) << file;
        if (music) {
            EXPECT_TRUE(buffer->samples.empty()) << file;
            EXPECT_EQ(buffer->stream->bytes().size(), readBytes(kGameAudio + file).size()) << file;
            EXPECT_GT(buffer->frames(), AudioBuffer::kDecodedLimitFrames) << file;
        } else {
            EXPECT_EQ(buffer->samples.size(), 2 * buffer->frames()) << file;
            EXPECT_EQ(buffer->samples.capacity(), buffer->samples.size()) << file << ": decoded to its size";
        }
    }
}

// A stream put together as encoders write one is measured from its pages
// and the sizes of its blocks, without decoding, and the measure is exactly
// the one decoding gives: the same stretches, length, order and cut. One
// whose pages leave any doubt is decoded.
TEST(VorbisStream, AStreamInGoodOrderIsMeasuredWithoutDecodingAsDecodingMeasuresIt) {
    using ogg_test::pageBounds;
    const auto music = readBytes(kGameAudio + "bgm1.ogg");  // 8 s on nine pages, the last two closing it
    auto cut = music;
    cut.resize(cut.size() * 2 / 3);
    auto withJunk = music;
    withJunk.insert(withJunk.end(), 128, 'T');  // as a tag some tools append
    auto unplaced = music;
    for (std::size_t page = 2; page + 1 < pageBounds(unplaced).size(); ++page)
        unplaced = ogg_test::withPosition(unplaced, page, -1);
    auto junkInside = music;  // a hole of four bytes between two pages of sound
    junkInside.insert(junkInside.begin() + static_cast<std::ptrdiff_t>(pageBounds(music)[5]), 4, 'T');
    auto pageLost = music;
    const auto bounds = pageBounds(music);
    pageLost.erase(pageLost.begin() + static_cast<std::ptrdiff_t>(bounds[4]),
                   pageLost.begin() + static_cast<std::ptrdiff_t>(bounds[5]));
    auto granuleOf = [&](std::size_t page) {
        std::int64_t g = 0;
        for (int i = 0; i < 8; ++i) g |= static_cast<std::int64_t>(music[bounds[page] + 6 + i]) << (8 * i);
        return g;
    };
    std::vector<std::uint8_t> fifteenMinutes;  // and more: sixteen links of 59 s
    for (std::uint32_t i = 0; i < 16; ++i) {
        auto link = ogg_test::withSerial(ogg_test::withRate(music, 3000), 1000 + i);
        fifteenMinutes.insert(fifteenMinutes.end(), link.begin(), link.end());
    }
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool counted;
    };
    const std::vector<Case> cases = {
        {"music", music, true},
        {"title music", readBytes(kGameAudio + "title.ogg"), true},
        {"effect", readBytes(kGameAudio + "goodse.ogg"), true},
        {"mono 22050", readBytes(kData + "mono_22050_440hz.ogg"), true},
        {"left 48000", readBytes(kData + "left_48000_1000hz.ogg"), true},
        {"5.1", readBytes(kData + "centre_51_440hz.ogg"), true},
        {"chained", chained(), true},
        {"past fifteen minutes", fifteenMinutes, true},
        {"cut short", cut, true},
        {"junk after its end", withJunk, true},
        {"junk between two pages of sound", junkInside, false},
        {"pages giving no position", unplaced, false},
        {"a page giving a position a frame on", ogg_test::withPosition(music, 4, granuleOf(4) + 1), false},
        {"a page giving the last position a frame short", ogg_test::withPosition(music, 8, granuleOf(8) - 1), true},
        {"a page lost", pageLost, false},
        {"pages out of place", readBytes(kData + "damaged_seek.ogg"), false},
    };
    for (const Case& c : cases) {
        auto bytes = std::make_shared<const std::vector<std::uint8_t>>(c.bytes);
        auto counted = VorbisSound::scan(bytes);
        auto decoded = VorbisSound::scan(bytes, VorbisSound::Measure::ByDecoding);
        ASSERT_TRUE(counted && decoded) << c.name;
        EXPECT_EQ(counted->counted(), c.counted) << c.name;
        EXPECT_FALSE(decoded->counted()) << c.name;
        ASSERT_GT(decoded->frames(), 0u) << c.name;
        EXPECT_EQ(counted->frames(), decoded->frames()) << c.name;
        EXPECT_EQ(counted->orderly(), decoded->orderly()) << c.name;
        EXPECT_EQ(counted->cutAtLimit(), decoded->cutAtLimit()) << c.name;
        ASSERT_EQ(counted->runs().size(), decoded->runs().size()) << c.name;
        for (std::size_t r = 0; r < counted->runs().size(); ++r) {
            const VorbisSound::Run &a = counted->runs()[r], &b = decoded->runs()[r];
            EXPECT_TRUE(a.link == b.link && a.rate == b.rate && a.channels == b.channels &&
                        a.sourceStart == b.sourceStart && a.sourceFrames == b.sourceFrames && a.start == b.start &&
                        a.frames == b.frames)
                << c.name << ", stretch " << r;
        }
    }
}

// The first play of a sound goes on with the decoder that measured it, at
// the start: the headers (and the codebooks they hold) are read once.
TEST(VorbisStream, TheFirstPlayTakesTheDecoderThatMeasuredTheSound) {
    auto buffer = AudioBuffer::fromFile(kGameAudio + "bgm1.ogg");
    ASSERT_TRUE(buffer && buffer->streamed() && buffer->stream->counted());
    const std::size_t opened = VorbisStream::decodersOpened();
    const Played first = play(buffer, 1);
    EXPECT_EQ(VorbisStream::decodersOpened(), opened);
    // A second play sets up a decoder of its own, and plays the same.
    const Played second = play(buffer, 1);
    EXPECT_EQ(VorbisStream::decodersOpened(), opened + 1);
    EXPECT_EQ(first.out, second.out);
}

// A damaged stream is decoded to be measured, for at most a bound of
// samples: one with more (here 255 channels, two links of 8 s) plays what
// was measured, and one line says so.
TEST(VorbisStream, ADamagedStreamTooLongToDecodeWhenLoadedPlaysWhatWasDecoded) {
    auto link = ogg_test::withChannels(readBytes(kGameAudio + "bgm1.ogg"), 255);
    link = ogg_test::withPosition(link, 3, -1);  // so it is decoded
    auto bytes = link;
    auto second = ogg_test::withSerial(link, 77);
    bytes.insert(bytes.end(), second.begin(), second.end());
    testing::internal::CaptureStderr();
    auto buffer = AudioBuffer::fromBytes(bytes, "many channels");
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(buffer && buffer->streamed());
    EXPECT_FALSE(buffer->stream->counted());
    EXPECT_TRUE(buffer->stream->cutAtWork());
    const std::size_t sourceFrames = buffer->stream->runs().back().sourceStart + buffer->stream->runs().back().sourceFrames;
    EXPECT_GE(sourceFrames * 255, VorbisSound::kMaxScannedSamples);
    EXPECT_LT(sourceFrames * 255, VorbisSound::kMaxScannedSamples + 8192 * 255);
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", static_cast<double>(buffer->frames()) / 44100);
    EXPECT_EQ(err, "Sound \"many channels\" is damaged and too long to check: it plays its first " + std::string(seconds) + " s\n");
}

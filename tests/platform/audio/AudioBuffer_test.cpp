#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "platform/audio/AudioBuffer.h"
#include "platform/audio/MixFormat.h"
#include "platform/audio/SampleConverter.h"
#include "support/CaseName.h"
#include "support/OggPages.h"

#include "AudioTestSupport.h"

using platform::AudioBuffer;
using platform::SampleConverter;
using platform::VorbisSound;
using namespace audio_test;

namespace {

double rms(const AudioBuffer& b, int channel) {
    double sum = 0;
    for (std::size_t f = 0; f < b.frames(); ++f) {
        double v = b.samples[f * 2 + static_cast<std::size_t>(channel)];
        sum += v * v;
    }
    return b.frames() ? std::sqrt(sum / static_cast<double>(b.frames())) : 0;
}

// The frequency of a steady tone, from its rising zero crossings.
double frequency(const AudioBuffer& b, int channel) {
    int rising = 0;
    std::size_t first = 0, last = 0;
    for (std::size_t f = 1; f < b.frames(); ++f) {
        if (b.samples[(f - 1) * 2 + channel] < 0 && b.samples[f * 2 + channel] >= 0) {
            if (rising == 0) first = f;
            last = f;
            ++rising;
        }
    }
    if (rising < 2) return 0;
    return (rising - 1) * double(platform::kMixRate) / static_cast<double>(last - first);
}

struct ToneFile {
    const char* file;
    double hz;
    bool leftLoud;
    bool rightLoud;
};

class DecodeTone : public ::testing::TestWithParam<ToneFile> {};

}  // namespace

// Whatever the source rate and layout, the decoded tone comes out at 44100 Hz
// stereo with its length and pitch, and on the right speakers.
TEST_P(DecodeTone, ConvertsToMixingFormatAtTheRightPitch) {
    const ToneFile& t = GetParam();
    auto buffer = AudioBuffer::fromBytes(readBytes(kData + t.file));
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->sampleRate, platform::kMixRate);
    EXPECT_EQ(buffer->channels, 2);
    EXPECT_NEAR(buffer->lengthMs(), 250, 3);

    double left = rms(*buffer, 0), right = rms(*buffer, 1);
    int loud = t.leftLoud ? 0 : 1;
    EXPECT_NEAR(frequency(*buffer, loud), t.hz, t.hz * 0.01);
    // A 0.5 sine has an RMS of about 11585; folding may lower it but never loses it.
    if (t.leftLoud) {
        EXPECT_GT(left, 3000);
    }
    if (t.rightLoud) {
        EXPECT_GT(right, 3000);
        EXPECT_NEAR(left, right, left * 0.05);
    } else {
        EXPECT_LT(right, left * 0.02);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, DecodeTone,
                         ::testing::Values(ToneFile{"mono_22050_440hz.ogg", 440, true, true},
                                           ToneFile{"left_48000_1000hz.ogg", 1000, true, false},
                                           ToneFile{"centre_51_440hz.ogg", 440, true, true}),
                         [](const auto& info) { return caseName(info.param.file); });

TEST(AudioBuffer, ChainedStreamsOfDifferentFormatsJoin) {
    auto bytes = readBytes(kData + "mono_22050_440hz.ogg");
    auto second = readBytes(kData + "left_48000_1000hz.ogg");
    bytes.insert(bytes.end(), second.begin(), second.end());
    auto buffer = AudioBuffer::fromBytes(bytes);
    ASSERT_TRUE(buffer);
    EXPECT_NEAR(buffer->lengthMs(), 500, 5);
}

TEST(AudioBuffer, FromFileReadsAFileAndRefusesWhatIsNotOne) {
    auto buffer = AudioBuffer::fromFile(kData + "mono_22050_440hz.ogg");
    ASSERT_TRUE(buffer);
    EXPECT_NEAR(buffer->lengthMs(), 250, 3);

    // A missing sound is silent; what is there but is no file to read (a
    // folder) says so, naming it, and so does a file that holds no sound.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(AudioBuffer::fromFile(kData + "absent.ogg"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(AudioBuffer::fromFile(kData));  // a folder
    EXPECT_EQ(testing::internal::GetCapturedStderr(), kData + " is not read: it is a folder\n");

    testing::internal::CaptureStderr();
    EXPECT_FALSE(AudioBuffer::fromFile(std::string(NINE_SOURCE_DIR) + "/game/data/audio/README.md"));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Sound \"" + std::string(NINE_SOURCE_DIR) + "/game/data/audio/README.md\" is not Ogg Vorbis: it plays nothing\n");
}

TEST(AudioBuffer, BytesThatAreNotVorbisGiveNullAndOneLineNamingThem) {
    auto valid = readBytes(kData + "mono_22050_440hz.ogg");
    std::vector<std::uint8_t> noise(4096);
    std::mt19937 rng(7);
    for (auto& b : noise) b = static_cast<std::uint8_t>(rng());
    std::vector<std::uint8_t> damagedHeader = valid;
    for (std::size_t i = 28; i < 60 && i < damagedHeader.size(); ++i) damagedHeader[i] ^= 0x5A;

    const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> cases = {
        {"empty", {}},
        {"text", {'h', 'e', 'l', 'l', 'o'}},
        {"png signature", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}},
        {"noise", noise},
        {"cut inside the headers", std::vector<std::uint8_t>(valid.begin(), valid.begin() + 60)},
        {"damaged identification header", damagedHeader},
    };
    for (const auto& [name, bytes] : cases) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(AudioBuffer::fromBytes(bytes, name)) << name;
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(std::string("\"") + name + "\" is not Ogg Vorbis"), std::string::npos) << name << ": " << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << name << ": " << err;
    }
}

TEST(AudioBuffer, AStreamCutAnywhereGivesNullOrNoMoreThanTheWhole) {
    auto valid = readBytes(kData + "left_48000_1000hz.ogg");
    testing::internal::CaptureStderr();  // most cuts are no sound at all
    for (std::size_t cut = 1; cut < valid.size(); cut += 61) {
        auto buffer = AudioBuffer::fromBytes(std::vector<std::uint8_t>(valid.begin(), valid.begin() + cut));
        if (buffer) {
            EXPECT_LE(buffer->lengthMs(), 251) << cut;
        }
    }
    testing::internal::GetCapturedStderr();
}

// A file that is Ogg Vorbis but holds none of its sound, or only part of
// it, says so in one line naming it and plays what it holds; one declaring
// a rate outside 3000 to 768000 Hz, or more channels than its rate leaves
// time to decode (in any of its links), or one with a link whose decoder
// cannot be set up, or a page inside another, plays nothing and says so.
// A whole file says nothing, junk after its end included.
TEST(AudioBuffer, ASoundCutShortOrUnplayableSaysSoInOneLine) {
    using ogg_test::firstPages;
    using ogg_test::withRate;
    const auto mono = readBytes(kData + "mono_22050_440hz.ogg");      // headers on two pages, then one of sound
    const auto music = readBytes(kGameAudio + "bgm1.ogg");            // 8 s on seven pages of sound
    auto chainedWithSecondAt = [&](std::uint32_t rate) {
        auto bytes = mono;
        auto second = withRate(readBytes(kData + "left_48000_1000hz.ogg"), rate);
        bytes.insert(bytes.end(), second.begin(), second.end());
        return bytes;
    };
    auto chainedWithChannels = [&](std::uint8_t channels) {
        auto bytes = mono;
        auto second = ogg_test::withSerial(ogg_test::withChannels(withRate(mono, 48000), channels), 7);
        bytes.insert(bytes.end(), second.begin(), second.end());
        return bytes;
    };
    auto withComments = [&](std::vector<std::string> comments) {
        return ogg_test::withComments(mono, ogg_test::commentHeader(comments));
    };
    const std::vector<std::uint8_t> firstPage(mono.begin(), mono.begin() + static_cast<std::ptrdiff_t>(ogg_test::pageBounds(mono)[1]));
    auto withJunk = [](std::vector<std::uint8_t> bytes) {
        for (int i = 0; i < 40; ++i) bytes.push_back(static_cast<std::uint8_t>(i * 37));
        return bytes;
    };
    const std::size_t whole = AudioBuffer::fromBytes(music)->frames();
    enum class Plays { Nothing, Part, Sound };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        Plays plays;
        std::string said;  // after `Sound "<name>" `
    };
    const std::vector<Case> cases = {
        {"headers only", firstPages(mono, 2), Plays::Nothing, "is cut short before its first sound: it plays nothing"},
        {"cut inside its first page of sound", firstPages(music, 2, 2000), Plays::Nothing,
         "is cut short before its first sound: it plays nothing"},
        {"cut half-way", std::vector<std::uint8_t>(music.begin(), music.begin() + music.size() / 2), Plays::Part,
         "is cut short: it plays the 2.3 s it holds"},
        {"cut after a whole page", firstPages(music, 5), Plays::Part, "is cut short: it plays the 3.6 s it holds"},
        {"1 Hz", withRate(mono, 1), Plays::Nothing, "declares a rate of 1 Hz, outside 3000 to 768000 Hz: it plays nothing"},
        {"2^31-1 Hz", withRate(mono, 2147483647), Plays::Nothing,
         "declares a rate of 2147483647 Hz, outside 3000 to 768000 Hz: it plays nothing"},
        {"2999 Hz", withRate(mono, 2999), Plays::Nothing,
         "declares a rate of 2999 Hz, outside 3000 to 768000 Hz: it plays nothing"},
        {"768001 Hz", withRate(mono, 768001), Plays::Nothing,
         "declares a rate of 768001 Hz, outside 3000 to 768000 Hz: it plays nothing"},
        {"second link at 1 Hz", chainedWithSecondAt(1), Plays::Nothing,
         "declares a rate of 1 Hz, outside 3000 to 768000 Hz: it plays nothing"},
        {"no channel", ogg_test::withChannels(mono, 0), Plays::Nothing, ""},  // not Vorbis: null
        {"255 channels at 48000 Hz", ogg_test::withChannels(withRate(mono, 48000), 255), Plays::Nothing,
         "has 255 channels at 48000 Hz, more than 6144000 samples a second to decode: it plays nothing"},
        {"9 channels at 768000 Hz", ogg_test::withChannels(withRate(mono, 768000), 9), Plays::Nothing,
         "has 9 channels at 768000 Hz, more than 6144000 samples a second to decode: it plays nothing"},
        {"second link of 255 channels", chainedWithChannels(255), Plays::Nothing,
         "has 255 channels at 48000 Hz, more than 6144000 samples a second to decode: it plays nothing"},
        {"255 channels at 22050 Hz", ogg_test::withChannels(mono, 255), Plays::Sound, ""},
        {"8 channels at 768000 Hz", ogg_test::withChannels(withRate(mono, 768000), 8), Plays::Sound, ""},
        {"3000 Hz", withRate(mono, 3000), Plays::Sound, ""},
        {"768000 Hz", withRate(mono, 768000), Plays::Sound, ""},
        {"chained", chainedWithSecondAt(48000), Plays::Sound, ""},
        {"junk after its end", withJunk(mono), Plays::Sound, ""},
        // Its first link's codebooks are refused by the decoder, whose
        // next try after that failure used to divide by zero.
        {"a link whose decoder cannot be set up", readBytes(kData + "undecodable_link.ogg"), Plays::Nothing,
         "is damaged: the decoder of its link 1 cannot be set up from its headers, so it plays nothing"},
        // Where a reader starting elsewhere would find a page that a reader
        // from the start reads as comment.
        {"a page inside its comments", withComments({"x=" + std::string(firstPage.begin(), firstPage.end())}),
         Plays::Nothing, "is damaged: a page lies inside another, so it plays nothing"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        auto buffer = AudioBuffer::fromBytes(c.bytes, c.name);
        const std::string err = testing::internal::GetCapturedStderr();
        if (c.name == std::string("no channel")) {
            EXPECT_EQ(buffer, nullptr);
            EXPECT_EQ(err, "Sound \"no channel\" is not Ogg Vorbis: it plays nothing\n");
            continue;
        }
        EXPECT_EQ(err, c.said.empty() ? "" : "Sound \"" + std::string(c.name) + "\" " + c.said + "\n") << c.name;
        ASSERT_TRUE(buffer) << c.name;
        switch (c.plays) {
            case Plays::Nothing: EXPECT_EQ(buffer->frames(), 0u) << c.name; break;
            case Plays::Part:
                EXPECT_GT(buffer->frames(), 0u) << c.name;
                EXPECT_LT(buffer->frames(), whole) << c.name;
                break;
            case Plays::Sound: EXPECT_GT(buffer->frames(), 0u) << c.name; break;
        }
    }
}

// Sound past fifteen minutes (here sixteen links of 59 s each) is cut
// there, and the file is named in one line; fifteen minutes play whole.
TEST(AudioBuffer, ASoundLongerThanFifteenMinutesPlaysItsFirstFifteenAndSaysSo) {
    const auto slow = ogg_test::withRate(readBytes(kGameAudio + "bgm1.ogg"), 3000);  // 176400 frames: 58.8 s
    for (std::size_t links : {15u, 16u}) {
        std::vector<std::uint8_t> bytes;
        for (std::uint32_t i = 0; i < links; ++i) {
            auto link = ogg_test::withSerial(slow, 1000 + i);
            bytes.insert(bytes.end(), link.begin(), link.end());
        }
        testing::internal::CaptureStderr();
        auto buffer = AudioBuffer::fromBytes(bytes, "long");
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(buffer && buffer->streamed()) << links;
        const std::size_t all = SampleConverter::convertedLength(176400, 3000) * links;
        if (links == 15) {
            EXPECT_EQ(buffer->frames(), all);
            EXPECT_EQ(err, "");
        } else {
            EXPECT_EQ(buffer->frames(), 15u * 60 * platform::kMixRate);
            EXPECT_EQ(err, "Sound \"long\" is longer than 15 minutes: it plays its first 15\n");
        }
    }
}

// The library takes about 44 bytes for every comment, however short, and
// holds a packet whole while it is put together (its comments as much
// again): a file with more comments or a larger packet than the reader
// takes in plays nothing, and one line says so, before the library reads
// any of it. Cover art as large as a picture block can hold plays.
TEST(AudioBuffer, MoreCommentsOrALargerPacketThanTheReaderTakesInPlayNothing) {
    const auto mono = readBytes(kData + "mono_22050_440hz.ogg");
    auto withComments = [&](std::vector<std::string> comments) {
        return ogg_test::withComments(mono, ogg_test::commentHeader(comments));
    };
    auto commentOf = [&](std::size_t size) { return ogg_test::withComments(mono, ogg_test::commentHeaderOfSize(size)); };
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::string said;  // after `Sound "<name>" `; none when it plays
    } cases[] = {
        {"65536 comments", withComments(std::vector<std::string>(65536, "a=")), ""},
        {"65537 comments", withComments(std::vector<std::string>(65537, "")),
         "declares 65537 comments, more than 65536: it plays nothing"},
        {"cover art of 24 MiB", commentOf(VorbisSound::kMaxPacketBytes), ""},
        {"comments of 24 MiB and a byte", commentOf(VorbisSound::kMaxPacketBytes + 1),
         "holds a packet of 25165825 bytes, more than 25165824: it plays nothing"},
    };
    const std::size_t frames = AudioBuffer::fromBytes(mono)->frames();
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        auto buffer = AudioBuffer::fromBytes(c.bytes, c.name);
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(buffer) << c.name;
        EXPECT_EQ(buffer->frames(), c.said.empty() ? frames : 0) << c.name;
        EXPECT_EQ(err, c.said.empty() ? "" : "Sound \"" + std::string(c.name) + "\" " + c.said + "\n") << c.name;
    }
}

// A file chaining more streams than are read plays the first ones, and one
// line says so; as many as are read play whole.
TEST(AudioBuffer, AChainOfMoreStreamsThanAreReadPlaysTheFirstOnes) {
    const auto mono = readBytes(kData + "mono_22050_440hz.ogg");
    const std::size_t one = AudioBuffer::fromBytes(mono)->frames();
    for (std::size_t streams : {VorbisSound::kMaxStreams, VorbisSound::kMaxStreams + 1}) {
        std::vector<std::uint8_t> bytes;
        for (std::size_t i = 0; i < streams; ++i) {
            auto link = ogg_test::withSerial(mono, static_cast<std::uint32_t>(1000 + i));
            bytes.insert(bytes.end(), link.begin(), link.end());
        }
        testing::internal::CaptureStderr();
        auto buffer = AudioBuffer::fromBytes(bytes, "chain");
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(buffer) << streams;
        EXPECT_EQ(buffer->frames(), one * VorbisSound::kMaxStreams) << streams;
        EXPECT_EQ(err, streams == VorbisSound::kMaxStreams ? "" : "Sound \"chain\" chains 257 streams: it plays its first 256\n");
    }
}

// A book declares its entries in a few bytes, and the decoder builds each
// entry's code, index and length (and twelve bytes an entry on the stack
// while it does): a sound whose codebooks would pass what the decoder is
// given plays nothing, and one line says so, before the library reads any
// of it, as does one holding a book the decoder would build forever; a
// chain plays the links before the one that would pass it. Books as large
// as the bounds play.
TEST(AudioBuffer, CodebooksLargerThanTheDecoderIsGivenPlayNothing) {
    const auto mono = readBytes(kData + "mono_22050_440hz.ogg");
    auto withBooks = [&](unsigned books, std::uint32_t entries) {
        return ogg_test::withSetup(mono, ogg_test::setupHeader(books, entries));
    };
    auto chain = [&](const std::vector<std::uint8_t>& second) {
        auto bytes = mono;
        const auto link = ogg_test::withSerial(second, 77);
        bytes.insert(bytes.end(), link.begin(), link.end());
        return bytes;
    };
    const std::size_t one = AudioBuffer::fromBytes(mono)->frames();
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::string said;  // after `Sound "<name>" `; none when its books are read
    } cases[] = {
        {"a book of 65536 entries", withBooks(1, 65536), ""},
        {"a book of 65537 entries", withBooks(1, 65537),
         "has a codebook of 65537 entries, more than 65536: it plays nothing"},
        // 48 MiB of the stack, where the player's thread has 8.
        {"a book of 4194304 entries", withBooks(1, 1u << 22),
         "has a codebook of 4194304 entries, more than 65536: it plays nothing"},
        {"102 books of 65536 entries", withBooks(102, 65536), ""},
        {"103 books of 65536 entries", withBooks(103, 65536),
         "has codebooks that would take 67502080 bytes, more than 67108864: it plays nothing"},
        {"a lattice of no dimension", ogg_test::withSetup(mono, ogg_test::setupHeader(1, 2, true)),
         "is damaged: a codebook of values has no dimension, which the decoder would build forever, so it plays "
         "nothing"},
        {"a chain whose second link has a book of 4194304 entries", chain(withBooks(1, 1u << 22)),
         "chains 2 streams: it plays its first 1, the codebooks of the next passing what the decoder is given"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        auto buffer = AudioBuffer::fromBytes(c.bytes, c.name);
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(buffer) << c.name;
        if (c.said.empty()) {
            ASSERT_TRUE(buffer->streamed() || buffer->frames() > 0) << c.name << ": " << err;
            EXPECT_EQ(err.find("codebook"), std::string::npos) << c.name << ": " << err;
            continue;
        }
        EXPECT_EQ(err, "Sound \"" + std::string(c.name) + "\" " + c.said + "\n") << c.name;
        EXPECT_EQ(buffer->frames(), c.said.rfind("chains", 0) == 0 ? one : 0) << c.name;
    }
}

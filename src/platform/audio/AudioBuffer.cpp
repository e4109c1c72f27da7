#include "platform/audio/AudioBuffer.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "platform/audio/SampleConverter.h"
#include "platform/core/FileBytes.h"

namespace platform {

namespace {

// Reads Ogg data straight from memory, so the asset library's bytes never
// touch a temporary file.
struct MemoryStream {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;
};

std::size_t readMemory(void* dest, std::size_t size, std::size_t count, void* source) {
    auto* s = static_cast<MemoryStream*>(source);
    if (size == 0) return 0;
    std::size_t want = size * count;
    std::size_t n = std::min(want, s->size - s->pos);
    std::memcpy(dest, s->data + s->pos, n);
    s->pos += n;
    return n / size;
}

int seekMemory(void* source, ogg_int64_t offset, int whence) {
    auto* s = static_cast<MemoryStream*>(source);
    ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<ogg_int64_t>(s->pos)
                                                                     : static_cast<ogg_int64_t>(s->size);
    ogg_int64_t target = base + offset;
    if (target < 0 || target > static_cast<ogg_int64_t>(s->size)) return -1;
    s->pos = static_cast<std::size_t>(target);
    return 0;
}

long tellMemory(void* source) { return static_cast<long>(static_cast<MemoryStream*>(source)->pos); }

// Decoded sound longer than this is cut: Vorbis packs silence so tightly
// that a small hostile file could otherwise ask for gigabytes. Fifteen
// minutes is about 160 MB once converted.
constexpr double kMaxSeconds = 15 * 60;

constexpr int kBigEndian = std::endian::native == std::endian::big ? 1 : 0;

// One stretch of the stream with a single format (a chained Ogg file may
// change rate or channel count from one link to the next).
struct Run {
    int rate;
    int channels;
    std::vector<std::int16_t> samples;
};

}  // namespace

std::shared_ptr<AudioBuffer> AudioBuffer::fromBytes(const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty()) return nullptr;
    MemoryStream stream{bytes.data(), bytes.size()};
    OggVorbis_File vf;
    ov_callbacks callbacks{readMemory, seekMemory, nullptr, tellMemory};
    if (ov_open_callbacks(&stream, &vf, nullptr, 0, callbacks) != 0) return nullptr;
    // After opening a chained file, libvorbisfile's read position sits past
    // the first link's audio; going back to the start recovers it.
    if (ov_seekable(&vf) && ov_streams(&vf) > 1) ov_pcm_seek(&vf, 0);

    std::vector<Run> runs;
    double seconds = 0;
    int currentLink = -1;
    std::array<char, 8192> chunk;
    for (;;) {
        int link = 0;
        long got = ov_read(&vf, chunk.data(), static_cast<int>(chunk.size()), kBigEndian, 2, 1, &link);
        if (got == OV_HOLE) continue;  // a gap in the data: play on after it
        if (got <= 0) break;           // end, or damage we cannot read past
        if (link != currentLink || runs.empty()) {
            vorbis_info* info = ov_info(&vf, link);
            if (!info || info->channels <= 0 || info->rate <= 0) break;
            runs.push_back(Run{static_cast<int>(info->rate), info->channels, {}});
            currentLink = link;
        }
        Run& run = runs.back();
        std::size_t frames = static_cast<std::size_t>(got) / sizeof(std::int16_t) / run.channels;
        std::size_t room = static_cast<std::size_t>((kMaxSeconds - seconds) * run.rate);
        bool full = frames >= room;
        if (full) frames = room;
        std::size_t count = frames * static_cast<std::size_t>(run.channels);
        std::size_t old = run.samples.size();
        run.samples.resize(old + count);
        std::memcpy(run.samples.data() + old, chunk.data(), count * sizeof(std::int16_t));
        seconds += static_cast<double>(frames) / run.rate;
        if (full) break;
    }
    ov_clear(&vf);

    auto buffer = std::make_shared<AudioBuffer>();
    for (const Run& run : runs) {
        std::size_t frames = run.samples.size() / static_cast<std::size_t>(run.channels);
        SampleConverter::appendConverted(run.samples.data(), frames, run.channels, run.rate, buffer->samples);
    }
    return buffer;
}

std::shared_ptr<AudioBuffer> AudioBuffer::fromFile(const std::string& path) {
    auto bytes = FileBytes::read(path);
    return bytes ? fromBytes(*bytes) : nullptr;
}

}  // namespace platform

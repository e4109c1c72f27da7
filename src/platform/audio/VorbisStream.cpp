#include "platform/audio/VorbisStream.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <numeric>
#include <cstring>

#include "platform/audio/SampleConverter.h"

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

// What the pages of an Ogg stream look like, read a piece at a time so
// that only about a page is copied.
struct PageWalk {
    // The bytes end as a whole stream does: on a page that closes its
    // stream, with no page cut off after it (junk too short to be a page is
    // let be).
    bool whole = false;
    // Nothing but the pages of one stream after another, each page where
    // its stream's count puts it: no junk, no page lost or out of place,
    // no page of another stream in between.
    bool orderly = true;
};

PageWalk walkPages(const std::vector<std::uint8_t>& bytes) {
    PageWalk walk;
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    constexpr std::size_t kPiece = 1 << 16;
    bool open = false;  // a stream has begun and not yet closed
    long serial = 0, next = 0;
    ogg_page page;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t n = std::min(kPiece, bytes.size() - at);
        char* buffer = ogg_sync_buffer(&sync, static_cast<long>(n));
        if (!buffer) break;
        std::memcpy(buffer, bytes.data() + at, n);
        ogg_sync_wrote(&sync, static_cast<long>(n));
        at += n;
        // Pages come out whole and checked; junk between them is skipped.
        for (int r; (r = ogg_sync_pageout(&sync, &page)) != 0;) {
            if (r < 0) {
                walk.orderly = false;
                continue;
            }
            if (ogg_page_bos(&page)) {
                if (open) walk.orderly = false;
                open = true;
                serial = ogg_page_serialno(&page);
            } else if (!open || ogg_page_serialno(&page) != serial || ogg_page_pageno(&page) != next) {
                walk.orderly = false;
            }
            next = ogg_page_pageno(&page) + 1;
            walk.whole = ogg_page_eos(&page) != 0;
            if (walk.whole) open = false;
        }
    }
    const long left = sync.fill - sync.returned;
    if (left >= 4 && std::memcmp(sync.data + sync.returned, "OggS", 4) == 0) walk.whole = false;
    ogg_sync_clear(&sync);
    return walk;
}

// Decoded sound longer than this is cut: Vorbis packs silence so tightly
// that a small hostile file could otherwise play for days.
constexpr double kMaxSeconds = VorbisSound::kMaxMinutes * 60;

constexpr int kBigEndian = std::endian::native == std::endian::big ? 1 : 0;

struct ClearVorbisFile {
    void operator()(OggVorbis_File* vf) const {
        ov_clear(vf);
        delete vf;
    }
};

}  // namespace

// One open decoder over encoded bytes that outlive it. The decoder's state
// is released by ov_clear whichever way the owner goes.
class VorbisFile {
public:
    struct Chunk {
        const std::int16_t* samples;  // interleaved, `channels` a frame
        std::size_t frames;
        int link;
        int rate;
        int channels;
    };

    // Null when the bytes are not Ogg Vorbis.
    static std::unique_ptr<VorbisFile> open(const std::vector<std::uint8_t>& bytes) {
        if (bytes.empty()) return nullptr;
        std::unique_ptr<VorbisFile> file(new VorbisFile(bytes));
        auto vf = std::make_unique<OggVorbis_File>();
        ov_callbacks callbacks{readMemory, seekMemory, nullptr, tellMemory};
        // On failure the library has already cleared what it set up.
        if (ov_open_callbacks(&file->stream_, vf.get(), nullptr, 0, callbacks) != 0) return nullptr;
        file->vf_.reset(vf.release());
        file->undecodableLink_ = file->findUndecodableLink();
        if (file->undecodableLink_ >= 0) return file;
        // After opening a chained file, libvorbisfile's read position sits
        // past the first link's audio; going back to the start recovers it.
        OggVorbis_File* v = file->vf_.get();
        if (ov_seekable(v) && ov_streams(v) > 1) ov_pcm_seek(v, 0);
        return file;
    }

    // The next piece of decoded sound; false at the end, or where damage
    // stops the decoder. A gap in the data is stepped over.
    bool read(Chunk& chunk) {
        for (;;) {
            int link = 0;
            long got = ov_read(vf_.get(), data_.data(), static_cast<int>(data_.size()), kBigEndian, 2, 1, &link);
            if (got == OV_HOLE) continue;
            if (got <= 0) return false;
            vorbis_info* info = ov_info(vf_.get(), link);
            if (!info || info->channels <= 0 || info->rate <= 0 || info->rate > INT_MAX) return false;
            const auto channels = static_cast<std::size_t>(info->channels);
            std::size_t frames = static_cast<std::size_t>(got) / sizeof(std::int16_t) / channels;
            read_ += frames;
            const std::size_t dropped = std::min(skip_, frames);
            skip_ -= dropped;
            frames -= dropped;
            if (frames == 0) continue;
            chunk.samples = reinterpret_cast<const std::int16_t*>(data_.data()) + dropped * channels;
            chunk.channels = info->channels;
            chunk.frames = frames;
            chunk.link = link;
            chunk.rate = static_cast<int>(info->rate);
            return true;
        }
    }

    // The first rate a link declares that cannot be played, 0 when all can.
    long unplayableRate() const {
        for (long link = 0; link < ov_streams(vf_.get()); ++link) {
            vorbis_info* info = ov_info(vf_.get(), static_cast<int>(link));
            if (info && !SampleConverter::playable(info->rate)) return info->rate;
        }
        return 0;
    }

    // The first link whose decoder cannot be set up from its headers, -1
    // when every link's can (found when the file was opened).
    int undecodableLink() const { return undecodableLink_; }

    // The first link with more channels than its rate leaves room for.
    VorbisSound::Layout tooManyChannels() const {
        for (long link = 0; link < ov_streams(vf_.get()); ++link) {
            vorbis_info* info = ov_info(vf_.get(), static_cast<int>(link));
            if (info && info->channels > 0 && info->rate > VorbisSound::kMaxSamplesPerSecond / info->channels)
                return {info->channels, info->rate};
        }
        return {};
    }

    // Moves to a source frame counted over the whole stream by the
    // library's own seeking, which finds its way by the pages' positions.
    bool seek(std::size_t frame) {
        skip_ = 0;
        return ov_pcm_seek(vf_.get(), static_cast<ogg_int64_t>(frame)) == 0;
    }
    // Moves to a source frame not yet read by decoding up to it: slower,
    // but it goes where reading from the start goes whatever the pages
    // hold, where the library's seeking can be led astray by damaged pages
    // (and by some, read memory it does not own).
    void skipTo(std::size_t frame) { skip_ = frame - std::min(frame, read_); }

    // The library's own count of the frames read (which it takes from the
    // pages' positions, as its seeking does) agrees with the frames read
    // since opening: its seeking lands where reading from the start would.
    bool inStep() const { return ov_pcm_tell(vf_.get()) == static_cast<ogg_int64_t>(read_); }

private:
    explicit VorbisFile(const std::vector<std::uint8_t>& bytes) : stream_{bytes.data(), bytes.size()} {}

    // Sets each link's decoder up once, before anything is read. A link
    // whose set-up fails must never reach the library's reading: the failed
    // set-up leaves its codebooks half built, and the next one (the first
    // read, or a seek) then decodes with empty codebooks and divides by
    // zero. A set-up that works builds the tables the link's reading would
    // build anyway, and the library keeps them for it.
    int findUndecodableLink() const {
        for (long link = 0; link < ov_streams(vf_.get()); ++link) {
            vorbis_info* info = ov_info(vf_.get(), static_cast<int>(link));
            // A link whose headers could not be read holds no set-up: the
            // library passes over it.
            if (!info || !info->codec_setup) continue;
            vorbis_dsp_state dsp;
            if (vorbis_synthesis_init(&dsp, info) != 0) return static_cast<int>(link);
            vorbis_dsp_clear(&dsp);
        }
        return -1;
    }

    MemoryStream stream_;
    std::unique_ptr<OggVorbis_File, ClearVorbisFile> vf_;
    std::size_t read_ = 0;  // frames decoded since opening (those after a seek not counted)
    std::size_t skip_ = 0;  // frames still to drop before a chunk is given
    int undecodableLink_ = -1;
    alignas(std::int16_t) std::array<char, 8192> data_;
};

std::shared_ptr<const VorbisSound> VorbisSound::scan(std::shared_ptr<const std::vector<std::uint8_t>> bytes) {
    if (!bytes) return nullptr;
    auto file = VorbisFile::open(*bytes);
    if (!file) return nullptr;
    auto sound = std::make_shared<VorbisSound>();
    const PageWalk walk = walkPages(*bytes);
    sound->whole_ = walk.whole;
    sound->orderly_ = walk.whole && walk.orderly;
    sound->bytes_ = std::move(bytes);
    sound->unplayableRate_ = file->unplayableRate();
    if (sound->unplayableRate_ == 0) sound->tooManyChannels_ = file->tooManyChannels();
    if (sound->unplayableRate_ != 0 || sound->tooManyChannels_.channels != 0) return sound;
    sound->undecodableLink_ = file->undecodableLink();
    if (sound->undecodableLink_ >= 0) return sound;

    std::vector<Run>& runs = sound->runs_;
    double seconds = 0;
    int currentLink = -1;
    std::size_t source = 0;
    VorbisFile::Chunk chunk{};
    while (file->read(chunk)) {
        // Pages whose positions disagree with the sound they hold (none
        // given, or wrong) would lead the library's seeking astray.
        if (!file->inStep()) sound->orderly_ = false;
        if (chunk.link != currentLink || runs.empty()) {
            runs.push_back(Run{chunk.link, chunk.rate, chunk.channels, source, 0, 0, 0});
            currentLink = chunk.link;
        }
        Run& run = runs.back();
        std::size_t frames = chunk.frames;
        auto room = static_cast<std::size_t>((kMaxSeconds - seconds) * run.rate);
        bool full = frames >= room;
        if (full) frames = room;
        run.sourceFrames += frames;
        source += frames;
        seconds += static_cast<double>(frames) / run.rate;
        if (full) {
            // Cut only when there was more to come.
            sound->cutAtLimit_ = frames < chunk.frames || file->read(chunk);
            break;
        }
    }
    std::size_t start = 0;
    for (Run& run : runs) {
        run.start = start;
        run.frames = SampleConverter::convertedLength(run.sourceFrames, run.rate);
        start += run.frames;
    }
    sound->frames_ = start;
    return sound;
}

VorbisStream::VorbisStream(std::shared_ptr<const VorbisSound> sound) : sound_(std::move(sound)) {
    buffer_.reserve(kBufferFrames * kMixChannels);
    seek(0);
}

VorbisStream::~VorbisStream() { delete spare_.exchange(nullptr); }

namespace {
std::atomic<std::size_t> setUpWhileReading{0};
}  // namespace

std::size_t VorbisStream::decodersSetUpWhileReading() { return setUpWhileReading; }

void VorbisStream::prepare() {
    if (sound_->orderly() || spare_.load() != nullptr) return;
    auto file = VorbisFile::open(sound_->bytes());
    VorbisFile* none = nullptr;
    if (file && spare_.compare_exchange_strong(none, file.get())) file.release();
}

std::unique_ptr<VorbisFile> VorbisStream::startDecoder() {
    if (VorbisFile* spare = spare_.exchange(nullptr)) {
        spareTaken_ = true;
        return std::unique_ptr<VorbisFile>(spare);
    }
    if (started_) ++setUpWhileReading;
    started_ = true;
    return VorbisFile::open(sound_->bytes());
}

void VorbisStream::startRun(std::size_t run, std::size_t offset) {
    run_ = run;
    const auto& runs = sound_->runs();
    if (run >= runs.size()) return;
    const VorbisSound::Run& r = runs[run];
    offset = std::min(offset, r.frames);
    auto sourceOffset = static_cast<std::size_t>(static_cast<unsigned long long>(offset) *
                                                 static_cast<unsigned long long>(r.rate) / kMixRate);
    // The converter is kept from one stretch (or one play) to the next when
    // the format stays, so a sound that loops allocates nothing more.
    if (converter_ && converter_->channels() == r.channels && converter_->rate() == r.rate) {
        converter_->restart(r.frames - offset);
    } else {
        converter_ = std::make_unique<SampleConverter>(r.channels, r.rate, r.frames - offset);
    }
    sourceLeft_ = r.sourceFrames - std::min(sourceOffset, r.sourceFrames);
}

void VorbisStream::seek(std::size_t pos) {
    decodePos_ = pos;
    exhausted_ = false;
    const auto& runs = sound_->runs();
    // A stream in good order keeps its decoder and is moved by the
    // library's seeking, back to the start too (a loop costs a seek, not
    // the decoder's whole set-up on the audio thread). Any other is decoded
    // from its start up to there, on a decoder set up afresh (the spare
    // made ready by `prepare`, when there is one): the library's seeking,
    // even back to the start, is led astray by damaged pages.
    const bool decodeUpTo = !sound_->orderly();
    if (file_ && !decodeUpTo && pos == 0 && !file_->seek(0)) file_.reset();
    if (!file_ || decodeUpTo) {
        file_ = startDecoder();
        if (!file_) exhausted_ = true;
    }
    if (runs.empty()) return;
    // The stretch holding `pos` (past the end: the last one, which then
    // gives nothing).
    std::size_t run = 0;
    while (run + 1 < runs.size() && pos >= runs[run].start + runs[run].frames) ++run;
    const VorbisSound::Run& r = runs[run];
    std::size_t offset = std::min(pos - std::min(pos, r.start), r.frames);
    if (pos == 0) {
        startRun(run, 0);
        return;
    }

    // Decoding starts a little before `pos`, at a source frame that falls
    // on a whole mixing frame, and what comes before `pos` is dropped: the
    // converter is then settled and in step, and plays as it would have
    // from the beginning. A rate with no such frame nearby starts right
    // at `pos`, up to a fraction of a frame out of step.
    using Wide = unsigned long long;
    const Wide rate = static_cast<Wide>(r.rate), ours = kMixRate;
    const Wide step = rate / std::gcd(rate, ours);  // source frames between whole mixing frames
    const Wide warmUp = SampleConverter::reach(r.rate);
    Wide source = static_cast<Wide>(offset) * rate / ours;
    std::size_t startOffset = offset;
    if (step <= 4096) {
        source = (source > warmUp ? source - warmUp : 0) / step * step;
        startOffset = static_cast<std::size_t>(source * ours / rate);
    }
    const std::size_t target = r.sourceStart + static_cast<std::size_t>(std::min<Wide>(source, r.sourceFrames));
    if (file_ && decodeUpTo) {
        file_->skipTo(target);
    } else if (file_ && !file_->seek(target)) {
        exhausted_ = true;
    }
    startRun(run, startOffset);
    decodePos_ = r.start + startOffset;
    while (decodePos_ < pos) {
        buffer_.clear();
        if (decodeInto(buffer_, std::min(kBufferFrames, pos - decodePos_)) == 0) break;
    }
    buffer_.clear();
}

void VorbisStream::readMore() {
    VorbisFile::Chunk chunk{};
    if (!file_ || !file_->read(chunk)) {
        exhausted_ = true;
        return;
    }
    const VorbisSound::Run& run = sound_->runs()[run_];
    if (chunk.link != run.link || chunk.channels != run.channels || chunk.rate != run.rate) {
        // Not where the first pass found this stretch (a seek landed
        // elsewhere in a damaged stream): silence rather than a wrong sound.
        exhausted_ = true;
        return;
    }
    std::size_t n = std::min(chunk.frames, sourceLeft_);
    converter_->push(chunk.samples, n);
    sourceLeft_ -= n;
}

std::size_t VorbisStream::decodeInto(std::vector<std::int16_t>& out, std::size_t wanted) {
    std::size_t total = sound_->frames();
    wanted = std::min(wanted, total - std::min(total, decodePos_));
    std::size_t got = 0;
    while (got < wanted) {
        if (!converter_ || run_ >= sound_->runs().size()) {
            // Past the last stretch (cannot happen below the length).
            out.resize(out.size() + (wanted - got) * kMixChannels, 0);
            got = wanted;
            break;
        }
        if (converter_->done()) {
            startRun(run_ + 1, 0);
            continue;
        }
        std::size_t n = converter_->pull(out, wanted - got);
        got += n;
        if (n > 0) continue;
        if (exhausted_ || sourceLeft_ == 0) {
            converter_->endInput();
        } else {
            readMore();
        }
    }
    decodePos_ += got;
    return got;
}

const std::int16_t* VorbisStream::framesAt(std::size_t pos, std::size_t& count) {
    std::size_t buffered = buffer_.size() / kMixChannels;
    if (pos < bufferStart_ || pos >= bufferStart_ + buffered) {
        if (pos != decodePos_) seek(pos);
        buffer_.clear();
        bufferStart_ = pos;
        buffered = decodeInto(buffer_, kBufferFrames);
    }
    if (buffered == 0) {
        // Asked past the end: silence.
        static const std::array<std::int16_t, 2 * 256> kSilence{};
        count = std::min<std::size_t>(count, 256);
        return kSilence.data();
    }
    std::size_t offset = pos - bufferStart_;
    count = std::min(count, buffered - offset);
    return buffer_.data() + offset * kMixChannels;
}

void VorbisStream::decodeAll(std::vector<std::int16_t>& out) {
    if (decodePos_ != 0) seek(0);
    std::size_t total = sound_->frames();
    out.reserve(out.size() + total * kMixChannels);
    decodeInto(out, total);
}

}  // namespace platform

/*
 * Gives a drawing surface its zeroed pixel buffer: on Unix, anonymous private pages mapped for it
 * when asked for its own pages and at least 256 KiB are needed, otherwise heap memory from calloc,
 * or a caller's buffer that it only points at. The Held tag set when the buffer is taken is what
 * release later uses to choose munmap, free or nothing. giveBack works only on mapped buffers.
 * Moves hand over pointer, count and tag, and leave the source empty and tagged Heap, so its later
 * release just frees a null pointer.
 */
#include "platform/render/SurfacePixels.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__unix__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace platform {

namespace {
// From this size on a surface takes its own pages (well above the heap's
// small blocks, well below a frame).
constexpr std::size_t kMappedBytes = std::size_t(256) << 10;
}  // namespace

// A count of zero leaves data_ null and the tag Heap.
SurfacePixels::SurfacePixels(std::size_t count, Pages pages) : size_(count) {
    if (count == 0) return;
    // Without this check the byte count below could wrap around and come out too small.
    if (count > SIZE_MAX / sizeof(std::uint32_t)) throw std::bad_alloc();
    const std::size_t bytes = count * sizeof(std::uint32_t);
#if defined(__unix__)
    // If mmap fails, this falls through to calloc rather than throwing.
    if (pages == Pages::Own && bytes >= kMappedBytes) {
        void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p != MAP_FAILED) {
            data_ = static_cast<std::uint32_t*>(p);
            held_ = Held::Mapped;
            return;
        }
    }
#endif
    // calloc zeroes the memory, as fresh anonymous pages are zero, so both paths give zeroed
    // pixels.
    data_ = static_cast<std::uint32_t*>(std::calloc(count, sizeof(std::uint32_t)));
    if (!data_) throw std::bad_alloc();
}

SurfacePixels SurfacePixels::borrowed(std::uint32_t* pixels, std::size_t count) {
    SurfacePixels s;
    // A null buffer gives an empty surface tagged Heap, which release treats as freeing null.
    if (!pixels) return s;
    s.data_ = pixels;
    s.size_ = count;
    s.held_ = Held::Borrowed;
    return s;
}

SurfacePixels::~SurfacePixels() { release(); }

SurfacePixels::SurfacePixels(SurfacePixels&& other) noexcept
    : data_(other.data_), size_(other.size_), held_(other.held_) {
    other.data_ = nullptr;
    other.size_ = 0;
    other.held_ = Held::Heap;
}

SurfacePixels& SurfacePixels::operator=(SurfacePixels&& other) noexcept {
    if (this != &other) {
        release();
        data_ = other.data_;
        size_ = other.size_;
        held_ = other.held_;
        other.data_ = nullptr;
        other.size_ = 0;
        other.held_ = Held::Heap;
    }
    return *this;
}

bool SurfacePixels::giveBack(std::size_t first, std::size_t count) {
    if (held_ != Held::Mapped) return false;
#if defined(__unix__)
    // Clamping keeps the range inside the buffer: with size 1000, first 1200 and count 50, first
    // becomes 1000 and count becomes 0, so nothing is given back.
    first = std::min(first, size_);
    count = std::min(count, size_ - first);
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(data_ + first);
    const auto end = reinterpret_cast<std::uintptr_t>(data_ + first + count);
    // Rounds the start up and the end down to page boundaries, so only whole pages are dropped.
    // With 4096-byte pages, begin 0x1010 and end 0x3100 give from 0x2000 and to 0x3000, which is
    // one page.
    const std::uintptr_t from = (begin + page - 1) & ~(page - 1), to = end & ~(page - 1);
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
    return true;
#else
    (void)first;
    (void)count;
    return false;
#endif
}

void SurfacePixels::release() {
    switch (held_) {
        case Held::Borrowed:
            break;
        case Held::Mapped:
#if defined(__unix__)
            ::munmap(data_, size_ * sizeof(std::uint32_t));
#endif
            break;
        case Held::Heap:
            std::free(data_);
            break;
    }
    // Resetting the fields lets the destructor and move assignment call release on an already
    // emptied surface.
    data_ = nullptr;
    size_ = 0;
    held_ = Held::Heap;
}

}  // namespace platform

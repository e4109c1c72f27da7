/*
 * Gives bitmaps pixel memory: on Unix, blocks of 1 MiB or more get anonymous mappings with
 * large-page advice, and smaller ones use malloc. freePixels must get the size that was allocated,
 * since that size alone picks munmap or free.
 */
#include "platform/render/PixelAllocator.h"

#include <cstdlib>

#if defined(__unix__)
#include <sys/mman.h>
#endif

#include "platform/core/LargePages.h"

namespace platform {

namespace {
// From this size on a bitmap's pixels take pages of their own.
constexpr std::size_t kOwnPagesBytes = std::size_t(1) << 20;
}  // namespace

void* allocatePixels(std::size_t bytes) {
#if defined(__unix__)
    if (bytes >= kOwnPagesBytes) {
        void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        adviseLargePages(p, bytes);
        return p;
    }
#endif
    // malloc(0) may return null, which would read as failure here, so a zero size asks for one
    // byte.
    void* p = std::malloc(bytes ? bytes : 1);
    if (!p) throw std::bad_alloc();
    return p;
}

void freePixels(void* p, std::size_t bytes) noexcept {
    if (!p) return;
#if defined(__unix__)
    if (bytes >= kOwnPagesBytes) {
        ::munmap(p, bytes);
        return;
    }
#endif
    std::free(p);
}

bool pixelsComeZeroed(std::size_t bytes) noexcept {
#if defined(__unix__)
    // Anonymous mappings start zero-filled, while malloc memory does not.
    return bytes >= kOwnPagesBytes;
#else
    (void)bytes;
    return false;
#endif
}

}  // namespace platform

/*
 * Rounds the area inward to 2 MiB boundaries and passes only the whole large pages inside it to
 * madvise; where MADV_HUGEPAGE is not defined it does nothing.
 */
#include "platform/core/LargePages.h"

#include <cstdint>

#if defined(__unix__)
#include <sys/mman.h>
#endif

namespace platform {

void adviseLargePages(void* data, std::size_t bytes) noexcept {
#if defined(MADV_HUGEPAGE)
    constexpr std::size_t kLarge = std::size_t(2) << 20;
    if (!data || bytes < 2 * kLarge) return;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    // Start rounded up, end rounded down: from 0x1F0000 with 6 MiB, first is 0x200000 and end is
    // 0x600000, so two pages.
    const std::uintptr_t first = (begin + kLarge - 1) & ~(kLarge - 1), end = (begin + bytes) & ~(kLarge - 1);
    if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

}  // namespace platform

#pragma once
#include <cstddef>

namespace platform {

// Asks the system to back the whole 2 MiB pages inside [data, data + bytes)
// with large pages, if it offers them on request: memory written whole soon
// after it is taken (a file read into memory, a picture drawn whole) then
// costs a few page faults instead of one every four kilobytes, which some
// systems (virtual machines above all) charge dearly for. Only a hint; an
// area under 4 MiB is left as it is.
void adviseLargePages(void* data, std::size_t bytes) noexcept;

}  // namespace platform

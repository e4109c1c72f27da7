#pragma once
#include <cstddef>
#include <cstdint>

namespace platform {

// The zeroed pixels of one drawing surface. A large one takes fresh pages
// of its own from the system, which use no memory until drawn on; others
// (a target's own, often short-lived) come from the heap. A surface can
// also stand for pixels owned elsewhere (a window's), which it never frees.
class SurfacePixels {
public:
    enum class Pages { Heap, Own };
    SurfacePixels() = default;
    SurfacePixels(std::size_t count, Pages pages);
    static SurfacePixels borrowed(std::uint32_t* pixels, std::size_t count);
    ~SurfacePixels();
    SurfacePixels(SurfacePixels&& other) noexcept;
    SurfacePixels& operator=(SurfacePixels&& other) noexcept;
    SurfacePixels(const SurfacePixels&) = delete;
    SurfacePixels& operator=(const SurfacePixels&) = delete;

    std::uint32_t* data() { return data_; }
    const std::uint32_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    // Gives the pages wholly within pixels [first, first + count) back to
    // the system: they read as zero again, and take no memory until drawn
    // on. Only a surface of its own pages can; true when it did.
    bool giveBack(std::size_t first, std::size_t count);
    std::uint32_t& operator[](std::size_t i) { return data_[i]; }
    const std::uint32_t& operator[](std::size_t i) const { return data_[i]; }

private:
    enum class Held { Heap, Mapped, Borrowed };
    void release();
    std::uint32_t* data_ = nullptr;
    std::size_t size_ = 0;
    Held held_ = Held::Heap;
};

}  // namespace platform

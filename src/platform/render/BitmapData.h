#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Expected.h"
#include "platform/render/Geom.h"
#include "platform/render/PixelAllocator.h"

namespace platform {

class RenderTarget;

// 32-bit ARGB pixels without premultiplication, so fills and read-backs are
// exact. Empty (0 by 0) bitmaps are legal and every operation on them is a
// no-op. `version()` changes whenever the pixels change, so renderers can keep
// derived copies.
class BitmapData {
public:
    // A new bitmap is transparent and filled with opaque white unless told
    // otherwise. A negative side counts as 0; a size beyond the limits below
    // throws std::invalid_argument rather than exhausting memory.
    BitmapData(int width, int height, bool transparent = true, std::uint32_t fillColor = 0xFFFFFFFF);

    // A copy is a new picture: it takes a version of its own, as does a
    // bitmap that is assigned another's pixels.
    BitmapData(const BitmapData& other);
    BitmapData& operator=(const BitmapData& other);
    BitmapData(BitmapData&& other) noexcept = default;
    BitmapData& operator=(BitmapData&& other) noexcept;

    // The limits of a mature display-list platform: 8191 pixels a side and
    // 16,777,215 pixels in all (64 MiB of pixels).
    static constexpr int kMaxSide = 8191;
    static constexpr long long kMaxPixels = 16'777'215;
    static bool sizeAllowed(long long width, long long height) {
        return width <= kMaxSide && height <= kMaxSide && width * height <= kMaxPixels;
    }

    int width() const { return width_; }
    int height() const { return height_; }
    bool transparent() const { return transparent_; }
    Rectangle rect() const { return {0, 0, double(width_), double(height_)}; }

    std::uint32_t getPixel32(int x, int y) const;
    void setPixel32(int x, int y, std::uint32_t argb);
    void fillRect(const Rectangle& r, std::uint32_t argb);

    // Copies a rectangle of `source` to `dest`. Without mergeAlpha the pixels
    // are replaced; with mergeAlpha they are blended over. An alpha bitmap's
    // alpha (read from alphaPoint onwards, (0, 0) when absent) multiplies the
    // source alpha first; only pixels that the alpha bitmap covers are copied.
    void copyPixels(const BitmapData& source, const Rectangle& sourceRect, const Point& dest,
                    const BitmapData* alphaBitmap = nullptr, const Point* alphaPoint = nullptr,
                    bool mergeAlpha = false);

    // Renders a bitmap into this bitmap through a matrix and colour
    // transform, without smoothing unless asked. `clip` is in this bitmap's
    // pixels. Pixels the drawing does not touch keep their exact values; an
    // opaque bitmap stays opaque. (A display object is drawn with
    // drawToBitmap, on the display list's side.)
    void draw(const BitmapData& source, const Matrix* matrix = nullptr, const ColorTransform* ct = nullptr,
              BlendMode blend = BlendMode::NORMAL, const Rectangle* clip = nullptr, bool smoothing = false);

    // Draws into this bitmap through a premultiplied render target: `paint`
    // gets a target that holds the pixels of `area` (this bitmap's pixels
    // within `clip`, or all of them) with its top-left corner at the area's,
    // and only the pixels it changed are written back, so the others keep
    // their exact straight values and an opaque bitmap stays opaque.
    using TargetPainter = std::function<void(RenderTarget& target, const PixelRect& area)>;
    void drawThroughTarget(const Rectangle* clip, const TargetPainter& paint);

    void colorTransform(const Rectangle& r, const ColorTransform& ct);

    std::shared_ptr<BitmapData> clone() const;

    // Decodes a PNG or JPEG picture (or a BMP one) from its bytes, by
    // content, not by name. Returns null when the bytes are no such picture,
    // are damaged or declare a size beyond the limits above, with the
    // reason in a few words ("it is damaged (...)"). A picture given is never null.
    static Expected<std::shared_ptr<BitmapData>> fromBytes(const std::vector<std::uint8_t>& bytes);

    // Raw straight ARGB pixels, row after row. Handing out the writable form
    // counts as a change of the whole bitmap (the version moves on), so
    // renderers never keep a stale derived copy; write through it before the
    // next frame is drawn.
    std::uint32_t* pixels() {
        realize();
        touch();
        return pixels_.data();
    }
    const std::uint32_t* pixels() const {
        realize();
        return pixels_.data();
    }
    // The writable pixels for a change that stays inside `area`: only that
    // area counts as changed, so a renderer redraws just it. Nothing counts
    // as changed when the area lies outside the bitmap; write nothing then.
    std::uint32_t* pixelsChangedIn(const PixelRect& area) {
        realize();
        touch(area);
        return pixels_.data();
    }

    // A bitmap filled with one colour and not drawn on since holds no pixels
    // of its own (a full-stage overlay or a blank canvas costs nothing until
    // something is drawn on it); readers that can use the colour ask here.
    bool solid() const { return solid_; }
    std::uint32_t solidColor() const { return solidColor_; }

    // Versions are unique across all bitmaps of the process and move on with
    // every change, so a (bitmap, version) pair names one exact picture.
    std::uint64_t version() const { return version_; }
    // Counts the whole bitmap, or only `area`, as changed.
    void touch();
    void touch(const PixelRect& area);
    // Adds to `out` the areas changed after version `since` (none when it is
    // the current version). Returns false when they are no longer known (a
    // whole-bitmap change came between, or too many changes to keep): the
    // caller must then count the whole bitmap as changed.
    bool changesSince(std::uint64_t since, std::vector<PixelRect>& out) const;

    // A version no bitmap has had, for other pictures the compositor tells
    // apart by version (the premultiplied pictures of vector drawings).
    static std::uint64_t nextVersion();

private:
    int width_;
    int height_;
    bool transparent_;
    // Gives a solid bitmap its pixels.
    void realize() const;

    mutable PixelVector pixels_;
    mutable bool solid_ = true;
    std::uint32_t solidColor_ = 0;
    std::uint64_t version_ = nextVersion();
    // The areas changed since version knownSince_, oldest first: what a
    // renderer that drew an earlier version must draw again. Kept short;
    // bitmaps that never change after decoding keep none.
    struct Change {
        std::uint64_t version;  // the version this change made
        PixelRect area;
    };
    std::vector<Change> changes_;
    std::uint64_t knownSince_ = version_;
};

using BitmapDataPtr = std::shared_ptr<BitmapData>;

}  // namespace platform

/*
 * Plain value types for geometry and colour: points and rectangles in doubles, affine matrices,
 * colour transforms, whole-pixel rectangles and the blend modes. A Matrix maps points and bounds
 * rectangles, a ColorTransform composes channel maps, and a PixelRect clips and unites pixel
 * areas. None holds shared state; Matrix, ColorTransform and PixelRect compare member by member.
 */
#pragma once
#include <algorithm>
#include <cmath>

namespace platform {

struct Point {
    double x = 0;
    double y = 0;
};

struct Rectangle {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    // A zero or negative side counts as empty, so a rectangle of negative size is treated as empty
    // rather than flipped.
    bool isEmpty() const { return width <= 0 || height <= 0; }
    bool contains(double px, double py) const {
        // Half-open: the left and top edges are inside and the right and bottom ones are not, so a
        // point on an edge two rectangles share lies in only one of them.
        return px >= x && py >= y && px < x + width && py < y + height;
    }
    double right() const { return x + width; }
    double bottom() const { return y + height; }
    // Smallest rectangle holding both; an empty side is ignored.
    Rectangle united(const Rectangle& o) const {
        if (isEmpty()) return o;
        if (o.isEmpty()) return *this;
        double l = std::min(x, o.x), t = std::min(y, o.y);
        double r = std::max(right(), o.right()), b = std::max(bottom(), o.bottom());
        return {l, t, r - l, b - t};
    }
};

// Affine transform: x' = a*x + c*y + tx, y' = b*x + d*y + ty.
struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    void identity() { *this = Matrix{}; }
    // Adds to the translation directly, so the shift happens after the existing transform, in
    // output space.
    void translate(double dx, double dy) { tx += dx; ty += dy; }
    // Scales the whole x row (a, c, tx) by sx and the y row by sy, so the scale applies after the
    // transform: with a = 1 and tx = 5, scale(2, 1) maps x = 0 to 10.
    void scale(double sx, double sy) {
        a *= sx; c *= sx; tx *= sx;
        b *= sy; d *= sy; ty *= sy;
    }
    // This transform followed by `m`.
    Matrix concat(const Matrix& m) const {
        // With this a scale of 2 (a = 2) and m a shift of tx = 3, the result has a = 2 and tx = 3,
        // so x = 1 maps to 5.
        return {a * m.a + b * m.c, a * m.b + b * m.d, c * m.a + d * m.c, c * m.b + d * m.d,
                tx * m.a + ty * m.c + m.tx, tx * m.b + ty * m.d + m.ty};
    }
    Point apply(double x, double y) const { return {a * x + c * y + tx, b * x + d * y + ty}; }
    bool invert(Matrix& out) const {
        double det = a * d - b * c;
        // A zero determinant means the transform flattens the plane, so there is no inverse and
        // `out` is left untouched.
        if (det == 0) return false;
        out.a = d / det;
        out.b = -b / det;
        out.c = -c / det;
        out.d = a / det;
        // The inverse's translation is the negated tx, ty carried through the inverse's linear
        // part, so the inverse maps apply(x, y) back to (x, y).
        out.tx = -(out.a * tx + out.c * ty);
        out.ty = -(out.b * tx + out.d * ty);
        return true;
    }
    Rectangle transformRect(const Rectangle& r) const {
        // All four corners are mapped because rotation or skew can put any of them at an extreme;
        // the result is their axis-aligned bounds.
        Point p[4] = {apply(r.x, r.y), apply(r.right(), r.y), apply(r.x, r.bottom()), apply(r.right(), r.bottom())};
        double l = p[0].x, t = p[0].y, rr = p[0].x, bb = p[0].y;
        for (auto& q : p) {
            l = std::min(l, q.x); t = std::min(t, q.y);
            rr = std::max(rr, q.x); bb = std::max(bb, q.y);
        }
        return {l, t, rr - l, bb - t};
    }
    bool operator==(const Matrix&) const = default;
};

// Eight unclamped numbers: the multipliers then the offsets (0..255 scale).
// A colour channel becomes clamp(channel * multiplier + offset).
struct ColorTransform {
    double redMultiplier = 1, greenMultiplier = 1, blueMultiplier = 1, alphaMultiplier = 1;
    double redOffset = 0, greenOffset = 0, blueOffset = 0, alphaOffset = 0;

    bool isIdentity() const {
        return redMultiplier == 1 && greenMultiplier == 1 && blueMultiplier == 1 && alphaMultiplier == 1 &&
               redOffset == 0 && greenOffset == 0 && blueOffset == 0 && alphaOffset == 0;
    }
    // `inner` applied first, then this one.
    ColorTransform concat(const ColorTransform& inner) const {
        ColorTransform r;
        r.redMultiplier = redMultiplier * inner.redMultiplier;
        r.greenMultiplier = greenMultiplier * inner.greenMultiplier;
        r.blueMultiplier = blueMultiplier * inner.blueMultiplier;
        r.alphaMultiplier = alphaMultiplier * inner.alphaMultiplier;
        // The inner offset is scaled by the outer multiplier. Inner 0.5 and 10 with outer 2 and 5
        // give 1 and 25. No clamp happens between the two.
        r.redOffset = redOffset + redMultiplier * inner.redOffset;
        r.greenOffset = greenOffset + greenMultiplier * inner.greenOffset;
        r.blueOffset = blueOffset + blueMultiplier * inner.blueOffset;
        r.alphaOffset = alphaOffset + alphaMultiplier * inner.alphaOffset;
        return r;
    }
    bool operator==(const ColorTransform&) const = default;
};

// A rectangle of whole pixels, [x0, x1) by [y0, y1).
struct PixelRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
    // The product is taken in long long so that large sides cannot overflow int.
    long long area() const { return empty() ? 0 : static_cast<long long>(x1 - x0) * (y1 - y0); }
    PixelRect intersected(const PixelRect& o) const {
        // Disjoint rectangles give inverted sides (x0 > x1). empty() reports this, so callers test
        // it rather than use the sides.
        return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
    }
    bool intersects(const PixelRect& o) const { return !intersected(o).empty(); }
    PixelRect united(const PixelRect& o) const {
        // Empty inputs are skipped so their coordinates never stretch the union.
        if (empty()) return o;
        if (o.empty()) return *this;
        return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
    }
    bool contains(const PixelRect& o) const {
        // An empty rectangle counts as contained by any rectangle, even an empty one.
        return o.empty() || (x0 <= o.x0 && y0 <= o.y0 && x1 >= o.x1 && y1 >= o.y1);
    }
    // The pixels of a rectangle in double coordinates (edges rounded down).
    static PixelRect of(const Rectangle& r);
    // Every pixel a rectangle touches, even in part (edges rounded outwards).
    static PixelRect covering(const Rectangle& r);
    bool operator==(const PixelRect&) const = default;
};

enum class BlendMode { NORMAL, LAYER, ADD, MULTIPLY, SCREEN, LIGHTEN, DARKEN, DIFFERENCE, SUBTRACT, INVERT, ALPHA, ERASE, OVERLAY, HARDLIGHT };

}  // namespace platform

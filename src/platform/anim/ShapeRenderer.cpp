#include "platform/anim/ShapeRenderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define NINE_GRADIENT_AVX2 1
#endif

namespace platform {

namespace {

// Gradients are defined on a square of 32768 twips centred on the origin.
constexpr double kGradientHalf = 819.2;
// Cairo works in 24.8 fixed point; keep coordinates well inside it.
constexpr double kCoordLimit = 1.0e6;
// Pixel coordinates of a picture stay inside this range.
constexpr double kCanvasLimit = kCoordLimit;

double clampCoord(double v) { return std::clamp(v, -kCoordLimit, kCoordLimit); }

// Cairo refuses (and then ignores all further drawing on) a transform that
// squeezes space flat or overflows; such a drawing covers nothing anyway.
bool usable(const Matrix& m) {
    double det = m.a * m.d - m.b * m.c;
    return std::isfinite(det) && det != 0 && std::abs(m.a) < kCoordLimit && std::abs(m.b) < kCoordLimit &&
           std::abs(m.c) < kCoordLimit && std::abs(m.d) < kCoordLimit;
}

cairo_matrix_t toCairo(const Matrix& m) {
    cairo_matrix_t c;
    cairo_matrix_init(&c, m.a, m.b, m.c, m.d, clampCoord(m.tx), clampCoord(m.ty));
    return c;
}

void setRgba(cairo_t* cr, std::uint32_t rgb, double alpha) {
    cairo_set_source_rgba(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0,
                          std::clamp(alpha, 0.0, 1.0));
}

// A premultiplied copy of a picture for cairo. A drawing is played once for
// each band of rows it is rasterised in: the copies of the last few pictures
// (named by their versions) are kept.
CairoSurface surfaceOf(const BitmapData& bmp) {
    static thread_local std::array<std::pair<std::uint64_t, CairoSurface>, 4> made;
    static thread_local std::size_t next = 0;
    for (const auto& [version, copy] : made)
        if (copy && version == bmp.version()) return CairoSurface(cairo_surface_reference(copy.get()));
    CairoSurface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, bmp.width(), bmp.height()));
    cairo_surface_t* s = surface.get();
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) return surface;
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < bmp.height(); ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
        const std::uint32_t* src = bmp.pixels() + static_cast<std::size_t>(y) * bmp.width();
        for (int x = 0; x < bmp.width(); ++x) {
            std::uint32_t p = src[x];
            std::uint32_t a = bmp.transparent() ? p >> 24 : 255;
            auto pm = [a](std::uint32_t c) { return (c * a + 127) / 255; };
            row[x] = (a << 24) | (pm((p >> 16) & 0xFF) << 16) | (pm((p >> 8) & 0xFF) << 8) | pm(p & 0xFF);
        }
    }
    cairo_surface_mark_dirty(s);
    made[next++ % made.size()] = {bmp.version(), CairoSurface(cairo_surface_reference(s))};
    return surface;
}

// A gradient fill larger than this (in device pixels) is left to cairo.
constexpr std::size_t kMaxGradientPixels = 4u << 20;

cairo_extend_t extendOf(ShapeCommand::Spread s) {
    switch (s) {
        case ShapeCommand::Spread::Reflect: return CAIRO_EXTEND_REFLECT;
        case ShapeCommand::Spread::Repeat: return CAIRO_EXTEND_REPEAT;
        default: return CAIRO_EXTEND_PAD;
    }
}

#if defined(NINE_GRADIENT_AVX2)
// Eight pixels at a time where the processor has AVX2, with the very
// operations, in the same order, of the four-at-a-time loops below: the
// pixels come out the same either way.
bool gradientAVX2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

// Places along a radial gradient: from the focal point `f` (t = 0) to the
// circle of radius r (t = 1), `a` being r * r - f * f. Returns how many
// pixels it did (a multiple of eight).
__attribute__((target("avx2"))) int radialPlacesAVX2(float* t, int w, float u0, float du, float v0, float dv, float f,
                                                     float a, float overA) {
    const __m256 steps = _mm256_set_ps(7, 6, 5, 4, 3, 2, 1, 0), vf = _mm256_set1_ps(f), va = _mm256_set1_ps(a);
    const __m256 vOverA = _mm256_set1_ps(overA), vu0 = _mm256_set1_ps(u0), vdu = _mm256_set1_ps(du);
    const __m256 vv0 = _mm256_set1_ps(v0), vdv = _mm256_set1_ps(dv);
    int x = 0;
    for (; x + 8 <= w; x += 8) {
        const __m256 xs = _mm256_add_ps(_mm256_set1_ps(static_cast<float>(x)), steps);
        const __m256 dx = _mm256_sub_ps(_mm256_add_ps(vu0, _mm256_mul_ps(vdu, xs)), vf);
        const __m256 v = _mm256_add_ps(vv0, _mm256_mul_ps(vdv, xs));
        const __m256 fdx = _mm256_mul_ps(vf, dx);
        const __m256 q =
            _mm256_add_ps(_mm256_mul_ps(fdx, fdx), _mm256_mul_ps(va, _mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(v, v))));
        _mm256_storeu_ps(t + x, _mm256_mul_ps(_mm256_add_ps(fdx, _mm256_sqrt_ps(q)), vOverA));
    }
    return x;
}

// The nearest step of the table for each place (NaN: the first). Returns
// how many pixels it did (a multiple of eight). The steps are fetched one by
// one: a gather of eight is slower on many processors.
__attribute__((target("avx2"))) int lookUpStepsAVX2(std::uint32_t* row, const float* t, int w,
                                                    const std::uint32_t* colors, float last) {
    const __m256 zero = _mm256_setzero_ps(), top = _mm256_set1_ps(last), half = _mm256_set1_ps(0.5f);
    int x = 0;
    for (; x + 8 <= w; x += 8) {
        const __m256 i = _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(t + x), top), half);
        alignas(32) std::int32_t at[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(at),
                           _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(i, zero), top)));
        for (int k = 0; k < 8; ++k) row[x + k] = colors[at[k]];
    }
    return x;
}
#endif

}  // namespace

// A gradient fill's colours over the box of device pixels its path covers,
// worked out when cairo needs them (cairo's own gradients cost several
// times as much): a table of colours along the gradient, and for each
// pixel its place along it.
struct ShapeRenderer::Gradient {
    static constexpr int kSteps = 1024;
    bool radial = false;
    double focal = 0;  // the focal point's x, radial gradients
    ShapeCommand::Spread spread = ShapeCommand::Spread::Pad;
    Matrix toGradient;  // device pixels to the gradient's square
    PixelRect box;
    std::array<std::uint32_t, kSteps> colors{};  // premultiplied
    std::unique_ptr<std::uint32_t[]> pixels;     // while cairo uses them

    void makeColors(const ShapeCommand& fill);
    void workOutColors(const ShapeCommand& fill);
    void paint();
    static cairo_surface_t* acquire(cairo_pattern_t*, void* data, cairo_surface_t*, const cairo_rectangle_int_t*);
    static void release(cairo_pattern_t*, void* data, cairo_surface_t* surface);
};

void ShapeRenderer::Gradient::makeColors(const ShapeCommand& fill) {
    // A drawing is played once for each band of rows it is rasterised in:
    // the tables of the last few fills are kept.
    struct Made {
        std::vector<std::uint32_t> colors;
        std::vector<double> alphas, ratios;
        std::array<std::uint32_t, kSteps> table;
    };
    static thread_local std::array<Made, 8> made;
    static thread_local std::size_t next = 0;
    for (const Made& m : made)
        if (m.colors == fill.colors && m.alphas == fill.alphas && m.ratios == fill.ratios && !m.colors.empty()) {
            colors = m.table;
            return;
        }
    workOutColors(fill);
    Made& m = made[next++ % made.size()];
    m = {fill.colors, fill.alphas, fill.ratios, colors};
}

namespace {

// The gradient's colours, straight (not premultiplied), alpha first, at each
// of `steps` evenly spaced places from its start to its end, handed to
// `step`: mixed between the stops on either side.
template <typename Step>
void forEachStep(const ShapeCommand& fill, int steps, Step step) {
    struct Stop {
        double at;
        double argb[4];
    };
    std::vector<Stop> stops;
    for (std::size_t i = 0; i < fill.colors.size(); ++i) {
        const double ratio =
            i < fill.ratios.size() ? fill.ratios[i] : 255.0 * i / std::max<std::size_t>(1, fill.colors.size() - 1);
        const double alpha = i < fill.alphas.size() ? fill.alphas[i] : 1.0;
        const std::uint32_t c = fill.colors[i];
        const double at = std::isfinite(ratio) ? std::clamp(ratio / 255.0, 0.0, 1.0) : 0.0;
        stops.push_back({at, {std::isfinite(alpha) ? std::clamp(alpha, 0.0, 1.0) : 0.0, double((c >> 16) & 0xFF) / 255,
                              double((c >> 8) & 0xFF) / 255, double(c & 0xFF) / 255}});
    }
    std::stable_sort(stops.begin(), stops.end(), [](const Stop& a, const Stop& b) { return a.at < b.at; });
    std::size_t next = 0;
    for (int i = 0; i < steps; ++i) {
        const double t = double(i) / (steps - 1);
        while (next < stops.size() && stops[next].at <= t) ++next;
        double argb[4] = {0, 0, 0, 0};  // no stops: nothing
        if (!stops.empty() && (next == 0 || next == stops.size())) {
            std::copy_n(stops[next == 0 ? 0 : stops.size() - 1].argb, 4, argb);
        } else if (!stops.empty()) {
            // Mixed straight, between the stops on either side.
            const Stop& a = stops[next - 1];
            const Stop& b = stops[next];
            const double k = b.at > a.at ? (t - a.at) / (b.at - a.at) : 1.0;
            for (int c = 0; c < 4; ++c) argb[c] = a.argb[c] + (b.argb[c] - a.argb[c]) * k;
        }
        step(i, t, argb);
    }
}

}  // namespace

void ShapeRenderer::Gradient::workOutColors(const ShapeCommand& fill) {
    forEachStep(fill, kSteps, [&](int i, double, const double* argb) {
        const double alpha = argb[0] * 255;
        auto channel = [alpha](double v) { return static_cast<std::uint32_t>(v * alpha + 0.5); };
        colors[static_cast<std::size_t>(i)] = channel(1.0) << 24 | channel(argb[1]) << 16 | channel(argb[2]) << 8 |
                                              channel(argb[3]);
    });
}

void ShapeRenderer::Gradient::paint() {
    const int w = box.x1 - box.x0, h = box.y1 - box.y0;
    pixels.reset(new std::uint32_t[static_cast<std::size_t>(w) * static_cast<std::size_t>(h)]);
    std::vector<float> ts(static_cast<std::size_t>(w));
    const Matrix& g = toGradient;
    // t along the gradient: the linear one runs over x from one edge of the
    // square to the other; the radial one from the focal point (t = 0) to
    // the circle (t = 1).
    const float r = static_cast<float>(kGradientHalf), f = static_cast<float>(focal);
    const float a = r * r - f * f, overA = 1 / a, overWidth = 1 / (2 * r);
    const float last = kSteps - 1;
    for (int y = 0; y < h; ++y) {
        const double cy = box.y0 + y + 0.5, cx = box.x0 + 0.5;
        const float u0 = static_cast<float>(g.a * cx + g.c * cy + g.tx), du = static_cast<float>(g.a);
        const float v0 = static_cast<float>(g.b * cx + g.d * cy + g.ty), dv = static_cast<float>(g.b);
        float* t = ts.data();
        if (!radial) {
            for (int x = 0; x < w; ++x) t[x] = (u0 + du * x + r) * overWidth;
        } else {
            int x = 0;
#if defined(NINE_GRADIENT_AVX2)
            if (gradientAVX2()) x = radialPlacesAVX2(t, w, u0, du, v0, dv, f, a, overA);
#endif
#if defined(__SSE2__)
            // Four at a time: the square root is what costs.
            const __m128 steps = _mm_set_ps(3, 2, 1, 0), vf = _mm_set1_ps(f), va = _mm_set1_ps(a);
            const __m128 vOverA = _mm_set1_ps(overA);
            for (; x + 4 <= w; x += 4) {
                const __m128 xs = _mm_add_ps(_mm_set1_ps(static_cast<float>(x)), steps);
                const __m128 dx = _mm_sub_ps(_mm_add_ps(_mm_set1_ps(u0), _mm_mul_ps(_mm_set1_ps(du), xs)), vf);
                const __m128 v = _mm_add_ps(_mm_set1_ps(v0), _mm_mul_ps(_mm_set1_ps(dv), xs));
                const __m128 fdx = _mm_mul_ps(vf, dx);
                const __m128 q = _mm_add_ps(_mm_mul_ps(fdx, fdx),
                                            _mm_mul_ps(va, _mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(v, v))));
                _mm_storeu_ps(t + x, _mm_mul_ps(_mm_add_ps(fdx, _mm_sqrt_ps(q)), vOverA));
            }
#endif
            for (; x < w; ++x) {
                const float dx = u0 + du * x - f, v = v0 + dv * x;
                const float fdx = f * dx;
                t[x] = (fdx + std::sqrt(fdx * fdx + a * (dx * dx + v * v))) * overA;
            }
        }
        if (spread == ShapeCommand::Spread::Repeat) {
            for (int x = 0; x < w; ++x) t[x] -= std::floor(t[x]);
        } else if (spread == ShapeCommand::Spread::Reflect) {
            for (int x = 0; x < w; ++x) {
                const float m = std::abs(t[x]) - 2 * std::floor(std::abs(t[x]) / 2);
                t[x] = m > 1 ? 2 - m : m;
            }
        }
        // The nearest step of the table (NaN: the first).
        std::uint32_t* row = pixels.get() + static_cast<std::size_t>(y) * w;
        int x = 0;
#if defined(NINE_GRADIENT_AVX2)
        if (gradientAVX2()) x = lookUpStepsAVX2(row, t, w, colors.data(), last);
#endif
#if defined(__SSE2__)
        const __m128 zero = _mm_setzero_ps(), top = _mm_set1_ps(last), half = _mm_set1_ps(0.5f);
        alignas(16) std::int32_t at[4];
        for (; x + 4 <= w; x += 4) {
            const __m128 i = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(t + x), top), half);
            _mm_store_si128(reinterpret_cast<__m128i*>(at), _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(i, zero), top)));
            for (int k = 0; k < 4; ++k) row[x + k] = colors[static_cast<std::size_t>(at[k])];
        }
#endif
        for (; x < w; ++x) {
            const float i = t[x] * last + 0.5f;
            row[x] = colors[!(i > 0) ? 0 : i >= last ? kSteps - 1 : static_cast<std::size_t>(i)];
        }
    }
}

cairo_surface_t* ShapeRenderer::Gradient::acquire(cairo_pattern_t*, void* data, cairo_surface_t*,
                                                  const cairo_rectangle_int_t*) {
    auto* g = static_cast<Gradient*>(data);
    g->paint();
    const int w = g->box.x1 - g->box.x0;
    return cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(g->pixels.get()),
                                               CAIRO_FORMAT_ARGB32, w, g->box.y1 - g->box.y0, w * 4);
}

void ShapeRenderer::Gradient::release(cairo_pattern_t*, void* data, cairo_surface_t* surface) {
    cairo_surface_destroy(surface);
    static_cast<Gradient*>(data)->pixels.reset();
}

bool ShapeRenderer::setGradientSource(const ShapeCommand& fill, const Matrix& fillMatrix) {
    // The box of device pixels the path covers.
    cairo_matrix_t ctm;
    cairo_get_matrix(cr_.get(), &ctm);
    const Matrix toDevice{ctm.xx, ctm.yx, ctm.xy, ctm.yy, ctm.x0, ctm.y0};
    double ux0 = 0, uy0 = 0, ux1 = 0, uy1 = 0;
    cairo_path_extents(cr_.get(), &ux0, &uy0, &ux1, &uy1);
    const Rectangle device = toDevice.transformRect({ux0, uy0, ux1 - ux0, uy1 - uy0});
    if (!std::isfinite(device.x) || !std::isfinite(device.y) || !std::isfinite(device.right()) ||
        !std::isfinite(device.bottom()))
        return false;
    double bx0 = std::floor(device.x) - 1, by0 = std::floor(device.y) - 1;
    double bx1 = std::ceil(device.right()) + 1, by1 = std::ceil(device.bottom()) + 1;
    // Drawing into pixels, only the part of the box they hold is needed.
    if (intoPixels()) {
        bx0 = std::max(bx0, double(area_.x0));
        by0 = std::max(by0, double(area_.y0));
        bx1 = std::min(bx1, double(area_.x1));
        by1 = std::min(by1, double(area_.y1));
        if (!(bx0 < bx1 && by0 < by1)) return false;
    }
    if (bx1 - bx0 > kMaxSize || by1 - by0 > kMaxSize || (bx1 - bx0) * (by1 - by0) > double(kMaxGradientPixels) ||
        std::abs(bx0) > kCoordLimit || std::abs(by0) > kCoordLimit)
        return false;
    auto g = std::make_unique<Gradient>();
    g->radial = fill.gradientType == ShapeCommand::GradientType::Radial;
    g->focal = std::clamp(fill.focalPointRatio, -1.0, 1.0) * kGradientHalf;
    // A focal point on the circle leaves no circle around it: cairo's own.
    if (g->radial && !(std::abs(g->focal) < kGradientHalf * 0.999)) return false;
    g->spread = fill.spread;
    if (!fillMatrix.concat(toDevice).invert(g->toGradient)) return false;
    g->box = {static_cast<int>(bx0), static_cast<int>(by0), static_cast<int>(bx1), static_cast<int>(by1)};
    g->makeColors(fill);
    CairoPattern pattern(cairo_pattern_create_raster_source(g.get(), CAIRO_CONTENT_COLOR_ALPHA, g->box.x1 - g->box.x0,
                                                            g->box.y1 - g->box.y0));
    cairo_raster_source_pattern_set_acquire(pattern.get(), &Gradient::acquire, &Gradient::release);
    cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern.get(), CAIRO_FILTER_NEAREST);
    // Pattern space is the box's pixels. The source is set in device space
    // (the path is already there), so that its pixels are fetched by a whole
    // translation, copied as they are, rather than each through a matrix
    // that rounding keeps from being exactly the identity.
    cairo_matrix_t toBox;
    cairo_matrix_init_translate(&toBox, -g->box.x0, -g->box.y0);
    cairo_pattern_set_matrix(pattern.get(), &toBox);
    cairo_identity_matrix(cr_.get());
    cairo_set_source(cr_.get(), pattern.get());
    cairo_set_matrix(cr_.get(), &ctm);
    gradients_.push_back(std::move(g));
    return true;
}

ShapeRenderer::ShapeRenderer(ImageLookup images)
    : images_(std::move(images)),
      surface_(cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr)),
      cr_(cairo_create(surface_.get())) {}

ShapeRenderer::ShapeRenderer(ImageLookup images, std::uint32_t* pixels, const PixelRect& area, std::size_t stride)
    : images_(std::move(images)), area_(area) {
    const int w = area.x1 - area.x0, h = area.y1 - area.y0;
    if (w > 0 && h > 0 && w <= kMaxSize && h <= kMaxSize && stride >= static_cast<std::size_t>(w) &&
        stride <= static_cast<std::size_t>(kMaxSize)) {
        for (int y = 0; y < h; ++y) std::fill_n(pixels + static_cast<std::size_t>(y) * stride, w, 0u);
        surface_.reset(cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels),
                                                           CAIRO_FORMAT_ARGB32, w, h, static_cast<int>(stride * 4)));
        cairo_surface_set_device_offset(surface_.get(), -area.x0, -area.y0);
    } else {
        // Nothing to draw into: a surface in error ignores all drawing.
        surface_.reset(cairo_image_surface_create(CAIRO_FORMAT_INVALID, 0, 0));
    }
    cr_.reset(cairo_create(surface_.get()));
}

bool ShapeRenderer::finishPixels() {
    cairo_surface_flush(surface_.get());
    return intoPixels() && cairo_status(cr_.get()) == CAIRO_STATUS_SUCCESS &&
           cairo_surface_status(surface_.get()) == CAIRO_STATUS_SUCCESS;
}

ShapeRenderer::~ShapeRenderer() = default;

void ShapeRenderer::addBounds(double x0, double y0, double x1, double y1) {
    if (!(x0 < x1 || y0 < y1)) return;
    double xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1};
    double l = 0, t = 0, r = 0, b = 0;
    for (int i = 0; i < 4; ++i) {
        cairo_user_to_device(cr_.get(), &xs[i], &ys[i]);
        if (i == 0 || xs[i] < l) l = xs[i];
        if (i == 0 || ys[i] < t) t = ys[i];
        if (i == 0 || xs[i] > r) r = xs[i];
        if (i == 0 || ys[i] > b) b = ys[i];
    }
    if (!std::isfinite(l) || !std::isfinite(t) || !std::isfinite(r) || !std::isfinite(b)) return;
    Rectangle box{l, t, r - l, b - t};
    if (bounds_.width <= 0 && bounds_.height <= 0)
        bounds_ = box;
    else
        bounds_ = {std::min(bounds_.x, l), std::min(bounds_.y, t), std::max(bounds_.right(), r) - std::min(bounds_.x, l),
                   std::max(bounds_.bottom(), b) - std::min(bounds_.y, t)};
}

void ShapeRenderer::appendPath(const Path& path) {
    cairo_new_path(cr_.get());
    // A warped drawing bends every point, control points included.
    auto at = [this](double x, double y) {
        if (!warp_) return Point{clampCoord(x), clampCoord(y)};
        Point p = warp_->inner.apply(x, y);
        return Point{clampCoord(warp_->x.apply(p.x)), clampCoord(warp_->y.apply(p.y))};
    };
    double px = 0, py = 0;
    for (const PathOp& op : path) {
        auto [x, y] = at(op.x, op.y);
        switch (op.kind) {
            case PathOp::Kind::Move: cairo_move_to(cr_.get(), x, y); break;
            case PathOp::Kind::Line: cairo_line_to(cr_.get(), x, y); break;
            case PathOp::Kind::Quad: {
                // The quadratic curve as the cubic with the same shape.
                auto [cx, cy] = at(op.cx, op.cy);
                cairo_curve_to(cr_.get(), px + 2.0 / 3.0 * (cx - px), py + 2.0 / 3.0 * (cy - py), x + 2.0 / 3.0 * (cx - x),
                               y + 2.0 / 3.0 * (cy - y), x, y);
                break;
            }
        }
        px = x;
        py = y;
    }
}

void ShapeRenderer::paintFill(const ShapeCommand& fill, const Path& path) {
    bool drawsSomething = std::any_of(path.begin(), path.end(), [](const PathOp& o) { return o.kind != PathOp::Kind::Move; });
    if (!drawsSomething) return;
    cairo_save(cr_.get());
    CairoPattern pattern;
    CairoSurface image;
    bool pathReady = false;
    // Under a warp, fills keep to the plain scaling of the shape.
    const Matrix fillMatrix = warp_ ? fill.matrix.concat(warp_->fill) : fill.matrix;
    switch (fill.op) {
        case ShapeCommand::Op::BeginFill: setRgba(cr_.get(), fill.color, fill.alpha); break;
        case ShapeCommand::Op::BeginGradientFill: {
            Matrix inv;
            if (!usable(fillMatrix) || !fillMatrix.invert(inv)) {
                cairo_restore(cr_.get());
                return;  // a gradient squeezed to nothing covers nothing
            }
            appendPath(path);
            pathReady = true;
            // A recording only tells what is covered: any source will do.
            if (!intoPixels() || setGradientSource(fill, fillMatrix)) break;
            if (fill.gradientType == ShapeCommand::GradientType::Radial) {
                double f = std::clamp(fill.focalPointRatio, -1.0, 1.0) * kGradientHalf;
                pattern.reset(cairo_pattern_create_radial(f, 0, 0, 0, 0, kGradientHalf));
            } else {
                pattern.reset(cairo_pattern_create_linear(-kGradientHalf, 0, kGradientHalf, 0));
            }
            if (fill.colors.size() > static_cast<std::size_t>(Gradient::kSteps)) {
                // Cairo takes each stop in a time that grows with the stops it
                // has: more stops than the player's own table has steps are
                // given as that table, which is all the player draws of them.
                forEachStep(fill, Gradient::kSteps, [&](int, double t, const double* argb) {
                    cairo_pattern_add_color_stop_rgba(pattern.get(), t, argb[1], argb[2], argb[3], argb[0]);
                });
            } else {
                for (std::size_t i = 0; i < fill.colors.size(); ++i) {
                    double ratio = i < fill.ratios.size() ? fill.ratios[i] : 255.0 * i / std::max<std::size_t>(1, fill.colors.size() - 1);
                    double alpha = i < fill.alphas.size() ? fill.alphas[i] : 1.0;
                    std::uint32_t c = fill.colors[i];
                    cairo_pattern_add_color_stop_rgba(pattern.get(), std::clamp(ratio / 255.0, 0.0, 1.0), ((c >> 16) & 0xFF) / 255.0,
                                                      ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0, std::clamp(alpha, 0.0, 1.0));
                }
            }
            cairo_pattern_set_extend(pattern.get(), extendOf(fill.spread));
            cairo_matrix_t cm = toCairo(inv);
            cairo_pattern_set_matrix(pattern.get(), &cm);
            break;
        }
        case ShapeCommand::Op::BeginBitmapFill: {
            BitmapDataPtr bmp = images_ ? images_(fill.bitmapId) : nullptr;
            Matrix inv;
            if (!bmp || bmp->width() == 0 || bmp->height() == 0 || !usable(fillMatrix) || !fillMatrix.invert(inv)) {
                cairo_restore(cr_.get());
                return;
            }
            if (!intoPixels()) break;
            image = surfaceOf(*bmp);
            pattern.reset(cairo_pattern_create_for_surface(image.get()));
            cairo_pattern_set_extend(pattern.get(), fill.repeat ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_PAD);
            cairo_pattern_set_filter(pattern.get(), fill.smooth ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_NEAREST);
            cairo_matrix_t cm = toCairo(inv);
            cairo_pattern_set_matrix(pattern.get(), &cm);
            break;
        }
        default: cairo_restore(cr_.get()); return;
    }
    if (pattern) cairo_set_source(cr_.get(), pattern.get());
    if (!pathReady) appendPath(path);
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    cairo_path_extents(cr_.get(), &x0, &y0, &x1, &y1);
    addBounds(x0, y0, x1, y1);
    cairo_set_fill_rule(cr_.get(), CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill(cr_.get());
    cairo_restore(cr_.get());
}

void ShapeRenderer::paintStroke(const StrokeJob& job) {
    bool drawsSomething =
        std::any_of(job.path.begin(), job.path.end(), [](const PathOp& o) { return o.kind != PathOp::Kind::Move; });
    if (!drawsSomething) return;
    const ShapeCommand& s = job.style;
    cairo_save(cr_.get());
    appendPath(job.path);
    setRgba(cr_.get(), s.color, s.alpha);
    switch (s.caps) {
        case ShapeCommand::Caps::None: cairo_set_line_cap(cr_.get(), CAIRO_LINE_CAP_BUTT); break;
        case ShapeCommand::Caps::Square: cairo_set_line_cap(cr_.get(), CAIRO_LINE_CAP_SQUARE); break;
        default: cairo_set_line_cap(cr_.get(), CAIRO_LINE_CAP_ROUND); break;
    }
    switch (s.joints) {
        case ShapeCommand::Joints::Bevel: cairo_set_line_join(cr_.get(), CAIRO_LINE_JOIN_BEVEL); break;
        case ShapeCommand::Joints::Miter: cairo_set_line_join(cr_.get(), CAIRO_LINE_JOIN_MITER); break;
        default: cairo_set_line_join(cr_.get(), CAIRO_LINE_JOIN_ROUND); break;
    }
    cairo_set_miter_limit(cr_.get(), std::max(1.0, s.miterLimit));
    if (s.thickness <= 0) {
        // A hairline: one device pixel whatever the transform.
        cairo_identity_matrix(cr_.get());
        cairo_set_line_width(cr_.get(), 1.0);
    } else {
        // Under a warp the pen keeps the width the shape's own matrix gives it.
        const double widen =
            warp_ ? std::sqrt(std::abs(warp_->inner.a * warp_->inner.d - warp_->inner.b * warp_->inner.c)) : 1.0;
        cairo_set_line_width(cr_.get(), std::min(s.thickness * widen, kCoordLimit));
    }
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    cairo_stroke_extents(cr_.get(), &x0, &y0, &x1, &y1);
    addBounds(x0, y0, x1, y1);
    cairo_stroke(cr_.get());
    cairo_restore(cr_.get());
}

void ShapeRenderer::drawShape(const std::vector<ShapeCommand>& commands, const Matrix& m, const ShapeWarp* warp) {
    if (!usable(m)) return;
    warp_ = warp;
    cairo_save(cr_.get());
    cairo_matrix_t cm = toCairo(m);
    cairo_set_matrix(cr_.get(), &cm);

    std::optional<ShapeCommand> fill, line;
    Path fillPath, strokePath;
    std::vector<StrokeJob> pendingStrokes;  // strokes drawn over the open fill
    double penX = 0, penY = 0;

    auto flushStroke = [&] {
        if (line && !strokePath.empty()) pendingStrokes.push_back({*line, strokePath});
        strokePath.clear();
        if (!fill) {
            for (auto& job : pendingStrokes) paintStroke(job);
            pendingStrokes.clear();
        }
    };
    auto endFill = [&] {
        if (line && !strokePath.empty()) pendingStrokes.push_back({*line, strokePath});
        strokePath.clear();
        if (fill) paintFill(*fill, fillPath);
        for (auto& job : pendingStrokes) paintStroke(job);
        pendingStrokes.clear();
        fillPath.clear();
        fill.reset();
    };
    auto addSegment = [&](PathOp op) {
        if (fill) {
            if (fillPath.empty()) fillPath.push_back({PathOp::Kind::Move, penX, penY, 0, 0});
            fillPath.push_back(op);
        }
        if (line) {
            if (strokePath.empty()) strokePath.push_back({PathOp::Kind::Move, penX, penY, 0, 0});
            strokePath.push_back(op);
        }
        penX = op.x;
        penY = op.y;
    };

    for (const ShapeCommand& c : commands) {
        switch (c.op) {
            case ShapeCommand::Op::BeginFill:
            case ShapeCommand::Op::BeginGradientFill:
            case ShapeCommand::Op::BeginBitmapFill:
                endFill();
                fill = c;
                break;
            case ShapeCommand::Op::EndFill: endFill(); break;
            case ShapeCommand::Op::LineStyle:
                flushStroke();
                line = c;
                break;
            case ShapeCommand::Op::ClearLineStyle:
                flushStroke();
                line.reset();
                break;
            case ShapeCommand::Op::MoveTo:
                penX = c.v[0];
                penY = c.v[1];
                if (fill) fillPath.push_back({PathOp::Kind::Move, penX, penY, 0, 0});
                if (line) strokePath.push_back({PathOp::Kind::Move, penX, penY, 0, 0});
                break;
            case ShapeCommand::Op::LineTo: addSegment({PathOp::Kind::Line, c.v[0], c.v[1], 0, 0}); break;
            case ShapeCommand::Op::CurveTo: addSegment({PathOp::Kind::Quad, c.v[2], c.v[3], c.v[0], c.v[1]}); break;
        }
    }
    endFill();
    cairo_restore(cr_.get());
    warp_ = nullptr;
}

void ShapeRenderer::fillGlyph(const std::vector<ShapeCommand>& commands, const Matrix& m, std::uint32_t rgb,
                              double alpha) {
    Path path;
    for (const ShapeCommand& c : commands) {
        switch (c.op) {
            case ShapeCommand::Op::MoveTo: path.push_back({PathOp::Kind::Move, c.v[0], c.v[1], 0, 0}); break;
            case ShapeCommand::Op::LineTo: path.push_back({PathOp::Kind::Line, c.v[0], c.v[1], 0, 0}); break;
            case ShapeCommand::Op::CurveTo: path.push_back({PathOp::Kind::Quad, c.v[2], c.v[3], c.v[0], c.v[1]}); break;
            default: break;
        }
    }
    if (path.empty() || !usable(m)) return;
    if (path.front().kind != PathOp::Kind::Move) path.insert(path.begin(), {PathOp::Kind::Move, 0, 0, 0, 0});
    cairo_save(cr_.get());
    cairo_matrix_t cm = toCairo(m);
    cairo_set_matrix(cr_.get(), &cm);
    appendPath(path);
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    cairo_path_extents(cr_.get(), &x0, &y0, &x1, &y1);
    addBounds(x0, y0, x1, y1);
    setRgba(cr_.get(), rgb, alpha);
    cairo_set_fill_rule(cr_.get(), CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr_.get());
    cairo_restore(cr_.get());
}

PixelRect ShapeRenderer::inkExtents() {
    double ex = 0, ey = 0, ew = 0, eh = 0;
    if (cairo_surface_get_type(surface_.get()) != CAIRO_SURFACE_TYPE_RECORDING) return {};
    cairo_surface_flush(surface_.get());
    cairo_recording_surface_ink_extents(surface_.get(), &ex, &ey, &ew, &eh);
    if (!(ew > 0 && eh > 0) || !std::isfinite(ex) || !std::isfinite(ey)) return {};
    return {static_cast<int>(std::clamp(std::floor(ex), -kCanvasLimit, kCanvasLimit)),
            static_cast<int>(std::clamp(std::floor(ey), -kCanvasLimit, kCanvasLimit)),
            static_cast<int>(std::clamp(std::ceil(ex + ew), -kCanvasLimit, kCanvasLimit)),
            static_cast<int>(std::clamp(std::ceil(ey + eh), -kCanvasLimit, kCanvasLimit))};
}

}  // namespace platform

#include "platform/anim/ShapeRenderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>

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

// A premultiplied copy of a picture for cairo.
CairoSurface surfaceOf(const BitmapData& bmp) {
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
    return surface;
}

cairo_extend_t extendOf(ShapeCommand::Spread s) {
    switch (s) {
        case ShapeCommand::Spread::Reflect: return CAIRO_EXTEND_REFLECT;
        case ShapeCommand::Spread::Repeat: return CAIRO_EXTEND_REPEAT;
        default: return CAIRO_EXTEND_PAD;
    }
}

}  // namespace

ShapeRenderer::ShapeRenderer(ImageLookup images)
    : images_(std::move(images)),
      recording_(cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr)),
      cr_(cairo_create(recording_.get())) {}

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
    // Under a warp, fills keep to the plain scaling of the shape.
    const Matrix fillMatrix = warp_ ? fill.matrix.concat(warp_->fill) : fill.matrix;
    switch (fill.op) {
        case ShapeCommand::Op::BeginFill: setRgba(cr_.get(), fill.color, fill.alpha); break;
        case ShapeCommand::Op::BeginGradientFill: {
            if (fill.gradientType == ShapeCommand::GradientType::Radial) {
                double f = std::clamp(fill.focalPointRatio, -1.0, 1.0) * kGradientHalf;
                pattern.reset(cairo_pattern_create_radial(f, 0, 0, 0, 0, kGradientHalf));
            } else {
                pattern.reset(cairo_pattern_create_linear(-kGradientHalf, 0, kGradientHalf, 0));
            }
            for (std::size_t i = 0; i < fill.colors.size(); ++i) {
                double ratio = i < fill.ratios.size() ? fill.ratios[i] : 255.0 * i / std::max<std::size_t>(1, fill.colors.size() - 1);
                double alpha = i < fill.alphas.size() ? fill.alphas[i] : 1.0;
                std::uint32_t c = fill.colors[i];
                cairo_pattern_add_color_stop_rgba(pattern.get(), std::clamp(ratio / 255.0, 0.0, 1.0), ((c >> 16) & 0xFF) / 255.0,
                                                  ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0, std::clamp(alpha, 0.0, 1.0));
            }
            cairo_pattern_set_extend(pattern.get(), extendOf(fill.spread));
            Matrix inv;
            if (!usable(fillMatrix) || !fillMatrix.invert(inv)) {
                cairo_restore(cr_.get());
                return;  // a gradient squeezed to nothing covers nothing
            }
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
    appendPath(path);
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
    cairo_surface_flush(recording_.get());
    cairo_recording_surface_ink_extents(recording_.get(), &ex, &ey, &ew, &eh);
    if (!(ew > 0 && eh > 0) || !std::isfinite(ex) || !std::isfinite(ey)) return {};
    return {static_cast<int>(std::clamp(std::floor(ex), -kCanvasLimit, kCanvasLimit)),
            static_cast<int>(std::clamp(std::floor(ey), -kCanvasLimit, kCanvasLimit)),
            static_cast<int>(std::clamp(std::ceil(ex + ew), -kCanvasLimit, kCanvasLimit)),
            static_cast<int>(std::clamp(std::ceil(ey + eh), -kCanvasLimit, kCanvasLimit))};
}

RenderedShape ShapeRenderer::finish(const PixelRect* clip) {
    RenderedShape out;
    out.bitmap = std::make_shared<BitmapData>(0, 0, true, 0);
    PixelRect area = inkExtents();
    if (clip) area = area.intersected(*clip);
    if (area.empty()) return out;
    const double x0 = area.x0, y0 = area.y0;
    int w = std::min(area.x1 - area.x0, kMaxSize);
    int h = std::min(area.y1 - area.y0, kMaxSize);

    // Cairo draws straight into the picture's pixels (premultiplied, as
    // cairo keeps them), which are then made straight in place.
    auto bmp = std::make_shared<BitmapData>(w, h, true, 0);
    std::uint32_t* px = bmp->pixels();
    {
        CairoSurface image(cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(px),
                                                               CAIRO_FORMAT_ARGB32, w, h, w * 4));
        if (cairo_surface_status(image.get()) != CAIRO_STATUS_SUCCESS) return out;
        CairoContext cr(cairo_create(image.get()));
        cairo_set_source_surface(cr.get(), recording_.get(), -x0, -y0);
        cairo_paint(cr.get());
        cairo_surface_flush(image.get());
    }

    // Undone by a multiplication with 255 / alpha in 16.16 fixed point
    // (within one step of rounding of a division, and much faster).
    static const auto reciprocals = [] {
        std::array<std::uint32_t, 256> r{};
        for (std::uint32_t a = 1; a < 256; ++a) r[a] = (255u * 65536u + a / 2) / a;
        return r;
    }();
    const std::size_t n = static_cast<std::size_t>(w) * h;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t p = px[i];
        const std::uint32_t a = p >> 24;
        if (a == 0 || a == 255) continue;
        const std::uint32_t r = reciprocals[a];
        auto un = [r](std::uint32_t c) { return std::min<std::uint32_t>(255, (c * r + 32768) >> 16); };
        px[i] = (a << 24) | (un((p >> 16) & 0xFF) << 16) | (un((p >> 8) & 0xFF) << 8) | un(p & 0xFF);
    }
    bmp->touch();
    out.bitmap = bmp;
    out.x = x0;
    out.y = y0;
    return out;
}

}  // namespace platform

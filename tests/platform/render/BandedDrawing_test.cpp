// A frame walked once into a plan and drawn in bands, side by side, comes
// out as the same frame drawn in one piece.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/render/BandPool.h"
#include "platform/render/DrawPlan.h"
#include "platform/render/Filters.h"
#include "platform/render/PixelMath.h"
#include "platform/render/RenderTarget.h"

using namespace platform;

namespace {

constexpr int W = 64, H = 48;
constexpr std::uint32_t kUntouched = 0xFF5A5A5A;

// A picture of many colours and alphas, some fully clear.
std::shared_ptr<BitmapData> picture(int w, int h, std::uint32_t seed) {
    auto b = std::make_shared<BitmapData>(w, h, true, 0);
    std::uint32_t v = seed;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            v = v * 1664525u + 1013904223u;
            const std::uint32_t a = (x + y) % 5 == 0 ? 0 : (v >> 24) | 0x30;
            b->setPixel32(x, y, (a << 24) | ((v >> 8) & 0xFFFFFF));
        }
    return b;
}

const auto kBack = picture(W, H, 1);
const auto kLeaf = picture(21, 17, 2);
const auto kMask = picture(30, 26, 3);

Matrix at(double x, double y, double scale = 1, double turn = 0) {
    return Matrix{scale * std::cos(turn), scale * std::sin(turn), -scale * std::sin(turn), scale * std::cos(turn), x, y};
}

// A filter chain as a layer process, in pixels.
RenderTarget::LayerProcess process(std::vector<BitmapFilter> chain) {
    return [chain](const RenderTarget::LayerRows& layer, PixelRect& drawn, const PixelRect& wanted,
                   filters::Workspace& workspace) {
        filters::applyToSurface(layer.rows, layer.top, layer.width, layer.height, drawn, wanted, chain, 1, 1,
                                workspace);
    };
}

void filtered(RenderTarget& t, const std::vector<BitmapFilter>& chain, const std::function<void()>& content,
              const ColorTransform& ct = {}, BlendMode blend = BlendMode::NORMAL) {
    t.pushProcessedLayer(filters::reach(chain, 1, 1), 1);
    content();
    t.popLayer(ct, blend, process(chain));
}

void masked(RenderTarget& t, const std::function<void()>& content, const Matrix& mask) {
    t.pushLayer();
    content();
    t.pushMaskLayer();
    t.drawBitmap(*kMask, mask, ColorTransform{});
    t.popMaskLayer();
    t.popLayer(ColorTransform{}, BlendMode::NORMAL);
}

ColorTransform faded(double alpha, double redOffset = 0) {
    ColorTransform ct;
    ct.alphaMultiplier = alpha;
    ct.redOffset = redOffset;
    return ct;
}

// Rows of a made picture: each pixel a function of its place, so that any
// band of it comes out the same.
bool madeRows(const PixelRect& rows, std::uint32_t* pixels, std::size_t stride) {
    for (int y = rows.y0; y < rows.y1; ++y)
        for (int x = rows.x0; x < rows.x1; ++x)
            pixels[static_cast<std::size_t>(y - rows.y0) * stride + (x - rows.x0)] =
                pixel::premultiply(static_cast<std::uint32_t>(((x * 7 + y * 13) & 0xFF) << 24 | (x * 40) << 16 |
                                                              (y * 50) << 8 | 0x80));
    return true;
}

struct Scene {
    const char* name;
    std::function<void(RenderTarget&)> draw;
};

const Scene kScenes[] = {
    {"pictures turned, scaled and smoothed",
     [](RenderTarget& t) {
         t.clear(0xFF203040);
         t.drawBitmap(*kBack, Matrix{}, ColorTransform{});
         t.drawBitmap(*kLeaf, at(30, 2, 2.3, 0.4), ColorTransform{}, BlendMode::NORMAL, true);
         t.drawBitmap(*kLeaf, at(5, 20, 1.5), faded(0.7, 40));
     }},
    {"blend modes across the cuts",
     [](RenderTarget& t) {
         t.clear(0xFF808080);
         t.drawBitmap(*kBack, Matrix{}, ColorTransform{});
         const BlendMode modes[] = {BlendMode::MULTIPLY, BlendMode::SCREEN,  BlendMode::DIFFERENCE,
                                    BlendMode::ADD,      BlendMode::OVERLAY, BlendMode::HARDLIGHT};
         for (int i = 0; i < 6; ++i) t.drawBitmap(*kLeaf, at(i * 9, i * 6, 1.2), faded(0.9), modes[i]);
     }},
    {"a faded group through a layer",
     [](RenderTarget& t) {
         t.clear(0xFF000000);
         t.drawBitmap(*kBack, Matrix{}, ColorTransform{});
         t.pushLayer();
         t.drawBitmap(*kLeaf, at(10, 10, 2), ColorTransform{});
         t.drawBitmap(*kLeaf, at(20, 15, 2), ColorTransform{});
         t.popLayer(faded(0.5, -30), BlendMode::NORMAL);
     }},
    {"an eraser and an alpha cut a layer",
     [](RenderTarget& t) {
         t.clear(0xFF102030);
         t.pushLayer();
         t.drawBitmap(*kBack, Matrix{}, ColorTransform{});
         t.drawBitmap(*kLeaf, at(5, 5, 1.5), ColorTransform{}, BlendMode::ERASE);
         t.drawBitmap(*kLeaf, at(35, 20, 1.5), ColorTransform{}, BlendMode::ALPHA);
         t.popLayer(ColorTransform{}, BlendMode::NORMAL);
     }},
    {"a mask with soft edges",
     [](RenderTarget& t) {
         t.clear(0xFF000000);
         masked(t, [&] { t.drawBitmap(*kBack, Matrix{}, ColorTransform{}); }, at(10, 8, 1.4, 0.3));
     }},
    {"a blur reaching across the cuts",
     [](RenderTarget& t) {
         t.clear(0xFF000000);
         filtered(t, {BlurFilter{7, 5, 2}}, [&] { t.drawBitmap(*kLeaf, at(15, 10, 1.6), ColorTransform{}); },
                  faded(0.8), BlendMode::SCREEN);
     }},
    {"an inner shadow inside a glow",
     [](RenderTarget& t) {
         t.clear(0xFF304050);
         DropShadowFilter inner;
         inner.inner = true;
         inner.distance = 5;
         inner.blurX = inner.blurY = 6;
         GlowFilter glow;
         glow.blurX = glow.blurY = 9;
         glow.quality = 2;
         filtered(t, {glow}, [&] {
             filtered(t, {inner}, [&] { t.drawBitmap(*kMask, at(12, 9), ColorTransform{}); });
         });
     }},
    {"a shadow inside a mask",
     [](RenderTarget& t) {
         t.clear(0xFF000000);
         DropShadowFilter shadow;
         shadow.distance = 7;
         shadow.angle = 80;
         masked(
             t,
             [&] {
                 t.drawBitmap(*kBack, Matrix{}, ColorTransform{});
                 filtered(t, {shadow}, [&] { t.drawBitmap(*kLeaf, at(20, 4, 1.3), ColorTransform{}); });
             },
             at(4, 6, 1.6));
     }},
    {"a picture made as it is drawn",
     [](RenderTarget& t) {
         t.clear(0xFF000000);
         t.drawBitmap(*kBack, Matrix{}, ColorTransform{});
         t.drawMade({-3, 2, 50, 45}, 6, -1, 5, 99, faded(0.6, 20), madeRows);
     }},
    {"premultiplied pixels coloured on the way",
     [](RenderTarget& t) {
         t.clear(0xFF000000);
         std::vector<std::uint32_t> px(40 * 30);
         madeRows({0, 0, 40, 30}, px.data(), 40);
         auto held = std::make_shared<std::vector<std::uint32_t>>(std::move(px));
         t.drawPremultiplied({held->data(), 40, 30, 40, 7, held}, 12, 9, faded(0.9, 50));
     }},
};

using Pixels = std::vector<std::uint32_t>;

// The scene drawn in one piece within `clip`, over untouched pixels.
Pixels inOnePiece(const Scene& scene, const std::vector<PixelRect>& clip) {
    RenderTarget t(W, H);
    t.clear(kUntouched);
    t.setClip(clip);
    scene.draw(t);
    return Pixels(t.data(), t.data() + W * H);
}

// The scene walked once into a plan, then drawn in `n` bands of rows within
// `clip`, each by a target of its own on a thread of a pool.
Pixels inBands(const Scene& scene, const std::vector<PixelRect>& clip, int n) {
    RenderTarget planner(W, H, nullptr);
    DrawPlan plan;
    planner.setPlan(&plan);
    planner.setClip(clip);
    scene.draw(planner);
    planner.setPlan(nullptr);

    Pixels surface(W * H, kUntouched);
    std::vector<std::vector<PixelRect>> bands;
    for (int i = 0; i < n; ++i) {
        const int y0 = H * i / n, y1 = H * (i + 1) / n;
        bands.emplace_back();
        for (const PixelRect& r : clip.empty() ? std::vector<PixelRect>{{0, 0, W, H}} : clip) {
            const PixelRect c = r.intersected({0, y0, W, y1});
            if (!c.empty()) bands.back().push_back(c);
        }
        if (bands.back().empty()) bands.pop_back();
    }
    std::vector<std::unique_ptr<RenderTarget>> targets;
    for (std::size_t i = 0; i < bands.size(); ++i) targets.push_back(std::make_unique<RenderTarget>(W, H, nullptr));
    BandPool pool(n);
    pool.run(static_cast<int>(bands.size()), [&](int i, int) {
        RenderTarget& t = *targets[static_cast<std::size_t>(i)];
        t.drawOn(surface.data());
        t.setClip(bands[static_cast<std::size_t>(i)]);
        plan.drawInto(t);
    });
    return surface;
}

}  // namespace

TEST(BandedDrawing, EachBandIsDrawnAsTheWholeFrameDrawsIt) {
    const std::vector<std::vector<PixelRect>> clips = {
        {},                                                         // the whole frame
        {{3, 5, 30, 40}, {35, 2, 60, 20}, {40, 30, 64, 48}},         // areas that changed
    };
    for (const Scene& scene : kScenes) {
        const Pixels whole = inOnePiece(scene, {});
        for (const auto& clip : clips) {
            const Pixels piece = inOnePiece(scene, clip);
            // Within the clip, the frame as a whole draws it.
            for (const PixelRect& r : clip)
                for (int y = r.y0; y < r.y1; ++y)
                    for (int x = r.x0; x < r.x1; ++x)
                        ASSERT_EQ(piece[y * W + x], whole[y * W + x])
                            << scene.name << ": clipped, at (" << x << ", " << y << ")";
            for (int bands : {2, 3, 7}) {
                const Pixels cut = inBands(scene, clip, bands);
                for (int i = 0; i < W * H; ++i)
                    ASSERT_EQ(cut[i], piece[i]) << scene.name << ": " << bands << " bands, " << clip.size()
                                                << " areas, at (" << i % W << ", " << i / W << ")";
            }
        }
    }
}

// What a band draws is what the clip lets it draw: a plan walked over areas
// that changed draws nothing beyond them.
TEST(BandedDrawing, APlanDrawsOnlyWithinItsTargetsClip) {
    const Scene& scene = kScenes[6];  // filters, whose layers read beyond the clip
    const Pixels cut = inBands(scene, {{10, 12, 30, 20}}, 3);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (!(x >= 10 && x < 30 && y >= 12 && y < 20)) {
                ASSERT_EQ(cut[y * W + x], kUntouched) << x << ", " << y;
            }
}

// Pixels that hold only a window of the frame (row after row, as wide as
// the window) are drawn as the whole frame draws them there, by a plan cut
// into bands; and copied into a frame, with a pixel of its own beyond them.
TEST(BandedDrawing, PixelsHoldingAWindowOfTheFrameAreDrawnAsTheWholeFrame) {
    const PixelRect window{7, 9, 50, 41};
    const int ww = window.x1 - window.x0, wh = window.y1 - window.y0;
    for (const Scene& scene : kScenes) {
        const Pixels whole = inOnePiece(scene, {});
        RenderTarget planner(W, H, nullptr);
        DrawPlan plan;
        planner.setPlan(&plan);
        planner.setClip({window});
        scene.draw(planner);
        planner.setPlan(nullptr);
        Pixels held(static_cast<std::size_t>(ww * wh), kUntouched);
        for (int band = 0; band < 3; ++band) {
            RenderTarget t(W, H, nullptr);
            t.drawOn(held.data(), window);
            t.setClip({{window.x0, window.y0 + wh * band / 3, window.x1, window.y0 + wh * (band + 1) / 3}});
            plan.drawInto(t);
        }
        for (int y = window.y0; y < window.y1; ++y)
            for (int x = window.x0; x < window.x1; ++x)
                ASSERT_EQ(held[static_cast<std::size_t>((y - window.y0) * ww + (x - window.x0))], whole[y * W + x])
                    << scene.name << ": at (" << x << ", " << y << ")";
        // A clip reaching beyond the window is kept within it.
        Pixels again(held.size(), kUntouched);
        RenderTarget wide(W, H, nullptr);
        wide.drawOn(again.data(), window);
        wide.setClip({{0, 0, W, H}});
        plan.drawInto(wide);
        ASSERT_EQ(again, held) << scene.name;

        // Areas across the window's edges and beyond it take the window's
        // pixels within it and the given pixel elsewhere.
        constexpr std::uint32_t kBeyond = 0xFF203040u;
        RenderTarget frame(W, H);
        frame.clear(kUntouched);
        const std::vector<PixelRect> areas{{0, 0, 20, 20}, {40, 30, 64, 48}, {52, 0, 60, 8}};
        frame.setClip(areas);
        frame.copyPixels(held.data(), window, kBeyond);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const PixelRect p{x, y, x + 1, y + 1};
                bool inArea = false;
                for (const PixelRect& a : areas) inArea = inArea || a.contains(p);
                const std::uint32_t want = !inArea ? kUntouched : window.contains(p) ? whole[y * W + x] : kBeyond;
                ASSERT_EQ(frame.data()[y * W + x], want) << scene.name << ": copied, at (" << x << ", " << y << ")";
            }
    }
}

TEST(BandPool, RunsEachBandOnceAndReturnsWhenAllAreDone) {
    struct Case {
        int threads, bands;
    } cases[] = {{1, 0}, {1, 5}, {2, 1}, {2, 2}, {4, 3}, {3, 50}};
    for (const Case& c : cases) {
        BandPool pool(c.threads);
        // Each thread keeps its number, the caller's 0, from the first run
        // (which starts every worker) to the last.
        std::mutex lock;
        std::map<std::thread::id, int> numbers;
        bool numbered = true;
        auto number = [&](int thread) {
            std::lock_guard<std::mutex> hold(lock);
            const auto [at, fresh] = numbers.emplace(std::this_thread::get_id(), thread);
            numbered = numbered && at->second == thread && thread >= 0 && thread < c.threads;
            for (const auto& [id, n] : numbers) numbered = numbered && (n != thread || id == at->first);
        };
        pool.run(50, [&](int, int thread) {
            number(thread);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));  // so that every thread takes bands
        });
        for (int round = 0; round < 3; ++round) {
            std::vector<std::atomic<int>> runs(static_cast<std::size_t>(c.bands));
            std::atomic<int> others{0};
            const auto caller = std::this_thread::get_id();
            pool.run(c.bands, [&](int i, int thread) {
                ++runs[static_cast<std::size_t>(i)];
                number(thread);
                if (std::this_thread::get_id() != caller) ++others;
            });
            EXPECT_EQ(numbers.count(caller) ? numbers[caller] : 0, 0) << c.threads << " threads";
            EXPECT_TRUE(numbered) << c.threads << " threads: a thread changed its number, or two shared one";
            for (int i = 0; i < c.bands; ++i)
                EXPECT_EQ(runs[static_cast<std::size_t>(i)], 1) << c.threads << " threads, band " << i;
            // One thread, or one band: no thread but the caller's.
            if (c.threads == 1 || c.bands == 1) {
                EXPECT_EQ(others, 0) << c.threads << " threads";
            }
        }
    }
}

TEST(BandPool, AFailingBandFailsTheRunOnceAllHaveEnded) {
    BandPool pool(3);
    std::atomic<int> ran{0};
    EXPECT_THROW(pool.run(6,
                          [&](int i, int) {
                              ++ran;
                              if (i == 2) throw std::runtime_error("band 2");
                          }),
                 std::runtime_error);
    EXPECT_EQ(ran, 6);
    // The pool still works.
    ran = 0;
    pool.run(4, [&](int, int) { ++ran; });
    EXPECT_EQ(ran, 4);
}

TEST(BandPool, CountsTheCoresTheProcessMayRunOn) {
    EXPECT_GE(BandPool::coresAllowed(), 1);
    EXPECT_LE(BandPool::coresAllowed(), static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
    EXPECT_EQ(BandPool().threads(), BandPool::coresAllowed());
}

// Layer surfaces and the filters' scratch serve frame after frame, and go
// back to the system once frames have passed without them.
TEST(LayerSurfaces, AreKeptWhileUsedAndGoBackAfterIdleFrames) {
    RenderTarget t(400, 300);
    auto frame = [&](bool used) {
        t.endFrame();
        if (!used) return;
        filtered(t, {BlurFilter{4, 4, 1}}, [&] {
            masked(t, [&] { t.drawBitmap(*kBack, at(0, 0, 3), ColorTransform{}); }, at(10, 10, 4));
        });
    };
    frame(true);
    const std::size_t kept = t.keptPixels();
    EXPECT_GE(kept, 3u * 400 * 300) << "a filter's layer, a masked layer and its mask";
    for (int i = 0; i < 2 * RenderTarget::kIdleFrames; ++i) frame(true);
    EXPECT_EQ(t.keptPixels(), kept) << "the same surfaces and scratch, frame after frame";
    for (int i = 0; i < RenderTarget::kIdleFrames; ++i) frame(false);
    EXPECT_EQ(t.keptPixels(), kept) << "kept while frames come soon enough";
    frame(false);
    EXPECT_EQ(t.keptPixels(), 0u);
}

// A surface kept frame after frame holds only the rows its recent uses
// asked for: a whole frame drawn once leaves no surface of the whole
// frame's rows behind while the bands that follow are short.
TEST(LayerSurfaces, GiveBackTheRowsNoRecentUseAskedFor) {
    constexpr int kW = 400, kH = 300;
    auto frame = [&](RenderTarget& t, int rows) {
        t.endFrame();
        t.setClip({PixelRect{0, 100, kW, 100 + rows}});
        t.clear(0xFF000000u);
        filtered(t, {BlurFilter{4, 4, 1}}, [&] { t.drawBitmap(*kBack, at(0, 0, 3), ColorTransform{}); });
        t.setClip({});
    };
    RenderTarget t(kW, kH), onlyShort(kW, kH);
    frame(t, 200);
    const std::size_t tall = t.keptPixels();
    EXPECT_GE(tall, std::size_t(200) * kW);
    for (int i = 0; i < 2 * RenderTarget::kIdleFrames; ++i) {
        frame(t, 20);
        frame(onlyShort, 20);
    }
    // The surface's rows as if the tall band never was; the filter's scratch
    // may still be the size the tall band asked for.
    EXPECT_LT(t.keptPixels(), onlyShort.keptPixels() + std::size_t(40) * kW)
        << "not the 180 rows the short bands never asked for";
    // Rows given back read as zero: the pixels are those of a fresh target.
    frame(t, 200);
    RenderTarget fresh(kW, kH);
    frame(fresh, 200);
    for (int y = 100; y < 300; y += 7)
        for (int x = 0; x < kW; x += 13) ASSERT_EQ(t.getPixel32(x, y), fresh.getPixel32(x, y)) << x << "," << y;
}

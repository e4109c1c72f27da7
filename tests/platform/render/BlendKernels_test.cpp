#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/render/BlendKernels.h"

using namespace platform;

namespace {

// The SIMD loops must give exactly what the scalar loops give, for every row
// length (the vector body plus the odd pixels at the end), coverage scale
// and mix of transparent, opaque and partial pixels.
class BlendKernelLevels : public ::testing::Test {
protected:
    void TearDown() override { BlendKernels::setLevel(BlendKernels::best()); }

    static std::vector<std::uint32_t> randomRow(std::mt19937& rng, int n, bool premultiplied) {
        std::vector<std::uint32_t> row(static_cast<std::size_t>(n));
        for (auto& p : row) {
            std::uint32_t a;
            switch (rng() % 4) {
                case 0: a = 0; break;
                case 1: a = 255; break;
                default: a = rng() & 0xFF;
            }
            std::uint32_t rgb = rng() & 0xFFFFFF;
            if (premultiplied) {
                auto ch = [&](int s) { return ((((rgb >> s) & 0xFF) * a) / 255) << s; };
                rgb = ch(16) | ch(8) | ch(0);
            }
            p = (a << 24) | rgb;
        }
        // Whole runs of one kind exercise the early-outs of the vector loops.
        if (n >= 16 && rng() % 2) std::fill(row.begin(), row.begin() + 8, 0u);
        if (n >= 16 && rng() % 2) std::fill(row.begin() + 8, row.begin() + 16, 0xFF000000u | (rng() & 0xFFFFFF));
        return row;
    }

    using Levels = std::vector<BlendKernels::Level>;
    static Levels levels() {
        Levels out = {BlendKernels::Level::Scalar};
        if (BlendKernels::best() >= BlendKernels::Level::SSE2) out.push_back(BlendKernels::Level::SSE2);
        if (BlendKernels::best() >= BlendKernels::Level::AVX2) out.push_back(BlendKernels::Level::AVX2);
        return out;
    }
};

TEST_F(BlendKernelLevels, AllLevelsAgreeExactly) {
    std::mt19937 rng(12345);
    ColorTransform ct;
    ct.redMultiplier = 1.7;
    ct.greenMultiplier = -0.3;
    ct.blueOffset = 40.5;
    ct.alphaMultiplier = 0.6;
    ct.alphaOffset = 12;
    const ColorTransformF ctf(ct);
    for (int round = 0; round < 60; ++round) {
        const int n = round % 37;
        const std::uint32_t k = round % 3 == 0 ? 255 : rng() & 0xFF;
        const std::uint32_t alphaOr = round % 5 == 0 ? 0xFF000000u : 0;
        const auto src = randomRow(rng, n, false);
        auto srcPre = randomRow(rng, n, true);
        // Runs as long as a vector of opaque pixels, which take a path of
        // their own, or of nearly opaque ones, which do not.
        if (round % 2)
            for (int i = 0; i + 8 <= n; i += 8) {
                const std::uint32_t a = rng() % 2 ? 255 : 128 + rng() % 127;
                for (int j = i; j < i + 8; ++j) {
                    std::uint32_t& p = srcPre[static_cast<std::size_t>(j)];
                    auto ch = [&](int s) { return ((((p >> s) & 0xFF) * a) / 255) << s; };
                    p = (a << 24) | ch(16) | ch(8) | ch(0);
                }
            }
        const auto dst = randomRow(rng, n, true);

        // A scale of each channel of its own, or none.
        const std::uint32_t scales = round % 4 == 0 ? 0xFFFFFFFFu : rng();

        std::vector<std::uint32_t> want[4];
        bool first = true;
        for (BlendKernels::Level level : levels()) {
            BlendKernels::setLevel(level);
            std::vector<std::uint32_t> got[4] = {dst, dst, std::vector<std::uint32_t>(src.size()), dst};
            BlendKernels::overStraight(got[0].data(), src.data(), n, k, alphaOr);
            BlendKernels::overPremultiplied(got[1].data(), srcPre.data(), n, k);
            BlendKernels::colorTransform(got[2].data(), src.data(), n, ctf, alphaOr);
            BlendKernels::overPremultipliedScaled(got[3].data(), srcPre.data(), n, scales);
            if (first) {
                for (int i = 0; i < 4; ++i) want[i] = got[i];
                first = false;
                continue;
            }
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(got[i], want[i]) << "loop " << i << " level " << static_cast<int>(level) << " n " << n;
        }
    }
}

TEST_F(BlendKernelLevels, OverStraightEdgeValues) {
    for (BlendKernels::Level level : levels()) {
        BlendKernels::setLevel(level);
        // Eight pixels so the vector bodies run: transparent source keeps the
        // destination, opaque replaces, half over premultiplied white.
        std::vector<std::uint32_t> dst(8, 0xFFFFFFFFu), src(8, 0x00FF0000u);
        src[1] = 0xFF00FF00u;
        src[2] = 0x80000000u;
        BlendKernels::overStraight(dst.data(), src.data(), 8, 255, 0);
        EXPECT_EQ(dst[0], 0xFFFFFFFFu);
        EXPECT_EQ(dst[1], 0xFF00FF00u);
        EXPECT_EQ(dst[2], 0xFF7F7F7Fu);
        // An opaque bitmap's hidden alpha counts as full.
        std::vector<std::uint32_t> dst2(8, 0u), src2(8, 0x00123456u);
        BlendKernels::overStraight(dst2.data(), src2.data(), 8, 255, 0xFF000000u);
        EXPECT_EQ(dst2[7], 0xFF123456u);
    }
}

}  // namespace

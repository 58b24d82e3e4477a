// The screen shown larger: blocks, placement, cutting at the target's edges, and the parts
// of a screen that changed.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/core/scaling.h"

namespace fogloom::platform {
namespace {

TEST(ScalingTest, FittingScale) {
    const struct {
        int targetWidth, targetHeight, most, expected;
    } cases[] = {
        {1920, 1080, 1000, 2}, {1024, 768, 8, 1},  {816, 1440, 8, 3}, {815, 1440, 8, 2},     {816, 1439, 8, 2},
        {4000, 4000, 8, 8},    {4000, 4000, 3, 3}, {100, 100, 8, 1},  {7680, 4320, 1000, 9},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fittingScale(272, 480, c.targetWidth, c.targetHeight, c.most), c.expected)
            << c.targetWidth << " x " << c.targetHeight << ", at most " << c.most;
}

TEST(ScalingTest, TheScaleAskedForWhenItFitsElseTheLargestThatDoes) {
    const struct {
        int targetWidth, targetHeight, asked, expected;
        const char* said;
    } cases[] = {
        // A fullscreen display: none asked is the largest; one asked is taken when it fits.
        {1920, 1080, 0, 2, ""},
        {1920, 1080, 1, 1, ""},
        {1920, 1080, 2, 2, ""},
        {1920, 1080, 3, 2, "scale 3 does not fit the display (1920 x 1080 free); using scale 2"},
        {3840, 2160, 0, 4, ""},
        {3840, 2160, 3, 3, ""},
        {3840, 2160, 8, 4, "scale 8 does not fit the display (3840 x 2160 free); using scale 4"},
        // A window's free area, smaller than the screen itself: scale 1 all the same.
        {1024, 768, 8, 1, "scale 8 does not fit the display (1024 x 768 free); using scale 1"},
        {200, 300, 0, 1, ""},
        {200, 300, 1, 1, ""},
        {816, 1440, 3, 3, ""},
        {815, 1440, 3, 2, "scale 3 does not fit the display (815 x 1440 free); using scale 2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(chosenScale(272, 480, c.targetWidth, c.targetHeight, c.asked), c.expected)
            << c.targetWidth << " x " << c.targetHeight << ", " << c.asked << " asked";
        EXPECT_EQ(scaleFallback(272, 480, c.asked, c.targetWidth, c.targetHeight), c.said)
            << c.targetWidth << " x " << c.targetHeight << ", " << c.asked << " asked";
    }
}

TEST(ScalingTest, CentredPlacement) {
    EXPECT_EQ(centred(272, 480, 2, 1920, 1080).left, 688);
    EXPECT_EQ(centred(272, 480, 2, 1920, 1080).top, 60);
    EXPECT_EQ(centred(272, 480, 3, 816, 1440).left, 0);
    EXPECT_EQ(centred(272, 480, 1, 275, 483).top, 1);  // halves dropped
    EXPECT_EQ(centred(272, 480, 1, 200, 400).left, -36);
    EXPECT_EQ(centred(272, 480, 1, 201, 401).top, -40);
}

// A 3 x 2 screen of distinct pixels, shown into a target filled with a marker.
class ScaleAreaTest : public ::testing::Test {
protected:
    static constexpr std::uint32_t Marker = 0xDEADBEEF;
    const std::vector<std::uint32_t> frame = {0x010101, 0x020202, 0x030303, 0x040404, 0x050505, 0x060606};

    // The target as scaleArea leaves it, and as it should be: each target pixel shows the
    // screen pixel whose block holds it, or the marker outside the area.
    void expectBlocks(const ScreenArea& area, const Placement& at, int targetWidth, int targetHeight) {
        std::vector<std::uint32_t> target(static_cast<std::size_t>(targetWidth) * targetHeight, Marker);
        scaleArea(frame.data(), 3, area, at, target.data(), targetWidth, targetWidth, targetHeight);
        for (int y = 0; y < targetHeight; ++y)
            for (int x = 0; x < targetWidth; ++x) {
                const int sx = x - at.left >= 0 ? (x - at.left) / at.scale : -1;
                const int sy = y - at.top >= 0 ? (y - at.top) / at.scale : -1;
                const bool inside = sx >= area.left && sx <= area.right && sy >= area.top && sy <= area.bottom;
                const std::uint32_t expected = inside ? frame[static_cast<std::size_t>(sy) * 3 + sx] : Marker;
                ASSERT_EQ(target[static_cast<std::size_t>(y) * targetWidth + x], expected)
                    << "target pixel " << x << "," << y << " at scale " << at.scale;
            }
    }
};

TEST_F(ScaleAreaTest, EveryPixelABlock) {
    expectBlocks({0, 0, 2, 1}, {1, 0, 0}, 3, 2);
    expectBlocks({0, 0, 2, 1}, {3, 0, 0}, 9, 6);
    expectBlocks({0, 0, 2, 1}, {3, 2, 1}, 14, 9);     // placed in a larger target
    expectBlocks({1, 1, 2, 1}, {4, 1, 2}, 15, 12);    // only part of the screen
    expectBlocks({0, 0, 2, 1}, {2, -3, -1}, 4, 3);    // cut on every side
    expectBlocks({0, 0, 2, 1}, {5, 20, 20}, 10, 10);  // wholly outside
}

TEST(ScalingTest, TargetRectIsCutToTheTarget) {
    EXPECT_EQ(targetRect({3, 0, 0}, {0, 2, 271, 5}, 816, 1440), (TargetRect{0, 6, 816, 12}));
    EXPECT_EQ(targetRect({2, 688, 60}, {0, 0, 271, 479}, 1920, 1080), (TargetRect{688, 60, 544, 960}));
    EXPECT_EQ(targetRect({1, -36, -40}, {0, 0, 271, 479}, 200, 400), (TargetRect{0, 0, 200, 400}));
    EXPECT_EQ(targetRect({1, 300, 0}, {0, 0, 9, 9}, 200, 400), (TargetRect{}));
}

// A 40-pixel wide screen of 6 rows; `changes` lists the pixels that differ.
std::vector<ScreenArea> changesOf(const std::vector<std::pair<int, int>>& changes, int first = 0, int last = 5) {
    constexpr int Width = 40, Height = 6;
    std::vector<std::uint32_t> frame(Width * Height, 7), incoming = frame;
    for (const auto& [x, y] : changes) incoming[static_cast<std::size_t>(y) * Width + x] = 9;
    auto areas = takeChanges(incoming.data(), frame.data(), Width, first, last, 8, 4);
    for (int y = first; y <= last; ++y)
        for (int x = 0; x < Width; ++x)
            EXPECT_EQ(frame[static_cast<std::size_t>(y) * Width + x], incoming[static_cast<std::size_t>(y) * Width + x])
                << "the frame takes row " << y;
    return areas;
}

TEST(ScalingTest, ChangedAreas) {
    using Areas = std::vector<ScreenArea>;
    EXPECT_EQ(changesOf({}), Areas{});
    EXPECT_EQ(changesOf({{5, 2}}), (Areas{{5, 2, 5, 2}}));
    // The two sides of a frame, row after row: two tall narrow areas.
    EXPECT_EQ(changesOf({{0, 1}, {1, 1}, {38, 1}, {0, 2}, {1, 2}, {38, 2}, {0, 3}, {1, 3}, {38, 3}}),
              (Areas{{0, 1, 1, 3}, {38, 1, 38, 3}}));
    // Runs with fewer than 8 unchanged pixels between them are one.
    EXPECT_EQ(changesOf({{2, 0}, {10, 0}}), (Areas{{2, 0, 10, 0}}));
    EXPECT_EQ(changesOf({{2, 0}, {11, 0}}), (Areas{{2, 0, 2, 0}, {11, 0, 11, 0}}));
    // Different runs in the next row start new areas; an unchanged row ends them.
    EXPECT_EQ(changesOf({{3, 0}, {4, 1}, {4, 3}}), (Areas{{3, 0, 3, 0}, {4, 1, 4, 1}, {4, 3, 4, 3}}));
    // More than four areas: the one that bounds them all.
    EXPECT_EQ(changesOf({{0, 0}, {20, 1}, {30, 2}, {5, 3}, {39, 4}}), (Areas{{0, 0, 39, 4}}));
    // Rows outside first..last are neither compared nor taken.
    EXPECT_EQ(changesOf({{1, 1}, {2, 2}}, 2, 3), (Areas{{2, 2, 2, 2}}));
}

TEST(ShrinkingTest, TheScreenKeepsItsShapeAndIsCentredInATargetTooSmall) {
    const struct {
        int targetWidth, targetHeight;
        TargetRect expected;
    } cases[] = {
        {152, 112, {44, 0, 63, 112}},  // a settings dialog's preview
        {100, 480, {0, 152, 100, 176}},  {272, 479, {0, 0, 271, 479}},
        {271, 1000, {0, 261, 271, 478}}, {1, 1, {0, 0, 1, 1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shrunkPlace(272, 480, c.targetWidth, c.targetHeight), c.expected)
            << c.targetWidth << " x " << c.targetHeight;
}

TEST(ShrinkingTest, EachPixelIsTheRoundedAverageOfItsBoxSoThinLinesFadeRatherThanVanish) {
    // Four pixels into two: each the mean of its two, rounded.
    const std::vector<std::uint32_t> pair = {0x000000, 0xFFFFFF, 0x102030, 0x112233};
    std::vector<std::uint32_t> out(2, 0xDEAD);
    EXPECT_EQ(shrinkArea(pair.data(), 4, 1, {0, 0, 3, 0}, out.data(), 2, 2, 1), (TargetRect{0, 0, 2, 1}));
    EXPECT_EQ(out, (std::vector<std::uint32_t>{0x808080, 0x112132}));

    // A one-pixel white line across five black columns shrunk to two: both boxes take it in.
    std::vector<std::uint32_t> line(5 * 2, 0);
    line[2] = line[7] = 0xFFFFFF;
    out.assign(2, 0xDEAD);
    shrinkArea(line.data(), 5, 2, {0, 0, 4, 1}, out.data(), 2, 2, 1);
    EXPECT_EQ(out, (std::vector<std::uint32_t>{0x555555, 0x555555}));
}

TEST(ShrinkingTest, ShrinkingWhatChangedGivesWhatShrinkingEverythingGives) {
    constexpr int Width = 272, Height = 480;
    std::vector<std::uint32_t> frame(static_cast<std::size_t>(Width) * Height);
    std::uint32_t seed = 12345;
    const auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) & 0xFFFFFF;
    };
    for (auto& pixel : frame) pixel = next();
    for (const TargetRect size : {TargetRect{0, 0, 63, 112}, TargetRect{0, 0, 100, 176}, TargetRect{0, 0, 271, 479}}) {
        std::vector<std::uint32_t> kept(static_cast<std::size_t>(size.width) * size.height, 0);
        shrinkArea(frame.data(), Width, Height, {0, 0, Width - 1, Height - 1}, kept.data(), size.width, size.width,
                   size.height);
        for (const ScreenArea changed : {ScreenArea{0, 0, 0, 0}, ScreenArea{100, 200, 117, 203},
                                         ScreenArea{271, 479, 271, 479}, ScreenArea{5, 0, 5, 479}}) {
            for (int y = changed.top; y <= changed.bottom; ++y)
                for (int x = changed.left; x <= changed.right; ++x)
                    frame[static_cast<std::size_t>(y) * Width + x] = next();
            shrinkArea(frame.data(), Width, Height, changed, kept.data(), size.width, size.width, size.height);
            std::vector<std::uint32_t> whole(kept.size(), 0);
            shrinkArea(frame.data(), Width, Height, {0, 0, Width - 1, Height - 1}, whole.data(), size.width, size.width,
                       size.height);
            EXPECT_EQ(kept, whole) << size.width << " x " << size.height << " after a change at " << changed.left << ","
                                   << changed.top;
        }
    }
}

}  // namespace
}  // namespace fogloom::platform

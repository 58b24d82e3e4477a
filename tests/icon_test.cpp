#include "layers/icon.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

namespace {

using fogloom::drawIcon;

constexpr std::uint32_t Black = 0x000000, White = 0xFFFFFF, Grey = 0x7F7F7F;

// FNV-1a over the icon's red, green and blue bytes, row by row: the bytes of its RGB PNG.
std::uint64_t hashOfRgb(const std::vector<std::uint32_t>& icon) {
    std::uint64_t hash = 0xCBF29CE484222325u;
    for (const std::uint32_t pixel : icon)
        for (const int shift : {16, 8, 0}) {
            hash ^= (pixel >> shift) & 0xFF;
            hash *= 0x100000001B3u;
        }
    return hash;
}

// The icon the window carries, pixel for pixel (the icon files' check pins the same pixels
// as a SHA-256 of the 32 px PNG).
TEST(Icon, At32ItIsTheStoredIcon) {
    const std::vector<std::uint32_t> icon = drawIcon(fogloom::WindowIconSize);
    ASSERT_EQ(icon.size(), 32u * 32u);
    EXPECT_EQ(hashOfRgb(icon), 0x5DCDC13399447A3Du);
}

// The newest shape, a square, is drawn at every size with whole-pixel edges: its rim pure
// white, 1/16 of the size wide (at least a pixel), its inside the pictures' grey, and black
// just above it and just right of it. A picture scaled from another size would have softened
// edges at 16 or 48. Its rim is the only white: the older shapes' rims are blurred.
TEST(Icon, TheNewestSquareIsSharpAtEverySize) {
    struct Case {
        int size, left, top, right, bottom, rim;
    };
    const Case cases[] = {
        {16, 6, 2, 14, 10, 1},  {24, 9, 3, 19, 13, 2},     {32, 12, 4, 26, 18, 2},      {48, 18, 6, 40, 28, 3},
        {64, 24, 8, 52, 36, 4}, {128, 48, 16, 104, 72, 8}, {256, 96, 32, 208, 144, 16},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint32_t> icon = drawIcon(c.size);
        ASSERT_EQ(icon.size(), static_cast<std::size_t>(c.size) * c.size);
        auto at = [&](int x, int y) { return icon[static_cast<std::size_t>(y) * c.size + x]; };
        for (int y = c.top; y <= c.bottom; ++y)
            for (int x = c.left; x <= c.right; ++x) {
                const bool rim = x < c.left + c.rim || x > c.right - c.rim || y < c.top + c.rim || y > c.bottom - c.rim;
                ASSERT_EQ(at(x, y), rim ? White : Grey) << "size " << c.size << " at " << x << "," << y;
            }
        for (int x = c.left; x <= c.right; ++x)
            ASSERT_EQ(at(x, c.top - 1), Black) << "size " << c.size << " above the square at " << x;
        for (int y = c.top; y <= (c.top + c.bottom) / 2; ++y)
            ASSERT_EQ(at(c.right + 1, y), Black) << "size " << c.size << " right of the square at " << y;
        for (int y = 0; y < c.size; ++y)
            for (int x = 0; x < c.size; ++x) {
                const bool outside = x < c.left || x > c.right || y < c.top || y > c.bottom;
                if (outside) {
                    ASSERT_NE(at(x, y), White) << "size " << c.size << " at " << x << "," << y;
                }
            }
    }
}

// The older shapes are blurred: their soft edges run through many greys, where shapes with
// hard edges would give a handful. Every pixel is a grey, and the corners are black.
TEST(Icon, TheOlderShapesAreSoftGreys) {
    for (const int size : {16, 32, 48, 256}) {
        const std::vector<std::uint32_t> icon = drawIcon(size);
        std::set<std::uint32_t> levels;
        for (const std::uint32_t pixel : icon) {
            ASSERT_EQ(pixel, (pixel & 0xFF) * 0x010101u) << "size " << size << ": " << std::hex << pixel;
            levels.insert(pixel & 0xFF);
        }
        EXPECT_GE(levels.size(), size == 16 ? 40u : 100u) << "size " << size;
        EXPECT_EQ(icon.front(), Black) << size;
        EXPECT_EQ(icon.back(), Black) << size;
    }
}

TEST(Icon, SizesOutOfRangeGiveNothing) {
    for (const int size : {0, -1, -32, fogloom::MaxIconSize + 1, 1 << 30}) EXPECT_TRUE(drawIcon(size).empty()) << size;
    EXPECT_EQ(drawIcon(1).size(), 1u);
    EXPECT_EQ(drawIcon(fogloom::MaxIconSize).size(),
              static_cast<std::size_t>(fogloom::MaxIconSize) * fogloom::MaxIconSize);
}

}  // namespace

#include "platform/icon.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using fogloom::platform::drawIcon;

// The icon as the window has always shown it: '.' black, 'W' white, 'g' 0x7F grey,
// 'd' 0x5A grey, 'k' 0x2E grey.
const char* const WindowIcon[32] = {
    "................................", "................................", "...........WWWWWWWWWWWWWWWWWWW..",
    "...........WWWWWWWWWWWWWWWWWWW..", "...........WWgggggggggggggggWW..", "...........WWgggggggggggggggWW..",
    "...........WWgggggggggggggggWW..", "...........WWgggggggggggggggWW..", "...........WWgggggggggggggggWW..",
    "...........WWgggggggggggggggWW..", "...........WWgggggggggggggggWW..", "...........WWgggggggggggggggWW..",
    "...ddddddddWWgggggggggggggggWW..", "...ddddddddWWgggggggggggggggWW..", "...ddkkkkkkWWgggggggggggggggWW..",
    "...ddkkkkkkWWgggggggggggggggWW..", "...ddkkkkkkWWgggggggggggggggWW..", "...ddkkkkkkWWgggggggggggggggWW..",
    "...ddkkkkkkWWgggggggggggggggWW..", "...ddkkkkkkWWWWWWWWWWWWWWWWWWW..", "...ddkkkkkkWWWWWWWWWWWWWWWWWWW..",
    "...ddkkkkkkkkkkkkkdd............", "...ddkkkkkkkkkkkkkdd............", "...ddkkkkkkkkkkkkkdd............",
    "...ddkkkkkkkkkkkkkdd............", "...ddkkkkkkkkkkkkkdd............", "...ddkkkkkkkkkkkkkdd............",
    "...ddddddddddddddddd............", "...ddddddddddddddddd............", "................................",
    "................................", "................................",
};

std::uint32_t windowIconPixel(int x, int y) {
    switch (WindowIcon[y][x]) {
        case 'W': return 0xFFFFFF;
        case 'g': return 0x7F7F7F;
        case 'd': return 0x5A5A5A;
        case 'k': return 0x2E2E2E;
        default: return 0;
    }
}

std::uint32_t grey(std::uint32_t level) { return level * 0x010101u; }

TEST(Icon, At32ItIsTheWindowIconPixelForPixel) {
    const std::vector<std::uint32_t> icon = drawIcon(32);
    ASSERT_EQ(icon.size(), 32u * 32u);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(icon[static_cast<std::size_t>(y * 32 + x)], windowIconPixel(x, y)) << "at " << x << "," << y;
}

// Whole multiples of the design keep every edge crisp: each design pixel becomes a block.
TEST(Icon, WholeMultiplesAreBlocksOfTheDesign) {
    for (const int size : {64, 128, 256}) {
        const std::vector<std::uint32_t> icon = drawIcon(size);
        ASSERT_EQ(icon.size(), static_cast<std::size_t>(size) * size);
        const int k = size / 32;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                ASSERT_EQ(icon[static_cast<std::size_t>(y) * size + x], windowIconPixel(x / k, y / k))
                    << "size " << size << " at " << x << "," << y;
    }
}

// At 16 every pixel is the rounded mean of the 2 × 2 design pixels it covers: the thin
// rims stay visible as softer lines instead of vanishing.
TEST(Icon, At16EachPixelIsTheMeanOfTheFourItCovers) {
    const std::vector<std::uint32_t> icon = drawIcon(16);
    ASSERT_EQ(icon.size(), 16u * 16u);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const std::uint32_t sum =
                (windowIconPixel(2 * x, 2 * y) & 0xFF) + (windowIconPixel(2 * x + 1, 2 * y) & 0xFF) +
                (windowIconPixel(2 * x, 2 * y + 1) & 0xFF) + (windowIconPixel(2 * x + 1, 2 * y + 1) & 0xFF);
            ASSERT_EQ(icon[static_cast<std::size_t>(y * 16 + x)], grey((sum + 2) / 4)) << "at " << x << "," << y;
        }
}

// At 48 a pixel is one and a half design pixels wide; where it straddles an edge it takes
// each side by the share of its area.
TEST(Icon, At48EdgesAreSharedByArea) {
    const std::vector<std::uint32_t> icon = drawIcon(48);
    ASSERT_EQ(icon.size(), 48u * 48u);
    struct Case {
        int x, y;
        std::uint32_t level;
    };
    const Case cases[] = {
        {0, 0, 0},     // black corner
        {16, 3, 128},  // half black, half the white rim's left column: 127.5, rounded up
        {17, 3, 255},  // wholly on the white rim
        {19, 9, 191},  // half the white rim, half the 0x7F inside
        {4, 43, 23},   // a quarter of the dark square's bottom-left corner, 0x5A / 4 = 22.5
        {47, 47, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(icon[static_cast<std::size_t>(c.y * 48 + c.x)], grey(c.level)) << "at " << c.x << "," << c.y;
    for (const std::uint32_t pixel : icon) {
        EXPECT_EQ(pixel >> 24, 0u);
        EXPECT_EQ(pixel & 0xFF, (pixel >> 8) & 0xFF);  // every pixel grey
        EXPECT_EQ(pixel & 0xFF, (pixel >> 16) & 0xFF);
    }
}

TEST(Icon, OnePixelIsTheMeanOfTheWholeDesign) {
    std::uint64_t sum = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) sum += windowIconPixel(x, y) & 0xFF;
    EXPECT_EQ(drawIcon(1), std::vector<std::uint32_t>{grey(static_cast<std::uint32_t>((sum + 512) / 1024))});
}

TEST(Icon, SizesOutOfRangeGiveNothing) {
    for (const int size : {0, -1, -32, 4097, 1 << 30}) EXPECT_TRUE(drawIcon(size).empty()) << size;
    EXPECT_EQ(drawIcon(4096).size(), 4096u * 4096u);
}

}  // namespace

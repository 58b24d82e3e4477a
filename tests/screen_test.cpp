// Screen modes, the window behind them, the title and what the window is fed.
#include <gtest/gtest.h>

#include <vector>

#include "app/frame.h"
#include "app/main_loop.h"
#include "surface/blit.h"
#include "surface/palette.h"
#include "surface/presentation.h"
#include "test_support.h"

namespace fogloom {
namespace {

using ScreenTest = testing::HeadlessTest;

// Opening a mode twice opens two windows, each sized to the mode, and the title set before either
// was opened is still on the second. The 8-bit screen was filled with index 5, yet both corners of
// the new 24-bit screen read 0, so no pixels carry over a switch.
TEST_F(ScreenTest, EachSwitchOpensANewBlackWindowWithTheTitle) {
    setWindowTitle(WindowTitle);
    ASSERT_TRUE(setScreenMode(272, 480, 8));
    EXPECT_EQ(currentBytesPerPixel(), 1);
    fillBox(Surface::screen(), 0, 0, 271, 479, 5);
    ASSERT_TRUE(setScreenMode(272, 480, 24));
    EXPECT_EQ(currentBytesPerPixel(), 4);
    EXPECT_EQ(platform_.windowsOpened(), 2);
    EXPECT_EQ(platform_.windowWidth(), 272);
    EXPECT_EQ(platform_.windowHeight(), 480);
    // The platform reports the title as the very bytes that were passed to setWindowTitle.
    EXPECT_EQ(platform_.windowTitle(), "QEV\x92s Fogloom \x97 3");
    EXPECT_EQ(screenPixel(0, 0), 0u);
    EXPECT_EQ(screenPixel(271, 479), 0u);
}

// Five calls fail in five ways: depth 12, zero width, negative height, depth 0 and depth 33. None
// of them reopens the window, changes the depth or clears the pixel set before them.
TEST_F(ScreenTest, ABadModeChangesNothing) {
    ASSERT_TRUE(setScreenMode(272, 480, 24));
    fillBox(Surface::screen(), 0, 0, 0, 0, 0x00ABCDEF);
    const struct {
        int w, h, depth;
    } bad[] = {{272, 480, 12}, {0, 480, 8}, {272, -1, 8}, {272, 480, 0}, {272, 480, 33}};
    for (const auto& b : bad) EXPECT_FALSE(setScreenMode(b.w, b.h, b.depth));
    EXPECT_EQ(platform_.windowsOpened(), 1);
    EXPECT_TRUE(platform_.windowOpen());
    EXPECT_EQ(currentBytesPerPixel(), 4);
    EXPECT_EQ(screenPixel(0, 0), 0x00ABCDEFu);
}

// A refused window is unlike a bad mode because it does take the old screen away. After the
// failing switch no screen is left, so bytes per pixel is 0 and createImage yields nullptr.
TEST_F(ScreenTest, NoWindowMeansNoScreen) {
    ASSERT_TRUE(setScreenMode(272, 480, 24));
    platform_.setOptions({.realPauses = false, .realTone = false, .windowsOpen = false});
    EXPECT_FALSE(setScreenMode(272, 480, 8));
    EXPECT_EQ(currentBytesPerPixel(), 0);
    EXPECT_EQ(createImage(4, 4, NoColor), nullptr);
    fillBox(Surface::screen(), 0, 0, 5, 5, 1);  // no screen: nothing to draw on, and no crash
}

// A 200-byte title is cut to its first 127 bytes at once, and the window opened afterwards gets
// the same cut title.
TEST_F(ScreenTest, TitleKeepsAtMost127Bytes) {
    setWindowTitle(std::string(200, 'a'));
    EXPECT_EQ(platform_.windowTitle(), std::string(127, 'a'));
    ASSERT_TRUE(setScreenMode(272, 480, 8));
    EXPECT_EQ(platform_.windowTitle(), std::string(127, 'a'));
}

TEST_F(ScreenTest, EightBitScreenOpensWithTheDefaultPalette) {
    ASSERT_TRUE(setScreenMode(272, 480, 8));
    const Palette& p = defaultPalette();
    const struct {
        int index;
        Rgb rgb;
    } entries[] = {
        {0, {0, 0, 0}},      {1, {0, 0, 170}},      {6, {170, 85, 0}},     {7, {170, 170, 170}},  {8, {85, 85, 85}},
        {9, {85, 85, 255}},  {14, {255, 255, 85}},  {15, {255, 255, 255}}, {16, {0, 0, 0}},       {17, {20, 20, 20}},
        {23, {97, 97, 97}},  {29, {202, 202, 202}}, {30, {226, 226, 226}}, {31, {255, 255, 255}}, {32, {0, 0, 255}},
        {36, {255, 0, 255}}, {37, {255, 0, 190}},   {41, {255, 64, 0}},    {45, {190, 255, 0}},   {52, {0, 255, 255}},
        {55, {0, 64, 255}},  {56, {125, 125, 255}}, {104, {0, 0, 113}},    {113, {113, 28, 0}},   {176, {0, 0, 64}},
        {224, {44, 44, 64}}, {247, {44, 48, 64}},   {248, {0, 0, 0}},      {255, {0, 0, 0}},
    };
    // The listed entries give an index and the red, green and blue expected there. The open
    // screen's palette must then equal the whole default palette, read under the screen lock.
    for (const auto& e : entries) EXPECT_EQ(p[e.index], e.rgb) << "entry " << e.index;
    std::lock_guard guard(screenState().lock);
    EXPECT_EQ(screenState().screen->palette, p);
}

// takeRows writes the marked rows into the caller's frame and reports their span in first and
// last. It returns false when nothing is marked. The frame starts at 0xDEADBEEF so that any pixel
// left unwritten stands out.
TEST_F(ScreenTest, TheWindowIsFedOnlyMarkedRowsThroughThePalette) {
    ASSERT_TRUE(setScreenMode(272, 480, 8));
    auto& feed = screenFeed();
    std::vector<std::uint32_t> frame(272 * 480, 0xDEADBEEF);
    int first = -1, last = -1;
    // A new 8-bit screen shows every row.
    ASSERT_TRUE(feed.takeRows(frame.data(), 272, 480, false, first, last));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 479);
    EXPECT_EQ(frame[0], 0u);
    // Taking clears the marks, so a second take with nothing drawn returns false.
    EXPECT_FALSE(feed.takeRows(frame.data(), 272, 480, false, first, last));

    fillBox(Surface::screen(), 10, 100, 12, 101, 9);
    ASSERT_TRUE(feed.takeRows(frame.data(), 272, 480, false, first, last));
    EXPECT_EQ(first, 100);
    EXPECT_EQ(last, 101);
    // Pixel 11 of row 100 has index 9. Its default entry {85, 85, 255} packs as 0x55 << 16 | 0x55
    // << 8 | 0xFF = 0x5555FF.
    EXPECT_EQ(frame[100 * 272 + 11], 0x5555FFu);

    ASSERT_TRUE(setScreenMode(272, 480, 24));
    fillBox(Surface::screen(), 0, 7, 0, 7, 0xAB102030);
    ASSERT_TRUE(feed.takeRows(frame.data(), 272, 480, false, first, last));
    EXPECT_EQ(first, 7);
    EXPECT_EQ(frame[7 * 272], 0x102030u) << "the top byte is never shown";
    // A repaint request shows everything again.
    ASSERT_TRUE(feed.takeRows(frame.data(), 272, 480, true, first, last));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 479);
}

// screenChanges counts how often the platform is told the screen changed. After a take, five fills
// and a palette rotation tell it only once. The first change after the next take tells it again.
TEST_F(ScreenTest, TheWindowIsToldOfChangesOnceForEachTimeItTakesThem) {
    ASSERT_TRUE(setScreenMode(272, 480, 8));
    auto& feed = screenFeed();
    std::vector<std::uint32_t> frame(272 * 480, 0);
    int first = -1, last = -1;
    feed.takeRows(frame.data(), 272, 480, true, first, last);
    const long long before = platform_.screenChanges();
    // fillBox takes float coordinates, hence the float counter.
    for (float i = 0; i < 5; ++i) fillBox(Surface::screen(), i, i, i + 3, i + 3, 9);
    rotatePaletteUp(1, 9);
    EXPECT_EQ(platform_.screenChanges() - before, 1) << "told once until the window takes what changed";
    ASSERT_TRUE(feed.takeRows(frame.data(), 272, 480, false, first, last));
    EXPECT_EQ(platform_.screenChanges() - before, 1) << "taking tells nothing";
    rotatePaletteDown(1, 9);
    fillBox(Surface::screen(), 100, 100, 101, 101, 3);
    EXPECT_EQ(platform_.screenChanges() - before, 2);
    ASSERT_TRUE(feed.takeRows(frame.data(), 272, 480, false, first, last));
    EXPECT_FALSE(feed.takeRows(frame.data(), 272, 480, false, first, last));
    EXPECT_EQ(platform_.screenChanges() - before, 2) << "nothing new drawn, nothing told";
}

TEST_F(ScreenTest, An8BitScreenFedBitByBitShowsWhatAWholeConversionShows) {
    // Palette changes, drawing and both together, taken as the window takes them: the frame
    // it keeps is always the whole screen converted through the palette of the moment.
    ASSERT_TRUE(setScreenMode(272, 480, 8));
    auto& feed = screenFeed();
    // fed is built only from what takeRows hands out, while whole is the complete screen converted
    // afresh each round.
    std::vector<std::uint32_t> fed(272 * 480, 0), whole(272 * 480, 0);
    int first = -1, last = -1;
    feed.takeRows(fed.data(), 272, 480, true, first, last);
    std::uint32_t seed = 12345;
    // A fixed linear congruential generator gives the same 60 rounds on every run. Each value
    // comes from the bits above the lowest eight, taken modulo below.
    const auto next = [&](std::uint32_t below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % below;
    };
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        // The value of what picks the round: 0 draws only, 1 changes the palette only, and 2 does
        // both.
        const std::uint32_t what = next(3);
        if (what != 1) {
            const auto x = static_cast<float>(next(272)), y = static_cast<float>(next(480));
            fillBox(Surface::screen(), x, y, x + static_cast<float>(next(40)), y + static_cast<float>(next(40)),
                    next(12));
        }
        if (what != 0) {
            // One value under 12 goes to port 0x3C8, then three values under 64 go to 0x3C9. The
            // palette that results is read back below, so the test needs no model of these writes.
            portOut(0x3C8, static_cast<std::uint8_t>(next(12)));
            for (int c = 0; c < 3; ++c) portOut(0x3C9, static_cast<std::uint8_t>(next(64)));
        }
        feed.takeRows(fed.data(), 272, 480, false, first, last);
        std::array<std::uint32_t, 256> lookup{};
        std::lock_guard guard(screenState().lock);
        const Screen& screen = *screenState().screen;
        for (int i = 0; i < 256; ++i) {
            const Rgb c = screen.palette[i];
            // Each entry is packed as the fed frame holds it: red in bits 16..23, green in 8..15
            // and blue in 0..7.
            lookup[i] = (std::uint32_t{c.red} << 16) | (std::uint32_t{c.green} << 8) | c.blue;
        }
        convertRows(screen, lookup.data(), whole.data(), 0, 479);
        ASSERT_EQ(fed, whole);
    }
}

}  // namespace
}  // namespace fogloom

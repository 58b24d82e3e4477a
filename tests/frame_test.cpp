/*
 * Checks the border frame drawing and the palette calls it relies on: setting and reading entries,
 * the nine colours the frame puts in entries 1 to 9, the glyph and colour of each edge cell, and
 * the text colour it leaves behind. It also checks how rotating entries 1 to 9 shifts the colours.
 * Rotations persist until the next draw, so each test draws a frame first. Entries are compared
 * against turnedFrame(n), the frame palette turned n steps, with negative n meaning down. The last
 * test reads the window through screenFeed to show that a rotation reaches the shown pixels
 * without any cell being redrawn.
 */
#include "app/frame.h"

#include <gtest/gtest.h>

#include <vector>

#include "frame_support.h"
#include "screen_text.h"
#include "surface/presentation.h"
#include "surface/screen.h"
#include "surface/text.h"
#include "test_support.h"

namespace fogloom {
namespace {

using testing::frameEntries;
using testing::readCell;
using testing::turnedFrame;

using FrameTest = testing::EightBitTest;

TEST_F(FrameTest, SetThenGetGivesBackTheValuesThroughTheirLowBits) {
    // Only the low eight bits of the index and the low six bits of each component are kept. In the
    // last case index 259 lands on 3, red 74 becomes 10, green 276 becomes 20 and blue -1 becomes
    // 63.
    const struct {
        int index, red, green, blue;
        int wantIndex;
        PaletteColor want;
    } cases[] = {
        {12, 1, 2, 3, 12, {1, 2, 3}},
        {255, 63, 0, 63, 255, {63, 0, 63}},
        {256 + 3, 64 + 10, 256 + 20, -1, 3, {10, 20, 63}},
    };
    for (const auto& c : cases) {
        setPaletteEntry(c.index, c.red, c.green, c.blue);
        EXPECT_EQ(getPaletteEntry(c.wantIndex), c.want) << c.index;
    }
}

TEST_F(FrameTest, DrawingSetsTheFramePaletteAsShownColours) {
    drawBorderFrame();
    EXPECT_EQ(frameEntries(), turnedFrame(0));
    // These are the same entries as 8-bit screen colours. Entry 9 holds {57, 63, 48} (see the
    // rotation test) and shows as {0xE6, 0xFF, 0xC2}.
    const Rgb shown[9] = {{0xFF, 0xFF, 0xFF}, {0xFF, 0xE6, 0xEE}, {0xFF, 0xA1, 0xD2},
                          {0xFA, 0x50, 0xA1}, {0xE2, 0x69, 0x6D}, {0xC6, 0xA1, 0x44},
                          {0xA5, 0xEA, 0x18}, {0xC6, 0xFF, 0x6D}, {0xE6, 0xFF, 0xC2}};
    // The screen palette is shared state guarded by this lock, so the lock is held while reading
    // it.
    std::lock_guard guard(screenState().lock);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(screenState().screen->palette[static_cast<std::size_t>(i + 1)], shown[i]) << i + 1;
}

TEST_F(FrameTest, CornersAndSidesCarryTheirGlyphsAndColours) {
    drawBorderFrame();
    // The frame covers rows 1 to 58 and columns 1 to 34. It is walked clockwise from the top-left
    // corner, 180 cells in all (34 + 57 + 33 + 56), and the cell at step i gets colour i % 9 + 1.
    // For example, row 30, column 34 is step 34 + 28 = 62, which gives colour 9.
    const struct {
        int row, column, code, colour;
    } cells[] = {
        {1, 1, 201, 1},   {1, 2, 205, 2},  {1, 34, 187, 7}, {2, 34, 186, 8}, {58, 34, 188, 1},
        {58, 33, 205, 2}, {58, 1, 200, 7}, {57, 1, 186, 8}, {2, 1, 186, 9},  {30, 34, 186, 9},
    };
    for (const auto& c : cells) {
        const testing::CellRead cell = readCell(c.row, c.column);
        EXPECT_EQ(cell.code, c.code) << c.row << "," << c.column;
        EXPECT_EQ(cell.foreground, static_cast<std::uint32_t>(c.colour)) << c.row << "," << c.column;
    }
    // Every edge cell holds a frame glyph in a colour 1..9; nothing else is drawn.
    for (int row = 1; row <= 60; ++row) {
        for (int column = 1; column <= 34; ++column) {
            const testing::CellRead cell = readCell(row, column);
            const bool edgeRow = row == 1 || row == 58;
            const bool edgeColumn = column == 1 || column == 34;
            if (row > 58 || (!edgeRow && !edgeColumn)) {
                EXPECT_TRUE(cell.blank) << row << "," << column;
                continue;
            }
            // Corners get -1, so only their colour is checked here; their codes were checked in
            // the table above.
            const int want = edgeRow && edgeColumn ? -1 : edgeRow ? 205 : 186;
            if (want > 0) {
                EXPECT_EQ(cell.code, want) << row << "," << column;
            }
            EXPECT_GE(cell.foreground, 1u) << row << "," << column;
            EXPECT_LE(cell.foreground, 9u) << row << "," << column;
        }
    }
    // Along the top the colours run 1..9 from the left; down the left side they run
    // backwards, the walk coming up it last.
    for (int column = 1; column <= 34; ++column)
        EXPECT_EQ(readCell(1, column).foreground, static_cast<std::uint32_t>((column - 1) % 9 + 1)) << column;
    // Row r on the left side is step 179 - (r - 2): row 2 is step 179, colour 9, and row 57 is
    // step 124, colour 8.
    for (int row = 2; row <= 57; ++row)
        EXPECT_EQ(readCell(row, 1).foreground, static_cast<std::uint32_t>((179 - (row - 2)) % 9 + 1)) << row;
}

// The walk ends on step 179, colour 9, and later text keeps that colour. Printing without a
// newline moves the cursor one column right.
TEST_F(FrameTest, DrawingLeavesTheTextColourAtNine) {
    drawBorderFrame();
    locate(20, 10);
    printText("x", false);
    EXPECT_EQ(readCell(20, 10).foreground, 9u);
    EXPECT_EQ(textCursor(), (TextCursor{20, 11}));
}

TEST_F(FrameTest, RotationsMoveTheColoursOneCellAndNineRestore) {
    const struct {
        const char* name;
        void (*rotate)(int, int);
        int steps;
        std::vector<PaletteColor> want;
    } cases[] = {
        {"up once", rotatePaletteUp, 1, turnedFrame(1)},
        {"down once", rotatePaletteDown, 1, turnedFrame(-1)},
        {"up four times", rotatePaletteUp, 4, turnedFrame(4)},
        {"up nine times", rotatePaletteUp, 9, turnedFrame(0)},
        {"down nine times", rotatePaletteDown, 9, turnedFrame(0)},
    };
    // The frame is redrawn for each case because rotations change the palette until the next draw.
    for (const auto& c : cases) {
        drawBorderFrame();
        for (int i = 0; i < c.steps; ++i) c.rotate(1, 9);
        EXPECT_EQ(frameEntries(), c.want) << c.name;
    }
    // The listed cases, spelled out.
    drawBorderFrame();
    // Rotating up moves each entry's colour to the next entry and wraps entry 9's colour round to
    // entry 1. Rotating down goes the other way, so entry 9 takes entry 1's white.
    rotatePaletteUp(1, 9);
    EXPECT_EQ(getPaletteEntry(1), (PaletteColor{57, 63, 48}));
    EXPECT_EQ(getPaletteEntry(2), (PaletteColor{63, 63, 63}));
    EXPECT_EQ(getPaletteEntry(9), (PaletteColor{49, 63, 27}));
    drawBorderFrame();
    rotatePaletteDown(1, 9);
    EXPECT_EQ(getPaletteEntry(1), (PaletteColor{63, 57, 59}));
    EXPECT_EQ(getPaletteEntry(9), (PaletteColor{63, 63, 63}));
}

TEST_F(FrameTest, RotationsTouchOnlyTheEntriesGiven) {
    drawBorderFrame();
    // Entries 0 and 10 lie just outside the rotated range and must come through unchanged.
    const PaletteColor zero = getPaletteEntry(0), ten = getPaletteEntry(10);
    rotatePaletteUp(1, 9);
    rotatePaletteDown(1, 9);
    rotatePaletteDown(1, 9);
    EXPECT_EQ(getPaletteEntry(0), zero);
    EXPECT_EQ(getPaletteEntry(10), ten);
    // One rotation up and two down leave the net effect of one down.
    EXPECT_EQ(frameEntries(), turnedFrame(-1));
    // A one-entry range changes nothing.
    rotatePaletteUp(4, 4);
    rotatePaletteDown(4, 4);
    EXPECT_EQ(frameEntries(), turnedFrame(-1));
}

TEST_F(FrameTest, ANewFrameStartsAgainFromTheFramePalette) {
    drawBorderFrame();
    for (int i = 0; i < 5; ++i) rotatePaletteUp(1, 9);
    drawBorderFrame();
    EXPECT_EQ(frameEntries(), turnedFrame(0));
    EXPECT_EQ(readCell(1, 1).foreground, 1u);
}

TEST_F(FrameTest, TheWindowFollowsARotationWithoutACellRedrawn) {
    drawBorderFrame();
    auto& feed = screenFeed();
    // The window is 272 pixels wide and 480 high; the pixel at (x, y) sits at y * 272 + x.
    std::vector<std::uint32_t> frame(272 * 480, 0);
    int first = -1, last = -1;
    // The first take delivers the freshly drawn rows; the second finds nothing new and returns
    // false.
    ASSERT_TRUE(feed.takeRows(frame.data(), 272, 480, false, first, last));
    ASSERT_FALSE(feed.takeRows(frame.data(), 272, 480, false, first, last));
    // Pixel (2, 2) is set in the ╔ of row 1, column 1 (glyph row 0x3F); (1, 10) in the ║
    // below it (0x36).
    EXPECT_EQ(frame[2 * 272 + 2], 0xFFFFFFu);
    EXPECT_EQ(frame[10 * 272 + 2], 0xE6FFC2u);

    // The rotation changes only the palette, not the stored pixels. Even so, the feed then hands
    // over every row from 0 to 479.
    const auto before = screenPixels();
    rotatePaletteUp(1, 9);
    EXPECT_EQ(screenPixels(), before);
    ASSERT_TRUE(feed.takeRows(frame.data(), 272, 480, false, first, last));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 479);
    EXPECT_EQ(frame[2 * 272 + 2], 0xE6FFC2u) << "entry 1 took entry 9's pale green";
    EXPECT_EQ(frame[10 * 272 + 2], 0xC6FF6Du) << "entry 9 took entry 8's light green";
    // Pixel (100, 100) lies inside the frame where nothing is drawn, so it stays 0.
    EXPECT_EQ(frame[100 * 272 + 100], 0u);
}

}  // namespace
}  // namespace fogloom

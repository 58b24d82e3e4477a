/*
 * Lays the border frame out as a 180-step walk round the grid, draws it with palette entries 1..9
 * repeating along the walk, then animates it only by shifting colours between entries, so no cell
 * has to be drawn again.
 */
#include "app/frame.h"

#include <cstdint>

#include "surface/palette.h"
#include "surface/text.h"

namespace fogloom {
namespace {

constexpr char DoubleDownRight = '\xC9';   // ╔
constexpr char DoubleHorizontal = '\xCD';  // ═
constexpr char DoubleDownLeft = '\xBB';    // ╗
constexpr char DoubleVertical = '\xBA';    // ║
constexpr char DoubleUpLeft = '\xBC';      // ╝
constexpr char DoubleUpRight = '\xC8';     // ╚

constexpr int SideLength = FrameBottomRow - 2;   // 56 cells between the corners, down a side
constexpr int TopLength = FrameRightColumn - 2;  // 32 cells between the corners, along a row

}  // namespace

// Corners and sides come in frameCell's walk order, so character k-1 belongs in cell k; the pieces
// add up to 1 + 32 + 1 + 56 + 1 + 32 + 1 + 56 = 180.
std::string frameText() {
    std::string text;
    text.reserve(FrameCells);
    text += DoubleDownRight;
    text.append(TopLength, DoubleHorizontal);
    text += DoubleDownLeft;
    text.append(SideLength, DoubleVertical);
    text += DoubleUpLeft;
    text.append(TopLength, DoubleHorizontal);
    text += DoubleUpRight;
    text.append(SideLength, DoubleVertical);
    return text;
}

FrameCell frameCell(int k) {
    constexpr int topEnd = FrameRightColumn;                    // 34
    constexpr int rightEnd = topEnd + FrameBottomRow - 1;       // 91
    constexpr int bottomEnd = rightEnd + FrameRightColumn - 1;  // 124
    // Each range ends on a corner: k = 34 is row 1, column 34; k = 91 is row 58, column 34; k =
    // 124 is row 58, column 1; k = 180 is row 2, column 1, just below the start.
    if (k <= topEnd) return {1, k};
    if (k <= rightEnd) return {k - topEnd + 1, FrameRightColumn};
    if (k <= bottomEnd) return {FrameBottomRow, FrameRightColumn - (k - rightEnd)};
    return {FrameBottomRow - 1 - (k - bottomEnd - 1), 1};
}

void drawBorderFrame() {
    const std::string text = frameText();
    for (int i = 0; i < static_cast<int>(FramePalette.size()); ++i) {
        const PaletteColor& c = FramePalette[static_cast<std::size_t>(i)];
        setPaletteEntry(i + 1, c.red, c.green, c.blue);
    }
    int colour = 0;
    for (int k = 1; k <= FrameCells; ++k) {
        // Cell k gets entry (k-1) mod 9 + 1; since 180 is 20 times 9, cell 180 has 9 and cell 1
        // has 1, so the sequence runs unbroken where the walk closes.
        if (++colour > 9) colour = 1;
        const FrameCell cell = frameCell(k);
        setColor(static_cast<std::uint32_t>(colour));
        locate(cell.row, cell.column);
        printText(std::string_view(&text[static_cast<std::size_t>(k - 1)], 1), true);
    }
}

void rotatePaletteUp(int first, int last) {
    const PaletteColor kept = getPaletteEntry(last);
    // Downward, so each entry is read before it is overwritten; going upward, entry first's colour
    // would be copied into every entry above it.
    for (int i = last - 1; i >= first; --i) {
        const PaletteColor c = getPaletteEntry(i);
        setPaletteEntry(i + 1, c.red, c.green, c.blue);
    }
    setPaletteEntry(first, kept.red, kept.green, kept.blue);
}

void rotatePaletteDown(int first, int last) {
    const PaletteColor kept = getPaletteEntry(first);
    for (int i = first; i <= last - 1; ++i) {
        const PaletteColor c = getPaletteEntry(i + 1);
        setPaletteEntry(i, c.red, c.green, c.blue);
    }
    setPaletteEntry(last, kept.red, kept.green, kept.blue);
}

}  // namespace fogloom

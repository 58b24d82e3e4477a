/*
 * Draws console text onto the open screen's pixels and keeps each drawn character code in a cell
 * array. It also keeps a 1-based cursor and a deferred scroll in the screen's text state. Every
 * public function here takes the screen lock before touching that state. printText feeds each byte
 * through control-code handling, putCharacter draws a glyph and advances the cursor, and lineDown
 * only flags a scroll, which carryOutPendingScroll performs before the next character is handled
 * or at the start of the next print. locate and clearScreen drop a pending scroll, and setColor
 * cuts colours down to the screen's pixel size.
 */
#include "surface/text.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/core/platform.h"
#include "surface/screen.h"

namespace fogloom {

namespace {

// The end-of-picture tone, which code 7 sounds too.
constexpr int BellHz = 1000;
constexpr int BellMs = 250;

// The screen while the screen lock is held, when it has a text grid.
Screen* consoleScreen() {
    auto& screen = screenState().screen;
    // A screen whose grid has no rows or no columns counts as no console, so no caller ever places
    // a cursor in an empty grid.
    if (!screen || screen->text.columns < 1 || screen->text.rows < 1) return nullptr;
    return &*screen;
}

// Keeps only as many low bits as one pixel holds: on a 1-byte screen 0x1234 becomes 0x34. Sizes
// other than 1 and 2 keep the whole value.
std::uint32_t keptColour(const Screen& screen, std::uint32_t colour) {
    switch (screen.bytesPerPixel) {
        case 1: return colour & 0xFFu;
        case 2: return colour & 0xFFFFu;
        default: return colour;
    }
}

// Moves the whole grid up by one row of cells and fills the new bottom row with the
// background colour.
void scrollUp(Screen& screen) {
    const PixelView view = screen.view();
    const int gridHeight = screen.text.rows * CellSize;
    const std::size_t rowBytes = view.rowBytes();
    // With a grid of a single cell row there is nothing to move up; the fill below then clears
    // that row.
    if (gridHeight > CellSize) {
        std::memmove(view.row(0), view.row(CellSize), rowBytes * static_cast<std::size_t>(gridHeight - CellSize));
    }
    for (int y = std::max(gridHeight - CellSize, 0); y < gridHeight; ++y) {
        // Each cleared pixel row is filled across the whole view width, not just the grid's
        // columns.
        view.setRun(y, 0, view.width - 1, screen.text.background);
    }
    screen.markRows({0, gridHeight - 1});
    auto& cells = screen.text.cells;
    const auto columns = static_cast<std::size_t>(screen.text.columns);
    // The cell array moves up by one row of codes in step with the pixels; an array shorter than
    // one row is left alone.
    if (cells.size() >= columns) {
        std::move(cells.begin() + static_cast<std::ptrdiff_t>(columns), cells.end(), cells.begin());
        std::fill(cells.end() - static_cast<std::ptrdiff_t>(columns), cells.end(), ' ');
    }
}

void carryOutPendingScroll(Screen& screen) {
    if (!screen.text.scrollPending) return;
    screen.text.scrollPending = false;
    scrollUp(screen);
}

// Down one row; below the last row the cursor stays on it with a scroll pending.
void lineDown(TextState& text) {
    // Rows are 1-based, so cursorRow == rows is the last row. With 60 rows, a cursor on row 60
    // stays on row 60 and the scroll is only flagged.
    if (text.cursorRow < text.rows) {
        ++text.cursorRow;
    } else {
        text.cursorRow = text.rows;
        text.scrollPending = true;
    }
}

void putCharacter(Screen& screen, std::uint8_t code) {
    TextState& text = screen.text;
    // The cursor is 1-based, so column 1 draws at pixel x 0 and column 3 at x 2 * CellSize.
    const RowSpan rows = drawGlyph(screen.view(), (text.cursorColumn - 1) * CellSize, (text.cursorRow - 1) * CellSize,
                                   cp437Font()[code], text.foreground, text.background);
    screen.markRows(rows);
    const std::size_t cell =
        static_cast<std::size_t>(text.cursorRow - 1) * static_cast<std::size_t>(text.columns) + (text.cursorColumn - 1);
    // A cell array smaller than the grid skips the record but still keeps the drawn glyph.
    if (cell < text.cells.size()) text.cells[cell] = code;
    // Wrapping uses lineDown, so a character in the last cell of the last row leaves a scroll
    // pending rather than scrolling at once.
    if (++text.cursorColumn > text.columns) {
        text.cursorColumn = 1;
        lineDown(text);
    }
}

}  // namespace

bool locate(int row, int column) {
    std::lock_guard guard(screenState().lock);
    Screen* screen = consoleScreen();
    if (screen == nullptr) return false;
    TextState& text = screen->text;
    // 0 keeps the present value, so locate(0, 5) changes only the column.
    const int newRow = row == 0 ? text.cursorRow : row;
    const int newColumn = column == 0 ? text.cursorColumn : column;
    if (newRow < 1 || newRow > text.rows || newColumn < 1 || newColumn > text.columns) return false;
    text.cursorRow = newRow;
    text.cursorColumn = newColumn;
    // An explicit position replaces the pending move below the last row, so no scroll happens.
    text.scrollPending = false;
    return true;
}

void printText(std::string_view text, bool newline) {
    std::unique_lock guard(screenState().lock);
    // With newline, two extra codes follow the text: index text.size() yields 13 and the one after
    // it 10.
    const std::size_t length = text.size() + (newline ? 2 : 0);
    if (consoleScreen() == nullptr) return;
    // A scroll left pending by the previous print happens now, even for an empty text.
    carryOutPendingScroll(*consoleScreen());
    for (std::size_t i = 0; i < length; ++i) {
        // The lock is released while the tone sounds, so the screen is looked up again for each
        // code; it may have gone in the meantime.
        Screen* screen = consoleScreen();
        if (screen == nullptr) return;
        carryOutPendingScroll(*screen);
        TextState& state = screen->text;
        // The cast to an unsigned byte keeps codes above 127 as 128..255 for the font table and
        // the switch.
        const auto code = static_cast<std::uint8_t>(i < text.size() ? text[i] : (i == text.size() ? '\r' : '\n'));
        switch (code) {
            case 13: state.cursorColumn = 1; break;
            case 10:
                state.cursorColumn = 1;
                lineDown(state);
                break;
            case 7:
                // The window must go on being served while the tone sounds.
                guard.unlock();
                platform::current().tone(BellHz, BellMs);
                guard.lock();
                break;
            // Backspace only moves the cursor; the cell it lands on keeps its glyph.
            case 8: state.cursorColumn = std::max(state.cursorColumn - 1, 1); break;
            // From column 3, spaces go into columns 3 to 8 and the cursor stops at 9, where (9 -
            // 1) % 8 == 0.
            case 9:
                // At least one space; a wrap to column 1 also reaches a tab stop.
                do {
                    putCharacter(*screen, ' ');
                } while ((state.cursorColumn - 1) % 8 != 0);
                break;
            default: putCharacter(*screen, code); break;
        }
    }
}

void setColor(std::optional<std::uint32_t> foreground, std::optional<std::uint32_t> background) {
    std::lock_guard guard(screenState().lock);
    auto& screen = screenState().screen;
    if (!screen) return;
    // Only a colour that is present changes, so setColor(std::nullopt, c) sets just the
    // background.
    if (foreground) screen->text.foreground = keptColour(*screen, *foreground);
    if (background) screen->text.background = keptColour(*screen, *background);
}

void clearScreen() {
    std::lock_guard guard(screenState().lock);
    auto& screen = screenState().screen;
    if (!screen) return;
    const PixelView view = screen->view();
    // Every pixel row of the view is cleared, including any below the grid.
    for (int y = 0; y < view.height; ++y) view.setRun(y, 0, view.width - 1, screen->text.background);
    screen->text.cursorRow = 1;
    screen->text.cursorColumn = 1;
    screen->text.scrollPending = false;
    std::fill(screen->text.cells.begin(), screen->text.cells.end(), ' ');
    // All rows are marked because every pixel was rewritten.
    screen->markAll();
}

TextCursor textCursor() {
    std::lock_guard guard(screenState().lock);
    const auto& screen = screenState().screen;
    // This needs an open screen but not a text grid, so a screen without a grid still reports its
    // cursor.
    if (!screen) return {};
    return {screen->text.cursorRow, screen->text.cursorColumn, screen->text.scrollPending};
}

}  // namespace fogloom

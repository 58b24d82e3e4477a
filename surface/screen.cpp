/*
 * Keeps the process's single screen behind one lock. setScreenMode rebuilds the screen and its
 * window, SurfaceAccess resolves a drawing target to pixels under the lock, and the mark functions
 * flag changed rows, calling the window once until its feed takes them. defaultPalette builds the
 * table every 8-bit screen opens with.
 */
#include "surface/screen.h"

#include <algorithm>

#include "platform/core/platform.h"

namespace fogloom {
namespace {

// The window waits for nothing but this: without it, what was drawn would not be shown.
void tellWindow(Screen& screen) {
    // The feed clears this when it takes rows, so a burst of marks costs only one call to the
    // window.
    if (screen.windowTold) return;
    screen.windowTold = true;
    platform::current().screenChanged();
}

}  // namespace

void Screen::markRows(RowSpan rows) {
    if (rows.empty()) return;
    // Rows are clamped to the screen: -3..5 on a 4-row screen marks 0..3, and a span wholly
    // outside marks nothing and calls no one.
    const int first = std::max(rows.first, 0);
    const int last = std::min(rows.last, height - 1);
    if (first > last) return;
    std::fill(rowMarks.begin() + first, rowMarks.begin() + last + 1, std::uint8_t{1});
    tellWindow(*this);
}

void Screen::markAll() {
    std::fill(rowMarks.begin(), rowMarks.end(), std::uint8_t{1});
    tellWindow(*this);
}

ScreenState& screenState() {
    static ScreenState instance;
    return instance;
}

// guard_ is the first member, so the lock is taken before anything else is read and held for the
// access's whole life.
SurfaceAccess::SurfaceAccess(Surface target) : guard_(screenState().lock) {
    auto& screen = screenState().screen;
    screenOpen_ = screen.has_value();
    screenBytesPerPixel_ = screenOpen_ ? screen->bytesPerPixel : 0;
    if (target.isScreen()) {
        if (screenOpen_) {
            screen_ = &*screen;
            view_ = screen_->view();
        }
    } else if (target.image() != nullptr) {
        view_ = imageView(target.image());
    }
}

void SurfaceAccess::finish(RowSpan written) {
    if (screen_ != nullptr) screen_->markRows(written);
}

bool setScreenMode(int width, int height, int depth) {
    int bytesPerPixel = 0;
    switch (depth) {
        case 8: bytesPerPixel = 1; break;
        case 15:
        case 16: bytesPerPixel = 2; break;
        case 24:
        case 32: bytesPerPixel = 4; break;
        default: return false;
    }
    // Wider than an image row or taller than 8191 text rows makes no window anyone can use.
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return false;

    auto& platform = platform::current();
    auto& shared = screenState();
    // The old window is closed before the lock is taken, and the new screen is built entirely
    // under the lock, so a feed holding it never sees a half-built screen.
    platform.closeWindow();
    std::string title;
    {
        std::lock_guard guard(shared.lock);
        shared.screen.reset();
        Screen& screen = shared.screen.emplace();
        screen.width = width;
        screen.height = height;
        screen.bytesPerPixel = bytesPerPixel;
        // Zero bytes show black: index 0 is black in the default palette, and 0 is black at the
        // other depths.
        screen.pixels.assign(static_cast<std::size_t>(width) * height * bytesPerPixel, 0);
        screen.rowMarks.assign(static_cast<std::size_t>(height), 0);
        // Cells are 8 by 8 pixels: 640 by 480 gives 80 columns and 60 rows, each cell holding a
        // space.
        screen.text.columns = width / 8;
        screen.text.rows = height / 8;
        screen.text.cells.assign(static_cast<std::size_t>(screen.text.columns) * screen.text.rows, ' ');
        // On 8-bit screens this is a palette index, entry 15 being white by default; at other
        // depths it is a pixel value.
        screen.text.foreground = bytesPerPixel == 1 ? 15u : 0xFFFFFFFFu;
        screen.text.background = 0;
        if (bytesPerPixel == 1) {
            screen.palette = defaultPalette();
            screen.markAll();
        }
        // It is set at every depth, so the feed rebuilds its lookup table for the new screen.
        screen.paletteChanged = true;
        title = shared.title;
    }
    // The new screen is dropped on failure; the old one is already gone, so no screen remains.
    if (!platform.openWindow(width, height, title)) {
        std::lock_guard guard(shared.lock);
        shared.screen.reset();
        return false;
    }
    return true;
}

void setWindowTitle(const std::string& title) {
    std::string kept = title.substr(0, 127);
    {
        std::lock_guard guard(screenState().lock);
        screenState().title = kept;
    }
    platform::current().setWindowTitle(kept);
}

int currentBytesPerPixel() {
    std::lock_guard guard(screenState().lock);
    return screenState().screen ? screenState().screen->bytesPerPixel : 0;
}

void closeScreen() {
    // The window is closed first, and the lock is taken only to release the screen.
    platform::current().closeWindow();
    std::lock_guard guard(screenState().lock);
    screenState().screen.reset();
}

const Palette& defaultPalette() {
    static const Palette palette = [] {
        Palette p{};
        // Converts 6-bit to 8-bit, rounding down: 42 becomes 170, and 21 becomes 85.
        auto widen = [](int v) { return static_cast<std::uint8_t>(v * 255 / 63); };
        static constexpr std::uint8_t ega[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                                    {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                                    {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                                    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
        for (int i = 0; i < 16; ++i) p[i] = {widen(ega[i][0]), widen(ega[i][1]), widen(ega[i][2])};
        static constexpr std::uint8_t greys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
        for (int i = 0; i < 16; ++i) p[16 + i] = {widen(greys[i]), widen(greys[i]), widen(greys[i])};
        // Nine blocks of 24 hues: three intensities, each at high, medium and low saturation.
        static constexpr std::uint8_t levels[9][5] = {{0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
                                                      {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
                                                      {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
        for (int b = 0; b < 9; ++b) {
            for (int k = 0; k < 24; ++k) {
                int r, g, bl;
                // k steps r, g and bl through level indices 0..4 around six sides of four steps: k
                // 0 gives (0,0,4), 4 gives (4,0,4), 8 gives (4,0,0), 12 gives (4,4,0), 16 gives
                // (0,4,0) and 20 gives (0,4,4). In block 0, k 2 gives levels 31, 0, 63, which are
                // shown as 125, 0, 255 at entry 34.
                if (k <= 4) {
                    r = k;
                    g = 0;
                    bl = 4;
                } else if (k <= 8) {
                    r = 4;
                    g = 0;
                    bl = 8 - k;
                } else if (k <= 12) {
                    r = 4;
                    g = k - 8;
                    bl = 0;
                } else if (k <= 16) {
                    r = 16 - k;
                    g = 4;
                    bl = 0;
                } else if (k <= 20) {
                    r = 0;
                    g = 4;
                    bl = k - 16;
                } else {
                    r = 0;
                    g = 24 - k;
                    bl = 4;
                }
                // 32 + 24 * 9 = 248, so the blocks fill entries 32..247.
                p[32 + 24 * b + k] = {widen(levels[b][r]), widen(levels[b][g]), widen(levels[b][bl])};
            }
        }
        return p;  // entries 248..255 stay black
    }();
    return palette;
}

}  // namespace fogloom

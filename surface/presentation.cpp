/*
 * Serves the window from the screen while holding the screen lock. ScreenFeed copies marked rows
 * into the window's XRGB frame through a lookup table of the palette, which it rebuilds only when
 * the palette changed. For 8-bit screens it keeps the indices last taken, so a row whose pixels
 * are unchanged only redoes the stretches that show changed entries. It also hands over the text
 * cells when they differ from its last copy, puts typed keys into the key queue, and counts
 * pointer events while waking any wait for news.
 */
#include "surface/presentation.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "surface/keys.h"

namespace fogloom {
namespace {

class ScreenFeed final : public platform::WindowFeed {
public:
    bool takeRows(std::uint32_t* frame, int width, int height, bool everything, int& firstRow, int& lastRow) override {
        std::lock_guard guard(screenState().lock);
        auto& screen = screenState().screen;
        if (!screen) return false;
        // What is marked from now on is told of anew.
        screen->windowTold = false;
        // A size mismatch leaves the row marks and paletteChanged set, so those rows are still
        // pending once the sizes agree.
        if (screen->width != width || screen->height != height) return false;
        // The entries that changed since the last take, as a set of 256 bits.
        std::array<std::uint64_t, 4> changed{};
        if (screen->paletteChanged) {
            for (int i = 0; i < 256; ++i) {
                const Rgb c = screen->palette[i];
                const std::uint32_t value = (std::uint32_t{c.red} << 16) | (std::uint32_t{c.green} << 8) | c.blue;
                // Entry i sets bit i % 64 of word i / 64; for example, entry 200 sets bit 8 of
                // word 3.
                if (value != lookup_[i]) changed[i / 64] |= std::uint64_t{1} << (i % 64);
                lookup_[i] = value;
            }
            screen->paletteChanged = false;
        }
        const bool indexed = screen->bytesPerPixel == 1;
        // If the feed has not seen this screen, or its pixel count differs, the kept indices are
        // useless: they are zeroed, and everything is forced so each row is converted whole.
        if (indexed && (screen->newToWindow || shownIndices_.size() != screen->pixels.size())) {
            shownIndices_.assign(screen->pixels.size(), 0);
            usedEntries_.assign(static_cast<std::size_t>(height) * segmentsOf(width), {});
            everything = true;
        }
        screen->newToWindow = false;
        int first = -1, last = -1;
        for (int y = 0; y < height; ++y) {
            // Only marked rows are taken, and their marks are cleared as they are; with everything
            // set, every row is taken.
            if (!everything && screen->rowMarks[y] == 0) continue;
            screen->rowMarks[y] = 0;
            if (indexed)
                takeIndexedRow(*screen, y, frame, everything, changed);
            else
                convertRows(*screen, lookup_.data(), frame, y, y);
            if (first < 0) first = y;
            last = y;
        }
        // firstRow..lastRow runs from the first row taken to the last; unmarked rows between them
        // were not rewritten.
        if (first < 0) return false;
        firstRow = first;
        lastRow = last;
        return true;
    }

    bool takeText(std::string& cells, int& columns) override {
        std::lock_guard guard(screenState().lock);
        const auto& screen = screenState().screen;
        const std::vector<std::uint8_t> none;
        const std::vector<std::uint8_t>& now = screen ? screen->text.cells : none;
        const int width = screen ? screen->text.columns : 0;
        // No screen counts as empty text with zero columns, so closing the screen is reported once
        // and then never again.
        if (now == text_ && width == textColumns_) return false;
        text_ = now;
        textColumns_ = width;
        cells.assign(now.begin(), now.end());
        columns = width;
        return true;
    }

    void keyTyped(std::uint32_t keyValue) override { keyQueue().add(keyValue); }
    // No keys, but what a demo waits for as well.
    void pointerPressed() override {
        presses_.fetch_add(1);
        keyQueue().wake();
    }
    std::uint64_t presses() const { return presses_.load(); }
    void pointerMoved() override {
        moves_.fetch_add(1);
        keyQueue().wake();
    }
    std::uint64_t moves() const { return moves_.load(); }

private:
    // An 8-bit row is converted whole when its pixels changed since it was last taken (or
    // with `everything`); otherwise only the stretches of it that show palette entries which
    // changed. A menu's frame moves by its palette alone: of most rows, only the two
    // stretches at the edges are converted again.
    static constexpr int Segment = 16;  // pixels a stretch
    // This rounds up: a width of 100 gives 7 stretches, the last of them 4 pixels wide.
    static int segmentsOf(int width) { return (width + Segment - 1) / Segment; }

    void takeIndexedRow(const Screen& screen, int y, std::uint32_t* frame, bool everything,
                        const std::array<std::uint64_t, 4>& changed) {
        const int width = screen.width;
        const std::size_t at = static_cast<std::size_t>(y) * width;
        const std::uint8_t* in = screen.pixels.data() + at;
        std::uint8_t* shown = shownIndices_.data() + at;
        std::uint32_t* out = frame + at;
        auto* used = usedEntries_.data() + static_cast<std::size_t>(y) * segmentsOf(width);
        if (everything || std::memcmp(in, shown, static_cast<std::size_t>(width)) != 0) {
            std::memcpy(shown, in, static_cast<std::size_t>(width));
            // Each stretch's entry set is rebuilt as its pixels are converted, ready for later
            // palette-only takes.
            for (int s = 0, x = 0; x < width; ++s) {
                std::array<std::uint64_t, 4> entries{};
                for (const int end = std::min(x + Segment, width); x < end; ++x) {
                    out[x] = lookup_[in[x]];
                    entries[in[x] / 64] |= std::uint64_t{1} << (in[x] % 64);
                }
                used[s] = entries;
            }
            return;
        }
        // When the pixels are unchanged, a stretch is redone only if its entry set meets the
        // changed set; with no palette change, nothing is written.
        for (int s = 0, x = 0; x < width; ++s, x += Segment) {
            const auto& entries = used[s];
            if (((entries[0] & changed[0]) | (entries[1] & changed[1]) | (entries[2] & changed[2]) |
                 (entries[3] & changed[3])) == 0)
                continue;
            for (int i = x, end = std::min(x + Segment, width); i < end; ++i) out[i] = lookup_[in[i]];
        }
    }

    // The palette as 0x00RRGGBB values, rebuilt only while the screen's paletteChanged is set.
    std::array<std::uint32_t, 256> lookup_{};
    std::vector<std::uint8_t> shownIndices_;                 // the 8-bit pixels as last taken
    std::vector<std::array<std::uint64_t, 4>> usedEntries_;  // the entries each stretch of them shows
    std::vector<std::uint8_t> text_;                         // the text last taken
    int textColumns_ = 0;
    std::atomic<std::uint64_t> presses_{0};
    std::atomic<std::uint64_t> moves_{0};
};

// Created on first use; the presses and moves counters therefore count from then until the process
// ends.
ScreenFeed& theFeed() {
    static ScreenFeed feed;
    return feed;
}

}  // namespace

void convertRows(const Screen& screen, const std::uint32_t* lookup, std::uint32_t* frame, int first, int last) {
    const int width = screen.width;
    for (int y = first; y <= last; ++y) {
        std::uint32_t* out = frame + static_cast<std::size_t>(y) * width;
        // The source offset counts bytes, width * bytesPerPixel per row, while the frame counts
        // pixels.
        const std::uint8_t* in = screen.pixels.data() + static_cast<std::size_t>(y) * width * screen.bytesPerPixel;
        switch (screen.bytesPerPixel) {
            case 1:
                for (int x = 0; x < width; ++x) out[x] = lookup[in[x]];
                break;
            case 4:
                for (int x = 0; x < width; ++x) {
                    std::uint32_t p;
                    // memcpy reads the pixel whatever the alignment of the byte buffer.
                    std::memcpy(&p, in + 4 * x, 4);
                    out[x] = p & 0xFFFFFF;  // the top byte is never shown
                }
                break;
            default:  // 16-bit screens are accepted but never drawn on: show them as 5-6-5
                for (int x = 0; x < width; ++x) {
                    std::uint16_t p;
                    std::memcpy(&p, in + 2 * x, 2);
                    const std::uint32_t r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
                    // Each field is widened to 0..255: 0xF800 gives 0xFF0000, and 0xFFFF gives
                    // 0xFFFFFF.
                    out[x] = ((r * 255 / 31) << 16) | ((g * 255 / 63) << 8) | (b * 255 / 31);
                }
                break;
        }
    }
}

platform::WindowFeed& screenFeed() { return theFeed(); }

std::uint64_t pointerPresses() { return theFeed().presses(); }

std::uint64_t pointerMoves() { return theFeed().moves(); }

}  // namespace fogloom

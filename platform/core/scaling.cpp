/*
 * Fits a fixed-size screen frame into a target such as a window. The scale functions choose a
 * whole scale, and centred positions the scaled screen. targetRect and scaleArea enlarge a changed
 * screen area into the target, clipped to its bounds. shrunkPlace and shrinkArea instead average
 * screen pixels down when the target is smaller. takeChanges finds which areas of an incoming
 * frame differ from the kept frame, copies them into it and returns those areas for redrawing.
 */
#include "platform/core/scaling.h"

#include <algorithm>
#include <cstring>

namespace fogloom::platform {

// For example, 640x480 in 1920x1080 fits 3 across and 2 down, so with most 8 the result is 2; a
// screen that fits nowhere still gets 1.
int fittingScale(int width, int height, int targetWidth, int targetHeight, int most) {
    if (width <= 0 || height <= 0) return 1;
    const int fits = std::min(targetWidth / width, targetHeight / height);
    return std::max(1, std::min(fits, most));
}

int chosenScale(int width, int height, int targetWidth, int targetHeight, int asked) {
    // When no scale is asked for, the cap becomes targetWidth, which no fitting scale can exceed,
    // so the largest fit is returned.
    return fittingScale(width, height, targetWidth, targetHeight, asked > 0 ? asked : std::max(targetWidth, 1));
}

std::string scaleFallback(int width, int height, int asked, int freeWidth, int freeHeight) {
    const int used = chosenScale(width, height, freeWidth, freeHeight, asked);
    // The empty string means no message is needed. For example, asking for 4 with a 640x480 screen
    // and 1920x1080 free gives scale 2 and a message.
    if (asked <= 0 || used == asked) return "";
    return "scale " + std::to_string(asked) + " does not fit the display (" + std::to_string(freeWidth) + " x " +
           std::to_string(freeHeight) + " free); using scale " + std::to_string(used);
}

Placement centred(int width, int height, int scale, int targetWidth, int targetHeight) {
    // Rounds toward minus infinity, so free space of 5 gives 2 and free space of -5 gives -3. An
    // odd overflow therefore puts its extra pixel off the left or top edge.
    auto half = [](int free) { return free >= 0 ? free / 2 : -((-free + 1) / 2); };
    return {scale, half(targetWidth - width * scale), half(targetHeight - height * scale)};
}

TargetRect targetRect(const Placement& placement, const ScreenArea& area, int targetWidth, int targetHeight) {
    const int n = placement.scale;
    // Area right and bottom are inclusive, hence the +1. For example, scale 2, placement left 10
    // and area columns 3..5 give target columns 16 up to 22, a width of 6.
    const int x0 = std::max(placement.left + area.left * n, 0);
    const int x1 = std::min(placement.left + (area.right + 1) * n, targetWidth);
    const int y0 = std::max(placement.top + area.top * n, 0);
    const int y1 = std::min(placement.top + (area.bottom + 1) * n, targetHeight);
    // An area wholly off the target yields the zero rectangle.
    if (x1 <= x0 || y1 <= y0) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

void scaleArea(const std::uint32_t* frame, int width, const ScreenArea& area, const Placement& placement,
               std::uint32_t* target, int targetPitch, int targetWidth, int targetHeight) {
    const int n = placement.scale;
    const int x0 = std::max(placement.left + area.left * n, 0);
    const int x1 = std::min(placement.left + (area.right + 1) * n, targetWidth);
    if (x1 <= x0) return;
    // Each screen row fills its first target row, and the remaining rows of its scale-sized band
    // are copied from that one, so each source pixel is read once per row.
    for (int y = area.top; y <= area.bottom; ++y) {
        const int top = std::max(placement.top + y * n, 0);
        const int bottom = std::min(placement.top + (y + 1) * n, targetHeight);
        if (bottom <= top) continue;
        const std::uint32_t* in = frame + static_cast<std::size_t>(y) * width;
        std::uint32_t* out = target + static_cast<std::size_t>(top) * targetPitch;
        if (n == 1) {
            std::memcpy(out + x0, in + (x0 - placement.left), static_cast<std::size_t>(x1 - x0) * 4);
        } else {
            for (int tx = x0; tx < x1;) {
                // Walks the target in runs that share one source pixel, with clipping taken into
                // account. For example, scale 3 with left -1 maps target columns 0..1 to source
                // pixel 0, because its first column lies off the target.
                const int sx = (tx - placement.left) / n;
                const int end = std::min(placement.left + (sx + 1) * n, x1);
                const std::uint32_t value = in[sx];
                for (; tx < end; ++tx) out[tx] = value;
            }
        }
        for (int ty = top + 1; ty < bottom; ++ty)
            std::memcpy(target + static_cast<std::size_t>(ty) * targetPitch + x0, out + x0,
                        static_cast<std::size_t>(x1 - x0) * 4);
    }
}

TargetRect shrunkPlace(int width, int height, int targetWidth, int targetHeight) {
    TargetRect place;
    // Width-bound when the target is narrower than the screen's shape, else height-bound.
    if (static_cast<long long>(targetWidth) * height <= static_cast<long long>(targetHeight) * width) {
        place.width = targetWidth;
        place.height = static_cast<int>(static_cast<long long>(height) * targetWidth / width);
    } else {
        place.height = targetHeight;
        place.width = static_cast<int>(static_cast<long long>(width) * targetHeight / height);
    }
    // The clamps keep at least one pixel in each direction, even for a tiny or empty target.
    place.width = std::clamp(place.width, 1, std::max(targetWidth, 1));
    place.height = std::clamp(place.height, 1, std::max(targetHeight, 1));
    place.x = (targetWidth - place.width) / 2;
    place.y = (targetHeight - place.height) / 2;
    return place;
}

namespace {

// The screen pixels [first, end) of one axis that the target pixel `at` of `count` covers,
// in part or whole, when `size` screen pixels are shrunk to `count`.
int boxFirst(int at, int size, int count) { return static_cast<int>(static_cast<long long>(at) * size / count); }
// The boxes run from floor to ceiling, so when size is not a multiple of count, neighbouring boxes
// overlap. For example, size 5 and count 2 give [0,3) and [2,5), so screen pixel 2 feeds both.
int boxEnd(int at, int size, int count) {
    return static_cast<int>((static_cast<long long>(at + 1) * size + count - 1) / count);
}

// The target pixels of one axis whose boxes meet the screen pixels first..last.
void boxesMeeting(int first, int last, int size, int count, int& from, int& to) {
    // The division only gives a starting estimate; because boxes overlap, the range is widened to
    // every target pixel whose box touches first..last. For size 5, count 2 and pixel 2, this
    // yields target pixels 0..1.
    from = std::clamp(static_cast<int>(static_cast<long long>(first) * count / size), 0, count - 1);
    while (from > 0 && boxEnd(from - 1, size, count) > first) --from;
    to = std::clamp(static_cast<int>(static_cast<long long>(last) * count / size), 0, count - 1);
    while (to + 1 < count && boxFirst(to + 1, size, count) <= last) ++to;
}

}  // namespace

TargetRect shrinkArea(const std::uint32_t* frame, int width, int height, const ScreenArea& area, std::uint32_t* target,
                      int targetPitch, int targetWidth, int targetHeight) {
    if (targetWidth <= 0 || targetHeight <= 0) return {};
    int left = 0, right = 0, top = 0, bottom = 0;
    // The area is clipped to the screen first, so the boxes read only existing frame pixels.
    boxesMeeting(std::max(area.left, 0), std::min(area.right, width - 1), width, targetWidth, left, right);
    boxesMeeting(std::max(area.top, 0), std::min(area.bottom, height - 1), height, targetHeight, top, bottom);
    for (int y = top; y <= bottom; ++y) {
        const int y0 = boxFirst(y, height, targetHeight), y1 = boxEnd(y, height, targetHeight);
        std::uint32_t* out = target + static_cast<std::size_t>(y) * targetPitch;
        for (int x = left; x <= right; ++x) {
            const int x0 = boxFirst(x, width, targetWidth), x1 = boxEnd(x, width, targetWidth);
            std::uint32_t red = 0, green = 0, blue = 0;
            for (int row = y0; row < y1; ++row) {
                const std::uint32_t* in = frame + static_cast<std::size_t>(row) * width;
                for (int column = x0; column < x1; ++column) {
                    red += (in[column] >> 16) & 0xFF;
                    green += (in[column] >> 8) & 0xFF;
                    blue += in[column] & 0xFF;
                }
            }
            // Each channel is the rounded mean of its box; for example, reds 10, 20 and 31 sum to
            // 61, and (61 + 1) / 3 gives 20. The top byte is left 0.
            const std::uint32_t count = static_cast<std::uint32_t>((y1 - y0) * (x1 - x0));
            const auto mean = [&](std::uint32_t sum) { return (sum + count / 2) / count; };
            out[x] = (mean(red) << 16) | (mean(green) << 8) | mean(blue);
        }
    }
    // The returned rectangle holds every target pixel rewritten, so the caller can present just
    // that part.
    return {left, top, right - left + 1, bottom - top + 1};
}

std::vector<ScreenArea> takeChanges(const std::uint32_t* incoming, std::uint32_t* frame, int width, int first, int last,
                                    int gap, std::size_t most) {
    std::vector<ScreenArea> done;
    std::vector<ScreenArea> open;  // the rectangles that the row above ended, still growing
    std::vector<ScreenArea> runs;
    for (int y = first; y <= last; ++y) {
        const std::uint32_t* in = incoming + static_cast<std::size_t>(y) * width;
        std::uint32_t* out = frame + static_cast<std::size_t>(y) * width;
        runs.clear();
        for (int x = 0; x < width; ++x) {
            // Unchanged stretches are passed over a block at a time, a large one where it can
            // be (on a menu most of a row is unchanged but its two ends).
            constexpr int Large = 64, Block = 16;
            while (x + Large <= width && std::memcmp(in + x, out + x, Large * 4) == 0) x += Large;
            while (x + Block <= width && std::memcmp(in + x, out + x, Block * 4) == 0) x += Block;
            // The block skips can stop on a single unchanged pixel; continue passes over it one
            // pixel at a time.
            if (x == width || in[x] == out[x]) continue;
            const int start = x;
            while (x < width && in[x] != out[x]) ++x;
            // Runs separated by fewer than gap unchanged pixels are merged. For example, with gap
            // 3, a run ending at 12 and a new one starting at 15 leave 2 pixels between them, so
            // they become one run.
            if (!runs.empty() && start - runs.back().right - 1 < gap)
                runs.back().right = x - 1;
            else
                runs.push_back({start, y, x - 1, y});
        }
        // The whole row is copied, since its unchanged pixels are already equal.
        if (!runs.empty()) std::memcpy(out, in, static_cast<std::size_t>(width) * 4);
        // A row whose runs have exactly the same columns as the open rectangles extends them
        // downward. Any other row, including an unchanged one, closes them and starts its own.
        const bool same = runs.size() == open.size() && std::equal(runs.begin(), runs.end(), open.begin(),
                                                                   [](const ScreenArea& a, const ScreenArea& b) {
                                                                       return a.left == b.left && a.right == b.right;
                                                                   });
        if (same && !runs.empty()) {
            for (ScreenArea& area : open) area.bottom = y;
            continue;
        }
        done.insert(done.end(), open.begin(), open.end());
        open = runs;
    }
    done.insert(done.end(), open.begin(), open.end());
    // Past `most` rectangles, they are all replaced by one bounding box, so the caller never gets
    // more than most areas (at least one when any change was found).
    if (done.size() > most) {
        ScreenArea bounds = done.front();
        for (const ScreenArea& area : done) {
            bounds.left = std::min(bounds.left, area.left);
            bounds.top = std::min(bounds.top, area.top);
            bounds.right = std::max(bounds.right, area.right);
            bounds.bottom = std::max(bounds.bottom, area.bottom);
        }
        done.assign(1, bounds);
    }
    return done;
}

}  // namespace fogloom::platform

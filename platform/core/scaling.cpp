#include "platform/core/scaling.h"

#include <algorithm>
#include <cstring>

namespace fogloom::platform {

int fittingScale(int width, int height, int targetWidth, int targetHeight, int most) {
    if (width <= 0 || height <= 0) return 1;
    const int fits = std::min(targetWidth / width, targetHeight / height);
    return std::max(1, std::min(fits, most));
}

int chosenScale(int width, int height, int targetWidth, int targetHeight, int asked) {
    return fittingScale(width, height, targetWidth, targetHeight, asked > 0 ? asked : std::max(targetWidth, 1));
}

std::string scaleFallback(int width, int height, int asked, int freeWidth, int freeHeight) {
    const int used = chosenScale(width, height, freeWidth, freeHeight, asked);
    if (asked <= 0 || used == asked) return "";
    return "scale " + std::to_string(asked) + " does not fit the display (" + std::to_string(freeWidth) + " x " +
           std::to_string(freeHeight) + " free); using scale " + std::to_string(used);
}

Placement centred(int width, int height, int scale, int targetWidth, int targetHeight) {
    auto half = [](int free) { return free >= 0 ? free / 2 : -((-free + 1) / 2); };
    return {scale, half(targetWidth - width * scale), half(targetHeight - height * scale)};
}

TargetRect targetRect(const Placement& placement, const ScreenArea& area, int targetWidth, int targetHeight) {
    const int n = placement.scale;
    const int x0 = std::max(placement.left + area.left * n, 0);
    const int x1 = std::min(placement.left + (area.right + 1) * n, targetWidth);
    const int y0 = std::max(placement.top + area.top * n, 0);
    const int y1 = std::min(placement.top + (area.bottom + 1) * n, targetHeight);
    if (x1 <= x0 || y1 <= y0) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

void scaleArea(const std::uint32_t* frame, int width, const ScreenArea& area, const Placement& placement,
               std::uint32_t* target, int targetPitch, int targetWidth, int targetHeight) {
    const int n = placement.scale;
    const int x0 = std::max(placement.left + area.left * n, 0);
    const int x1 = std::min(placement.left + (area.right + 1) * n, targetWidth);
    if (x1 <= x0) return;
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
            // Unchanged stretches are passed over a block at a time.
            constexpr int Block = 16;
            while (x + Block <= width && std::memcmp(in + x, out + x, Block * 4) == 0) x += Block;
            if (x == width || in[x] == out[x]) continue;
            const int start = x;
            while (x < width && in[x] != out[x]) ++x;
            if (!runs.empty() && start - runs.back().right - 1 < gap)
                runs.back().right = x - 1;
            else
                runs.push_back({start, y, x - 1, y});
        }
        if (!runs.empty()) std::memcpy(out, in, static_cast<std::size_t>(width) * 4);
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

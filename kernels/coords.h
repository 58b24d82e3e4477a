// Turning the float positions that the drawing operations take into whole pixels.
#pragma once

#include <cmath>
#include <limits>

namespace fogloom {

// Rounds a position to the nearest pixel, halves away from zero (2.5 -> 3, -2.5 -> -3),
// with v +/- 0.5 formed exactly. Every position of the 32-bit range stays exact, so that
// lines and discs keep the geometry their ends and centres give; only positions beyond that
// range are held at its ends, and the kernels work in wider arithmetic wherever two
// positions meet. Returns false for NaN and infinities, which no operation draws with.
inline bool toPixel(float v, int& out) {
    if (!std::isfinite(v)) return false;
    const double d = static_cast<double>(v);
    const double r = d > 0 ? std::trunc(d + 0.5) : std::trunc(d - 0.5);
    constexpr double Low = std::numeric_limits<int>::min(), High = std::numeric_limits<int>::max();
    out = static_cast<int>(r < Low ? Low : r > High ? High : r);
    return true;
}

}  // namespace fogloom

// The program's icon: two overlapping white- and grey-rimmed squares on black, a small
// picture of what the program paints. Drawn without any window system, so the window, the
// icon files of the package and the tests all take it from here.
#pragma once

#include <cstdint>
#include <vector>

namespace fogloom::platform {

// The side of the icon as it is designed, one design unit per pixel.
inline constexpr int IconDesignSize = 32;

// The icon at `size` × `size` pixels, row by row from the top, each pixel 0x00RRGGBB.
// At 32 it is the design pixel for pixel; at any other size every pixel is the exact area
// average of the part of the design it covers, so whole multiples of 32 give crisp blocks
// and smaller sizes soften the edges instead of dropping rims. An empty vector for a size
// below 1 or above 4096.
std::vector<std::uint32_t> drawIcon(int size);

}  // namespace fogloom::platform

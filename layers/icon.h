// The program's icon: a small picture painted the way the pictures are, with their kernels:
// white-rimmed grey shapes on black, each older one softened by the layer blur for every
// shape laid over it, the newest left sharp. Drawn anew at every size rather than scaled, so
// rims and edges fall on whole pixels even at 16. The window carries it at 32; the icon files
// of an installed copy hold it at every size the desktop asks for.
#pragma once

#include <cstdint>
#include <vector>

namespace fogloom {

// The size the window carries, and the largest that is drawn.
inline constexpr int WindowIconSize = 32;
inline constexpr int MaxIconSize = 1024;

// The icon at `size` x `size` pixels, row by row from the top, each pixel 0x00RRGGBB (always
// a grey). Empty for a size below 1 or above MaxIconSize, or when memory runs out.
std::vector<std::uint32_t> drawIcon(int size);

}  // namespace fogloom

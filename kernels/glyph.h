// Drawing one character cell of the code page 437 font.
#pragma once

#include <cstdint>

#include "kernels/font.h"
#include "kernels/pixels.h"

namespace fogloom {

inline constexpr int CellSize = 8;  // a character cell is 8 x 8 pixels

// Paints the whole 8 x 8 cell whose top-left pixel is (x, y): `foreground` where the glyph
// has a bit set, `background` elsewhere, by the colour rules of the view. Pixels outside
// the view are left out. Returns the rows written.
RowSpan drawGlyph(const PixelView& target, int x, int y, const Glyph& glyph, std::uint32_t foreground,
                  std::uint32_t background);

}  // namespace fogloom

// How the window sees the screen: changed rows as XRGB8888, and keys into the key queue.
#pragma once

#include "platform/core/platform.h"
#include "surface/screen.h"

namespace fogloom {

// Converts rows first..last of an 8-bit or 32-bit screen into XRGB8888 through `lookup`
// (the palette as 256 XRGB values; unused for 32-bit rows).
void convertRows(const Screen& screen, const std::uint32_t* lookup, std::uint32_t* frame, int first, int last);

// The feed the real window is served from: it reads the screen under the screen lock.
platform::WindowFeed& screenFeed();

// How many times a mouse button was pressed in the window since the program started.
std::uint64_t pointerPresses();
// How many times the pointer moved more than a few pixels over the window since then.
std::uint64_t pointerMoves();

}  // namespace fogloom

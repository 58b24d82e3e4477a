// The key values that the window hands to the key queue: 1..255 a code page 437 character,
// an IBM PC BIOS extended key code * 256 + 255 for a key without a character.
#pragma once

#include <cstdint>

namespace fogloom {

// A key without a character: its IBM PC BIOS extended code * 256 + 255.
constexpr std::uint32_t extendedKey(int code) { return static_cast<std::uint32_t>(code) * 256 + 255; }
// The user asked to close the window (close button, Alt+F4).
inline constexpr std::uint32_t CloseKey = extendedKey(107);

}  // namespace fogloom

// SDL's keys in the terms of the key conversion (platform/core/key_conversion.h): which key a
// press names, and the modifiers held at it. Plain data in and out, so that a table test can
// check it without a window.
#pragma once

#include <cstdint>

#include "platform/core/key_conversion.h"

struct SDL_Keysym;

namespace fogloom::platform {

// The modifiers of SDL's modifier state `mod` (KMOD_...).
KeyModifiers modifiersOf(std::uint16_t mod);

// A press of SDL's key `key`, reduced to what its key value depends on.
PressedKey pressedKeyOf(const SDL_Keysym& key);

}  // namespace fogloom::platform

/*
 * Turns SDL's key events into the key conversion's plain terms: modifiersOf reads each KMOD mask
 * into a flag, and pressedKeyOf names the key, with a number for letters, digits, keypad keys and
 * function keys, carrying those modifiers along.
 */
#include "platform/window/key_mapping.h"

#include <SDL.h>

namespace fogloom::platform {

// Each flag is set when any bit of its mask is held, so KMOD_SHIFT counts either Shift key, while
// Alt stays split into left and right.
KeyModifiers modifiersOf(std::uint16_t mod) {
    KeyModifiers m;
    m.shift = (mod & KMOD_SHIFT) != 0;
    m.ctrl = (mod & KMOD_CTRL) != 0;
    m.leftAlt = (mod & KMOD_LALT) != 0;
    m.rightAlt = (mod & KMOD_RALT) != 0;
    m.altGr = (mod & KMOD_MODE) != 0;
    m.super = (mod & KMOD_GUI) != 0;
    m.numLock = (mod & KMOD_NUM) != 0;
    return m;
}

PressedKey pressedKeyOf(const SDL_Keysym& key) {
    const SDL_Keycode k = key.sym;
    PressedKey press{KeyName::Other, 0, modifiersOf(key.mod)};
    // Fills in the press and returns a copy of it.
    auto named = [&](KeyName name, int number = 0) {
        press.name = name;
        press.number = number;
        return press;
    };
    // Letters count from 0: SDLK_c gives Letter 2.
    if (k >= SDLK_a && k <= SDLK_z) return named(KeyName::Letter, static_cast<int>(k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9) return named(KeyName::Digit, static_cast<int>(k - SDLK_0));
    // Keypad digits keep their face value (SDLK_KP_5 gives 5); SDLK_KP_0 lies outside this range
    // and is matched below.
    if (k >= SDLK_KP_1 && k <= SDLK_KP_9) return named(KeyName::Keypad, static_cast<int>(k - SDLK_KP_1) + 1);
    // F1 gives 1; F13 and above stay Other.
    if (k >= SDLK_F1 && k <= SDLK_F12) return named(KeyName::Function, static_cast<int>(k - SDLK_F1) + 1);
    switch (k) {
        case SDLK_KP_0: return named(KeyName::Keypad, 0);
        case SDLK_KP_PERIOD: return named(KeyName::Keypad, 10);
        case SDLK_KP_ENTER: return named(KeyName::KeypadEnter);
        case SDLK_UP: return named(KeyName::Up);
        case SDLK_DOWN: return named(KeyName::Down);
        case SDLK_LEFT: return named(KeyName::Left);
        case SDLK_RIGHT: return named(KeyName::Right);
        case SDLK_HOME: return named(KeyName::Home);
        case SDLK_END: return named(KeyName::End);
        case SDLK_PAGEUP: return named(KeyName::PageUp);
        case SDLK_PAGEDOWN: return named(KeyName::PageDown);
        case SDLK_INSERT: return named(KeyName::Insert);
        case SDLK_DELETE: return named(KeyName::Delete);
        case SDLK_RETURN: return named(KeyName::Return);
        case SDLK_BACKSPACE: return named(KeyName::Backspace);
        case SDLK_TAB: return named(KeyName::Tab);
        case SDLK_ESCAPE: return named(KeyName::Escape);
        // Any other key stays Other with number 0, its modifiers kept.
        default: return press;
    }
}

}  // namespace fogloom::platform

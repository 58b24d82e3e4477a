// From key presses and typed text to the key values of the key queue. The window layer
// names each press in these terms; everything else here is plain data, so the rules can be
// checked without a window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fogloom::platform {

// A key, reduced to what its key value depends on.
enum class KeyName {
    Other,   // a key with no value of its own: left to the text it types
    Letter,  // number: 0..25 for a..z
    Digit,   // number: 0..9, the row above the letters
    Keypad,  // number: 0..9 for the keypad's digits, 10 for its decimal point
    KeypadEnter,
    Function,  // number: 1..12
    Up,
    Down,
    Left,
    Right,
    Home,
    End,
    PageUp,
    PageDown,
    Insert,
    Delete,
    Return,
    Backspace,
    Tab,
    Escape,
};

// The modifiers held at the press. `altGr` is the third-level shift (AltGr,
// ISO_Level3_Shift), apart from the two Alt keys; `super` the Windows or Command key.
struct KeyModifiers {
    bool shift = false;
    bool ctrl = false;
    bool leftAlt = false;
    bool rightAlt = false;
    bool altGr = false;
    bool super = false;
    bool numLock = false;
};

struct PressedKey {
    KeyName name = KeyName::Other;
    int number = 0;
    KeyModifiers modifiers{};
};

// The key value of a press that gives no text of its own (an extended key, a control
// character), or 0 when the press is left to the text it types.
std::uint32_t keyValueOfPress(const PressedKey& press);

// The key value of one character typed by a press with `modifiers`, or 0 when the
// character counts for nothing.
std::uint32_t keyValueOfText(char32_t character, const KeyModifiers& modifiers);

// Everything one press adds to the key queue: its own value, then the values of the text
// it typed.
std::vector<std::uint32_t> keyValuesOf(const PressedKey& press, const std::u32string& typed);

}  // namespace fogloom::platform

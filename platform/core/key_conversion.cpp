#include "platform/core/key_conversion.h"

#include "platform/core/codepage.h"
#include "platform/core/key_values.h"

namespace fogloom::platform {
namespace {

// BIOS extended codes of Alt with a letter, 'a'..'z'.
constexpr int AltLetterCodes[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

// The cursor block and, with Num Lock off, the keypad keys that stand for it.
struct Move {
    KeyName name;
    int keypad;  // the keypad key's number
    int plain, withCtrl;
};
constexpr Move Moves[] = {{KeyName::Up, 8, 72, 141},     {KeyName::Down, 2, 80, 145},     {KeyName::Left, 4, 75, 115},
                          {KeyName::Right, 6, 77, 116},  {KeyName::Home, 7, 71, 119},     {KeyName::End, 1, 79, 117},
                          {KeyName::PageUp, 9, 73, 132}, {KeyName::PageDown, 3, 81, 118}, {KeyName::Insert, 0, 82, 146},
                          {KeyName::Delete, 10, 83, 147}};

}  // namespace

std::uint32_t keyValueOfPress(const PressedKey& press) {
    const KeyName name = press.name;
    const int n = press.number;
    const KeyModifiers& mod = press.modifiers;
    const bool alt = mod.leftAlt || mod.rightAlt;
    const bool ctrl = mod.ctrl;
    const bool shift = mod.shift;

    if (name == KeyName::Function && n >= 1 && n <= 10) {
        const int k = n - 1;
        if (alt) return extendedKey(104 + k);  // Alt+F4 is 107: the close request
        if (ctrl) return extendedKey(94 + k);
        if (shift) return extendedKey(84 + k);
        return extendedKey(59 + k);
    }
    if (name == KeyName::Function && n == 11) return extendedKey(alt ? 139 : ctrl ? 137 : shift ? 135 : 133);
    if (name == KeyName::Function && n == 12) return extendedKey(alt ? 140 : ctrl ? 138 : shift ? 136 : 134);

    for (const Move& m : Moves) {
        // With Num Lock on, the keypad types its digits instead.
        if (name == m.name || (name == KeyName::Keypad && n == m.keypad && !mod.numLock))
            return extendedKey(ctrl ? m.withCtrl : m.plain);
    }

    if (alt) {
        if (name == KeyName::Letter && n >= 0 && n < 26) return extendedKey(AltLetterCodes[n]);
        if (name == KeyName::Digit && n >= 1 && n <= 9) return extendedKey(120 + n - 1);
        if (name == KeyName::Digit && n == 0) return extendedKey(129);
        return 0;
    }
    // The keys that type control characters.
    switch (name) {
        case KeyName::Return:
        case KeyName::KeypadEnter: return 13;
        case KeyName::Backspace: return 8;
        case KeyName::Tab: return 9;
        case KeyName::Escape: return 27;
        default: break;
    }
    if (ctrl && name == KeyName::Letter && n >= 0 && n < 26) return static_cast<std::uint32_t>(n + 1);
    return 0;
}

std::uint32_t keyValueOfText(char32_t character, const KeyModifiers& modifiers) {
    // Text typed with either Alt held arrives as an Alt key code instead. Ctrl and Super
    // combinations type no character of their own (the window system still reports the
    // plain key's text for them). AltGr types the third level of the layout; where a layout
    // has none the window system falls back to the key's own digit, which is no digit typed.
    if (modifiers.leftAlt || modifiers.rightAlt || modifiers.ctrl || modifiers.super) return 0;
    if (modifiers.altGr && character >= U'0' && character <= U'9') return 0;
    const int code = cp437FromUnicode(character);
    return code > 0 ? static_cast<std::uint32_t>(code) : 0;
}

std::vector<std::uint32_t> keyValuesOf(const PressedKey& press, const std::u32string& typed) {
    std::vector<std::uint32_t> values;
    if (const std::uint32_t value = keyValueOfPress(press)) values.push_back(value);
    for (const char32_t c : typed)
        if (const std::uint32_t value = keyValueOfText(c, press.modifiers)) values.push_back(value);
    return values;
}

}  // namespace fogloom::platform

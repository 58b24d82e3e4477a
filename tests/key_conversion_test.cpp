// From key presses and typed text to key values: what the window hands the key queue.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/key_conversion.h"
#include "platform/core/key_values.h"

namespace fogloom::platform {
namespace {

using Values = std::vector<std::uint32_t>;

PressedKey digit(int n, KeyModifiers m = {}) { return {KeyName::Digit, n, m}; }
PressedKey keypad(int n, KeyModifiers m = {}) { return {KeyName::Keypad, n, m}; }

// A digit typed with a modifier that types no digit on the keyboard's own terms (Ctrl,
// Super, AltGr) queues nothing; with either Alt it is an Alt key code. The window system
// still reports the digit's text for all of these.
TEST(KeyConversion, ModifiersWithADigit) {
    const KeyModifiers ctrl{.ctrl = true}, super{.super = true}, altGr{.altGr = true}, leftAlt{.leftAlt = true},
        rightAlt{.rightAlt = true}, shift{.shift = true}, ctrlNum{.ctrl = true, .numLock = true}, num{.numLock = true},
        superShift{.shift = true, .super = true};
    const struct {
        const char* what;
        PressedKey press;
        std::u32string typed;
        Values expected;
    } cases[] = {
        {"1", digit(1), U"1", {'1'}},
        {"Ctrl+1", digit(1, ctrl), U"1", {}},
        {"Super+1", digit(1, super), U"1", {}},
        {"Super+2", digit(2, super), U"2", {}},
        {"Super+Shift+1", digit(1, superShift), U"!", {}},
        {"AltGr+1", digit(1, altGr), U"1", {}},
        {"Ctrl+KP_1, Num Lock on", keypad(1, ctrlNum), U"1", {}},
        {"KP_1, Num Lock on", keypad(1, num), U"1", {'1'}},
        {"KP_1, Num Lock off (End)", keypad(1), U"", {extendedKey(79)}},
        {"Ctrl+KP_1, Num Lock off (Ctrl+End)", keypad(1, ctrl), U"", {extendedKey(117)}},
        {"left Alt+1", digit(1, leftAlt), U"1", {extendedKey(120)}},
        {"right Alt+1", digit(1, rightAlt), U"1", {extendedKey(120)}},
        {"right Alt+0", digit(0, rightAlt), U"0", {extendedKey(129)}},
        {"Shift+1", digit(1, shift), U"!", {'!'}},
    };
    for (const auto& c : cases) EXPECT_EQ(keyValuesOf(c.press, c.typed), c.expected) << c.what;
}

// AltGr types the third level of a layout: those characters arrive; only a digit that it
// falls back to where the layout has no third level is held back.
TEST(KeyConversion, AltGrTypesItsCharacters) {
    const KeyModifiers altGr{.altGr = true};
    EXPECT_EQ(keyValuesOf({KeyName::Letter, 'q' - 'a', altGr}, U"@"), Values{'@'});
    EXPECT_EQ(keyValuesOf(digit(7, altGr), U"{"), Values{'{'});
    EXPECT_EQ(keyValuesOf({KeyName::Letter, 'e' - 'a', altGr}, U"\u00E9"), Values{0x82});  // é in code page 437
}

TEST(KeyConversion, KeysWithoutText) {
    const KeyModifiers none{}, ctrl{.ctrl = true}, leftAlt{.leftAlt = true}, rightAlt{.rightAlt = true},
        shift{.shift = true};
    const struct {
        const char* what;
        PressedKey press;
        std::uint32_t expected;
    } cases[] = {
        {"Up", {KeyName::Up, 0, none}, extendedKey(72)},
        {"Ctrl+Left", {KeyName::Left, 0, ctrl}, extendedKey(115)},
        {"F1", {KeyName::Function, 1, none}, extendedKey(59)},
        {"Shift+F2", {KeyName::Function, 2, shift}, extendedKey(85)},
        {"Alt+F4", {KeyName::Function, 4, leftAlt}, CloseKey},
        {"right Alt+F4", {KeyName::Function, 4, rightAlt}, CloseKey},
        {"F12", {KeyName::Function, 12, none}, extendedKey(134)},
        {"Alt+A", {KeyName::Letter, 0, leftAlt}, extendedKey(30)},
        {"Ctrl+A", {KeyName::Letter, 0, ctrl}, 1},
        {"Return", {KeyName::Return, 0, none}, 13},
        {"Escape", {KeyName::Escape, 0, none}, 27},
        {"a letter", {KeyName::Letter, 0, none}, 0},
        {"a digit", digit(3), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(keyValueOfPress(c.press), c.expected) << c.what;
}

}  // namespace
}  // namespace fogloom::platform

// SDL's key presses as the window hands them on: each SDL key and modifier state, through the
// key conversion, to the values the key queue gets.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/key_conversion.h"
#include "platform/core/key_values.h"
#include "platform/window/key_mapping.h"

namespace fogloom::platform {
namespace {

using Values = std::vector<std::uint32_t>;

// Builds an SDL_Keysym with only the key code and modifier state set and the rest zeroed. It maps
// that through pressedKeyOf and hands the result with the typed text to keyValuesOf, so each case
// checks the SDL mapping and the key conversion together.
Values valuesOf(SDL_Keycode key, Uint16 mod, const std::u32string& typed) {
    SDL_Keysym sym{};
    sym.sym = key;
    sym.mod = mod;
    return keyValuesOf(pressedKeyOf(sym), typed);
}

// The typed text decides what a key gives. Keypad 1 with Num Lock off types nothing and gives
// extended key 79 (End), while keypad 3 with Num Lock on types "3" and gives '3'. Ctrl, Super and
// KMOD_MODE with a digit give nothing even though SDL reports the digit's text. A key with no
// value of its own passes on only its text: nothing for an empty string, 0x82 for é.
TEST(KeyMapping, SdlKeysReachTheKeyQueue) {
    const struct {
        const char* what;
        SDL_Keycode key;
        Uint16 mod;
        // An empty string stands for a press that types nothing, so the values can come only from
        // the key itself.
        std::u32string typed;  // the text SDL reports for the press
        Values expected;
    } cases[] = {
        {"3", SDLK_3, KMOD_NONE, U"3", {'3'}},
        {"keypad 3, Num Lock on", SDLK_KP_3, KMOD_NUM, U"3", {'3'}},
        {"keypad 1, Num Lock off: End", SDLK_KP_1, KMOD_NONE, U"", {extendedKey(79)}},
        {"keypad 0, Num Lock off: Insert", SDLK_KP_0, KMOD_NONE, U"", {extendedKey(82)}},
        {"keypad point, Num Lock off: Delete", SDLK_KP_PERIOD, KMOD_NONE, U"", {extendedKey(83)}},
        {"Ctrl+keypad 9, Num Lock off: Ctrl+PageUp", SDLK_KP_9, KMOD_LCTRL, U"", {extendedKey(132)}},
        {"keypad Enter", SDLK_KP_ENTER, KMOD_NUM, U"", {13}},
        {"Return", SDLK_RETURN, KMOD_NONE, U"", {13}},
        {"Escape", SDLK_ESCAPE, KMOD_NONE, U"", {27}},
        {"Backspace", SDLK_BACKSPACE, KMOD_NONE, U"", {8}},
        {"Tab", SDLK_TAB, KMOD_NONE, U"", {9}},
        {"Up", SDLK_UP, KMOD_NONE, U"", {extendedKey(72)}},
        {"Ctrl+Right", SDLK_RIGHT, KMOD_RCTRL, U"", {extendedKey(116)}},
        {"Home", SDLK_HOME, KMOD_NONE, U"", {extendedKey(71)}},
        {"Page Down", SDLK_PAGEDOWN, KMOD_NONE, U"", {extendedKey(81)}},
        {"F1", SDLK_F1, KMOD_NONE, U"", {extendedKey(59)}},
        {"Shift+F10", SDLK_F10, KMOD_LSHIFT, U"", {extendedKey(93)}},
        {"F12", SDLK_F12, KMOD_NONE, U"", {extendedKey(134)}},
        {"left Alt+F4: the close request", SDLK_F4, KMOD_LALT, U"", {CloseKey}},
        {"right Alt+F4: the close request", SDLK_F4, KMOD_RALT, U"", {CloseKey}},
        {"left Alt+Z", SDLK_z, KMOD_LALT, U"z", {extendedKey(44)}},
        {"Alt+0", SDLK_0, KMOD_LALT, U"0", {extendedKey(129)}},
        {"Ctrl+A", SDLK_a, KMOD_LCTRL, U"a", {1}},
        {"Ctrl+1", SDLK_1, KMOD_RCTRL, U"1", {}},
        {"Super+1", SDLK_1, KMOD_LGUI, U"1", {}},
        {"AltGr+2 (ISO level 3 shift)", SDLK_2, KMOD_MODE, U"2", {}},
        {"AltGr+Q types @", SDLK_q, KMOD_MODE, U"@", {'@'}},
        {"Shift+1 types !", SDLK_1, KMOD_LSHIFT, U"!", {'!'}},
        {"a key with no value of its own, typing nothing", SDLK_PRINTSCREEN, KMOD_NONE, U"", {}},
        {"a key with no value of its own, typing é", SDLK_SEMICOLON, KMOD_NONE, U"\u00E9", {0x82}},
    };
    // The description is printed with any mismatch, since the values alone do not say which press
    // failed.
    for (const auto& c : cases) EXPECT_EQ(valuesOf(c.key, c.mod, c.typed), c.expected) << c.what;
}

// Each SDL flag sets one field. RSHIFT sets shift, LCTRL ctrl and RGUI super, so which side was
// pressed is not kept for those keys, while LALT and RALT land in separate fields. KMOD_MODE
// becomes altGr and KMOD_NUM numLock, alongside any other flags.
TEST(KeyMapping, ModifierStates) {
    const struct {
        Uint16 mod;
        KeyModifiers expected;
    } cases[] = {
        {KMOD_NONE, {}},
        {KMOD_RSHIFT, {.shift = true}},
        {KMOD_LCTRL | KMOD_NUM, {.ctrl = true, .numLock = true}},
        {KMOD_LALT, {.leftAlt = true}},
        {KMOD_RALT, {.rightAlt = true}},
        {KMOD_MODE, {.altGr = true}},
        {KMOD_RGUI, {.super = true}},
    };
    // The fields are compared one by one so that a failure names the wrong flag, with the raw SDL
    // modifier value printed beside it.
    for (const auto& c : cases) {
        const KeyModifiers m = modifiersOf(c.mod);
        EXPECT_EQ(m.shift, c.expected.shift) << c.mod;
        EXPECT_EQ(m.ctrl, c.expected.ctrl) << c.mod;
        EXPECT_EQ(m.leftAlt, c.expected.leftAlt) << c.mod;
        EXPECT_EQ(m.rightAlt, c.expected.rightAlt) << c.mod;
        EXPECT_EQ(m.altGr, c.expected.altGr) << c.mod;
        EXPECT_EQ(m.super, c.expected.super) << c.mod;
        EXPECT_EQ(m.numLock, c.expected.numLock) << c.mod;
    }
}

}  // namespace
}  // namespace fogloom::platform

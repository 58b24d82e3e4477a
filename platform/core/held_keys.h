// Which key presses count: only those made while a window of the program has the keyboard.
// A window system that repeats a held key by pressing it again and again, for whichever
// window has the keyboard, makes a key held down since before look like a new press; this
// tells the two apart from what the window system says when the keyboard arrives. Plain
// data, so the rules can be checked without a window.
#pragma once

#include <bitset>
#include <cstddef>

namespace fogloom::platform {

class HeldKeys {
public:
    static constexpr std::size_t Keys = 256;  // key numbers 0..255, as the window system names them

    // A window of the program got the keyboard, and `down` are the keys down at that point of
    // the event stream. Those whose press no window of the program saw were pressed before, or
    // in another program.
    void keyboardArrived(const std::bitset<Keys>& down);
    // A key went down, or repeats: whether it counts. A key held since before the keyboard
    // arrived counts for nothing until it is released.
    bool pressed(std::size_t key);
    void released(std::size_t key);

private:
    std::bitset<Keys> seen_;  // down, and their press reached a window of the program
    std::bitset<Keys> held_;  // down since before a window of the program had the keyboard
};

}  // namespace fogloom::platform

#include "platform/core/held_keys.h"

namespace fogloom::platform {

void HeldKeys::keyboardArrived(const std::bitset<Keys>& down) {
    // A key released while no window of the program had the keyboard was never seen going up.
    seen_ &= down;
    held_ = down & ~seen_;
}

bool HeldKeys::pressed(std::size_t key) {
    if (key >= Keys) return true;
    if (held_[key]) return false;
    seen_[key] = true;
    return true;
}

void HeldKeys::released(std::size_t key) {
    if (key >= Keys) return;
    held_[key] = false;
    seen_[key] = false;
}

}  // namespace fogloom::platform

// Which presses count: those made while a window of the program has the keyboard, and not
// the repeats of a key held down since before.
#include <gtest/gtest.h>

#include <bitset>
#include <utility>
#include <vector>

#include "platform/core/held_keys.h"

namespace fogloom::platform {
namespace {

// One thing the window system says: the keyboard arrived with these keys down, a key went
// down (or repeated) and whether that counts, or a key went up.
struct Step {
    enum Kind { Arrive, Press, Release } kind;
    std::vector<std::size_t> keys;
    bool counts = true;
};

Step arrive(std::vector<std::size_t> down) { return {Step::Arrive, std::move(down)}; }
Step press(std::size_t key, bool counts) { return {Step::Press, {key}, counts}; }
Step release(std::size_t key) { return {Step::Release, {key}}; }

TEST(HeldKeys, OnlyPressesMadeWhileAWindowHasTheKeyboardCount) {
    constexpr std::size_t Seven = 16, Return = 36, Space = 65;
    const struct {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"a key pressed in the window counts, and so do its repeats",
         {arrive({}), press(Seven, true), press(Seven, true), press(Seven, true)}},
        {"a key down when the window gets the keyboard counts for nothing, however often it repeats",
         {arrive({Seven}), press(Seven, false), press(Seven, false), press(Seven, false)}},
        {"released and pressed again, it counts",
         {arrive({Return}), press(Return, false), release(Return), press(Return, true), press(Return, true)}},
        {"released before it ever repeated, it counts at its next press",
         {arrive({Return}), release(Return), press(Return, true)}},
        {"the other keys count as ever", {arrive({Seven}), press(Space, true), press(Seven, false)}},
        {"a key pressed in the old window and held while the next one gets the keyboard goes on counting",
         {arrive({}), press(Space, true), arrive({Space}), press(Space, true), release(Space), press(Space, true)}},
        {"a key let go while another program had the keyboard, then held there, is held from before",
         {arrive({}), press(Seven, true), arrive({}), arrive({Seven}), press(Seven, false)}},
        {"a key number beyond the table counts", {arrive({}), press(300, true)}},
    };
    for (const auto& c : cases) {
        HeldKeys keys;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            switch (step.kind) {
                case Step::Arrive: {
                    std::bitset<HeldKeys::Keys> down;
                    for (const std::size_t key : step.keys) down[key] = true;
                    keys.keyboardArrived(down);
                    break;
                }
                case Step::Press:
                    EXPECT_EQ(keys.pressed(step.keys.front()), step.counts) << c.what << ", step " << i + 1;
                    break;
                case Step::Release: keys.released(step.keys.front()); break;
            }
        }
    }
}

}  // namespace
}  // namespace fogloom::platform

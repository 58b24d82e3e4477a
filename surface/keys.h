// The keyboard and the pauses: the key queue that the window fills, the poll that empties
// it, and the millisecond pause.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "platform/core/key_values.h"

namespace fogloom {

// A ring of 16 slots holding at most 15 keys; when full, the oldest key is dropped.
// Safe to fill from the window thread while the program's thread polls it.
class KeyQueue {
public:
    static constexpr int Slots = 16;
    // Adds a key value: 1..255 a code page 437 character, code * 256 + 255 an extended key.
    void add(std::uint32_t keyValue);
    // Takes the oldest key out as text: "" when empty, one character for a character,
    // character 255 followed by the code for an extended key.
    std::string poll();
    // Tests and clears the key-arrived flag.
    bool takeArrived();
    int size() const;
    void clear();

    // Sleeps until a key is added or wake() is called (since the last such wait ended: one
    // that came before it ends it at once), or until `deadline` when there is one. A wait
    // for a key sleeps through it instead of polling, and ends as the key comes.
    void waitForNews(std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);
    // Ends a wait for news without a key: something else a waiting program looks at happened
    // (a click, a request to end).
    void wake();

private:
    mutable std::mutex lock_;
    std::condition_variable news_;
    std::uint32_t slots_[Slots]{};
    int read_ = 0;
    int write_ = 0;
    bool arrived_ = false;
    bool newsCame_ = false;  // a key or a wake() since the last wait for news ended
};

// The one queue of the process; it lives as long as the program and survives every mode switch.
KeyQueue& keyQueue();

// The oldest queued key as text, or "" at once when none is waiting.
std::string pollKey();
// Pauses `ms` milliseconds. Below 100 (and above -1) a plain pause that no key shortens;
// -1 waits, 50 ms a step, for a key to arrive; 100 or more ends early when a key arrives,
// leaving the key queued.
void sleepMs(int ms);

}  // namespace fogloom

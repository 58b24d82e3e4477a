/*
 * A mutex-guarded ring of key values links the window side, which adds keys and wakes waiters, to
 * the program side, which polls, waits or sleeps. Two flags record arrivals: arrived_ is read by
 * sleepMs and newsCame_ by waitForNews.
 */
#include "surface/keys.h"

#include "platform/core/platform.h"

namespace fogloom {

void KeyQueue::add(std::uint32_t keyValue) {
    {
        std::lock_guard guard(lock_);
        slots_[write_] = keyValue;
        write_ = (write_ + 1) % Slots;
        // If write_ were allowed onto read_, a full ring would look empty, so the oldest key is
        // dropped instead; that is why 16 slots hold at most 15 keys.
        if (write_ == read_) read_ = (read_ + 1) % Slots;  // full: drop the oldest
        arrived_ = true;
        newsCame_ = true;
    }
    news_.notify_all();
}

void KeyQueue::waitForNews(std::optional<std::chrono::steady_clock::time_point> deadline) {
    std::unique_lock guard(lock_);
    if (deadline)
        news_.wait_until(guard, *deadline, [&] { return newsCame_; });
    else
        news_.wait(guard, [&] { return newsCame_; });
    newsCame_ = false;
}

void KeyQueue::wake() {
    {
        std::lock_guard guard(lock_);
        newsCame_ = true;
    }
    news_.notify_all();
}

std::string KeyQueue::poll() {
    std::lock_guard guard(lock_);
    // This is cleared even when keys remain queued, so keys already waiting before a later sleepMs
    // do not cut it short.
    arrived_ = false;
    if (read_ == write_) return {};
    const std::uint32_t value = slots_[read_];
    read_ = (read_ + 1) % Slots;
    if (value < 256) return std::string(1, static_cast<char>(value));
    // For example, 72 * 256 + 255 comes out as the two characters 255 and 72.
    return std::string{static_cast<char>(255), static_cast<char>((value / 256) & 0xFF)};
}

bool KeyQueue::takeArrived() {
    std::lock_guard guard(lock_);
    const bool was = arrived_;
    arrived_ = false;
    return was;
}

int KeyQueue::size() const {
    std::lock_guard guard(lock_);
    return (write_ - read_ + Slots) % Slots;
}

void KeyQueue::clear() {
    std::lock_guard guard(lock_);
    read_ = write_ = 0;
    arrived_ = false;
    newsCame_ = false;
}

KeyQueue& keyQueue() {
    static KeyQueue queue;
    return queue;
}

std::string pollKey() { return keyQueue().poll(); }

void sleepMs(int ms) {
    auto& platform = platform::current();
    if (ms == -1) {
        while (!keyQueue().takeArrived()) platform.pauseMs(50);
        return;
    }
    if (ms < 100) {
        platform.pauseMs(ms);
        return;
    }
    // For 250, a key is checked for at 250, 200, 150 and 100 remaining, and then comes a last
    // pause of 50.
    int remaining = ms;
    while (remaining > 50) {
        if (keyQueue().takeArrived()) return;
        platform.pauseMs(50);
        remaining -= 50;
    }
    platform.pauseMs(remaining);
}

}  // namespace fogloom

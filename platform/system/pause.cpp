/*
 * Reads the monotonic clock in seconds, and pauses by fixing one deadline, then waiting again
 * whenever a signal cuts the wait short.
 */
#include "platform/system/pause.h"

#include <chrono>

namespace fogloom::platform {

double monotonicSeconds() {
    using Clock = std::chrono::steady_clock;
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

void pauseMs(int ms, PauseClock& clock) {
    if (ms <= 0) return;
    // Widened before multiplying so large ms can't overflow int; 5 ms from 1000 ns gives 5001000.
    const std::int64_t deadline = clock.nowNs() + std::int64_t{ms} * 1000000;
    while (!clock.waitUntilNs(deadline)) {
    }
}

}  // namespace fogloom::platform

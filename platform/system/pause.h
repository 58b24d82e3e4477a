// The machine's clock and millisecond pause, shared by both platforms.
#pragma once

#include <cstdint>

namespace fogloom::platform {

// Seconds since an arbitrary fixed origin, from the monotonic high-resolution clock.
double monotonicSeconds();
// Sleeps at least `ms` milliseconds, to a deadline on the monotonic clock; nothing for 0 or less.
void pauseMs(int ms);
// Asks the system to wake the calling thread as close to its deadlines as it can (the least
// timer slack); every pause of that thread gains.
void useFineTimerSlack();

// What a pause reads and waits on where a signal may cut a wait short: a clock in
// nanoseconds since an arbitrary origin, and a wait until a time on it.
class PauseClock {
public:
    virtual ~PauseClock() = default;
    virtual std::int64_t nowNs() = 0;
    // Waits until the clock reads `deadlineNs`; false when a signal cut the wait short.
    virtual bool waitUntilNs(std::int64_t deadlineNs) = 0;
};

// A pause of `ms` milliseconds on `clock` (nothing for 0 or less): one deadline, read once at
// the start, and every wait to it, however often one is cut short; the pause neither ends
// early nor starts afresh.
void pauseMs(int ms, PauseClock& clock);

}  // namespace fogloom::platform

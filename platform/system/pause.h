// The machine's clock and millisecond pause, shared by both platforms.
#pragma once

namespace fogloom::platform {

// Seconds since an arbitrary fixed origin, from the monotonic high-resolution clock.
double monotonicSeconds();
// Sleeps at least `ms` milliseconds, to a deadline on the monotonic clock; nothing for 0 or less.
void pauseMs(int ms);
// Asks the system to wake the calling thread as close to its deadlines as it can (the least
// timer slack); every pause of that thread gains.
void useFineTimerSlack();

}  // namespace fogloom::platform

/*
 * Forwards the clock and tone to platform::current(); beep and silentBeep share ToneMs, so both
 * last equally long.
 */
#include "app/services.h"

#include "platform/core/platform.h"

namespace fogloom {

double clockSeconds() { return platform::current().clockSeconds(); }

namespace {

constexpr int ToneMs = 250;

}  // namespace

void beep() { platform::current().tone(1000, ToneMs); }

void silentBeep() { platform::current().pauseMs(ToneMs); }

}  // namespace fogloom

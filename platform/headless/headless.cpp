/*
 * Records each platform call in counters and fields that tests read back; pauses and tones only
 * sleep when the options ask, and the clock can be held at a set value.
 */
#include "platform/headless/headless.h"

#include "platform/system/pause.h"

namespace fogloom::platform {

bool HeadlessPlatform::openWindow(int width, int height, const std::string& title) {
    // Fails without counting, so windowsOpened counts only windows that opened.
    if (!options_.windowsOpen) return false;
    ++windowsOpened_;
    windowOpen_ = true;
    width_ = width;
    height_ = height;
    title_ = title;
    return true;
}

void HeadlessPlatform::closeWindow() { windowOpen_ = false; }

void HeadlessPlatform::setWindowTitle(const std::string& title) { title_ = title; }

void HeadlessPlatform::pauseMs(int ms) {
    pauses_.fetch_add(1, std::memory_order_relaxed);
    // Every call counts as a pause, but only positive lengths add to the total: pauseMs(-5) adds
    // one pause and 0 ms.
    if (ms > 0) pausedMs_.fetch_add(ms, std::memory_order_relaxed);
    if (options_.realPauses) platform::pauseMs(ms);
}

void HeadlessPlatform::tone(int frequencyHz, int durationMs) {
    ++tones_;
    lastToneHz_ = frequencyHz;
    lastToneMs_ = durationMs;
    if (options_.realTone) platform::pauseMs(durationMs);
}

void HeadlessPlatform::setClock(std::optional<double> seconds) {
    if (seconds) clock_ = *seconds;
    clockSet_ = seconds.has_value();
}

double HeadlessPlatform::clockSeconds() { return clockSet_ ? clock_.load() : monotonicSeconds(); }

}  // namespace fogloom::platform

#include "platform/window/tone.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

#include "platform/system/pause.h"
#include "platform/system/process.h"

namespace fogloom::platform {
namespace {

// Sound libraries report a machine without sound card at length on stderr; the program
// says it once, in its own words, instead. Descriptor 2 is the process's stderr (main made
// sure of that before anything could take it over); while it points to /dev/null, the
// program's own last words go to the copy kept of it.
class QuietStderr {
public:
    QuietStderr() : saved_(silenceStderr()) {
        if (saved_ >= 0) sendLastWordsTo(saved_);
    }
    ~QuietStderr() {
        if (saved_ < 0) return;
        restoreStderr(saved_);
        sendLastWordsTo(-1);
        // The copy stays open: a last word may be on its way to it from the window thread.
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_;
};

}  // namespace

bool Tone::open() {
    if (closing_.joinable()) closing_.join();
    if (unstartable_) return false;
    QuietStderr quiet;
    if (!started_) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            problem_ = SDL_GetError();
            unstartable_ = true;
            return false;
        }
        started_ = true;
    }
    SDL_AudioSpec want{};
    want.freq = 48000;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    SDL_AudioSpec have{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device_ == 0) {
        problem_ = SDL_GetError();
        return false;
    }
    rate_ = have.freq;
    bufferFrames_ = have.samples;
    return true;
}

void Tone::close() {
    if (closing_.joinable()) closing_.join();
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    device_ = 0;
}

void Tone::closeLater() {
    closing_ = std::thread([device = device_] { SDL_CloseAudioDevice(device); });
    device_ = 0;
}

void Tone::sound(int frequencyHz, int durationMs) {
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::milliseconds(durationMs);
    if (durationMs <= 0) return;
    if (!open()) {
        // Said once; a device that comes back later (plugged in again) sounds the next tone.
        if (!told_)
            std::fprintf(stderr, "%s: no sound device (%s); the tone is a silent pause instead\n", program_.c_str(),
                         problem_.c_str());
        told_ = true;
        std::this_thread::sleep_until(end);
        return;
    }
    const int frames = rate_ * durationMs / 1000;
    const int ramp = std::min(frames / 2, rate_ / 200);  // 5 ms in and out: no clicks
    std::vector<Sint16> samples(static_cast<std::size_t>(frames));
    constexpr double Tau = 6.283185307179586;
    for (int i = 0; i < frames; ++i) {
        double level = 0.3;
        if (i < ramp) level *= static_cast<double>(i) / ramp;
        if (frames - 1 - i < ramp) level *= static_cast<double>(frames - 1 - i) / ramp;
        samples[i] = static_cast<Sint16>(32767.0 * level * std::sin(Tau * frequencyHz * i / rate_));
    }
    SDL_QueueAudio(device_, samples.data(), static_cast<Uint32>(samples.size() * sizeof(Sint16)));
    SDL_PauseAudioDevice(device_, 0);
    // An output that plays nothing (a page whose sound waits for the user's first key) keeps
    // the samples queued: the wait ends a little after the tone's own time then, and what is
    // left goes with the device.
    const auto latest = end + std::chrono::milliseconds(250);
    while (SDL_GetQueuedAudioSize(device_) > 0 && std::chrono::steady_clock::now() < latest) pauseMs(2);
    // What was handed to the device last still has to be played.
    pauseMs(bufferFrames_ * 1000 / std::max(rate_, 1));
    closeLater();
    std::this_thread::sleep_until(end);
}

}  // namespace fogloom::platform

// The tone, through SDL's audio: opened at the first tone, paused between tones.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace fogloom::platform {

class Tone {
public:
    // `program` names the program in the one line said when there is no sound device.
    explicit Tone(std::string program) : program_(std::move(program)) {}
    ~Tone() { close(); }
    Tone(const Tone&) = delete;
    Tone& operator=(const Tone&) = delete;

    // Sounds a tone and returns when it has ended; without a sound device, a silent pause of
    // the same length (said once on stderr).
    void sound(int frequencyHz, int durationMs);
    // Closes the sound device, if it was opened; before SDL closes down.
    void close();

private:
    void open();

    std::string program_;
    bool tried_ = false;
    std::uint32_t device_ = 0;
    int rate_ = 0;
    int bufferFrames_ = 0;
    std::string problem_;
};

}  // namespace fogloom::platform

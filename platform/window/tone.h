// The tone, through SDL's audio. The sound device is open only while a tone sounds: an open
// device plays silence when it has nothing else to play (SDL feeds it even while paused), which
// holds an audio session open and can keep a machine awake.
#pragma once

#include <cstdint>
#include <string>
#include <thread>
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
    // Closes the sound device, if it is open, and returns when it is closed; before SDL closes
    // down.
    void close();

private:
    bool open();
    // Closes the device on a thread of its own: the device's own thread may take tens of
    // milliseconds to let go, which the program does not wait for.
    void closeLater();

    std::string program_;
    bool started_ = false;      // SDL's audio started (kept from the first tone on)
    bool unstartable_ = false;  // SDL's audio could not start: no tone will sound
    bool told_ = false;         // the lack of a sound device said
    std::uint32_t device_ = 0;
    std::thread closing_;  // closing the last tone's device; joined before the next opens
    int rate_ = 0;
    int bufferFrames_ = 0;
    std::string problem_;
};

}  // namespace fogloom::platform

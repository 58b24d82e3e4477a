// Animated GIFs of a picture's growth, one frame at a time: a global palette of 256 greys
// (index = grey level), so pure grey frames are stored without loss; every frame shown
// 2/100 s, the last held 3 s, looping for ever. Frames in colour are refused, never bent to
// a grey.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "files/whole_file.h"
#include "kernels/pixels.h"

namespace fogloom::files {

inline constexpr int GifFrameDelay = 2;   // hundredths of a second
inline constexpr int GifLastDelay = 300;  // hundredths of a second

class GifWriter {
public:
    // Frames of `width` x `height` pixels, each pixel a `scale` x `scale` block (1..8), into
    // `out`. Writes the header at once; ok() tells whether that worked.
    GifWriter(ByteSink& out, int width, int height, int scale);
    ~GifWriter();
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;

    bool ok() const { return error_.empty(); }
    // The first failure's reason, empty before.
    const std::string& error() const { return error_; }

    // One more frame (32-bit 0x00RRGGBB pixels of the given size, red = green = blue). A
    // frame is written once the next one arrives, or by finish(), which knows it is the last.
    bool addFrame(const PixelView& frame);
    // Writes the last frame, held 3 s, and the trailer. At least one frame must have come.
    bool finish();
    int frameCount() const { return frames_; }

private:
    struct Gif;
    bool fail(std::string reason);
    bool failFromGif(int code);
    bool emitPending(int delay);

    ByteSink& out_;
    int width_, height_, scale_;
    std::unique_ptr<Gif> gif_;
    std::vector<std::uint8_t> pending_;  // grey levels of the frame not yet written
    std::vector<std::uint8_t> shown_;    // grey levels of the frame a viewer shows now
    std::vector<std::uint8_t> line_;
    bool havePending_ = false;
    bool haveShown_ = false;
    bool finished_ = false;
    int frames_ = 0;
    std::string error_;
};

}  // namespace fogloom::files

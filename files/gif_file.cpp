/*
 * Encodes a series of pure-grey 32-bit frames as an animated GIF through giflib, with the bytes
 * passed to a ByteSink by the Gif callback struct. The constructor writes the scaled screen
 * descriptor, a 256-grey global palette and a looping extension. addFrame turns each frame into
 * grey indices in pending_ and first writes the frame held before it, so every frame but the last
 * gets GifFrameDelay; finish writes the last one with GifLastDelay and closes the file.
 * emitPending writes only the rectangle that differs from shown_. The first error is kept, and
 * every later call then returns false.
 */
#include "files/gif_file.h"

#include <gif_lib.h>

#include <cstdio>

namespace fogloom::files {

// Bridges giflib and the sink: EGifOpen is given this struct as UserData, so the static output
// callback can find the sink and record failures.
struct GifWriter::Gif {
    GifFileType* file = nullptr;
    ByteSink* sink = nullptr;
    bool sinkFailed = false;
    bool discard = false;  // closing a GIF that will never be used: its trailer goes nowhere

    // giflib counts a return below `size` as a write error. Once the sink has failed, every later
    // write is refused too, and failFromGif then reports the sink's own reason instead of
    // giflib's.
    static int output(GifFileType* file, const GifByteType* data, int size) {
        auto* self = static_cast<Gif*>(file->UserData);
        // Claiming every byte was taken lets the close finish without touching the sink.
        if (self->discard) return size;
        if (size < 0 || self->sinkFailed || !self->sink->write(data, static_cast<std::size_t>(size))) {
            self->sinkFailed = true;
            return 0;
        }
        return size;
    }
};

GifWriter::GifWriter(ByteSink& out, int width, int height, int scale)
    : out_(out), width_(width), height_(height), scale_(scale), gif_(std::make_unique<Gif>()) {
    // GIF sizes are 16-bit, so the scaled size is checked: a width of 10000 at scale 8 gives 80000
    // and is refused.
    if (width <= 0 || height <= 0 || scale < 1 || scale > 8 || width * scale > 65535 || height * scale > 65535) {
        fail("a GIF frame must be 1 to 65535 pixels wide and high, at a scale of 1 to 8");
        return;
    }
    // pending_ and shown_ hold one grey byte per unscaled pixel; line_ holds one scaled row.
    const std::size_t pixels = static_cast<std::size_t>(width) * height;
    pending_.resize(pixels);
    shown_.resize(pixels);
    line_.resize(static_cast<std::size_t>(width) * scale);
    // Set before EGifOpen, so any output the callback receives already has a destination.
    gif_->sink = &out_;
    int code = 0;
    gif_->file = EGifOpen(gif_.get(), &Gif::output, &code);
    if (gif_->file == nullptr) {
        failFromGif(code);
        return;
    }
    // Selects GIF89, which the graphics control and application extensions written later require.
    EGifSetGifVersion(gif_->file, true);
    // Index i is grey level i, so a frame's grey levels serve directly as palette indices.
    GifColorType greys[256];
    for (int i = 0; i < 256; ++i) {
        const auto level = static_cast<GifByteType>(i);
        greys[i] = GifColorType{level, level, level};
    }
    ColorMapObject* palette = GifMakeMapObject(256, greys);
    if (palette == nullptr) {
        fail("out of memory");
        return;
    }
    const int screen = EGifPutScreenDesc(gif_->file, width * scale, height * scale, 8, 0, palette);
    GifFreeMapObject(palette);
    if (screen != GIF_OK) {
        failFromGif(gif_->file->Error);
        return;
    }
    // NETSCAPE2.0: loop for ever (a loop count of 0).
    static const GifByteType Loop[3] = {1, 0, 0};
    // Application extension: leader, the 11-byte identifier, the 3-byte loop sub-block, then the
    // trailer.
    if (EGifPutExtensionLeader(gif_->file, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
        EGifPutExtensionBlock(gif_->file, 11, "NETSCAPE2.0") != GIF_OK ||
        EGifPutExtensionBlock(gif_->file, 3, Loop) != GIF_OK || EGifPutExtensionTrailer(gif_->file) != GIF_OK) {
        failFromGif(gif_->file->Error);
        return;
    }
}

GifWriter::~GifWriter() {
    // Reached only when finish() did not close the file; releases giflib's state without producing
    // output.
    if (gif_ && gif_->file != nullptr) {
        gif_->discard = true;
        int code = 0;
        EGifCloseFile(gif_->file, &code);
        gif_->file = nullptr;
    }
}

// Only the first reason is kept. Returning false lets callers write `return fail(...)`.
bool GifWriter::fail(std::string reason) {
    if (error_.empty()) error_ = std::move(reason);
    return false;
}

bool GifWriter::failFromGif(int code) {
    // A sink failure reaches giflib as a plain write error; the sink's reason is more precise.
    if (gif_->sinkFailed) return fail(out_.error());
    const char* text = GifErrorString(code);
    return fail(std::string("cannot encode the GIF: ") + (text != nullptr ? text : "unknown error"));
}

bool GifWriter::addFrame(const PixelView& frame) {
    if (!ok()) return false;
    if (finished_) return fail("a frame came after the last one");
    if (frame.bytesPerPixel != 4 || frame.width != width_ || frame.height != height_ || frame.data == nullptr)
        return fail("a GIF frame of another size or pixel format than the first");
    // A frame is known not to be the last only when the next one arrives, so the held frame is
    // written now with the ordinary delay. If that write fails, the new frame is not taken.
    if (havePending_ && !emitPending(GifFrameDelay)) return false;
    for (int y = 0; y < height_; ++y) {
        const std::uint32_t* in = frame.row32(y);
        std::uint8_t* out = pending_.data() + static_cast<std::size_t>(y) * width_;
        for (int x = 0; x < width_; ++x) {
            const std::uint32_t p = in[x];
            // Pixels are 0x00RRGGBB: blue is taken as the level, and green and red must equal it.
            // 0x404040 gives 0x40; 0x404041 is refused.
            const std::uint32_t level = p & 0xFF;
            if (((p >> 8) & 0xFF) != level || ((p >> 16) & 0xFF) != level) {
                char where[160];
                // frames_ + 1 is this frame's 1-based number. The rows already converted need no
                // cleanup, since every later call stops at ok().
                std::snprintf(where, sizeof where, "frame %d is not pure grey: pixel (%d, %d) is #%06X", frames_ + 1, x,
                              y, static_cast<unsigned>(p & 0xFFFFFF));
                return fail(where);
            }
            out[x] = static_cast<std::uint8_t>(level);
        }
    }
    havePending_ = true;
    ++frames_;
    return true;
}

bool GifWriter::emitPending(int delay) {
    // Only the rectangle that differs from what a viewer shows now, drawn over it.
    int left = 0, top = 0, right = 0, bottom = 0;
    if (haveShown_) {
        // The bounds start inverted, so the first differing pixel sets all four; right stays -1
        // when nothing differs.
        left = width_;
        top = height_;
        right = -1;
        bottom = -1;
        for (int y = 0; y < height_; ++y) {
            const std::uint8_t* a = pending_.data() + static_cast<std::size_t>(y) * width_;
            const std::uint8_t* b = shown_.data() + static_cast<std::size_t>(y) * width_;
            for (int x = 0; x < width_; ++x) {
                if (a[x] != b[x]) {
                    if (x < left) left = x;
                    if (x > right) right = x;
                    if (y < top) top = y;
                    // Rows are scanned top-down, so the last differing row is the bottom.
                    // Differences at (3,5) and (7,2) give left 3, right 7, top 2, bottom 5, a 5 x
                    // 4 rectangle.
                    bottom = y;
                }
            }
        }
        // The frame still needs an image of its own to carry its delay.
        if (right < 0) left = top = right = bottom = 0;  // nothing changed: one pixel, as it is
    } else {
        right = width_ - 1;
        bottom = height_ - 1;
    }
    GraphicsControlBlock control{};
    // The rectangle is drawn over the previous image, which stays on screen; that is the picture
    // shown_ tracks.
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = delay;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    const auto length = static_cast<int>(EGifGCBToExtension(&control, extension));
    const int w = right - left + 1, h = bottom - top + 1;
    // The image descriptor is in scaled pixels and has no local palette, so the global greys
    // apply.
    if (EGifPutExtension(gif_->file, GRAPHICS_EXT_FUNC_CODE, length, extension) != GIF_OK ||
        EGifPutImageDesc(gif_->file, left * scale_, top * scale_, w * scale_, h * scale_, false, nullptr) != GIF_OK)
        return failFromGif(gif_->file->Error);
    // Each row is widened into line_ and then written scale times, making scale x scale blocks.
    for (int y = top; y <= bottom; ++y) {
        const std::uint8_t* in = pending_.data() + static_cast<std::size_t>(y) * width_ + left;
        std::uint8_t* out = line_.data();
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < scale_; ++k) *out++ = in[x];
        for (int k = 0; k < scale_; ++k)
            if (EGifPutLine(gif_->file, line_.data(), w * scale_) != GIF_OK) return failFromGif(gif_->file->Error);
    }
    // After the swap, pending_ holds stale levels; the next addFrame overwrites all of them before
    // any use.
    shown_.swap(pending_);
    haveShown_ = true;
    havePending_ = false;
    return true;
}

bool GifWriter::finish() {
    if (!ok()) return false;
    if (finished_) return true;
    // finish() called with no frame at all.
    if (!havePending_) return fail("a GIF needs at least one frame");
    if (!emitPending(GifLastDelay)) return false;
    finished_ = true;
    int code = 0;
    const int closed = EGifCloseFile(gif_->file, &code);
    // Cleared so the destructor does not close the file a second time.
    gif_->file = nullptr;
    // A sink failure while the trailer is written is reported with the sink's reason, not with
    // giflib's code.
    if (gif_->sinkFailed) return fail(out_.error());
    if (closed != GIF_OK) return failFromGif(code);
    return true;
}

}  // namespace fogloom::files

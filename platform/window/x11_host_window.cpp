// A window of another program, or the root window, drawn in on X11 through a connection of
// the program's own. The program listens to the window's structure (its size, its end) and
// to its exposures, which any number of clients may do at once, and puts images into it;
// it asks for nothing else, so the window's owner keeps it as it was: mapped or not, in
// its place, with its title, and with the keyboard wherever it was.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>

#include "platform/system/pages.h"
#include "platform/window/linux_window_systems.h"
#include "platform/window/window_system.h"

namespace fogloom::platform {
namespace {

// The host's connection, whose errors are the host window's own; every other connection's
// go to the handler that was there before. Xlib keeps one handler for the whole process.
Display* hostDisplay = nullptr;
XErrorHandler otherErrors = nullptr;
int hostError = 0;  // the first error on the host's connection, 0 for none

int hostErrors(Display* display, XErrorEvent* error) {
    if (display == hostDisplay) {
        if (hostError == 0) hostError = error->error_code;
        return 0;
    }
    return otherErrors != nullptr ? otherErrors(display, error) : 0;
}

std::string idText(::Window window) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", window);
    return text;
}

// Where a colour channel lies in the window's pixels.
struct Channel {
    unsigned long mask = 0;
    int shift = 0;  // of the mask's lowest bit
    int bits = 0;
};

Channel channelOf(unsigned long mask) {
    Channel c{mask, 0, 0};
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++c.shift;
    }
    while ((mask & 1) != 0) {
        mask >>= 1;
        ++c.bits;
    }
    return c;
}

class X11HostWindow final : public HostWindow {
public:
    X11HostWindow(Display* display, ::Window window, const XWindowAttributes& attributes)
        : display_(display),
          window_(window),
          visual_(attributes.visual),
          depth_(attributes.depth),
          width_(std::max(attributes.width, 1)),
          height_(std::max(attributes.height, 1)),
          shown_(attributes.map_state != IsUnmapped) {
        gc_ = XCreateGC(display_, window_, 0, nullptr);
        // What wakes the window's thread from its wait on the connection: a byte in a pipe.
        if (pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0) wakePipe_[0] = wakePipe_[1] = -1;
        red_ = channelOf(visual_->red_mask);
        green_ = channelOf(visual_->green_mask);
        blue_ = channelOf(visual_->blue_mask);
        // A window of 32 bits whose colours take 24 of them (a compositor's ARGB visual): the
        // rest is alpha, and every pixel given is opaque.
        const unsigned long colours = visual_->red_mask | visual_->green_mask | visual_->blue_mask;
        if (depth_ == 32 && colours != 0xFFFFFFFFul) opaque_ = 0xFFFFFFFFul & ~colours;
        XSetForeground(display_, gc_, opaque_);  // black
    }

    ~X11HostWindow() override {
        for (const int end : wakePipe_)
            if (end >= 0) close(end);
        dropPart();
        XFreeGC(display_, gc_);
        // The window stays as it is; only this connection's interest in it ends.
        XCloseDisplay(display_);
        hostDisplay = nullptr;
    }

    X11HostWindow(const X11HostWindow&) = delete;
    X11HostWindow& operator=(const X11HostWindow&) = delete;

    News look() override {
        News news;
        int width = width_, height = height_;
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            switch (event.type) {
                case ConfigureNotify:
                    if (event.xconfigure.window == window_) {
                        width = event.xconfigure.width;
                        height = event.xconfigure.height;
                    }
                    break;
                case DestroyNotify:
                    if (event.xdestroywindow.window == window_) news.gone = true;
                    break;
                case Expose: news.exposed = true; break;
                case MapNotify:
                    if (event.xmap.window == window_) shown_ = true;
                    break;
                case UnmapNotify:
                    if (event.xunmap.window == window_) shown_ = false;
                    break;
                default: break;
            }
        }
        // A request that named the window after it went: the same news, come another way.
        if (hostError != 0) news.gone = true;
        if (!news.gone && (width != width_ || height != height_)) {
            width_ = std::max(width, 1);
            height_ = std::max(height, 1);
            // What the old size needed goes back at once; place() takes what the new one needs.
            dropPart();
            news.resized = true;
        }
        return news;
    }

    int width() const override { return width_; }
    int height() const override { return height_; }
    bool shown() const override { return shown_; }

    // Sleeps on the connection and the wake-up pipe together: what the server sends of the
    // window wakes the thread, and nothing else does.
    bool waitForNews(int timeoutMs) override {
        if (wakePipe_[0] < 0) return HostWindow::waitForNews(timeoutMs);
        // Events read off the connection already (by a reply awaited) are news at once.
        if (XPending(display_) > 0) return true;
        pollfd watched[2] = {{ConnectionNumber(display_), POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        while (poll(watched, 2, timeoutMs) < 0 && errno == EINTR) {
        }
        if ((watched[1].revents & POLLIN) != 0) {
            char drained[64];
            while (read(wakePipe_[0], drained, sizeof drained) > 0) {
            }
        }
        return watched[0].revents != 0;
    }

    void wake() override {
        if (wakePipe_[1] < 0) return HostWindow::wake();
        const char byte = 1;
        // A full pipe is woken already.
        [[maybe_unused]] const ssize_t written = write(wakePipe_[1], &byte, 1);
    }

    void place(int left, int top, int width, int height) override {
        dropPart();
        left_ = left;
        top_ = top;
        partWidth_ = std::max(width, 1);
        partHeight_ = std::max(height, 1);
        // Pixels of 32 bits with red, green and blue where XRGB8888 has them, in the
        // machine's own byte order: the pixels are handed over as they are.
        const bool littleEndian = ImageByteOrder(display_) == LSBFirst;
        direct_ = !notDirect_ && red_.mask == 0xFF0000 && green_.mask == 0xFF00 && blue_.mask == 0xFF &&
                  littleEndian == (std::endian::native == std::endian::little);
        const std::size_t count = static_cast<std::size_t>(partWidth_) * partHeight_;
        // Twice over when the window's pixels are laid out otherwise: the screen's, and the
        // window's put together from them.
        bytes_ = count * 4 * (direct_ ? 1 : 2);
        pixels_ = static_cast<std::uint32_t*>(takePages(bytes_));
        if (pixels_ == nullptr) {
            bytes_ = 0;
            partWidth_ = partHeight_ = 0;
            return;
        }
        makeImage(direct_ ? pixels_ : pixels_ + count);
        if (image_ != nullptr && direct_ && image_->bits_per_pixel != 32) {
            // Not 32 bits a pixel after all: put together pixel by pixel, in memory of its own.
            dropPart();
            notDirect_ = true;
            place(left, top, width, height);
        }
    }

    std::uint32_t* pixels() override { return pixels_ != nullptr ? pixels_ : &nothing_; }
    int pitch() const override { return partWidth_; }

    void show(int x, int y, int width, int height) override {
        if (image_ == nullptr || width <= 0 || height <= 0) return;
        for (int row = y; row < y + height; ++row) {
            std::uint32_t* line = pixels_ + static_cast<std::size_t>(row) * partWidth_;
            if (direct_) {
                if (opaque_ != 0)
                    for (int column = x; column < x + width; ++column)
                        line[column] |= static_cast<std::uint32_t>(opaque_);
                continue;
            }
            // The window's pixels are laid out otherwise: each one put together from its channels.
            for (int column = x; column < x + width; ++column) XPutPixel(image_, column, row, convert(line[column]));
        }
        XPutImage(display_, window_, gc_, image_, x, y, left_ + x, top_ + y, static_cast<unsigned>(width),
                  static_cast<unsigned>(height));
    }

    void showAll() override {
        // The black around the screen is drawn by the server, from no pixels of ours.
        const int right = left_ + partWidth_, bottom = top_ + partHeight_;
        XRectangle around[4];
        int count = 0;
        const auto add = [&](int x, int y, int w, int h) {
            if (w > 0 && h > 0)
                around[count++] = {static_cast<short>(x), static_cast<short>(y), static_cast<unsigned short>(w),
                                   static_cast<unsigned short>(h)};
        };
        add(0, 0, width_, top_);
        add(0, bottom, width_, height_ - bottom);
        add(0, top_, left_, partHeight_);
        add(right, top_, width_ - right, partHeight_);
        if (count > 0) XFillRectangles(display_, window_, gc_, around, count);
        show(0, 0, partWidth_, partHeight_);
    }

    void flush() override { XFlush(display_); }

private:
    void makeImage(std::uint32_t* data) {
        image_ =
            XCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0, reinterpret_cast<char*>(data),
                         static_cast<unsigned>(partWidth_), static_cast<unsigned>(partHeight_), 32, 0);
    }

    void dropPart() {
        if (image_ != nullptr) {
            image_->data = nullptr;  // the pixels are ours, not Xlib's to free
            XDestroyImage(image_);
            image_ = nullptr;
        }
        if (pixels_ != nullptr) givePages(pixels_, bytes_);
        pixels_ = nullptr;
        bytes_ = 0;
        partWidth_ = partHeight_ = 0;
    }

    unsigned long convert(std::uint32_t xrgb) const {
        const auto place = [](std::uint32_t value, const Channel& c) {
            const unsigned long scaled = c.bits >= 8 ? value << (c.bits - 8) : value >> (8 - c.bits);
            return (scaled << c.shift) & c.mask;
        };
        return opaque_ | place((xrgb >> 16) & 0xFF, red_) | place((xrgb >> 8) & 0xFF, green_) |
               place(xrgb & 0xFF, blue_);
    }

    Display* display_;
    ::Window window_;
    Visual* visual_;
    int depth_;
    GC gc_ = nullptr;
    Channel red_, green_, blue_;
    unsigned long opaque_ = 0;  // the alpha bits of an ARGB window, all set
    int width_, height_;
    bool shown_;
    int wakePipe_[2] = {-1, -1};
    // The screen's part of the window, and the memory behind it, taken from the system and
    // given back whole when the window's size changes.
    int left_ = 0, top_ = 0, partWidth_ = 0, partHeight_ = 0;
    std::uint32_t* pixels_ = nullptr;
    std::size_t bytes_ = 0;
    std::uint32_t nothing_ = 0;  // pixels() when no memory could be had
    bool direct_ = false;
    bool notDirect_ = false;  // the window's images are no 32 bits a pixel
    XImage* image_ = nullptr;
};

}  // namespace

std::unique_ptr<HostWindow> x11HostWindow(std::optional<std::uint32_t> id, std::string& error) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        error = "cannot connect to the display";
        return nullptr;
    }
    const ::Window window = id ? ::Window{*id} : DefaultRootWindow(display);
    const std::string name = id ? "window " + idText(window) : "the root window";
    hostDisplay = display;
    hostError = 0;
    const XErrorHandler previous = XSetErrorHandler(&hostErrors);
    if (previous != &hostErrors) otherErrors = previous;
    const auto refuse = [&](const std::string& why) -> std::unique_ptr<HostWindow> {
        error = why;
        XCloseDisplay(display);
        hostDisplay = nullptr;
        return nullptr;
    };

    XWindowAttributes attributes{};
    const Status found = XGetWindowAttributes(display, window, &attributes);
    XSync(display, False);
    if (found == 0 || hostError != 0) {
        // Something else of that id (a pixmap, a font) answers to a question any drawable does.
        hostError = 0;
        ::Window root = 0;
        int x = 0, y = 0;
        unsigned width = 0, height = 0, border = 0, depth = 0;
        const Status drawable = XGetGeometry(display, window, &root, &x, &y, &width, &height, &border, &depth);
        XSync(display, False);
        if (drawable != 0 && hostError == 0) return refuse(idText(window) + " is not a window");
        return refuse("there is no window " + idText(window));
    }
    if (attributes.c_class == InputOnly) return refuse(name + " is input-only: nothing can be drawn in it");
    if (attributes.visual->c_class != TrueColor && attributes.visual->c_class != DirectColor)
        return refuse(name + " shows no true colour");
    XSelectInput(display, window, StructureNotifyMask | ExposureMask);
    XSync(display, False);
    if (hostError != 0) return refuse(name + " went away");
    return std::make_unique<X11HostWindow>(display, window, attributes);
}

}  // namespace fogloom::platform

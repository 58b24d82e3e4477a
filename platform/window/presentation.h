// How the screen reaches what shows it: the frame as shown, the parts of it that changed since
// the last refresh (a few rectangles), widened by a whole scale into a window's surface or into
// another program's window, centred on black.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/platform.h"
#include "platform/core/scaling.h"

struct SDL_Surface;
struct SDL_Window;

namespace fogloom::platform {

class HostWindow;

class Presentation {
public:
    explicit Presentation(WindowFeed& feed) : feed_(feed) {}

    // A new screen of width x height, in a new window or anew in another program's: black until
    // the next refresh shows all of it, placed anew.
    void newScreen(int width, int height);
    // What the window showed is lost (exposed, shown again, restored): the next refresh hands
    // all of the surface to the window system again.
    void showAllAgain() { presentAll_ = true; }
    // SDL makes the window's surface anew, possibly at the same address and of the same size:
    // the next refresh takes it as new, places the screen in it again and fills it.
    void surfaceChanged() {
        surface_ = nullptr;
        presentAll_ = true;
    }
    // Shows in `window` what changed since the last refresh, at `scale` when its surface holds
    // that (0, or too large: the largest whole scale that fits).
    void refresh(SDL_Window* window, int scale);
    // Shows in another program's window what changed since the last refresh, all of it when
    // the window lost what it showed or changed its size. False when the window is gone.
    bool refresh(HostWindow& host);

private:
    std::vector<ScreenArea> takeScreen(bool everything);

    WindowFeed& feed_;
    int width_ = 0, height_ = 0;            // the screen's; 0 before there is one
    bool showEverything_ = true;            // convert and draw every row at the next refresh
    bool presentAll_ = false;               // hand the whole surface to the window system again
    std::vector<std::uint32_t> frame_;      // the screen as shown, XRGB8888, one pixel per pixel
    std::vector<std::uint32_t> incoming_;   // the rows the screen hands over, before comparing
    std::vector<std::uint32_t> converted_;  // the window's pixels, when its surface is no XRGB8888
    // The window's surface as last drawn on (or, for another program's window, whether the
    // screen's place in it is settled), and where the screen sits in it.
    SDL_Surface* surface_ = nullptr;
    int surfaceWidth_ = 0, surfaceHeight_ = 0;
    bool hostPlaced_ = false;
    bool hostHidden_ = false;                       // another program's window was not shown at the last refresh
    bool shrunk_ = false;                           // another program's window is smaller than the screen
    int hostImageWidth_ = 0, hostImageHeight_ = 0;  // the screen's size in it
    Placement placement_{};
};

}  // namespace fogloom::platform

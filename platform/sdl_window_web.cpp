// The browser's page as the window system under the SDL platform (the emscripten build).
// Every window is the page's one canvas, and the page itself does what a window manager
// would: it scales the canvas to the browser window, centres it on black, starts the sound
// at the first key, gives the program its arguments from the address and shows that it has
// ended (web/page.js). SDL's surface for the canvas holds its pixels with red and blue the
// other way round from the screen's; the SDL platform converts every window surface that is
// not XRGB8888 already.
#include <SDL.h>

#include <string>

#include "platform/codepage.h"
#include "platform/sdl_window_system.h"

namespace fogloom::platform::window_system {

// The page is there as long as the program runs.
bool displayReachable(std::string&) { return true; }

// SDL takes the keys from the whole page, not only while the canvas has the focus.
bool started(const std::string&, bool) { return false; }

// The page's title.
void setCaption(SDL_Window* window, const std::string& title) {
    SDL_SetWindowTitle(window, windows1252ToUtf8(title).c_str());
}

unsigned long prepareWindow(SDL_Window*) { return 0; }

// All the windows share the page's one canvas: a window that goes takes the canvas's size
// and its key handlers with it, so a closed window goes at once, before the next is made.
bool keepsClosedWindows() { return false; }

void flushInput(SDL_Window*) {}

unsigned long destroyedWindow(const SDL_Event&) { return 0; }

}  // namespace fogloom::platform::window_system

// What the SDL platform leaves to the window system under it. One implementation is built,
// picked by CMake: X11 on the desktop (sdl_window_x11.cpp), the browser's page
// (sdl_window_web.cpp). All of it runs on the thread that serves the window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct SDL_Surface;
struct SDL_Window;
union SDL_Event;

namespace fogloom::platform {

// Given by the SDL platform: writes a last word where the program's messages go (stderr, or
// the copy kept of it while stderr is silenced) and ends the process at once, running
// nothing that the program's own thread might still be using.
[[noreturn]] void endWith(const char* message, std::size_t length);

namespace window_system {

// Before SDL's video starts, when no video driver is asked for by name: false, with the
// reason, when there is no display to show windows on.
bool displayReachable(std::string& error);
// SDL's video runs under `driver`: the system's own handlers are in place. Returns true when
// fullscreen has to be made by hand (no window manager to ask for it).
bool started(const std::string& driver, bool fullscreen);
// Puts the caption (Windows-1252) on the window as the system reads it.
void setCaption(SDL_Window* window, const std::string& title);
// Gives the window its icon, where the system shows window icons.
void setIcon(SDL_Window* window, SDL_Surface* icon);
// Writes width x height XRGB8888 pixels (`pitch` pixels a row) into the window's surface at
// (x, y), in the surface's own format.
void convertPixels(const std::uint32_t* pixels, int pitch, SDL_Surface* surface, int x, int y, int width, int height);
// A window was made: it shows black until the screen is first drawn in it. Returns the
// system's name for it, 0 when it has none.
unsigned long prepareWindow(SDL_Window* window);
// Whether a closed window may stay until the next one has the keyboard, taking the keys typed
// during a switch; when not, it goes at once, before the next one is made.
bool keepsClosedWindows();
// Before windows retired by a switch go: every key the system delivered to them so far is
// queued as an SDL event.
void flushInput(SDL_Window* window);
// A window system event (SDL_SYSWMEVENT): the system's name of a window that another
// program destroyed, or 0.
unsigned long destroyedWindow(const SDL_Event& event);

}  // namespace window_system
}  // namespace fogloom::platform

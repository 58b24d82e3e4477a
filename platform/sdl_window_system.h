// What the SDL window needs from the window system under SDL, in small calls with one file
// per system: sdl_x11.cpp (X11, where Xlib is reached directly) and sdl_windows.cpp
// (Windows). CMake builds the one of the target. Used by sdl_platform.cpp alone.
#pragma once

#include <string>

struct SDL_Window;
union SDL_Event;

namespace fogloom::platform::windowsystem {

// Before SDL's video starts, with no video driver asked for: "" when there is a display to
// open windows on, or why there is none, in words for the user.
std::string displayProblem();
// After SDL's video started under the driver `driver`: the window system's own failures are
// caught and said in the program's words, and its events reach destroyedWindow().
void watch(const std::string& driver);
// Whether a window manager makes a window fullscreen when SDL asks it to; without one, the
// program covers the display with a borderless window itself.
bool windowManagerRuns(const std::string& driver);

// The window system's own name for the window, or 0.
unsigned long nativeWindow(SDL_Window* window);
// Shows the window black until the screen is first drawn in it.
void blackBackground(SDL_Window* window);
// Puts the caption, in Windows-1252, on the window as the window system reads it.
void setCaption(SDL_Window* window, const std::string& title);
// Reads every event the window system has delivered to the program until now (the keys
// typed into `window` among them), so that SDL queues them before the window goes.
void flushInput(SDL_Window* window);
// The native window that another program destroyed, as a window-system event says, or 0.
unsigned long destroyedWindow(const SDL_Event& event);

}  // namespace fogloom::platform::windowsystem

// The SDL window on Windows. SDL's Windows driver does what the program needs through the
// system's wide-character calls: the caption reaches SetWindowTextW as UTF-16, and typed
// characters arrive as WM_CHAR in UTF-16, whatever the ANSI code page.
#include <SDL.h>

#include "platform/codepage.h"
#include "platform/sdl_window_system.h"

namespace fogloom::platform::windowsystem {

// The desktop is always there: no display to look for.
std::string displayProblem() { return ""; }

// Windows reports no failure of the window system that the program could say more about.
void watch(const std::string&) {}

// SDL makes a window fullscreen itself on Windows.
bool windowManagerRuns(const std::string&) { return true; }

// Another program can't destroy a window of this one on Windows (DestroyWindow works only
// from the thread that made the window): there is nothing to tell windows apart for.
unsigned long nativeWindow(SDL_Window*) { return 0; }

// A window's background brush is SDL's, and black already.
void blackBackground(SDL_Window*) {}

void setCaption(SDL_Window* window, const std::string& title) {
    SDL_SetWindowTitle(window, windows1252ToUtf8(title).c_str());
}

// Keys come through the window's message queue, which SDL empties into its own.
void flushInput(SDL_Window*) {}

unsigned long destroyedWindow(const SDL_Event&) { return 0; }

}  // namespace fogloom::platform::windowsystem

// The port of the SDL window to Windows, whose one window system SDL serves by itself. SDL's Windows driver does all
// the program needs through the system's wide-character calls: the caption reaches SetWindowTextW as UTF-16, and typed
// characters arrive as UTF-16 WM_CHAR messages, whatever the ANSI code page. What the base
// class does holds otherwise: SDL makes windows fullscreen itself, and another program can't
// destroy a window of this one (DestroyWindow works only on the thread that made it). Another
// program's window (--window-id, and the Screen Saver settings' preview) is drawn in through a
// child window (windows_host_window.cpp); the desktop (--root) is not drawn on.
#include <SDL.h>
#include <windows.h>

#include "platform/window/window_system.h"
#include "platform/window/windows_host_window.h"

namespace fogloom::platform {
namespace {

class WindowsSystem final : public WindowSystem {
public:
    std::unique_ptr<HostWindow> hostWindow(std::optional<std::uint32_t> id, std::string& error) override {
        return windowsHostWindow(id, error);
    }

    // SDL takes the modifiers from the key messages it saw and mends only a lost Shift or
    // Windows key. Under an X window manager (Wine), an Alt let go while the manager held the
    // keyboard for its Alt+F4 never reaches the window, and stays held: every digit after it
    // was an Alt key, until Alt was pressed again.
    void keyboardCame() override {
        int mod = SDL_GetModState();
        for (const Modifier& m : Modifiers) mod = held(m) ? mod | m.mod : mod & ~m.mod;
        SDL_SetModState(static_cast<SDL_Keymod>(mod));
    }

    // A press typed with Alt or Ctrl that the system says is up now: unless its release is
    // still among SDL's events to come (a quick Alt+3, all read in one go), the release was lost.
    void mendModifiers(SDL_Keysym& key) override {
        for (const Modifier& m : Modifiers) {
            if ((key.mod & m.mod) == 0 || held(m) || releaseToCome(m.code)) continue;
            key.mod = static_cast<Uint16>(key.mod & ~m.mod);
            SDL_SetModState(static_cast<SDL_Keymod>(SDL_GetModState() & ~m.mod));
        }
    }

private:
    struct Modifier {
        int key;           // the system's virtual key
        SDL_Keycode code;  // SDL's key
        SDL_Keymod mod;    // SDL's modifier
    };
    static constexpr Modifier Modifiers[] = {
        {VK_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT}, {VK_RSHIFT, SDLK_RSHIFT, KMOD_RSHIFT},
        {VK_LCONTROL, SDLK_LCTRL, KMOD_LCTRL}, {VK_RCONTROL, SDLK_RCTRL, KMOD_RCTRL},
        {VK_LMENU, SDLK_LALT, KMOD_LALT},      {VK_RMENU, SDLK_RALT, KMOD_RALT},
        {VK_LWIN, SDLK_LGUI, KMOD_LGUI},       {VK_RWIN, SDLK_RGUI, KMOD_RGUI}};

    // Whether the key is down now, as the system knows it (not as the messages read so far say).
    static bool held(const Modifier& m) { return (GetAsyncKeyState(m.key) & 0x8000) != 0; }

    static bool releaseToCome(SDL_Keycode code) {
        SDL_Event waiting[64];
        const int count = SDL_PeepEvents(waiting, 64, SDL_PEEKEVENT, SDL_KEYUP, SDL_KEYUP);
        for (int i = 0; i < count; ++i)
            if (waiting[i].key.keysym.sym == code) return true;
        return false;
    }
};

}  // namespace

// SDL's Windows video needs nothing asked of it beforehand.
void prepareVideo() {}

// The desktop is always there: there is no display to look for.
bool displayReachable(const char*, std::string&) { return true; }

// SDL's own words say what went wrong with its Windows video.
std::string videoFailure(const char*) { return SDL_GetError(); }

std::unique_ptr<WindowSystem> windowSystemFor(const std::string&, const std::string&) {
    return std::make_unique<WindowsSystem>();
}

}  // namespace fogloom::platform

// The port of the SDL window to a Linux desktop: X11, and Wayland through SDL alone.
#include <SDL.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wayland-client-core.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/system/process.h"
#include "platform/window/linux_window_systems.h"
#include "platform/window/window_system.h"

namespace fogloom::platform {
namespace {

// Xlib writes an X server's refusal straight to stderr ("Authorization required, but no
// authorization protocol specified" and a blank line). While a display is tried, stderr goes
// to a file of its own, and the program says what it found in its own words.
class CapturedStderr {
public:
    CapturedStderr() : file_(std::tmpfile()) {
        if (file_ == nullptr) return;
        std::fflush(stderr);
        kept_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
        if (kept_ < 0) return;
        // Last words said meanwhile from another thread still reach the user.
        sendLastWordsTo(kept_);
        dup2(fileno(file_), STDERR_FILENO);
    }
    ~CapturedStderr() {
        restore();
        if (file_ != nullptr) std::fclose(file_);
    }
    CapturedStderr(const CapturedStderr&) = delete;
    CapturedStderr& operator=(const CapturedStderr&) = delete;

    // Puts stderr back; what was written meanwhile.
    std::string end() {
        restore();
        std::string text;
        if (file_ == nullptr) return text;
        std::rewind(file_);
        for (int c; (c = std::fgetc(file_)) != EOF;) text += static_cast<char>(c);
        return text;
    }

private:
    void restore() {
        if (kept_ < 0) return;
        std::fflush(stderr);
        dup2(kept_, STDERR_FILENO);
        sendLastWordsTo(-1);
        close(kept_);
        kept_ = -1;
    }
    std::FILE* file_;
    int kept_ = -1;
};

// Why an X server turned the program away, from what Xlib said of it.
std::string refusal(const std::string& said) {
    std::string line;
    for (std::size_t start = 0; start < said.size() && line.empty();) {
        const std::size_t end = said.find('\n', start);
        line = said.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? said.size() : end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '.')) line.pop_back();
    }
    if (line.empty()) return "";
    if (line.find("uthorization required") != std::string::npos || line == "No protocol specified")
        return ": it asks for an authorization, and none was given (see XAUTHORITY)";
    if (line.find("Invalid MIT-MAGIC-COOKIE") != std::string::npos)
        return ": it refused the authorization it was given (see XAUTHORITY)";
    if (line[0] >= 'A' && line[0] <= 'Z') line[0] = static_cast<char>(line[0] - 'A' + 'a');
    return ": it refused the connection: " + line;
}

// Whether the X display `name` (DISPLAY) takes the program; if not, why.
bool xReachable(const char* name, std::string& error) {
    if (!isSet(name)) {
        error = "DISPLAY is not set, so there is no display to show it on";
        return false;
    }
    CapturedStderr captured;
    Display* probe = XOpenDisplay(name);
    const std::string said = captured.end();
    if (probe != nullptr) {
        XCloseDisplay(probe);
        return true;
    }
    error = std::string("cannot connect to the display \"") + name + "\"" + refusal(said);
    return false;
}

// libwayland would say on stderr what it finds wrong, on the way to a compositor too (even
// while SDL merely tries its Wayland driver after X11's, which the program says in its own
// words). Its words go nowhere until the Wayland window system begins, and then as one line of
// the program's own.
std::mutex waylandLock;
std::string* waylandSpeaker = nullptr;  // the program's name, once its words are said

void waylandLog(const char* format, va_list arguments) {
    std::lock_guard hold(waylandLock);
    if (waylandSpeaker == nullptr) return;
    char said[512];
    std::vsnprintf(said, sizeof said, format, arguments);
    sayAsOwnLine(*waylandSpeaker, said);
}

// What stands where a Wayland display's socket should be, when it is no socket.
std::string notASocket(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || S_ISSOCK(info.st_mode)) return "";
    const char* kind = S_ISREG(info.st_mode)    ? "a file"
                       : S_ISDIR(info.st_mode)  ? "a folder"
                       : S_ISFIFO(info.st_mode) ? "a named pipe"
                                                : "a device";
    return std::string(": it is ") + kind + ", not a socket";
}

// Whether the Wayland display of WAYLAND_DISPLAY (else "wayland-0") takes the program; if not,
// which one it is and, where that is known, why.
bool waylandReachable(std::string& error) {
    const char* name = SDL_getenv("WAYLAND_DISPLAY");
    const std::string display = isSet(name) ? name : "wayland-0";
    const std::string cannot = "cannot connect to the Wayland display \"" + display + "\"";
    // A name is a socket in XDG_RUNTIME_DIR, or a full path of its own.
    std::string socket = display;
    if (display[0] != '/') {
        const char* runtime = SDL_getenv("XDG_RUNTIME_DIR");
        if (!isSet(runtime)) {
            error = cannot + ": XDG_RUNTIME_DIR is not set";
            return false;
        }
        if (runtime[0] != '/') {
            error = cannot + ": XDG_RUNTIME_DIR is no full path";
            return false;
        }
        socket = std::string(runtime) + "/" + display;
    }
    wl_display* probe = wl_display_connect(nullptr);
    if (probe != nullptr) {
        wl_display_disconnect(probe);
        return true;
    }
    error = cannot + notASocket(socket);
    return false;
}

}  // namespace

void prepareVideo() { prepareWaylandVideo(); }

void sayWaylandWords(const std::string& program) {
    std::lock_guard hold(waylandLock);
    if (waylandSpeaker == nullptr) waylandSpeaker = new std::string(program);
}

// SDL tries every video driver in turn, and those it tries on the way print their own
// complaints; the display that the driver asked for (or, with none asked, X11's, else
// Wayland's) is tried here first, so that what can't be reached is said in one line.
bool displayReachable(const char* asked, std::string& error) {
    wl_log_set_handler_client(waylandLog);
    const std::string driver = isSet(asked) ? asked : "";
    if (driver == "x11") return xReachable(SDL_getenv("DISPLAY"), error);
    if (driver == "wayland") return waylandReachable(error);
    if (!driver.empty()) return true;  // a driver that reaches no display of these
    const char* display = SDL_getenv("DISPLAY");
    const bool wayland = isSet(SDL_getenv("WAYLAND_DISPLAY"));
    if (!isSet(display) && !wayland) {
        error = "DISPLAY is not set, so there is no display to show it on";
        return false;
    }
    std::string xProblem;
    if (isSet(display) && xReachable(display, xProblem)) return true;
    if (!wayland) {
        error = xProblem;
        return false;
    }
    if (!waylandReachable(error)) {
        if (isSet(display)) error = xProblem + "; " + error;
        return false;
    }
    // SDL would try X11 first again, and Xlib say why it fails: straight to Wayland instead.
    if (isSet(display)) SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland");
    return true;
}

std::string videoFailure(const char* asked) {
    const std::string driver = asked != nullptr ? asked : "";
    // SDL says only that the driver is "not available" when its display can't be reached.
    if (driver == "wayland") {
        const char* name = SDL_getenv("WAYLAND_DISPLAY");
        return std::string("cannot connect to the Wayland display \"") + (isSet(name) ? name : "wayland-0") + "\"";
    }
    if (driver == "x11") {
        const char* name = SDL_getenv("DISPLAY");
        return std::string("cannot connect to the display \"") + (name != nullptr ? name : "") + "\"";
    }
    return SDL_GetError();
}

std::unique_ptr<WindowSystem> windowSystemFor(const std::string& driver, const std::string& program) {
    if (driver == "x11") return x11WindowSystem(program);
    if (driver == "wayland") return waylandWindowSystem(program);
    return std::make_unique<WindowSystem>();
}

}  // namespace fogloom::platform

// The command line of the window program. With no options it runs exactly as it always has.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fogloom {

struct Options {
    // Every screen pixel an N x N block. 0 under --fullscreen with no --scale: the largest
    // whole scale that fits the display.
    int scale = 1;
    bool fullscreen = false;                // the whole display, the screen centred on black
    std::optional<long long> seed;          // the generators from this seed instead of the clock
                                            // (or, for the demo, the system's entropy)
    std::optional<std::string> saveFolder;  // every finished picture saved there as PNG and GIF
    bool demo = false;                      // no menus: random pictures until a key or click
    double holdSeconds = 5;                 // how long the demo shows a finished picture
    bool quiet = false;                     // the tone becomes a silent pause of the same length
    // The demo drawn in a window another program owns and hands over (a screensaver
    // framework's), or on the root window, instead of in windows of the program's own.
    std::optional<std::uint32_t> hostWindow;  // --window-id, or XSCREENSAVER_WINDOW with --demo
    bool onRoot = false;                      // --root
    bool hosted() const { return hostWindow.has_value() || onRoot; }
};

// What the command line asks for: options to run with, or an answer already given.
struct CommandLine {
    std::optional<Options> options;  // set when the program should run
    int status = 0;                  // the exit status when it should not
    std::string out;                 // for standard output (--help, --version)
    std::string err;                 // for standard error (a reason and the usage)
};

// Reads the arguments after the program's name. `screensaverWindow` is the value of
// XSCREENSAVER_WINDOW (null when unset): the window to draw the demo in when the command
// line names no place of its own. Never prints and never exits. When all is well, a --save
// folder that is missing is made, its parents included.
CommandLine parseCommandLine(const std::vector<std::string>& arguments, const char* screensaverWindow = nullptr);

}  // namespace fogloom

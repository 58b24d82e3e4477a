// The window program run with options already read: the entry of fogloom (main.cpp) and of
// fogloom.scr, Windows' screensaver (screensaver_windows.cpp), which read their own command
// lines. Built into those programs alone, with the SDL window.
#pragma once

#include "app/options.h"

namespace fogloom {

// Runs the program in its windows, or in another program's window, until it ends; returns its
// exit status. The standard streams are guarded already (platform::guardStandardStreams).
int runWindowProgram(const Options& options);

}  // namespace fogloom

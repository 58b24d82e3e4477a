// The settings of fogloom.scr, kept in the user's registry hive under
// HKEY_CURRENT_USER\Software\Fogloom\Screensaver as two DWORD values: HoldSeconds (0 to 60)
// and Sound (0 or 1).
#pragma once

namespace fogloom {

struct ScreensaverSettings {
    int holdSeconds = 5;  // how long each finished picture stays, 0 to 60
    bool sound = false;   // the tone after each picture; a screensaver is silent unless asked
};

// The settings stored, each one that is missing or out of range as it is by default.
ScreensaverSettings readScreensaverSettings();

// Shows the settings in a small window of their own; OK (or Enter) stores them, Cancel (or
// Escape, or closing the window) leaves them as they were. Returns the exit status: 0, or 1
// when they could not be stored or shown.
int showScreensaverSettings(const ScreensaverSettings& settings);

}  // namespace fogloom

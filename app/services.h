// The program's small services on the platform it runs on: its clock and its tone.
#pragma once

namespace fogloom {

// Seconds since an arbitrary fixed origin.
double clockSeconds();
// A 1000 Hz tone of 250 ms; returns when it has ended.
void beep();
// The tone's silent stand-in: a pause of the same 250 ms that no key shortens. A key typed
// meanwhile waits in the key queue, as it does during the tone.
void silentBeep();

}  // namespace fogloom

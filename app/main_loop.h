// The program: start-up, then one turn after another until the user quits.
#pragma once

#include <functional>
#include <optional>

#include "app/options.h"
#include "app/saver.h"
#include "layers/picture.h"
#include "platform/core/random.h"

namespace fogloom {

// The window title, in Windows-1252: "QEV’s Fogloom — 3".
inline constexpr char WindowTitle[] = "QEV\x92s Fogloom \x97 3";

// What the main loop keeps from one turn to the next.
struct ProgramState {
    Options options;                // from the command line; none gives the classic program
    platform::Rand15 random;        // behind every random value of the pictures
    platform::Rand15 demoRandom;    // the demo's choices of kind and layer count
    std::optional<ShapeKind> kind;  // chosen on the shape menu
    int layerCount = 0;             // chosen on the layer menu
    WorkImages images;              // made after the layer menu, released before the next are made
    PictureSaver* saver = nullptr;  // with --save: where finished pictures go
};

// How the window program's pictures reach the world: the canvas onto the screen, the real
// pauses and the tone.
class ScreenSink : public PictureSink {
public:
    explicit ScreenSink(bool quiet = false) : quiet_(quiet) {}
    void showCanvas(Image* canvas) override;
    void paceBlends(int blends) override;
    // The tone, or with `quiet` a silent pause of the same 250 ms, which keys typed
    // meanwhile don't shorten (they wait in the key queue, as during the tone).
    void beep() override;
    bool stopRequested() override { return stop && stop(); }

    // Asked after every shown layer; true ends the picture there (the demo's key or click).
    std::function<bool()> stop;
    // Shown every canvas as well (the saver's recorder).
    PictureSink* alsoShow = nullptr;

private:
    bool quiet_;
};

// Seeds the random values (from the seed of the command line; without one, from the clock,
// or for the demo from the system's entropy; the demo's choices from a generator of their
// own) and names the window.
void startProgram(ProgramState& state);
// One turn: the menus on the 8-bit screen, then a picture in true colour and the wait for
// a key. Returns false when the user picked the quit item (nothing is drawn then).
bool runTurn(ProgramState& state);
// Releases the previous work images, then makes the canvas, the snapshot and the stamp
// afresh in the screen's depth, filled with the mask colour: never more than three at once.
void renewWorkImages(WorkImages& images);
// The demo: no menus, one random picture after another on one true-colour screen, each
// held `holdSeconds`, until a key, a click or a close request, or, full screen, the pointer
// moving more than a few pixels; or until requestEnd(). Returns when it ends.
void runDemo(ProgramState& state);
// Ends the demo after the layer under way, from any thread: the window it was shown in
// went away, or the process was asked to end.
void requestEnd();
// One picture through the window program's sink, saved when a saver is set. Returns false
// when `stop` ended it early.
bool paintPicture(ProgramState& state, const ShapeRecipe& recipe, ScreenSink& sink);
// Start-up and turns (or the demo) until quit; returns the exit status.
int runProgram(const Options& options = {});

}  // namespace fogloom

// The program: start-up, then one turn after another until the user quits.
#pragma once

#include <optional>

#include "layers/picture.h"
#include "platform/random.h"

namespace fogloom {

// The window title, in Windows-1252: "QEV’s Fogloom — 3".
inline constexpr char WindowTitle[] = "QEV\x92s Fogloom \x97 3";

// What the main loop keeps from one turn to the next.
struct ProgramState {
    platform::Rand15 random;        // behind every random value of the pictures
    std::optional<ShapeKind> kind;  // chosen on the shape menu
    int layerCount = 0;             // chosen on the layer menu
    WorkImages images;              // made after the layer menu, released before the next are made
};

// How the window program's pictures reach the world: the canvas onto the screen, the real
// pauses and the tone.
class ScreenSink : public PictureSink {
public:
    void showCanvas(Image* canvas) override;
    void paceBlends(int blends) override;
    void beep() override;
};

// Seeds the random values from the clock and names the window.
void startProgram(ProgramState& state);
// One turn: the menus on the 8-bit screen, then a picture in true colour and the wait for
// a key. Returns false when the user picked the quit item (nothing is drawn then).
bool runTurn(ProgramState& state);
// Releases the previous work images, then makes the canvas, the snapshot and the stamp
// afresh in the screen's depth, filled with the mask colour: never more than three at once.
void renewWorkImages(WorkImages& images);
// Start-up and turns until quit; returns the exit status.
int runProgram();

}  // namespace fogloom

#include "app/main_loop.h"

#include "app/menus.h"
#include "app/services.h"
#include "platform/pause.h"
#include "surface/blit.h"
#include "surface/image.h"
#include "surface/keys.h"
#include "surface/screen.h"

namespace fogloom {

void ScreenSink::showCanvas(Image* canvas) {
    blit(Surface::screen(), ShowX, ShowY, canvas, BlitMode::Opaque, -1);
}

void ScreenSink::paceBlends(int blends) {
    // A pause of 1 ms after each blend; the blends happen off screen, so nothing anyone can
    // see changes between them, and their pauses are one pause to every observer: one wait,
    // one wake-up a layer instead of one a blend.
    sleepMs(blends);
}

void ScreenSink::beep() { fogloom::beep(); }

void startProgram(ProgramState& state) {
    seedRandom(state.random, clockSeconds());
    setWindowTitle(WindowTitle);
}

void renewWorkImages(WorkImages& images) {
    images = WorkImages();
    Image* canvas = createImage(CanvasWidth, CanvasHeight, NoColor);
    Image* snapshot = createImage(CanvasWidth, CanvasHeight, NoColor);
    Image* stamp = createImage(StampSize, StampSize, NoColor);
    images = WorkImages(canvas, snapshot, stamp);
}

bool runTurn(ProgramState& state) {
    setScreenMode(PictureWidth, PictureHeight, 8);
    state.kind = runShapeMenu();
    if (!state.kind) return false;
    state.layerCount = runLayerMenu();
    setScreenMode(PictureWidth, PictureHeight, 24);

    renewWorkImages(state.images);

    ScreenSink sink;
    renderPicture(recipeFor(*state.kind), state.images, state.layerCount, state.random, sink);

    // Any key ends the wait, the close request included.
    std::string key;
    do {
        sleepMs(2);
        key = pollKey();
    } while (key.empty());
    return true;
}

int runProgram() {
    platform::useFineTimerSlack();
    ProgramState state;
    startProgram(state);
    while (runTurn(state)) {
    }
    state.images = WorkImages();
    return 0;
}

}  // namespace fogloom

#include "app/main_loop.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>

#include "app/menus.h"
#include "app/services.h"
#include "platform/system/entropy.h"
#include "platform/system/pause.h"
#include "surface/blit.h"
#include "surface/image.h"
#include "surface/keys.h"
#include "surface/presentation.h"
#include "surface/screen.h"

namespace fogloom {
namespace {

std::atomic<bool> endRequested{false};

}  // namespace

void requestEnd() {
    endRequested = true;
    keyQueue().wake();
}

void ScreenSink::showCanvas(Image* canvas) {
    blit(Surface::screen(), ShowX, ShowY, canvas, BlitMode::Opaque, -1);
    if (alsoShow != nullptr) alsoShow->showCanvas(canvas);
}

void ScreenSink::paceBlends(int blends) {
    // A pause of 1 ms after each blend; the blends happen off screen, so nothing anyone can
    // see changes between them, and their pauses are one pause to every observer: one wait,
    // one wake-up a layer instead of one a blend.
    sleepMs(blends);
}

void ScreenSink::beep() {
    if (quiet_) {
        silentBeep();
    } else {
        fogloom::beep();
    }
}

void startProgram(ProgramState& state) {
    if (!state.options.seed && state.options.demo) {
        // A demo is often started by the system (at login, as a screensaver) at much the same
        // time after boot, or twice in one second: the clock's whole seconds would show the
        // same pictures every time. Both generators start from the system's entropy instead.
        state.random.setState(platform::entropy32());
        state.demoRandom.setState(platform::entropy32());
    } else {
        if (state.options.seed) {
            seedRandomWhole(state.random, *state.options.seed);
        } else {
            seedRandom(state.random, clockSeconds());
        }
        // A start of its own, so the demo's choices don't echo the pictures' values.
        state.demoRandom.setState(state.random.state() ^ 0x9E3779B9u);
    }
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

    ScreenSink sink(state.options.quiet);
    if (const ShapeRecipe* recipe = recipeFor(*state.kind)) paintPicture(state, *recipe, sink);

    // Any key ends the wait, the close request included: one queued while the picture was
    // drawn at the first look, 2 ms on; a later one as it comes. In between the program
    // sleeps.
    sleepMs(2);
    while (pollKey().empty()) keyQueue().waitForNews();
    return true;
}

bool paintPicture(ProgramState& state, const ShapeRecipe& recipe, ScreenSink& sink) {
    if (state.saver == nullptr) return renderPicture(recipe, state.images, state.layerCount, state.random, sink);
    // The saver sees every layer's screen, placed exactly as the screen shows it.
    PictureRecorder recorder;
    recorder.onShown = [&](const PixelView& screen) { state.saver->addFrame(screen); };
    sink.alsoShow = &recorder;
    state.saver->begin({std::string(recipe.name), state.layerCount, state.random.state()});
    const bool finished = renderPicture(recipe, state.images, state.layerCount, state.random, sink);
    sink.alsoShow = nullptr;
    if (finished) {
        state.saver->finish();
    } else {
        state.saver->abandon();
    }
    return finished;
}

void runDemo(ProgramState& state) {
    setScreenMode(PictureWidth, PictureHeight, 24);
    // Anything the user does ends the show: a key (the close request is one) or a click;
    // full screen, as a screensaver, moving the mouse as well.
    const std::uint64_t pressesAtStart = pointerPresses();
    const std::uint64_t movesAtStart = pointerMoves();
    const bool moveEnds = state.options.fullscreen;
    const auto userActed = [&] {
        return !pollKey().empty() || pointerPresses() != pressesAtStart ||
               (moveEnds && pointerMoves() != movesAtStart) || endRequested.load();
    };
    const auto& recipes = shapeRecipes();
    while (true) {
        // The demo's own generator makes the choices the menus would have asked for, so the
        // pictures' random values stay exactly those of the same choices made on the menus.
        const auto kindIndex =
            static_cast<std::size_t>(randomUnit(state.demoRandom) * static_cast<double>(recipes.size()));
        state.kind = recipes[kindIndex].kind;
        state.layerCount = 10 + static_cast<int>(randomUnit(state.demoRandom) * 41);
        renewWorkImages(state.images);
        ScreenSink sink(state.options.quiet);
        sink.stop = userActed;
        if (!paintPicture(state, recipes[kindIndex], sink)) return;
        // The finished picture is held, the program asleep until the time is up or the user
        // acts.
        const double until = clockSeconds() + state.options.holdSeconds;
        for (;;) {
            if (userActed()) return;
            const double left = until - clockSeconds();
            if (left <= 0) break;
            keyQueue().waitForNews(
                std::chrono::steady_clock::now() +
                std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(left)));
        }
    }
}

int runProgram(const Options& options) {
    platform::useFineTimerSlack();
    ProgramState state;
    state.options = options;
    std::unique_ptr<PictureSaver> saver;
    if (options.saveFolder) {
        saver = std::make_unique<PictureSaver>(*options.saveFolder, [](const std::string& warning) {
            // A warning that can't be written is dropped: the program goes on.
            std::fprintf(stderr, "fogloom: %s\n", warning.c_str());
        });
        state.saver = saver.get();
    }
    startProgram(state);
    if (options.demo) {
        runDemo(state);
    } else {
        while (runTurn(state)) {
        }
    }
    state.images = WorkImages();
    return 0;
}

}  // namespace fogloom

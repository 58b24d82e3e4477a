// fogloom-turn-memory: runs 100 turns without a window or pauses and reports how the
// process's resident memory moved between the first turn and the hundredth.
//
// A turn here is what the main loop does around a picture: the two mode switches, the
// release of the previous work images, the three new ones, and one picture (every kind that
// in turn, with 10 to 50 layers). Exit status 1 when the resident memory
// after 100 turns is more than 1 MiB above that after the first.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <vector>

#include "app/main_loop.h"
#include "layers/picture.h"
#include "platform/headless/headless.h"
#include "surface/screen.h"

namespace {

long long residentBytes() {
    std::ifstream statm("/proc/self/statm");
    long long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

}  // namespace

int main() {
    using namespace fogloom;
    platform::HeadlessPlatform headless({.realPauses = false, .realTone = false, .windowsOpen = true});
    platform::install(headless);
    // A silent sink that still shows every layer on the screen, as the window program does,
    // without its pauses and tone.
    struct ShowingSink : ScreenSink {
        void paceBlends(int) override {}
        void beep() override {}
    } sink;
    ProgramState state;
    seedRandom(state.random, 7);
    const auto recipes = shapeRecipes();

    auto turn = [&](int number) {
        setScreenMode(PictureWidth, PictureHeight, 8);
        setScreenMode(PictureWidth, PictureHeight, 24);
        renewWorkImages(state.images);
        const int layers = 10 * (1 + number % 5);
        renderPicture(recipes[static_cast<std::size_t>(number) % recipes.size()], state.images, layers, state.random,
                      sink);
    };

    turn(0);
    const long long first = residentBytes();
    for (int number = 1; number < 100; ++number) turn(number);
    const long long hundredth = residentBytes();
    state.images = WorkImages();
    closeScreen();

    const long long growth = hundredth - first;
    std::printf("kinds drawn: %zu\n", recipes.size());
    std::printf("resident after turn 1:   %8.1f KiB\n", static_cast<double>(first) / 1024);
    std::printf("resident after turn 100: %8.1f KiB\n", static_cast<double>(hundredth) / 1024);
    std::printf("growth:                  %8.1f KiB (limit 1024 KiB)\n", static_cast<double>(growth) / 1024);
    return growth <= 1024 * 1024 ? 0 : 1;
}

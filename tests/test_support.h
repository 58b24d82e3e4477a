// Shared test set-up: a headless platform with no real pauses, and helpers for images.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

#include "app/main_loop.h"
#include "layers/picture.h"
#include "platform/headless/headless.h"
#include "surface/image.h"
#include "surface/keys.h"
#include "surface/screen.h"

namespace fogloom::testing {

// Waits until `done()` holds, for at most `limit`; whether it came. For the threads that stand
// in for a user: a wait that never ends would hang the test instead of failing it.
template <class Done>
bool waitFor(Done done, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// Installs a fresh headless platform for each test, empties the key queue and closes any
// screen a previous test left open.
class HeadlessTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform_.setOptions({.realPauses = false, .realTone = false, .windowsOpen = true});
        installed_.emplace(platform_);
        closeScreen();
        keyQueue().clear();
    }
    void TearDown() override {
        images_ = WorkImages();
        for (Image* image : owned_) destroyImage(image);
        closeScreen();
        keyQueue().clear();
        installed_.reset();
    }
    // An image that the test releases at the end.
    Image* ownedImage(int width, int height, std::uint32_t fill, int bytesPerPixel = 4) {
        Image* image = allocateImage(width, height, bytesPerPixel, fill);
        owned_.push_back(image);
        return image;
    }
    std::uint32_t pixel(Image* image, int x, int y) { return imageView(image).get(x, y); }
    // Work images for a picture, mask-coloured as the main loop makes them; released with the test.
    const WorkImages& usePictureImages() {
        images_ = WorkImages::allocate();
        return images_;
    }
    // One whole picture of a kind on the fixture's work images, from the seed, through the
    // window program's sink: shown on the screen, paced and ended by the tone.
    void renderKind(ShapeKind kind, int layerCount, double seed) {
        if (!images_.complete()) usePictureImages();
        seedRandom(random_, seed);
        ScreenSink sink;
        renderPicture(*recipeFor(kind), images_, layerCount, random_, sink);
    }
    // How many values the fixture's generator gave since it was seeded with `seed`, found by
    // replaying the sequence until the next few values agree. Consumes those values.
    int randomCallsSince(double seed) {
        constexpr int Run = 6;
        double next[Run];
        for (double& u : next) u = randomUnit(random_);
        platform::Rand15 replayed;
        seedRandom(replayed, seed);
        std::vector<double> replay;
        for (int calls = 0; calls < 1000000; ++calls) {
            while (static_cast<int>(replay.size()) < calls + Run) replay.push_back(randomUnit(replayed));
            if (std::equal(next, next + Run, replay.begin() + calls)) return calls;
        }
        return -1;
    }
    std::uint32_t screenPixel(int x, int y) {
        std::lock_guard guard(screenState().lock);
        return screenState().screen->view().get(x, y);
    }

    platform::HeadlessPlatform platform_;
    platform::Rand15 random_;
    WorkImages images_;

private:
    std::optional<platform::InstalledPlatform> installed_;  // the fixture's platform, while the test runs
    std::vector<Image*> owned_;
};

// The same with the 272 x 480 true-colour screen open, as the pictures have it.
class TrueColourTest : public HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        ASSERT_TRUE(setScreenMode(272, 480, 24));
    }
};

// The same with the 272 x 480 8-bit screen open, as the menus have it.
class EightBitTest : public HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        ASSERT_TRUE(setScreenMode(272, 480, 8));
    }
    // Every pixel of the screen, as palette indices.
    std::vector<std::uint8_t> screenPixels() {
        std::lock_guard guard(screenState().lock);
        return screenState().screen->pixels;
    }
};

}  // namespace fogloom::testing

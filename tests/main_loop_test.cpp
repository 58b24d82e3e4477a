// The main loop's turns and the lifetime of the work images.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>

#include "app/main_loop.h"
#include "surface/presentation.h"
#include "test_support.h"

namespace fogloom {
namespace {

class MainLoopTest : public testing::HeadlessTest {
protected:
    void TearDown() override {
        state_.images = WorkImages();
        HeadlessTest::TearDown();
    }
    ProgramState state_;
    void queue(std::initializer_list<std::uint32_t> keys) {
        for (const std::uint32_t key : keys) keyQueue().add(key);
    }
};

TEST_F(MainLoopTest, TurnsReleaseTheirImagesBeforeMakingNewOnes) {
    const int before = liveImageCount();
    resetPeakImageCount();
    seedRandom(state_.random, 11);
    // Every kind once, with a key after each picture; the last turn quits.
    for (std::uint32_t kind = '1'; kind <= '6'; ++kind) {
        queue({kind, '1', ' '});
        ASSERT_TRUE(runTurn(state_));
        EXPECT_EQ(liveImageCount() - before, 3);
        EXPECT_EQ(imageWidth(state_.images.canvas()), 544);
        EXPECT_EQ(imageHeight(state_.images.canvas()), 960);
        EXPECT_EQ(imageWidth(state_.images.stamp()), 128);
        EXPECT_EQ(keyQueue().size(), 0);
    }
    EXPECT_EQ(peakImageCount() - before, 3) << "never more than three images at once";
    EXPECT_EQ(platform_.tones(), 6);
    queue({'7'});
    EXPECT_FALSE(runTurn(state_));
    state_.images = WorkImages();
    EXPECT_EQ(liveImageCount(), before);
}

TEST_F(MainLoopTest, KeysTypedDuringAPictureAreReadByTheWaitAndTheNextMenus) {
    // "3" twice during the picture: the first ends the wait, the second picks squares.
    queue({'3', '1', '3', '3', '2', CloseKey});
    ASSERT_TRUE(runTurn(state_));
    EXPECT_EQ(state_.layerCount, 10);
    ASSERT_TRUE(runTurn(state_));
    EXPECT_EQ(state_.layerCount, 20);
    EXPECT_EQ(platform_.tones(), 2);
    EXPECT_EQ(keyQueue().size(), 0);
}

TEST_F(MainLoopTest, TheWaitSleepsUntilAKeyComesAfterItsFirstLook) {
    // Keys come as late as a user types them: the wait looks once, 2 ms after the picture,
    // and then sleeps, however long the key takes and whatever else wakes it meanwhile.
    for (const int lateMs : {0, 50, 300}) {
        SCOPED_TRACE(lateMs);
        queue({'3', '1'});
        std::thread late([lateMs] {
            std::this_thread::sleep_for(std::chrono::milliseconds(lateMs));
            screenFeed().pointerPressed();  // a click is no key: the wait goes on
            std::this_thread::sleep_for(std::chrono::milliseconds(lateMs));
            keyQueue().add(CloseKey);
        });
        platform_.setOptions({.realPauses = true, .realTone = false, .windowsOpen = true});
        const long long pausesBefore = platform_.pauses(), msBefore = platform_.pausedMs();
        ASSERT_TRUE(runTurn(state_));
        late.join();
        EXPECT_EQ(platform_.pauses() - pausesBefore, 10 + 1) << "one pause a layer, one look of the wait";
        EXPECT_EQ(platform_.pausedMs() - msBefore, 10 * 18 + 2);
        EXPECT_EQ(keyQueue().size(), 0);
    }
}

TEST_F(MainLoopTest, TheQuietPauseLastsAsLongAsTheToneWhateverKeysArrive) {
    // Keys waiting when the pause starts: none, one, a full queue and more than it holds.
    for (const int typed : {0, 1, KeyQueue::Slots - 1, KeyQueue::Slots + 4}) {
        SCOPED_TRACE(typed);
        keyQueue().clear();
        for (int i = 0; i < typed; ++i) keyQueue().add('a' + static_cast<std::uint32_t>(i % 26));
        const long long pausedBefore = platform_.pausedMs();
        const int tonesBefore = platform_.tones();
        ScreenSink quiet(true);
        quiet.beep();
        EXPECT_EQ(platform_.pausedMs() - pausedBefore, 250);
        EXPECT_EQ(platform_.tones(), tonesBefore) << "no tone under --quiet";
        // The keys are still there for the next turn, as after the tone.
        EXPECT_EQ(keyQueue().size(), std::min(typed, KeyQueue::Slots - 1));
        if (typed == 1) {
            EXPECT_EQ(pollKey(), "a");
        }
    }
}

TEST_F(MainLoopTest, AKeyTypedDuringAQuietPictureLeavesItsPauseWhole) {
    // The same picture with the tone and with --quiet, a key typed while its last layer is
    // shown: the quiet one pauses 250 ms more than the one with the tone, which pauses
    // only between the blends, and the key waits for the turn after it in both.
    long long paused[2] = {};
    for (const bool quiet : {false, true}) {
        SCOPED_TRACE(quiet);
        keyQueue().clear();
        state_.layerCount = 10;
        seedRandom(state_.random, 5);
        renewWorkImages(state_.images);
        ScreenSink sink(quiet);
        int layersShown = 0;
        sink.stop = [&] {
            if (++layersShown == state_.layerCount - 1) keyQueue().add(' ');
            return false;
        };
        const long long pausedBefore = platform_.pausedMs();
        const int tonesBefore = platform_.tones();
        ASSERT_TRUE(paintPicture(state_, *recipeFor(ShapeKind::Stars), sink));
        paused[quiet] = platform_.pausedMs() - pausedBefore;
        EXPECT_EQ(platform_.tones() - tonesBefore, quiet ? 0 : 1);
        EXPECT_EQ(pollKey(), " ");
    }
    EXPECT_GT(paused[false], 0);
    EXPECT_EQ(paused[true], paused[false] + 250);
}

TEST_F(MainLoopTest, StartUpSeedsFromTheClockAndNamesTheWindow) {
    // The clock's whole seconds at the start are the seed: starts within one second show the
    // same pictures, a start in the next second others.
    const struct {
        double clock;
        double second;
    } starts[] = {{1000.0, 1000}, {1000.75, 1000}, {1001.0, 1001}, {86399.999, 86399}};
    std::uint32_t firstState = 0;
    for (const auto& start : starts) {
        SCOPED_TRACE(start.clock);
        platform_.setClock(start.clock);
        ProgramState state;
        startProgram(state);
        if (start.clock == starts[0].clock) firstState = state.random.state();
        EXPECT_EQ(state.random.state() == firstState, start.second == starts[0].second);
        platform::Rand15 fromClock;
        seedRandom(fromClock, start.second);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(randomUnit(state.random), randomUnit(fromClock));
    }
    startProgram(state_);
    ASSERT_TRUE(setScreenMode(272, 480, 8));
    EXPECT_EQ(platform_.windowTitle(), "QEV\x92s Fogloom \x97 3");
}

}  // namespace
}  // namespace fogloom

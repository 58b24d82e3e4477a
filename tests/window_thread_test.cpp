// The window's thread and the program's requests to it (open, close, retitle): carried out in
// turn, each while the program's thread waits; closed windows kept until their successor
// has the keyboard; the end of serving and a failure. Under SDL's dummy video driver, which
// draws nowhere, with a window system that keeps what the window asked of it.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/window/sdl_platform.h"
#include "platform/window/window_system.h"
#include "test_support.h"

namespace fogloom::platform {
namespace {

// What the window asked of its window system, in order, the windows named by the order they
// were made ("A", "B", ...); and a hook into the captioning, which the window's thread does
// while it carries out a request.
class Watch {
public:
    void add(const std::string& line) {
        std::lock_guard guard(lock_);
        lines_.push_back(line);
    }
    std::vector<std::string> lines() {
        std::lock_guard guard(lock_);
        return lines_;
    }
    bool has(const std::string& line) {
        std::lock_guard guard(lock_);
        return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
    }
    std::string nameOf(SDL_Window* window, bool made = false) {
        std::lock_guard guard(lock_);
        const Uint32 id = SDL_GetWindowID(window);
        if (made) names_[id] = std::string(1, static_cast<char>('A' + names_.size()));
        return names_[id];
    }
    std::atomic<int> wakes{0};
    std::function<void(SDL_Window*, const std::string&)> onCaption;  // set before serving begins

private:
    std::mutex lock_;
    std::vector<std::string> lines_;
    std::map<Uint32, std::string> names_;
};

class WatchedSystem final : public WindowSystem {
public:
    WatchedSystem(Watch& watch, bool keepsClosed) : watch_(watch), keepsClosed_(keepsClosed) {}
    void prepareWindow(SDL_Window* window) override {
        int width = 0, height = 0;
        SDL_GetWindowSize(window, &width, &height);
        watch_.add("made " + watch_.nameOf(window, true) + " " + std::to_string(width) + "x" + std::to_string(height));
    }
    void setCaption(SDL_Window* window, const std::string& title) override {
        watch_.add("caption " + watch_.nameOf(window) + " " + title);
        WindowSystem::setCaption(window, title);
        if (watch_.onCaption) watch_.onCaption(window, title);
    }
    bool keepsClosedWindows() override { return keepsClosed_; }
    void readDelivered(SDL_Window* window) override { watch_.add("gone " + watch_.nameOf(window)); }
    void keyboardCame() override { watch_.add("keyboard"); }
    void wake() override {
        ++watch_.wakes;
        WindowSystem::wake();
    }

private:
    Watch& watch_;
    bool keepsClosed_;
};

// No screen behind the window: it shows black.
class NoScreen final : public WindowFeed {
public:
    bool takeRows(std::uint32_t*, int, int, bool, int&, int&) override { return false; }
    void keyTyped(std::uint32_t) override {}
};

// Tells the window's thread that `window` has the keyboard, as the window system does.
void giveKeyboard(SDL_Window* window) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    event.window.windowID = SDL_GetWindowID(window);
    SDL_PushEvent(&event);
}

// An environment variable set for as long as the object lives; one that was not set before
// is left empty, which SDL and the program take as not set.
class Setting {
public:
    Setting(const char* name, const char* value) : name_(name) {
        if (const char* was = SDL_getenv(name)) was_ = was;
        SDL_setenv(name, value, 1);
    }
    ~Setting() { SDL_setenv(name_, was_.c_str(), 1); }
    Setting(const Setting&) = delete;
    Setting& operator=(const Setting&) = delete;

private:
    const char* name_;
    std::string was_;
};

class WindowThreadTest : public ::testing::Test {
protected:
    void SetUp() override { locale_ = std::setlocale(LC_CTYPE, nullptr); }
    void TearDown() override {
        if (windowThread_.joinable()) endServing();
        platform_.reset();
        std::setlocale(LC_CTYPE, locale_.c_str());
    }
    // Starts SDL and serves the window on a thread of its own, as the process's main thread
    // does; returns once the window's thread takes requests.
    bool startServing(bool keepsClosed = true) {
        platform_.emplace("fogloom-test", screen_, WindowOptions{});
        platform_->useWindowSystem(std::make_unique<WatchedSystem>(*watch_, keepsClosed));
        std::promise<std::string> started;
        windowThread_ = std::thread([&] {
            std::string error;
            if (!platform_->start(error)) {
                started.set_value("cannot start: " + error);
                return;
            }
            started.set_value("");
            served_ = platform_->serve(serveError_);
        });
        const std::string problem = started.get_future().get();
        if (problem.empty()) return true;
        ADD_FAILURE() << problem;
        windowThread_.join();
        return false;
    }
    // Ends serving; whether it ended well.
    bool endServing() {
        platform_->finish();
        windowThread_.join();
        return served_;
    }

    Setting video_{"SDL_VIDEODRIVER", "dummy"};
    Setting audio_{"SDL_AUDIODRIVER", "dummy"};
    std::string locale_;
    std::unique_ptr<Watch> watch_ = std::make_unique<Watch>();
    NoScreen screen_;
    std::optional<SdlPlatform> platform_;
    std::thread windowThread_;
    bool served_ = false;
    std::string serveError_;
};

using Lines = std::vector<std::string>;

TEST_F(WindowThreadTest, RequestsAreCarriedOutInTurnUntilServingIsFinished) {
    ASSERT_TRUE(startServing());
    // Each request is done when its call returns.
    ASSERT_TRUE(platform_->openWindow(272, 480, "first"));
    EXPECT_EQ(watch_->lines(), (Lines{"made A 272x480", "caption A first"}));
    platform_->setWindowTitle("second");
    EXPECT_EQ(watch_->lines(), (Lines{"made A 272x480", "caption A first", "caption A second"}));
    ASSERT_TRUE(endServing());
    EXPECT_EQ(serveError_, "");

    // Once serving has ended, requests are refused at once and nothing more is done.
    EXPECT_FALSE(platform_->openWindow(100, 100, "late"));
    platform_->setWindowTitle("late");
    platform_->closeWindow();
    EXPECT_EQ(watch_->lines(), (Lines{"made A 272x480", "caption A first", "caption A second"}));
}

TEST_F(WindowThreadTest, AClosedWindowGoesWhenItsSuccessorHasTheKeyboard) {
    // Where the system keeps closed windows, the one closed stays, taking keys, until the
    // next one has the keyboard; where it keeps none, it goes at once.
    const struct {
        bool keepsClosed;
        Lines expected;
    } cases[] = {
        {true, {"made A 200x100", "caption A first", "made B 300x150", "caption B second", "keyboard", "gone A"}},
        {false, {"made A 200x100", "caption A first", "gone A", "made B 300x150", "caption B second", "keyboard"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keepsClosed);
        watch_->onCaption = [](SDL_Window* window, const std::string& title) {
            if (title == "second") giveKeyboard(window);
        };
        ASSERT_TRUE(startServing(c.keepsClosed));
        ASSERT_TRUE(platform_->openWindow(200, 100, "first"));
        platform_->closeWindow();
        ASSERT_TRUE(platform_->openWindow(300, 150, "second"));
        ASSERT_TRUE(testing::waitFor([&] { return watch_->has("gone A") && watch_->has("keyboard"); }));
        ASSERT_TRUE(endServing());
        EXPECT_EQ(watch_->lines(), c.expected);
        platform_.reset();
        watch_ = std::make_unique<Watch>();
    }
}

TEST_F(WindowThreadTest, AClosedWindowWithNoSuccessorGoesOnItsOwn) {
    ASSERT_TRUE(startServing());
    ASSERT_TRUE(platform_->openWindow(200, 100, "only"));
    platform_->closeWindow();
    // No window follows, and nothing else comes for the window's thread.
    ASSERT_TRUE(testing::waitFor([&] { return watch_->has("gone A"); }));
    EXPECT_EQ(watch_->lines(), (Lines{"made A 200x100", "caption A only", "gone A"}));
    ASSERT_TRUE(endServing());
}

TEST_F(WindowThreadTest, AnotherThreadSubmitsWhileARequestIsCarriedOut) {
    // While the window's thread retitles the window, another thread submits a request of its
    // own: it is queued (and the window's thread woken for it) before the first is done, and
    // carried out after it.
    std::thread other;
    bool queuedMeanwhile = false;
    watch_->onCaption = [&](SDL_Window*, const std::string& title) {
        if (title != "held") return;
        const int wakes = watch_->wakes;
        other = std::thread([&] { platform_->setWindowTitle("after"); });
        queuedMeanwhile = testing::waitFor([&] { return watch_->wakes > wakes; }, std::chrono::seconds(20));
    };
    ASSERT_TRUE(startServing());
    ASSERT_TRUE(platform_->openWindow(200, 100, "first"));
    platform_->setWindowTitle("held");
    if (other.joinable()) other.join();
    EXPECT_TRUE(queuedMeanwhile);
    EXPECT_EQ(watch_->lines(), (Lines{"made A 200x100", "caption A first", "caption A held", "caption A after"}));
    ASSERT_TRUE(endServing());
}

TEST_F(WindowThreadTest, ARequestUnderWayWhenServingIsFinishedIsDoneWhole) {
    // Serving is finished from another thread while a window opens: the window opens all the
    // same, and a request after the finish is refused at once, before the opening is done.
    std::thread other;
    std::atomic<bool> refused{false};
    bool refusedMeanwhile = false;
    watch_->onCaption = [&](SDL_Window*, const std::string& title) {
        if (title != "opening") return;
        other = std::thread([&] {
            platform_->finish();
            refused = !platform_->openWindow(100, 100, "late");
        });
        refusedMeanwhile = testing::waitFor([&] { return refused.load(); }, std::chrono::seconds(20));
    };
    ASSERT_TRUE(startServing());
    EXPECT_TRUE(platform_->openWindow(200, 100, "opening"));
    if (other.joinable()) other.join();
    EXPECT_TRUE(refusedMeanwhile);
    windowThread_.join();
    EXPECT_TRUE(served_);
    EXPECT_EQ(watch_->lines(), (Lines{"made A 200x100", "caption A opening"}));
}

// A window that can't be opened ends serving with the reason, and the request that asked for
// it fails; the process is then the caller's to end (the window's thread has claimed its
// ending), so each case runs in a process of its own.
using WindowThreadDeathTest = WindowThreadTest;

TEST_F(WindowThreadDeathTest, AWindowThatCannotOpenEndsServingWithTheReason) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto failing = [this] {
        if (!startServing()) std::_Exit(2);
        const bool first = platform_->openWindow(200, 100, "first");
        const bool tooLarge = platform_->openWindow(40000, 100, "too large");
        windowThread_.join();
        const bool late = platform_->openWindow(200, 100, "late");
        std::string lines;
        for (const std::string& line : watch_->lines()) lines += line + "; ";
        std::fprintf(stderr, "opened: %d, too large: %d, served: %d, said: %s, later: %d, asked: %s\n", first, tooLarge,
                     served_, serveError_.c_str(), late, lines.c_str());
        std::_Exit(0);
    };
    EXPECT_EXIT(failing(), ::testing::ExitedWithCode(0),
                "opened: 1, too large: 0, served: 0, said: cannot open a window: .+, later: 0, "
                "asked: made A 200x100; caption A first; gone A; \n");
}

}  // namespace
}  // namespace fogloom::platform

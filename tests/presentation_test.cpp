// The screen shown in another program's window (a screensaver framework's, the root window):
// where it is placed, what is drawn and handed over, and what a window that is not shown or
// changes its size gets.
#include "platform/window/presentation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/window/window_system.h"

namespace fogloom::platform {
namespace {

// A screen of its own, as the drawing layer hands it over: the rows set since the last take
// are marked.
class TestScreen final : public WindowFeed {
public:
    TestScreen(int width, int height)
        : width_(width), pixels_(static_cast<std::size_t>(width) * height), marked_(height, true) {}
    void set(int x, int y, std::uint32_t pixel) {
        pixels_[static_cast<std::size_t>(y) * width_ + x] = pixel;
        marked_[y] = true;
    }
    std::uint32_t at(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }
    bool takeRows(std::uint32_t* frame, int width, int height, bool everything, int& firstRow, int& lastRow) override {
        ++takes;
        EXPECT_EQ(width, width_);
        EXPECT_EQ(height, static_cast<int>(marked_.size()));
        firstRow = -1;
        for (int y = 0; y < height; ++y) {
            if (!everything && !marked_[y]) continue;
            std::copy_n(pixels_.begin() + static_cast<std::ptrdiff_t>(y) * width, width,
                        frame + static_cast<std::ptrdiff_t>(y) * width);
            marked_[y] = false;
            if (firstRow < 0) firstRow = y;
            lastRow = y;
        }
        return firstRow >= 0;
    }
    void keyTyped(std::uint32_t) override {}
    int takes = 0;

private:
    int width_;
    std::vector<std::uint32_t> pixels_;
    std::vector<bool> marked_;
};

// Another program's window, with what was asked of it kept. Its placed part starts out as
// Unwritten, and its rows are a few pixels longer than the part, so that a pixel drawn
// beyond the part shows.
class TestHost final : public HostWindow {
public:
    static constexpr std::uint32_t Unwritten = 0x00ABCDEF;
    static constexpr int RowSlack = 3;

    TestHost(int width, int height) : width_(width), height_(height) {}
    News look() override {
        const News told = news;
        news = {};
        return told;
    }
    bool shown() const override { return isShown; }
    int width() const override { return width_; }
    int height() const override { return height_; }
    void resize(int width, int height) {
        width_ = width;
        height_ = height;
        news.resized = true;
    }
    void place(int left, int top, int width, int height) override {
        placed.push_back({left, top, width, height});
        pitch_ = width + RowSlack;
        part_.assign(static_cast<std::size_t>(pitch_) * height, Unwritten);
    }
    std::uint32_t* pixels() override { return part_.data(); }
    int pitch() const override { return pitch_; }
    void show(int x, int y, int width, int height) override { shown_.push_back({x, y, width, height}); }
    void showAll() override { ++showAlls; }
    void flush() override { ++flushes; }

    // The placed part's pixels, row by row, without the slack.
    std::vector<std::uint32_t> part() const {
        std::vector<std::uint32_t> pixels;
        for (int y = 0; y < placed.back().height; ++y)
            for (int x = 0; x < placed.back().width; ++x)
                pixels.push_back(part_[static_cast<std::size_t>(y) * pitch_ + x]);
        return pixels;
    }
    bool slackUntouched() const {
        for (std::size_t row = 0; row < part_.size() / pitch_; ++row)
            for (int x = placed.back().width; x < pitch_; ++x)
                if (part_[row * pitch_ + x] != Unwritten) return false;
        return true;
    }
    // What was handed over since the last call.
    std::vector<TargetRect> takeShown() { return std::exchange(shown_, {}); }

    News news;
    bool isShown = true;
    std::vector<TargetRect> placed;
    int showAlls = 0, flushes = 0;

private:
    int width_, height_;
    int pitch_ = 0;
    std::vector<std::uint32_t> part_;
    std::vector<TargetRect> shown_;
};

// A screen with a different pixel at every place.
TestScreen patterned(int width, int height) {
    TestScreen screen(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) screen.set(x, y, 0x00010000u * (x + 1) + 0x00000100u * (y + 1) + 0x11u);
    return screen;
}

// The screen widened `scale` times, every pixel a block.
std::vector<std::uint32_t> widened(const TestScreen& screen, int width, int height, int scale) {
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < height * scale; ++y)
        for (int x = 0; x < width * scale; ++x) pixels.push_back(screen.at(x / scale, y / scale));
    return pixels;
}

TEST(PresentationInHost, TheScreenFillsTheLargestWholeScaleOfTheWindowCentred) {
    const struct {
        int hostWidth, hostHeight;
        TargetRect place;  // where the 4 x 3 screen goes
        int scale;
    } cases[] = {
        {4, 3, {0, 0, 4, 3}, 1},          // just the screen's size
        {30, 17, {5, 1, 20, 15}, 5},      // the height sets the scale; centred both ways
        {9, 7, {0, 0, 8, 6}, 2},          // halves dropped
        {13, 40, {0, 15, 12, 9}, 3},      // the width sets the scale
        {100, 100, {34, 38, 32, 24}, 8},  // never more than eight times over
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.hostWidth << " x " << c.hostHeight);
        TestScreen screen = patterned(4, 3);
        Presentation presentation(screen);
        presentation.newScreen(4, 3);
        TestHost host(c.hostWidth, c.hostHeight);
        ASSERT_TRUE(presentation.refresh(host));
        ASSERT_EQ(host.placed, std::vector<TargetRect>{c.place});
        EXPECT_EQ(host.part(), widened(screen, 4, 3, c.scale));
        EXPECT_TRUE(host.slackUntouched());
        // All of the window is handed over, with the black around the screen, and flushed.
        EXPECT_EQ(host.showAlls, 1);
        EXPECT_EQ(host.flushes, 1);
    }
}

// A 4 x 3 screen of a pattern, shown once in a 30 x 17 window (scale 5), what it handed
// over then already taken.
class PresentationShownInHost : public ::testing::Test {
protected:
    void SetUp() override {
        presentation.newScreen(4, 3);
        ASSERT_TRUE(presentation.refresh(host));
        host.takeShown();
    }
    TestScreen screen = patterned(4, 3);
    Presentation presentation{screen};
    TestHost host{30, 17};
};

TEST_F(PresentationShownInHost, OnlyWhatChangedIsHandedOverAfterwards) {
    // Nothing changed: nothing handed over, nothing flushed.
    ASSERT_TRUE(presentation.refresh(host));
    EXPECT_TRUE(host.takeShown().empty());
    EXPECT_EQ(host.flushes, 1);

    // Two pixels far apart: their two blocks, in the part's own coordinates.
    screen.set(1, 0, 0x00FF0000);
    screen.set(3, 2, 0x000000FF);
    ASSERT_TRUE(presentation.refresh(host));
    EXPECT_THAT(host.takeShown(), ::testing::UnorderedElementsAre(TargetRect{5, 0, 5, 5}, TargetRect{15, 10, 5, 5}));
    EXPECT_EQ(host.part(), widened(screen, 4, 3, 5));
    EXPECT_EQ(host.flushes, 2);
    EXPECT_EQ(host.showAlls, 1);
    EXPECT_EQ(host.placed.size(), 1u) << "placed once";
}

TEST_F(PresentationShownInHost, AWindowThatLostWhatItShowedGetsAllOfItAgain) {
    host.news.exposed = true;
    ASSERT_TRUE(presentation.refresh(host));
    EXPECT_EQ(host.showAlls, 2);
    EXPECT_EQ(host.flushes, 2);
    EXPECT_EQ(host.placed.size(), 1u) << "where the screen sits stays";
    EXPECT_EQ(host.part(), widened(screen, 4, 3, 5));
}

TEST_F(PresentationShownInHost, NothingIsDrawnInAWindowThatIsNotShown) {
    const int takes = screen.takes;

    // Hidden: the screen changes, and the refresh neither takes it nor draws nor hands over.
    host.isShown = false;
    screen.set(2, 1, 0x00FFFFFF);
    ASSERT_TRUE(presentation.refresh(host));
    EXPECT_EQ(screen.takes, takes) << "what changed stays marked on the screen";
    EXPECT_EQ(host.part(), widened(patterned(4, 3), 4, 3, 5));
    EXPECT_TRUE(host.takeShown().empty());
    EXPECT_EQ(host.showAlls, 1);
    EXPECT_EQ(host.flushes, 1);

    // Shown again: the change is drawn, and all of the window handed over.
    host.isShown = true;
    ASSERT_TRUE(presentation.refresh(host));
    EXPECT_EQ(host.part(), widened(screen, 4, 3, 5));
    EXPECT_EQ(host.showAlls, 2);
    EXPECT_EQ(host.flushes, 2);
}

TEST(PresentationInHost, AWindowThatIsNotShownAtTheStartIsPlacedWhenItShows) {
    TestScreen screen = patterned(4, 3);
    Presentation presentation(screen);
    presentation.newScreen(4, 3);
    TestHost host(9, 7);
    host.isShown = false;
    ASSERT_TRUE(presentation.refresh(host));
    EXPECT_TRUE(host.placed.empty());
    EXPECT_EQ(host.flushes, 0);
    host.isShown = true;
    ASSERT_TRUE(presentation.refresh(host));
    EXPECT_EQ(host.placed, (std::vector<TargetRect>{{0, 0, 8, 6}}));
    EXPECT_EQ(host.part(), widened(screen, 4, 3, 2));
    EXPECT_EQ(host.showAlls, 1);
}

TEST(PresentationInHost, AResizedWindowHasTheScreenPlacedAnew) {
    TestScreen screen = patterned(4, 3);
    Presentation presentation(screen);
    presentation.newScreen(4, 3);
    TestHost host(30, 17);
    ASSERT_TRUE(presentation.refresh(host));
    host.resize(9, 7);
    ASSERT_TRUE(presentation.refresh(host));
    EXPECT_EQ(host.placed, (std::vector<TargetRect>{{5, 1, 20, 15}, {0, 0, 8, 6}}));
    EXPECT_EQ(host.part(), widened(screen, 4, 3, 2)) << "all of the screen, though nothing of it changed";
    EXPECT_TRUE(host.slackUntouched());
    EXPECT_EQ(host.showAlls, 2);
    EXPECT_EQ(host.flushes, 2);
}

TEST(PresentationInHost, AWindowSmallerThanTheScreenShowsItShrunk) {
    // Each pixel of the window is the rounded mean of the 2 x 2 screen pixels it stands for.
    TestScreen screen(4, 2);
    const std::uint32_t left[] = {0x00102030, 0x00102030, 0x00304050, 0x00304050};
    const std::uint32_t right[] = {0x00FF0000, 0x00000000, 0x00000000, 0x00000001};
    for (int i = 0; i < 4; ++i) {
        screen.set(i % 2, i / 2, left[i]);
        screen.set(2 + i % 2, i / 2, right[i]);
    }
    Presentation presentation(screen);
    presentation.newScreen(4, 2);
    TestHost host(30, 17);
    ASSERT_TRUE(presentation.refresh(host));
    host.resize(5, 1);  // smaller than the screen: 2 x 1, its shape, centred
    ASSERT_TRUE(presentation.refresh(host));
    EXPECT_EQ(host.placed.back(), (TargetRect{1, 0, 2, 1}));
    EXPECT_EQ(host.part(), (std::vector<std::uint32_t>{0x00203040, 0x00400000}));
    EXPECT_TRUE(host.slackUntouched());
    host.takeShown();

    // A change is handed over as the window's pixel it falls in.
    screen.set(3, 1, 0x00FFFFFF);
    ASSERT_TRUE(presentation.refresh(host));
    EXPECT_EQ(host.takeShown(), (std::vector<TargetRect>{{1, 0, 1, 1}}));
    EXPECT_EQ(host.part(), (std::vector<std::uint32_t>{0x00203040, 0x00804040}));
}

TEST(PresentationInHost, AWindowThatIsGoneEndsTheShowing) {
    TestScreen screen = patterned(4, 3);
    Presentation presentation(screen);
    presentation.newScreen(4, 3);
    TestHost host(30, 17);
    ASSERT_TRUE(presentation.refresh(host));
    screen.set(0, 0, 0);
    host.news.gone = true;
    EXPECT_FALSE(presentation.refresh(host));
    EXPECT_TRUE(host.takeShown().empty());
    EXPECT_EQ(host.flushes, 1);
}

TEST(PresentationInHost, NothingIsPlacedBeforeThereIsAScreen) {
    TestScreen screen(4, 3);
    Presentation presentation(screen);
    TestHost host(30, 17);
    EXPECT_TRUE(presentation.refresh(host));
    EXPECT_TRUE(host.placed.empty());
    EXPECT_EQ(screen.takes, 0);
    EXPECT_EQ(host.flushes, 0);
}

}  // namespace
}  // namespace fogloom::platform

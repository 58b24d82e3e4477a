// Saving finished pictures from the window program: both files or neither, on a thread of
// their own, with what makes the picture again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "app/main_loop.h"
#include "app/saver.h"
#include "files/picture_info.h"
#include "files/png_file.h"
#include "test_support.h"
#include "test_system.h"

namespace fogloom {
namespace {

namespace fs = std::filesystem;

class SaverTest : public testing::HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        folder_ = testing::newTemporaryFolder("fogloom-saver");
        ASSERT_NE(folder_, "");
    }
    void TearDown() override {
        state_.images = WorkImages();
        HeadlessTest::TearDown();
        fs::remove_all(folder_);
    }
    std::vector<std::string> names() {
        std::vector<std::string> found;
        if (!fs::exists(folder_)) return found;
        for (const auto& entry : fs::directory_iterator(folder_)) found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }
    void warned(const std::string& line) {
        std::lock_guard guard(lock_);
        warnings_.push_back(line);
    }
    std::vector<std::string> warnings() {
        std::lock_guard guard(lock_);
        return warnings_;
    }

    std::string folder_;
    ProgramState state_;
    std::mutex lock_;
    std::vector<std::string> warnings_;
};

TEST_F(SaverTest, AFinishedTurnLeavesItsPictureAndGrowthWithWhatMakesItAgain) {
    PictureSaver saver(folder_, [&](const std::string& line) { warned(line); });
    state_.saver = &saver;
    state_.options.seed = 7;
    startProgram(state_);
    const std::uint32_t start = state_.random.state();
    for (const std::uint32_t key : {'3', '1', ' '}) keyQueue().add(key);
    ASSERT_TRUE(runTurn(state_));
    saver.drain();

    const auto saved = names();
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_TRUE(saved[0].ends_with("-squares-10.gif")) << saved[0];
    EXPECT_TRUE(saved[1].ends_with("-squares-10.png")) << saved[1];
    EXPECT_EQ(saved[0].substr(0, saved[0].size() - 4), saved[1].substr(0, saved[1].size() - 4));
    files::DecodedPng png;
    std::string error;
    ASSERT_TRUE(files::readPngFile(folder_ + "/" + saved[1], png, error)) << error;

    const auto info = files::pictureInfoFromText(png.text);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->kind, "squares");
    EXPECT_EQ(info->layers, 10);
    EXPECT_EQ(info->state, start);

    // Made again from the state alone, the picture is the one saved.
    const WorkImages images = WorkImages::allocate();
    platform::Rand15 random;
    random.setState(info->state);
    PictureRecorder recorder;
    renderPicture(recipeFor(ShapeKind::Squares), images, 10, random, recorder);
    ASSERT_EQ(png.width, PictureWidth);
    ASSERT_EQ(png.height, PictureHeight);
    int differing = 0;
    for (int y = 0; y < PictureHeight; ++y)
        for (int x = 0; x < PictureWidth; ++x)
            differing += png.view().get(x, y) != (recorder.picture().get(x, y) & 0xFFFFFF);
    EXPECT_EQ(differing, 0);
    EXPECT_TRUE(warnings().empty());

    // Saving changes neither the pauses nor the tone: the same turn without a saver.
    platform::HeadlessPlatform unsaved;
    unsaved.setOptions({.realPauses = false});
    platform::install(unsaved);
    ProgramState plain;
    plain.options.seed = 7;
    startProgram(plain);
    for (const std::uint32_t key : {'3', '1', ' '}) keyQueue().add(key);
    ASSERT_TRUE(runTurn(plain));
    plain.images = WorkImages();
    EXPECT_EQ(platform_.pauses(), unsaved.pauses());
    EXPECT_EQ(platform_.pausedMs(), unsaved.pausedMs());
    EXPECT_EQ(platform_.tones(), unsaved.tones());
    EXPECT_EQ(plain.random.state(), state_.random.state());
    platform::install(platform_);
}

TEST_F(SaverTest, AFolderGoneLaterIsOneWarningAndTheProgramGoesOn) {
    PictureSaver saver(folder_, [&](const std::string& line) { warned(line); });
    state_.saver = &saver;
    startProgram(state_);
    fs::remove(folder_);
    for (const std::uint32_t key : {'1', '1', ' '}) keyQueue().add(key);
    ASSERT_TRUE(runTurn(state_));
    saver.drain();
    ASSERT_EQ(warnings().size(), 1u);
    EXPECT_NE(warnings()[0].find("no such folder"), std::string::npos) << warnings()[0];
    EXPECT_EQ(warnings()[0].rfind("picture not saved: ", 0), 0u) << warnings()[0];

    // Back again: the next picture is saved, and nothing of the failed one is there.
    fs::create_directory(folder_);
    for (const std::uint32_t key : {'2', '1', ' '}) keyQueue().add(key);
    ASSERT_TRUE(runTurn(state_));
    saver.drain();
    const auto saved = names();
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_TRUE(saved[1].ends_with("-triangles-10.png")) << saved[1];
    EXPECT_EQ(warnings().size(), 1u);
}

TEST_F(SaverTest, AFullDiskLeavesNoPartialFile) {
    if (!testing::mayMountTmpfs()) GTEST_SKIP() << "mounting a tiny tmpfs needs root on Linux";
    const std::string mount = "mount -t tmpfs -o size=16k tmpfs " + folder_ + " 2>/dev/null";
    if (std::system(mount.c_str()) != 0) GTEST_SKIP() << "could not mount a tmpfs here";
    {
        PictureSaver saver(folder_, [&](const std::string& line) { warned(line); });
        state_.saver = &saver;
        startProgram(state_);
        for (const std::uint32_t key : {'1', '5', ' '}) keyQueue().add(key);
        ASSERT_TRUE(runTurn(state_));
        saver.drain();
        state_.saver = nullptr;
    }
    const auto left = names();
    std::system(("umount " + folder_).c_str());
    ASSERT_EQ(warnings().size(), 1u);
    EXPECT_NE(warnings()[0].find("no space left on device"), std::string::npos) << warnings()[0];
    EXPECT_TRUE(left.empty()) << left.size() << " files left, the first " << left[0];
}

TEST_F(SaverTest, AnAbandonedPictureLeavesNothing) {
    {
        PictureSaver saver(folder_, [&](const std::string& line) { warned(line); });
        saver.begin({"circles", 10, 1});
        std::vector<std::uint32_t> black(static_cast<std::size_t>(PictureWidth) * PictureHeight, 0);
        saver.addFrame(PixelView{reinterpret_cast<std::uint8_t*>(black.data()), PictureWidth, PictureHeight, 4});
        saver.abandon();
        saver.drain();
    }
    EXPECT_TRUE(names().empty());
    EXPECT_TRUE(warnings().empty());
}

TEST_F(SaverTest, NamesOfOneSecondTakeANumber) {
    const SavedPicture picture{"stars", 12, 0};
    const std::string first = PictureSaver::baseName(folder_, picture, 1765400000);
    EXPECT_TRUE(first.ends_with("-stars-12")) << first;
    EXPECT_EQ(first.rfind(folder_ + "/fogloom-", 0), 0u) << first;
    std::FILE* taken = std::fopen((first + ".gif").c_str(), "w");
    ASSERT_NE(taken, nullptr);
    std::fclose(taken);
    EXPECT_EQ(PictureSaver::baseName(folder_, picture, 1765400000), first + "-2");
}

}  // namespace
}  // namespace fogloom

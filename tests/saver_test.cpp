// Saving finished pictures from the window program: both files or neither, on a thread of
// their own, with what makes the picture again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

#include "app/main_loop.h"
#include "app/saver.h"
#include "files/picture_info.h"
#include "files/png_file.h"
#include "files/whole_file.h"
#include "test_support.h"
#include "test_system.h"

namespace fogloom {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh temporary folder, a ProgramState and a list of warnings; the list is
// guarded by lock_ because the saver's warning callback may run on the saver's own thread while
// the test reads it.
class SaverTest : public testing::HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        folder_ = testing::newTemporaryFolder("fogloom-saver");
        // The folder must have been made; otherwise the test stops before any saver is pointed
        // anywhere.
        ASSERT_NE(folder_, "");
    }
    void TearDown() override {
        // Work images left by runTurn are released while the headless platform from HeadlessTest
        // still stands, and the folder is removed only after that.
        state_.images = WorkImages();
        HeadlessTest::TearDown();
        fs::remove_all(folder_);
    }
    // The file names are sorted, so a picture's GIF always comes just before its PNG ('.gif' sorts
    // before '.png'); the tests index them as [0] and [1]. A removed folder gives an empty list
    // rather than throwing.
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
    // Returns a copy taken under the lock, so callers read a snapshot even while the saver thread
    // adds lines.
    std::vector<std::string> warnings() {
        std::lock_guard guard(lock_);
        return warnings_;
    }

    std::string folder_;
    ProgramState state_;
    std::mutex lock_;
    std::vector<std::string> warnings_;
};

// The keys give a squares picture of 10 layers, as the file names checked below show. drain()
// comes before the folder is read, so the queued saving is done by then.
TEST_F(SaverTest, AFinishedTurnLeavesItsPictureAndGrowthWithWhatMakesItAgain) {
    PictureSaver saver(folder_, [&](const std::string& line) { warned(line); });
    state_.saver = &saver;
    state_.options.seed = 7;
    startProgram(state_);
    // The generator state is read after startProgram and before the turn, because the PNG must
    // carry the state the picture began from.
    const std::uint32_t start = state_.random.state();
    for (const std::uint32_t key : {'3', '1', ' '}) keyQueue().add(key);
    ASSERT_TRUE(runTurn(state_));
    saver.drain();

    const auto saved = names();
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_TRUE(saved[0].ends_with("-squares-10.gif")) << saved[0];
    EXPECT_TRUE(saved[1].ends_with("-squares-10.png")) << saved[1];
    // Cutting the last four characters drops '.gif' and '.png', so both files must share one base
    // name.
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
    // A fresh generator set to the stored state, with fresh images, must draw the same picture
    // pixel for pixel.
    platform::Rand15 random;
    random.setState(info->state);
    PictureRecorder recorder;
    renderPicture(*recipeFor(ShapeKind::Squares), images, 10, random, recorder);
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
    const platform::InstalledPlatform installed(unsaved);
    ProgramState plain;
    plain.options.seed = 7;
    startProgram(plain);
    for (const std::uint32_t key : {'3', '1', ' '}) keyQueue().add(key);
    ASSERT_TRUE(runTurn(plain));
    plain.images = WorkImages();
    EXPECT_EQ(platform_.pauses(), unsaved.pauses());
    EXPECT_EQ(platform_.pausedMs(), unsaved.pausedMs());
    EXPECT_EQ(platform_.tones(), unsaved.tones());
    // Equal generator states after both turns show that saving draws no random numbers.
    EXPECT_EQ(plain.random.state(), state_.random.state());
}

TEST_F(SaverTest, AFolderGoneLaterIsOneWarningAndTheProgramGoesOn) {
    PictureSaver saver(folder_, [&](const std::string& line) { warned(line); });
    state_.saver = &saver;
    startProgram(state_);
    // The folder goes after the program has started, so the failure comes only when the picture is
    // saved.
    fs::remove(folder_);
    for (const std::uint32_t key : {'1', '1', ' '}) keyQueue().add(key);
    ASSERT_TRUE(runTurn(state_));
    saver.drain();
    ASSERT_EQ(warnings().size(), 1u);
    EXPECT_NE(warnings()[0].find("no such folder"), std::string::npos) << warnings()[0];
    // rfind at position 0 checks that the warning starts with this text.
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

TEST_F(SaverTest, APicturesTwoFilesGoToOneFolderWhenItsLinkIsRepointedMeanwhile) {
    fs::create_directory(folder_ + "/a");
    fs::create_directory(folder_ + "/b");
    std::error_code refused;
    // The relative target "a" is taken against the link's own folder. Where links cannot be made,
    // the test is skipped rather than failed.
    fs::create_directory_symlink("a", folder_ + "/now", refused);
    if (refused) GTEST_SKIP() << "no symbolic link can be made here: " << refused.message();
    PictureSaver saver(folder_ + "/now", [&](const std::string& line) { warned(line); });
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(PictureWidth) * PictureHeight, 0x404040);
    const PixelView frame{reinterpret_cast<std::uint8_t*>(pixels.data()), PictureWidth, PictureHeight, 4};
    // One layer: the single frame added below completes the picture's frames, and finish() ends
    // it.
    saver.begin({"circles", 1, 7});
    saver.addFrame(frame);
    // Draining after the first frame lets saving get under way in "a" before the link moves.
    saver.drain();
    // The link now leads elsewhere, in one step, while the picture is under way.
    fs::create_directory_symlink("b", folder_ + "/next");
    // Renaming a new link over the old one swaps where "now" leads in a single step, with no
    // moment when "now" is missing.
    fs::rename(folder_ + "/next", folder_ + "/now");
    saver.finish();
    saver.drain();
    const auto count = [](const std::string& folder) {
        return std::distance(fs::directory_iterator(folder), fs::directory_iterator());
    };
    // Both files are in "a" and none in "b", so the saver keeps to the folder it first reached
    // through the link.
    EXPECT_EQ(count(folder_ + "/a"), 2) << "the PNG and the GIF, beside each other";
    EXPECT_EQ(count(folder_ + "/b"), 0);
    EXPECT_TRUE(warnings().empty());
}

TEST_F(SaverTest, AFullDiskLeavesNoPartialFile) {
    if (!testing::mayMountTmpfs()) GTEST_SKIP() << "mounting a tiny tmpfs needs root on Linux";
    const std::string mount = "mount -t tmpfs -o size=16k tmpfs " + folder_ + " 2>/dev/null";
    // The 16k tmpfs is mounted over folder_, too small to hold both files.
    if (std::system(mount.c_str()) != 0) GTEST_SKIP() << "could not mount a tmpfs here";
    {
        PictureSaver saver(folder_, [&](const std::string& line) { warned(line); });
        state_.saver = &saver;
        startProgram(state_);
        for (const std::uint32_t key : {'1', '5', ' '}) keyQueue().add(key);
        ASSERT_TRUE(runTurn(state_));
        saver.drain();
        // The pointer is cleared before the saver leaves this scope, so state_ holds no pointer to
        // a destroyed saver when TearDown runs.
        state_.saver = nullptr;
    }
    // The names are read before unmounting, since afterwards the folder shows the empty directory
    // underneath.
    const auto left = names();
    EXPECT_EQ(std::system(("umount " + folder_).c_str()), 0) << "the tiny file system stays mounted";
    ASSERT_EQ(warnings().size(), 1u);
    EXPECT_NE(warnings()[0].find("no space left on device"), std::string::npos) << warnings()[0];
    // gtest builds the failure message only on failure, so left[0] is read only when left is not
    // empty.
    EXPECT_TRUE(left.empty()) << left.size() << " files left, the first " << left[0];
}

TEST_F(SaverTest, AnAbandonedPictureLeavesNothing) {
    {
        PictureSaver saver(folder_, [&](const std::string& line) { warned(line); });
        // The inner scope destroys the saver before the folder is checked, so nothing is written
        // late.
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
    // A fixed time makes both calls fall in one second.
    const SavedPicture picture{"stars", 12, 0};
    const std::string first = PictureSaver::baseName(folder_, picture, 1765400000);
    EXPECT_TRUE(first.ends_with("-stars-12")) << first;
    EXPECT_EQ(first.rfind(folder_ + "/fogloom-", 0), 0u) << first;
    std::FILE* taken = std::fopen((first + ".gif").c_str(), "w");
    ASSERT_NE(taken, nullptr);
    std::fclose(taken);
    // An existing GIF alone is enough for the name to count as taken, and the next name gets "-2".
    EXPECT_EQ(PictureSaver::baseName(folder_, picture, 1765400000), first + "-2");
}

// Hands a saver `frames` frames of one grey level: a picture of that many layers.
void feed(PictureSaver& saver, const SavedPicture& picture, int frames, std::uint32_t grey) {
    // Multiplying by 0x010101 copies one level into all three channels: 0x40 gives 0x404040.
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(PictureWidth) * PictureHeight, grey * 0x010101u);
    saver.begin(picture);
    for (int i = 0; i < frames; ++i)
        saver.addFrame(PixelView{reinterpret_cast<std::uint8_t*>(pixels.data()), PictureWidth, PictureHeight, 4});
}

std::string bytesOf(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(SaverTest, TwoSaversRacingForOneNameKeepBothPictures) {
    // Both pictures begin in one second, so both pick the same free name; whoever places its
    // files second must take the next one instead of replacing the first.
    const SavedPicture picture{"hexagons", 10, 5};
    std::vector<std::string> saved;
    // Both savers must pick their names within one second. When the clock ticks over in between,
    // the attempt is redone, up to five times.
    for (int attempt = 0; attempt < 5; ++attempt) {
        fs::remove_all(folder_);
        fs::create_directory(folder_);
        PictureSaver first(folder_, [&](const std::string& line) { warned(line); });
        PictureSaver second(folder_, [&](const std::string& line) { warned(line); });
        const std::time_t start = std::time(nullptr);
        feed(first, picture, 3, 0x40);
        feed(second, picture, 3, 0x80);
        first.drain();
        second.drain();
        // The second is read after both savers have had their frames, so equal seconds mean both
        // names came from the same second.
        const bool oneSecond = std::time(nullptr) == start;
        // A user's file turns up under the name both chose: it stays as it is.
        const std::string chosen = PictureSaver::baseName(folder_, picture, start);
        // Written after both savers chose their name and before either finishes, so each must move
        // aside rather than overwrite it.
        std::ofstream(chosen + ".png", std::ios::binary) << "the user's own";
        first.finish();
        second.finish();
        first.drain();
        second.drain();
        saved = names();
        // When every attempt crosses a second, the checks below still run on the last attempt's
        // files.
        if (!oneSecond) continue;  // the names came from two seconds: try again
        EXPECT_EQ(bytesOf(chosen + ".png"), "the user's own");
        break;
    }
    EXPECT_TRUE(warnings().empty()) << warnings()[0];
    // Five entries: two PNG and GIF pairs and the user's file.
    ASSERT_EQ(saved.size(), 5u) << "both pairs and the user's file";
    std::set<std::uint32_t> greys;
    for (const std::string& name : saved) {
        if (!name.ends_with(".png")) continue;
        files::DecodedPng png;
        std::string error;
        // The user's text file does not read as a PNG and is skipped.
        if (!files::readPngFile(folder_ + "/" + name, png, error)) continue;  // the user's file
        // The first pixel tells which saver wrote the PNG: 0x404040 for the first, 0x808080 for
        // the second.
        greys.insert(png.view().get(0, 0));
        // binary_search is valid because names() returns a sorted list.
        EXPECT_TRUE(std::binary_search(saved.begin(), saved.end(), name.substr(0, name.size() - 4) + ".gif"))
            << name << " has its GIF";
    }
    EXPECT_EQ(greys, (std::set<std::uint32_t>{0x404040, 0x808080}));
}

// Runs each ending test both with and without unnamed temporaries, the parameter choosing which.
// TearDown sets it back to true for the tests that follow.
class SaverEnding : public SaverTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        SaverTest::SetUp();
        files::allowUnnamedTemporaries(GetParam());
    }
    void TearDown() override {
        files::allowUnnamedTemporaries(true);
        SaverTest::TearDown();
    }
};

TEST_P(SaverEnding, WritesWhatIsFinishedAndLeavesNothingOfWhatIsNot) {
    PictureSaver saver(folder_, [&](const std::string& line) { warned(line); });
    // Ten frames complete the first picture. The second gets only 6 of its 20, so it is still
    // unfinished when end() comes.
    feed(saver, {"circles", 10, 1}, 10, 0x30);
    saver.finish();
    feed(saver, {"stars", 20, 2}, 6, 0x60);
    saver.drain();
    // The second picture's GIF is under way: with hidden names, its temporary is in the folder.
    EXPECT_EQ(names().size(), GetParam() ? 2u : 3u);
    // After end(), the finished pair stays and the unfinished picture's temporary is gone.
    saver.end();
    const auto left = names();
    ASSERT_EQ(left.size(), 2u) << left.back();
    EXPECT_TRUE(left[0].ends_with("-circles-10.gif") && left[1].ends_with("-circles-10.png")) << left[0];
    // Nothing handed over after the end is saved.
    feed(saver, {"squares", 10, 3}, 10, 0x90);
    saver.finish();
    saver.drain();
    EXPECT_EQ(names(), left);
    EXPECT_TRUE(warnings().empty());
}

TEST_P(SaverEnding, APictureFinishedJustBeforeTheEndIsStillWritten) {
    PictureSaver saver(folder_, [&](const std::string& line) { warned(line); });
    // The triangles picture is finished, then a circles picture gets 4 of its 10 frames before
    // end() is called.
    feed(saver, {"triangles", 50, 4}, 50, 0x50);
    saver.finish();
    feed(saver, {"circles", 10, 5}, 4, 0x20);
    saver.end();  // at once: the frames are still in the queue
    const auto left = names();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_TRUE(left[1].ends_with("-triangles-50.png")) << left[1];
    files::DecodedPng png;
    std::string error;
    // Reading the PNG back shows it was written whole, not cut off by the end.
    ASSERT_TRUE(files::readPngFile(folder_ + "/" + left[1], png, error)) << error;
}

// Test names end in "Unnamed" for true and "Named" for false.
INSTANTIATE_TEST_SUITE_P(Temporaries, SaverEnding, ::testing::ValuesIn(testing::temporaryKinds()),
                         [](const auto& test) { return std::string(test.param ? "Unnamed" : "Named"); });

}  // namespace
}  // namespace fogloom

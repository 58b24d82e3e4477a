// fogloom-render killed with SIGKILL at any moment of a batch: every file in the folder
// decodes whole (PNG through libpng, GIF through giflib, every frame), and nothing else is
// there: no temporary, no file cut short. Run against the tool named by FOGLOOM_RENDER_TOOL.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The layer count is both passed to the tool as --layers and checked by gifProblem as the number
// of frames each GIF must hold.
constexpr int Layers = 20;

// A folder of its own on the disk the tests run on, removed afterwards.
class Folder {
public:
    // mkdtemp fills in the XXXXXX of the pattern in place; if it fails, path_ stays empty, which
    // the test checks before it starts the batch.
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "fogloom-killed-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    // The error_code overload keeps the destructor from throwing if removal fails.
    ~Folder() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The whole PNG decoded by libpng: empty when it is whole and of that size, else the reason.
std::string pngProblem(const std::string& path, unsigned width, unsigned height) {
    // libpng's simplified API requires the version to be set before the read starts; a file cut
    // short fails in begin or finish and its message is returned.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return image.message;
    // Asking for RGB makes PNG_IMAGE_SIZE width times height times three bytes, and a stride of 0
    // means tightly packed rows.
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) return image.message;
    // Decoding alone does not prove the size: for a canvas, anything other than 544 x 960 is
    // reported as, say, "is 272 x 480".
    if (image.width != width || image.height != height)
        return "is " + std::to_string(image.width) + " x " + std::to_string(image.height);
    return {};
}

// The whole GIF read by giflib, every frame: empty when it holds one frame a layer.
std::string gifProblem(const std::string& path) {
    int code = 0;
    // On failure the handle is null and giflib's error code comes back through `code`.
    GifFileType* gif = DGifOpenFileName(path.c_str(), &code);
    if (gif == nullptr) return GifErrorString(code);
    std::string problem;
    // DGifSlurp reads every frame, so a GIF cut short mid-frame fails here rather than showing a
    // low frame count.
    if (DGifSlurp(gif) != GIF_OK)
        problem = GifErrorString(gif->Error);
    else if (gif->ImageCount != Layers)
        problem = std::to_string(gif->ImageCount) + " frames";
    // The handle is closed whatever the outcome, before the problem is returned.
    DGifCloseFile(gif, &code);
    return problem;
}

pid_t startBatch(const std::string& folder) {
    // The first argument is the tool's path, which execv needs as argv[0]; the {kind} and {seed}
    // patterns give each output its own name.
    const std::vector<std::string> arguments{FOGLOOM_RENDER_TOOL,
                                             "--kind",
                                             "all",
                                             "--seeds",
                                             "1-2000",
                                             "--layers",
                                             std::to_string(Layers),
                                             "--jobs",
                                             "2",
                                             "--out",
                                             folder + "/{kind}-{seed}.png",
                                             "--canvas",
                                             folder + "/{kind}-{seed}-canvas.png",
                                             "--gif",
                                             folder + "/{kind}-{seed}.gif"};
    // fork returns -1 on failure, which the test's ASSERT_GT catches.
    const pid_t child = ::fork();
    if (child == 0) {
        std::vector<char*> argv;
        // The child's copy of `arguments` outlives execv, so the c_str pointers stay valid; if
        // execv fails, _exit(127) stops the child from running the test's own code.
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return child;
}

// True once the folder holds at least one entry of any kind.
bool anyFile(const std::string& folder) { return fs::directory_iterator(folder) != fs::directory_iterator(); }

struct Moment {
    const char* what;
    int milliseconds;     // after the start
    bool afterFirstFile;  // or once the first file is in place
};

// Each Moment gives one test: wait, then kill the batch and inspect what it left.
class Killed : public testing::TestWithParam<Moment> {};

TEST_P(Killed, LeavesOnlyWholeFiles) {
    const Moment moment = GetParam();
    Folder folder;
    ASSERT_FALSE(folder.path().empty());
    const pid_t child = startBatch(folder.path());
    ASSERT_GT(child, 0);
    const auto start = std::chrono::steady_clock::now();
    if (moment.afterFirstFile) {
        // The folder is polled every 200 microseconds for up to 60 seconds; if nothing appears,
        // the kill happens anyway.
        while (!anyFile(folder.path()) && std::chrono::steady_clock::now() - start < std::chrono::seconds(60))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(moment.milliseconds));
    // Killing only after the wait means "AtOnce" (0 ms, not after the first file) kills the tool
    // right after fork, possibly before it has run at all.
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A batch that ended by itself would not show an interrupted write, so this case counts as a
    // failure.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the batch ended by itself: " << status;

    int files = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder.path())) {
        const std::string name = entry.path().filename().string();
        const std::string path = entry.path().string();
        ++files;
        EXPECT_NE(name.front(), '.') << "a temporary is left: " << name;
        EXPECT_TRUE(entry.is_regular_file()) << name;
        // Canvas names also end in .png, so this check must come first: "all-7-canvas.png" would
        // otherwise be held to 272 x 480.
        if (name.ends_with("-canvas.png")) {
            EXPECT_EQ(pngProblem(path, 544, 960), "") << name;
        } else if (name.ends_with(".png")) {
            EXPECT_EQ(pngProblem(path, 272, 480), "") << name;
        } else if (name.ends_with(".gif")) {
            EXPECT_EQ(gifProblem(path), "") << name;
        } else {
            ADD_FAILURE() << "a file that is no picture: " << name;
        }
    }
    if (moment.afterFirstFile) EXPECT_GT(files, 0) << "no file at all once the first one was seen";
}

// The name generator uses `what` as the test name, so every Moment needs a distinct name made only
// of letters and digits.
INSTANTIATE_TEST_SUITE_P(AtMoments, Killed,
                         testing::Values(Moment{"AtOnce", 0, false}, Moment{"After5ms", 5, false},
                                         Moment{"After30ms", 30, false}, Moment{"After100ms", 100, false},
                                         Moment{"After300ms", 300, false}, Moment{"AsTheFirstFileLands", 0, true},
                                         Moment{"JustAfterTheFirstFile", 3, true},
                                         Moment{"WellAfterTheFirstFile", 250, true},
                                         Moment{"ManyFilesLater", 1200, true}),
                         [](const testing::TestParamInfo<Moment>& info) { return std::string(info.param.what); });

}  // namespace

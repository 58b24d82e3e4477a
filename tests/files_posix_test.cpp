// Whole files on POSIX systems: targets that are no files (devices, pipes, sockets, /proc),
// symbolic links, the null device, folders made with the umask, and two names of one file.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "files/png_file.h"
#include "files/whole_file.h"
#include "files_fixture.h"

namespace fogloom::files {
namespace {

namespace fs = std::filesystem;

// Tests whole-file writing on POSIX. A table of failing targets (a full device, missing or wrong
// folders, a pipe, a socket, other devices) must each give its reason in words and leave the
// test's folder as it was. Symbolic links, dangling links included, stay links while the file they
// point to is written. The null device is written in place, makeFolders follows the umask and
// copes with threads racing, and targetIdentity gives two spellings of one file the same value. A
// FailureCase row holds a test name, a target, and the reason expected after the target and a
// colon.
struct FailureCase {
    const char* name;
    const char* target;  // relative to the test's folder unless absolute
    const char* reason;
};

// A case as the test's name says it: its fields are pointers, whose printed values would change
// from one build to the next, and CTest's test names with them.
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

// Joins the FilesTest folder helpers with one FailureCase row per instance.
class WriteFailures : public FilesTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(WriteFailures, ReportTheReasonInWordsAndLeaveNoTrace) {
    const FailureCase& c = GetParam();
    // The folder and its file give FolderAsTarget and FileAsFolder their targets; the file's
    // content is checked at the end to show the failure touched nothing inside.
    fs::create_directory(path("folder"));
    put(path("folder/inside"), "x");
    // Targets that are no files: a named pipe (opening it to write would wait for a reader
    // for ever) and a socket.
    ASSERT_EQ(::mkfifo(path("pipe.png").c_str(), 0644), 0);
    // The socket only has to exist as an entry in the folder: bind creates it, and nothing ever
    // listens or accepts.
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = path("socket.png");
    // sun_path has a fixed size and needs a terminating zero, which address{} already put there; a
    // longer fixture path fails here instead of being cut short.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // Taken after the pipe and socket exist, so those entries are part of the state that must
    // survive every row.
    const std::set<std::string> before = names();
    // Absolute targets such as /dev/full are used as given, and the others are placed under the
    // test's folder.
    const std::string target = c.target[0] == '/' ? c.target : path(c.target);
    std::string error;
    const std::vector<TextChunk> text;
    std::vector<std::uint32_t> pixels = greyPattern(300, 200, 1);
    EXPECT_FALSE(writePngFile(target, viewOf(pixels, 300, 200), 1, text, error));
    // The reason is compared whole: for MissingFolder, it is the full target followed by ": no
    // such folder".
    EXPECT_EQ(error, target + ": " + c.reason);
    // No temporary, partial file or folder may be left beside the target after the refusal.
    EXPECT_EQ(names(), before);
    EXPECT_EQ(contents(path("folder/inside")), "x");
    ::close(listener);
}

// The lambda names each instance after its row, so the test is listed as, for example,
// Table/WriteFailures.ReportTheReasonInWordsAndLeaveNoTrace/DeviceFull.
INSTANTIATE_TEST_SUITE_P(
    Table, WriteFailures,
    ::testing::Values(FailureCase{"DeviceFull", "/dev/full", "no space left on device"},
                      FailureCase{"MissingFolder", "missing/picture.png", "no such folder"},
                      FailureCase{"FolderAsTarget", "folder", "is a directory"},
                      FailureCase{"FileAsFolder", "folder/inside/picture.png", "a part of the path is not a folder"},
                      // The folder is there; the file system makes no files in it.
                      FailureCase{"FolderTakesNoFiles", "/proc/picture.png", "no file can be made in this folder"},
                      FailureCase{"NamedPipe", "pipe.png", "is a named pipe, not a file"},
                      FailureCase{"Socket", "socket.png", "is a socket, not a file"},
                      FailureCase{"OtherDevice", "/dev/random", "is a device, not a file"}),
    [](const auto& test) { return std::string(test.param.name); });

// A write through a link must replace the file the link points to and keep the link itself, so the
// pixels read back from real.png are the ones just written.
TEST_P(BothTemporaries, ASymbolicLinkStaysALinkAndItsFileIsReplaced) {
    put(path("real.png"), "old");
    std::error_code refused;
    fs::create_symlink("real.png", path("link.png"), refused);
    // Some file systems refuse links; the test is skipped there rather than failed.
    if (refused) GTEST_SKIP() << "no symbolic link can be made here: " << refused.message();
    std::vector<std::uint32_t> pixels = greyPattern(4, 4, 2);
    std::string error;
    ASSERT_TRUE(writePngFile(path("link.png"), viewOf(pixels, 4, 4), 1, {}, error)) << error;
    EXPECT_TRUE(fs::is_symlink(path("link.png")));
    DecodedPng png;
    ASSERT_TRUE(readPngFile(path("real.png"), png, error)) << error;
    EXPECT_EQ(png.pixels, pixels);
    // Only the two names remain: no temporary is left beside either of them.
    EXPECT_EQ(names(), (std::set<std::string>{"link.png", "real.png"}));
}

// The link points into elsewhere/, at a file that does not exist yet; committing must create it
// there and must not replace the link with a plain file.
TEST_P(BothTemporaries, ALinkToNothingGetsItsFileWhereItPointsAndStaysALink) {
    fs::create_directory(path("elsewhere"));
    fs::create_symlink("elsewhere/made.png", path("link.png"));
    PendingFile file(path("link.png"));
    ASSERT_TRUE(file.write("new", 3));
    ASSERT_TRUE(file.finish());
    std::string error;
    ASSERT_TRUE(commitFile(file, error)) << error;
    EXPECT_TRUE(fs::is_symlink(path("link.png")));
    EXPECT_EQ(contents(path("elsewhere/made.png")), "new");
    EXPECT_EQ(names(), (std::set<std::string>{"elsewhere", "link.png"}));
}

// On the null device, every step from opening through commit must succeed, because it is written
// in place and not replaced.
TEST_F(FilesTest, SinksAreWrittenInPlace) {
    PendingFile null("/dev/null");
    ASSERT_TRUE(null.ok()) << null.error();
    ASSERT_TRUE(null.write("bytes", 5));
    ASSERT_TRUE(null.finish()) << null.error();
    std::string error;
    EXPECT_TRUE(commitFile(null, error)) << error;
}

TEST_F(FilesTest, MissingFoldersAreMadeWithTheUmask) {
    // The umask belongs to the whole process, so it is set back right after the call, before any
    // assertion could return early.
    const mode_t before = ::umask(027);
    std::string error;
    const bool made = makeFolders(path("a/b/c"), error);
    ::umask(before);
    ASSERT_TRUE(made) << error;
    for (const char* folder : {"a", "a/b", "a/b/c"}) {
        struct stat info {};
        ASSERT_EQ(::stat(path(folder).c_str(), &info), 0) << folder;
        EXPECT_TRUE(S_ISDIR(info.st_mode)) << folder;
        // 0777 with 027 masked off gives 0750, and this must hold for every folder of the chain,
        // not only the last one.
        EXPECT_EQ(info.st_mode & 0777, 0750u) << folder;
    }
    EXPECT_TRUE(makeFolders(path("a/b/c"), error)) << "a folder that exists is fine";
    // The trailing slash and the ".." step must still leave a/y made.
    EXPECT_TRUE(makeFolders(path("a/x/../y/"), error)) << error;
    EXPECT_TRUE(fs::is_directory(path("a/y")));

    // Threads making the same folders at once all succeed.
    std::vector<std::thread> threads;
    // Each thread has its own error slot, so no lock is needed. A thread that finds a folder
    // another thread has just made must report no error.
    std::vector<std::string> errors(6);
    for (std::size_t t = 0; t < errors.size(); ++t)
        threads.emplace_back([&, t] { makeFolders(path("p/q/r/s"), errors[t]); });
    for (std::thread& thread : threads) thread.join();
    for (const std::string& e : errors) EXPECT_EQ(e, "");
    EXPECT_TRUE(fs::is_directory(path("p/q/r/s")));
}

TEST_F(FilesTest, AFolderThatCantBeMadeSaysWhichAndWhy) {
    put(path("file"), "x");
    // The dangling link makes "something else": a name that is neither a file nor a folder.
    fs::create_symlink("nowhere", path("dangling"));
    struct Case {
        std::string folder, error;
    };
    // Each error names the first part of the path that blocks, not the folder asked for: a file
    // blocks both itself and anything below it, and /proc takes no new folder.
    for (const Case& c :
         {Case{path("file"), path("file") + ": cannot make the folder: a file has that name"},
          Case{path("file/sub/deeper"), path("file") + ": cannot make the folder: a file has that name"},
          Case{path("dangling/sub"), path("dangling") + ": cannot make the folder: something else has that name"},
          Case{"/proc/fogloom-new/sub",
               "/proc/fogloom-new: cannot make the folder: no folder can be "
               "made there"}}) {
        std::string error;
        EXPECT_FALSE(makeFolders(c.folder, error)) << c.folder;
        EXPECT_EQ(error, c.error);
    }
    // None of the failing calls made anything.
    EXPECT_EQ(names(), (std::set<std::string>{"dangling", "file"}));
}

TEST_F(FilesTest, TwoNamesOfOneFileHaveOneIdentity) {
    fs::create_directories(path("real/sub"));
    fs::create_symlink("real", path("link"));
    fs::create_symlink("real/sub/x.png", path("to-x.png"));
    fs::create_symlink("real/sub/gone.png", path("to-gone.png"));
    // ".." after a link leads where the system's does: to the parent of the link's target.
    fs::create_symlink("real/sub", path("to-sub"));
    // targetIdentity is given relative paths, so the current folder is moved to the test's folder
    // and put back at the end. Only EXPECT is used in between, so the restore always runs.
    const std::string here = fs::current_path().string();
    fs::current_path(folder_);
    struct Same {
        const char* first;
        const char* second;
    };
    for (const Same& same :
         {Same{"real/x.png", "link/x.png"}, Same{"real/x.png", "./real/../real/x.png"},
          Same{"real/sub/x.png", "to-x.png"}, Same{"real/sub/gone.png", "to-gone.png"},
          Same{"real/new/deeper/x.png", "link/new/deeper/x.png"}, Same{"real/new/x.png", "link/new/other/../x.png"},
          Same{"real/x.png", "new/../real/x.png"}, Same{"real/x.png", "to-sub/../x.png"},
          Same{"real/sub/x.png", "new/a/../../to-sub/x.png"}}) {
        // Each pair must match both as written and with the second name made absolute.
        EXPECT_EQ(targetIdentity(same.first), targetIdentity(same.second)) << same.first << " and " << same.second;
        EXPECT_EQ(targetIdentity(same.first), targetIdentity(path(same.second))) << same.first << " in full";
    }
    // to-sub/../x.png leads to real/x.png, not to x.png in the test's folder. new/../../real/x.png
    // climbs out of the test's folder, so it names a different file.
    for (const Same& other :
         {Same{"real/x.png", "real/y.png"}, Same{"real/x.png", "real/sub/x.png"}, Same{"real/new/x.png", "real/x.png"},
          Same{"x.png", "to-sub/../x.png"}, Same{"real/x.png", "new/../../real/x.png"}}) {
        EXPECT_NE(targetIdentity(other.first), targetIdentity(other.second)) << other.first << " and " << other.second;
    }
    fs::current_path(here);
    // The folder "new" never existed, and none of the comparisons created it.
    EXPECT_EQ(names(), (std::set<std::string>{"link", "real", "to-gone.png", "to-sub", "to-x.png"}))
        << "comparing names makes no folder";
}

}  // namespace
}  // namespace fogloom::files

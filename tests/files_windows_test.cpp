// Whole files on Windows: the reasons for targets that can't be written, the null device
// written in place, and names beyond ASCII through the wide-character calls.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "files/png_file.h"
#include "files/whole_file.h"
#include "files_fixture.h"

namespace fogloom::files {
namespace {

namespace fs = std::filesystem;

std::string utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

struct FailureCase {
    const char* name;
    const char* target;  // in the test's folder
    const char* reason;
};

// A case as the test's name says it: its fields are pointers, whose printed values would change
// from one build to the next, and CTest's test names with them.
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class WindowsWriteFailures : public FilesTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(WindowsWriteFailures, ReportTheReasonInWordsAndLeaveNoTrace) {
    const FailureCase& c = GetParam();
    fs::create_directory(path("folder"));
    put(path("folder/inside"), "x");
    const std::set<std::string> before = names();
    const std::string target = path(c.target);
    std::vector<std::uint32_t> pixels = greyPattern(30, 20, 1);
    std::string error;
    EXPECT_FALSE(writePngFile(target, viewOf(pixels, 30, 20), 1, {}, error));
    EXPECT_EQ(error, target + ": " + c.reason);
    EXPECT_EQ(names(), before);
    EXPECT_EQ(contents(path("folder/inside")), "x");
}

INSTANTIATE_TEST_SUITE_P(Table, WindowsWriteFailures,
                         ::testing::Values(FailureCase{"MissingFolder", "missing/picture.png", "no such folder"},
                                           FailureCase{"FolderAsTarget", "folder", "is a directory"},
                                           FailureCase{"FileAsFolder", "folder/inside/picture.png",
                                                       "a part of the path is not a folder"}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(FilesTest, TheNullDeviceIsWrittenInPlace) {
    PendingFile null("NUL");
    ASSERT_TRUE(null.ok()) << null.error();
    ASSERT_TRUE(null.write("bytes", 5));
    ASSERT_TRUE(null.finish()) << null.error();
    std::string error;
    EXPECT_TRUE(commitFile(null, error)) << error;
    EXPECT_EQ(names(), std::set<std::string>{});
}

TEST_F(FilesTest, NamesBeyondAsciiAreWrittenReplacedAndRead) {
    // UTF-8, as the program gets its arguments: a folder and a file of letters from three scripts.
    const std::string folder = utf8(folder_) + "/Bilder \xc3\xa4\xe2\x82\xac \xe6\x97\xa5\xe6\x9c\xac";
    std::string error;
    ASSERT_TRUE(makeFolders(folder + "/\xce\xb1", error)) << error;
    const std::string target = folder + "/\xce\xb1/gr\xc3\xbc\xc3\x9f.png";
    for (const int salt : {1, 2}) {
        std::vector<std::uint32_t> pixels = greyPattern(8, 6, salt);
        ASSERT_TRUE(writePngFile(target, viewOf(pixels, 8, 6), 1, {}, error)) << error;
        DecodedPng png;
        ASSERT_TRUE(readPngFile(target, png, error)) << error;
        EXPECT_EQ(png.pixels, pixels) << "written " << salt << " times";
    }
    std::set<std::string> inside;
    for (const auto& entry : fs::directory_iterator(fs::u8path(folder + "/\xce\xb1")))
        inside.insert(utf8(entry.path().filename()));
    EXPECT_EQ(inside, std::set<std::string>{"gr\xc3\xbc\xc3\x9f.png"}) << "one file, and no temporary left";
}

}  // namespace
}  // namespace fogloom::files

// Whole files on Windows: the reasons for targets that can't be written (device names and
// characters Windows keeps for itself among them), the null device written in place, paths
// with backslashes, drive-relative and longer than 259 characters, names that are one file in
// any case, temporaries hidden until they take their names, and names beyond ASCII through
// the wide-character calls.
#include <gtest/gtest.h>
#include <windows.h>

#include <cctype>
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

constexpr char Reserved[] = "is a device name that Windows reserves";

INSTANTIATE_TEST_SUITE_P(
    Table, WindowsWriteFailures,
    ::testing::Values(
        FailureCase{"MissingFolder", "missing/picture.png", "no such folder"},
        FailureCase{"FolderAsTarget", "folder", "is a directory"},
        FailureCase{"FileAsFolder", "folder/inside/picture.png", "a part of the path is not a folder"},
        FailureCase{"MissingFolderWithBackslashes", "missing\\picture.png", "no such folder"},
        FailureCase{"Con", "CON", Reserved}, FailureCase{"ConWithAnExtension", "con.png", Reserved},
        FailureCase{"Aux", "aux", Reserved}, FailureCase{"Prn", "Prn.png", Reserved},
        FailureCase{"Com1", "COM1", Reserved}, FailureCase{"Com1WithAnExtension", "COM1.png", Reserved},
        FailureCase{"Lpt9WithTwoExtensions", "lpt9.tar.png", Reserved},
        FailureCase{"NulWithAnExtension", "NUL.png", Reserved},
        FailureCase{"ConoutWithSpaces", "CONOUT$ .png", Reserved},
        FailureCase{"Star", "a*.png", "has a character Windows does not allow in file names: '*'"},
        FailureCase{"Question", "a?.png", "has a character Windows does not allow in file names: '?'"},
        FailureCase{"LessThan", "a<b.png", "has a character Windows does not allow in file names: '<'"},
        FailureCase{"GreaterThan", "a>b.png", "has a character Windows does not allow in file names: '>'"},
        FailureCase{"Bar", "a|b.png", "has a character Windows does not allow in file names: '|'"},
        FailureCase{"Quote", "a\"b.png", "has a character Windows does not allow in file names: '\"'"},
        FailureCase{"Colon", "ab:c.png", "has a character Windows does not allow in file names: ':'"},
        FailureCase{"Tab", "a\tb.png", "has a control character, which Windows does not allow in file names"},
        FailureCase{"EndingInADot", "picture.png.", "ends in a dot, which Windows takes off file names"},
        FailureCase{"EndingInASpace", "picture.png ", "ends in a space, which Windows takes off file names"},
        FailureCase{"DeviceAsFolder", "con\\picture.png", "'con' is a device name that Windows reserves"},
        FailureCase{"FolderEndingInADot", "folder.\\picture.png",
                    "'folder.' ends in a dot, which Windows takes off file names"},
        FailureCase{"FolderWithAStar", "a*/picture.png",
                    "'a*' has a character Windows does not allow in file names: '*'"}),
    [](const auto& test) { return std::string(test.param.name); });

// The null device under each of its names: every write taken, nothing made anywhere.
struct NullCase {
    const char* name;
    const char* target;  // "" for NUL in the test's folder
};
void PrintTo(const NullCase& c, std::ostream* out) { *out << c.name; }

class NullDeviceNames : public FilesTest, public ::testing::WithParamInterface<NullCase> {};

TEST_P(NullDeviceNames, AreWrittenInPlace) {
    const std::string target = *GetParam().target != '\0' ? GetParam().target : path("NUL");
    std::vector<std::uint32_t> pixels = greyPattern(30, 20, 1);
    std::string error;
    EXPECT_TRUE(writePngFile(target, viewOf(pixels, 30, 20), 1, {}, error)) << error;
    EXPECT_EQ(names(), std::set<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Spellings, NullDeviceNames,
                         ::testing::Values(NullCase{"Upper", "NUL"}, NullCase{"Lower", "nul"}, NullCase{"Mixed", "Nul"},
                                           NullCase{"DevicePath", "\\\\.\\NUL"}, NullCase{"InAFolder", ""}),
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

fs::path pathOf(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

// A full path (backslashes only) in the form that reaches the system whatever its length.
DWORD attributesOf(const std::string& utf8) {
    std::wstring name = pathOf(utf8).wstring();
    if (name.rfind(L"\\\\?\\", 0) != 0) name = L"\\\\?\\" + name;
    return GetFileAttributesW(name.c_str());
}

bool isFile(const std::string& utf8) {
    const DWORD attributes = attributesOf(utf8);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// What a folder holds, asked of the system itself in the form that takes long paths (the C
// runtime's listing, under std::filesystem, cuts them at 259 characters).
std::set<std::string> namesIn(const fs::path& folder) {
    std::wstring pattern = folder.wstring();
    for (wchar_t& c : pattern) c = c == L'/' ? L'\\' : c;
    if (pattern.rfind(L"\\\\?\\", 0) != 0) pattern = L"\\\\?\\" + pattern;
    pattern += L"\\*";
    std::set<std::string> found;
    WIN32_FIND_DATAW entry{};
    const HANDLE search = FindFirstFileW(pattern.c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return {"(not listed)"};
    do {
        const std::wstring name = entry.cFileName;
        if (name != L"." && name != L"..") found.insert(utf8(fs::path(name)));
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    return found;
}

// The process's current folder, for as long as the object lives.
class CurrentFolder {
public:
    explicit CurrentFolder(const fs::path& folder) : before_(fs::current_path()) { fs::current_path(folder); }
    ~CurrentFolder() { fs::current_path(before_); }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    fs::path before_;
};

// `base`, then folders of 40 characters and a file name, joined by `separator`, exactly
// `length` characters long.
std::string pathOfLength(std::string base, char separator, std::size_t length) {
    for (int folder = 1; base.size() + 1 + 40 + 1 + 20 <= length; ++folder) {
        const std::string name = "folder-" + std::to_string(folder) + "-of-a-long-path-";
        base += separator + name + std::string(40 - name.size(), 'x');
    }
    const std::size_t room = length - base.size() - 1;
    return base + separator + "picture-" + std::string(room - 12, 'p') + ".png";
}

std::string lastName(const std::string& path) { return path.substr(path.find_last_of("\\/") + 1); }

TEST_F(FilesTest, FoldersNamedWithBackslashesAreMadeForTheFile) {
    const struct {
        const char* spelling;
        std::string target;
    } cases[] = {
        {"backslashes", "new\\deeper\\x.png"},
        {"slashes and backslashes", "new/deeper\\x.png"},
        {"doubled separators", "new\\\\deeper//x.png"},
        {"a folder and back", "new\\other\\..\\deeper\\x.png"},
    };
    for (const auto& c : cases) {
        const std::string target = utf8(folder_) + "\\" + c.target;
        std::string error;
        ASSERT_TRUE(makeFoldersFor(target, error)) << c.spelling << ": " << error;
        std::vector<std::uint32_t> pixels = greyPattern(8, 6, 3);
        ASSERT_TRUE(writePngFile(target, viewOf(pixels, 8, 6), 1, {}, error)) << c.spelling << ": " << error;
        EXPECT_EQ(namesIn(folder_ / "new" / "deeper"), std::set<std::string>{"x.png"}) << c.spelling;
        fs::remove_all(folder_ / "new");
    }
}

TEST_F(FilesTest, ADriveRelativePathIsInTheDrivesCurrentFolder) {
    // "C:x.png" names x.png in drive C's current folder, which is the process's own when C is
    // its drive: the test's folder.
    fs::create_directory(folder_ / "here");
    const CurrentFolder here(folder_ / "here");
    const std::string drive = utf8(folder_).substr(0, 2);
    ASSERT_EQ(drive[1], ':');
    std::string error;
    std::vector<std::uint32_t> pixels = greyPattern(8, 6, 4);
    for (const std::string& target : {drive + "x.png", drive + "sub\\y.png"}) {
        ASSERT_TRUE(makeFoldersFor(target, error)) << target << ": " << error;
        ASSERT_TRUE(writePngFile(target, viewOf(pixels, 8, 6), 1, {}, error)) << target << ": " << error;
    }
    EXPECT_EQ(namesIn(folder_ / "here"), (std::set<std::string>{"sub", "x.png"}));
    EXPECT_EQ(namesIn(folder_ / "here" / "sub"), std::set<std::string>{"y.png"});
}

// Paths beyond Windows' old 259 characters: written where they point, whatever the system's
// long-path setting, and never in the current folder instead.
TEST_F(FilesTest, PathsOf313CharactersAreWrittenWhereTheyPoint) {
    fs::create_directory(folder_ / "here");
    const CurrentFolder here(folder_ / "here");
    const std::string base = utf8(folder_);
    const std::string absolute = pathOfLength(base, '\\', 313);
    std::string slashes = pathOfLength(base, '/', 313);
    const std::string relative = pathOfLength("relative", '\\', 313);
    const struct {
        const char* spelling;
        std::string target;
        std::string where;  // the full path, with backslashes
    } cases[] = {
        {"backslashes", absolute, absolute},
        {"slashes", slashes, pathOfLength(base, '\\', 313)},
        {"relative", relative, base + "\\here\\" + relative},
        {"\\\\?\\ form", "\\\\?\\" + absolute, absolute},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(c.target.size(), c.spelling == std::string("\\\\?\\ form") ? 317u : 313u);
        std::string error;
        ASSERT_TRUE(makeFoldersFor(c.target, error)) << c.spelling << ": " << error;
        std::vector<std::uint32_t> pixels = greyPattern(8, 6, 5);
        ASSERT_TRUE(writePngFile(c.target, viewOf(pixels, 8, 6), 1, {}, error)) << c.spelling << ": " << error;
        EXPECT_TRUE(isFile(c.where)) << c.spelling;
        EXPECT_FALSE(fs::exists(folder_ / "here" / lastName(c.target))) << c.spelling << ": in the current folder";
        DecodedPng png;
        ASSERT_TRUE(readPngFile(c.target, png, error)) << c.spelling << ": " << error;
        EXPECT_EQ(png.pixels, pixels) << c.spelling;
        const std::set<std::string> beside = namesIn(pathOf(c.where).parent_path());
        EXPECT_EQ(beside, std::set<std::string>{lastName(c.target)}) << c.spelling << ": a temporary is left";
        EXPECT_TRUE(DeleteFileW((L"\\\\?\\" + pathOf(c.where).wstring()).c_str())) << c.spelling;
    }
}

TEST_F(FilesTest, ASaveFolderOf313CharactersIsMadeAndTakesPictures) {
    const std::string folder = pathOfLength(utf8(folder_), '\\', 313);
    EXPECT_EQ(prepareFolder(folder, 80), "");
    const DWORD attributes = attributesOf(folder);
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    const HeldFolder held(folder);
    ASSERT_TRUE(held.ok()) << held.error();
    PendingFile png(held, "fogloom-2024-01-01-000000-circles-10.png");
    std::vector<std::uint32_t> pixels = greyPattern(8, 6, 6);
    std::string error;
    ASSERT_TRUE(encodePng(viewOf(pixels, 8, 6), 1, {}, png, error)) << error;
    ASSERT_TRUE(png.finish()) << png.error();
    PendingFile* one[] = {&png};
    ASSERT_EQ(claimFiles(one, error), Claim::Placed) << error;
    EXPECT_EQ(namesIn(pathOf(folder)), std::set<std::string>{"fogloom-2024-01-01-000000-circles-10.png"});
}

// Two names of one file, as Windows follows them: any case, either separator, a drive's
// current folder, "..". The file may exist or not yet.
TEST_F(FilesTest, NamesOfOneFileHaveOneIdentity) {
    fs::create_directory(folder_ / "sub");
    const CurrentFolder here(folder_);
    const std::string base = utf8(folder_);
    std::string lower = base;
    for (char& c : lower) c = c == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string drive = base.substr(0, 2);
    const std::string longName = pathOfLength(base, '\\', 313);
    std::string longLower = longName;
    for (char& c : longLower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const struct {
        const char* spelling;
        std::string first, second;
        bool same;
    } cases[] = {
        {"case", "Pic.png", "pic.png", true},
        {"case and separators", base + "\\x.png", lower + "/X.PNG", true},
        {"drive-relative", drive + "x.png", base + "\\x.png", true},
        {"a folder and back", "sub\\..\\x.png", "x.png", true},
        {"case beyond ASCII", "\xc3\x84pfel.png", "\xc3\xa4PFEL.png", true},
        {"long paths in two cases", longName, longLower, true},
        {"another name", "x.png", "y.png", false},
        {"another folder", "sub\\x.png", "x.png", false},
    };
    for (const bool exists : {false, true}) {
        for (const auto& c : cases) {
            std::string error;
            if (exists) {
                ASSERT_TRUE(makeFoldersFor(c.first, error)) << error;
                std::vector<std::uint32_t> pixels = greyPattern(4, 4, 7);
                ASSERT_TRUE(writePngFile(c.first, viewOf(pixels, 4, 4), 1, {}, error)) << c.spelling << ": " << error;
            }
            const std::string first = targetIdentity(c.first);
            ASSERT_NE(first, "") << c.spelling;
            EXPECT_EQ(first == targetIdentity(c.second), c.same)
                << c.spelling << (exists ? ", the file existing: " : ", no file yet: ") << first << " vs "
                << targetIdentity(c.second);
        }
    }
}

// A leading dot hides nothing on Windows: a temporary carries the hidden attribute, and the
// file that takes its target's name does not (a rename keeps attributes).
TEST_F(FilesTest, TemporariesAreHiddenAndTheFilesTheyBecomeAreNot) {
    const struct {
        const char* way;
        bool existing;  // the target is there before
        bool claimed;   // given its name by claimFiles rather than commitFiles
    } cases[] = {{"committed", false, false}, {"committed over a file", true, false}, {"claimed", false, true}};
    for (const auto& c : cases) {
        const std::string target = path("x.png");
        if (c.existing) put(target, "old");
        const HeldFolder held(utf8(folder_));
        PendingFile file = c.claimed ? PendingFile(held, "x.png") : PendingFile(target);
        ASSERT_TRUE(file.ok()) << c.way << ": " << file.error();
        ASSERT_TRUE(file.write("bytes", 5));
        ASSERT_TRUE(file.finish()) << c.way << ": " << file.error();
        std::set<std::string> temporaries = names();
        temporaries.erase("x.png");
        ASSERT_EQ(temporaries.size(), 1u) << c.way;
        const std::string temporary = *temporaries.begin();
        EXPECT_EQ(temporary[0], '.') << c.way;
        EXPECT_NE(attributesOf(path(temporary)) & FILE_ATTRIBUTE_HIDDEN, 0u) << c.way << ": " << temporary;
        std::string error;
        if (c.claimed) {
            PendingFile* one[] = {&file};
            ASSERT_EQ(claimFiles(one, error), Claim::Placed) << c.way << ": " << error;
        } else {
            ASSERT_TRUE(commitFile(file, error)) << c.way << ": " << error;
        }
        EXPECT_EQ(names(), std::set<std::string>{"x.png"}) << c.way;
        EXPECT_EQ(contents(target), "bytes") << c.way;
        EXPECT_EQ(attributesOf(target) & FILE_ATTRIBUTE_HIDDEN, 0u) << c.way << ": the picture is hidden";
        fs::remove(pathOf(target));
    }
}

TEST_F(FilesTest, AFolderBeyondAsciiIsMadeUnderItsOwnName) {
    // The folder of --save C:\users\José\Pictures\fogloom: made with its parents, and no folder
    // under the name's bytes read in another code page ("JosÃ©").
    const std::string folder = utf8(folder_) + "\\users\\Jos\xc3\xa9\\Pictures\\fogloom";
    EXPECT_EQ(prepareFolder(folder, 80), "");
    EXPECT_EQ(namesIn(folder_ / "users"), std::set<std::string>{"Jos\xc3\xa9"});
    EXPECT_TRUE(fs::is_directory(pathOf(folder)));
}

}  // namespace
}  // namespace fogloom::files

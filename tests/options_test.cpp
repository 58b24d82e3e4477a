// The window program's command line, and what the options change in its turns.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <thread>

#include "app/main_loop.h"
#include "app/options.h"
#include "app/services.h"
#include "fogloom_version.h"
#include "surface/presentation.h"
#include "test_support.h"
#include "test_system.h"

namespace fogloom {
namespace {

// Calls parseCommandLine with the arguments alone; the tests on XSCREENSAVER_WINDOW pass its text
// as parseCommandLine's second argument instead.
CommandLine parse(std::vector<std::string> arguments) { return parseCommandLine(arguments); }

TEST(OptionsTest, NoOptionsGiveTheClassicProgram) {
    // An empty argument list still yields options, with nothing printed and no status to exit
    // with.
    const CommandLine line = parse({});
    ASSERT_TRUE(line.options);
    EXPECT_EQ(line.options->scale, 1);
    EXPECT_FALSE(line.options->fullscreen);
    EXPECT_FALSE(line.options->seed);
    EXPECT_FALSE(line.options->saveFolder);
    EXPECT_FALSE(line.options->demo);
    EXPECT_FALSE(line.options->quiet);
    // holdSeconds is 5 even without --demo; only setting --hold without --demo is refused.
    EXPECT_EQ(line.options->holdSeconds, 5);
    // Joining both streams checks in one comparison that neither standard output nor standard
    // error got any text.
    EXPECT_EQ(line.out + line.err, "");
}

TEST(OptionsTest, EveryOptionIsRead) {
    // The seed here is the top of the range --seed accepts, so reading it must not lose the value
    // to a 32-bit signed type.
    const CommandLine line = parse(
        {"--scale", "3", "--fullscreen", "--seed", "4294967295", "--save", ".", "--demo", "--hold", "1.5", "--quiet"});
    ASSERT_TRUE(line.options) << line.err;
    EXPECT_EQ(line.options->scale, 3);
    EXPECT_TRUE(line.options->fullscreen);
    // Options keep the seed as given; folding it into the generator's range happens only when the
    // program starts, as the seed test of the turns shows.
    EXPECT_EQ(line.options->seed, 4294967295LL);
    EXPECT_EQ(line.options->saveFolder, ".");
    EXPECT_TRUE(line.options->demo);
    EXPECT_EQ(line.options->holdSeconds, 1.5);
    EXPECT_TRUE(line.options->quiet);
}

TEST(OptionsTest, HelpAndVersionAnswerOnStandardOutput) {
    for (const char* help : {"--help", "-h"}) {
        // A valid --scale before the help flag is not applied: asking for help gives no options
        // and status 0 whatever comes before it.
        const CommandLine line = parse({"--scale", "2", help});
        EXPECT_FALSE(line.options);
        EXPECT_EQ(line.status, 0);
        // rfind with position 0 only matches at the very start, so this checks that the output
        // begins with the usage line.
        EXPECT_EQ(line.out.rfind("usage: fogloom ", 0), 0u) << line.out;
        for (const char* option : {"--scale", "--fullscreen", "--seed", "--save", "--demo", "--hold", "--quiet"})
            EXPECT_NE(line.out.find(option), std::string::npos) << option;
        // The places to draw that a system has (each system's help is checked end to end) are
        // described wherever the usage names them.
        const std::string usage = line.out.substr(0, line.out.find("\n\n"));
        const std::string described = line.out.substr(usage.size());
        // Each of --window-id and --root must either be both in the usage and described on a line
        // indented by two spaces, or in neither, so the check holds on a system that offers them
        // and on one that does not.
        for (const char* option : {"--window-id", "--root"})
            EXPECT_EQ(usage.find(option) != std::string::npos,
                      described.find(std::string("  ") + option) != std::string::npos)
                << option;
        EXPECT_EQ(line.err, "");
    }
    const CommandLine version = parse({"--version"});
    EXPECT_FALSE(version.options);
    EXPECT_EQ(version.status, 0);
    // The version answer is exactly the program name, the Version string and one newline.
    EXPECT_EQ(version.out, std::string("fogloom ") + Version + "\n");
}

TEST(OptionsTest, BadOptionsGiveOneReasonAndTheUsage) {
    // A file that is there on every system.
    const std::string SourceFile = std::string(FOGLOOM_SOURCE_DIR) + "/README.md";
    const struct {
        std::vector<std::string> arguments;
        std::string reason;
    } cases[] = {
        {{"--scale", "0"}, "--scale takes a whole number from 1 to 8, not '0'"},
        {{"--scale", "9"}, "--scale takes a whole number from 1 to 8, not '9'"},
        {{"--scale", "2x"}, "--scale takes a whole number from 1 to 8, not '2x'"},
        {{"--scale"}, "--scale needs a value"},
        {{"--seed", "4294967296"}, "--seed takes a whole number from -2147483648 to 4294967295, not '4294967296'"},
        {{"--seed", "-2147483649"}, "--seed takes a whole number from -2147483648 to 4294967295, not '-2147483649'"},
        {{"--demo", "--hold", "-1"}, "--hold takes a number of seconds from 0 to 86400, not '-1'"},
        {{"--demo", "--hold", "nan"}, "--hold takes a number of seconds from 0 to 86400, not 'nan'"},
        {{"--save", SourceFile + "/pictures"},
         "cannot save pictures in " + SourceFile + "/pictures: a part of the path is not a folder"},
        {{"--save", SourceFile}, "cannot save pictures in " + SourceFile + ": not a folder"},
        {{"--save", ""}, "--save needs a folder"},
        {{"--colour"}, "unknown option --colour"},
        {{"--colour=red"}, "unknown option --colour"},
        {{"-s", "2"}, "unknown option -s"},
        {{"picture"}, "unexpected argument 'picture'"},
        {{"--demo", "--", "--quiet"}, "unexpected argument '--quiet'"},
        {{"--scale", "2", "--scale", "3"}, "--scale was given twice"},
        {{"--seed", "1", "--quiet", "--seed=1"}, "--seed was given twice"},
        {{"--scale", "--demo"}, "--scale needs a value"},
        {{"--save", "--demo"}, "--save needs a value"},
        {{"--demo=0"}, "--demo takes no value"},
        {{"--hold", "3"}, "--hold needs --demo"},
        {{"--quiet", "--hold", "3", "--fullscreen"}, "--hold needs --demo"},
        {{"--window-id", "5"}, "--window-id needs --demo: the menus need a keyboard of their own"},
        {{"--root", "--quiet"}, "--root needs --demo: the menus need a keyboard of their own"},
        {{"--demo", "--window-id", "abc"}, "--window-id takes a window id, decimal or 0x hexadecimal, not 'abc'"},
        {{"--demo", "--window-id", "0x"}, "--window-id takes a window id, decimal or 0x hexadecimal, not '0x'"},
        {{"--demo", "--window-id", "0x1g"}, "--window-id takes a window id, decimal or 0x hexadecimal, not '0x1g'"},
        {{"--demo", "--window-id", "-5"}, "--window-id takes a window id, decimal or 0x hexadecimal, not '-5'"},
        {{"--demo", "--window-id", "4294967296"},
         "--window-id takes a window id, decimal or 0x hexadecimal, not '4294967296'"},
        {{"--demo", "--window-id", ""}, "--window-id takes a window id, decimal or 0x hexadecimal, not ''"},
        {{"--demo", "--window-id", "5", "--root"}, "--window-id and --root: give one place to draw"},
        {{"--demo", "--root", "--fullscreen"}, "--fullscreen opens a window of its own; not with --root"},
        {{"--demo", "--window-id", "5", "--scale", "2"},
         "--scale is not for --window-id: the size of the window drawn in sets it"},
        {{"--demo", "--window-id", "5", "--window-id", "6"}, "--window-id was given twice"},
        // What the user typed is shown on one line, and sends nothing to the terminal.
        {{"--scale=3\n"}, "--scale takes a whole number from 1 to 8, not '3\\n'"},
        {{"--scale=\x1b[31mred"}, "--scale takes a whole number from 1 to 8, not '\\x1b[31mred'"},
        {{"--col\xffour"}, "unknown option --col\\xffour"},
        {{"pic\r\xe2\x80\xaeture"}, "unexpected argument 'pic\\r\\u202Eture'"},
    };
    for (const auto& c : cases) {
        const CommandLine line = parse(c.arguments);
        EXPECT_FALSE(line.options) << c.reason;
        EXPECT_EQ(line.status, 2) << c.reason;
        EXPECT_EQ(line.out, "");
        // When standard error has no newline, find returns npos and substr takes the whole text.
        const std::string firstLine = line.err.substr(0, line.err.find('\n'));
        EXPECT_EQ(firstLine, std::string("fogloom: ") + c.reason);
        EXPECT_NE(line.err.find("usage: fogloom "), std::string::npos);
    }
}

// Every number of the command line by one rule: whole numbers in decimal digits (after a '-'
// where negatives are allowed), window ids in those or 0x hexadecimal, seconds in decimal
// digits with an optional fraction; no spaces, no '+', nothing before or after. A value is
// the same given as the next argument or after '='.
TEST(OptionsTest, EveryNumberIsReadByOneRule) {
    // The refusal texts without their tail; each refused case is expected to end with ", not '"
    // plus the exact text given.
    const char* const scaleSays = "--scale takes a whole number from 1 to 8";
    const char* const seedSays = "--seed takes a whole number from -2147483648 to 4294967295";
    const char* const holdSays = "--hold takes a number of seconds from 0 to 86400";
    const char* const windowSays = "--window-id takes a window id, decimal or 0x hexadecimal";
    const struct {
        const char* option;
        const char* text;
        std::optional<double> value;  // none: refused
        const char* refusal;
    } cases[] = {
        {"--scale", "2", 2, scaleSays},
        {"--scale", "08", 8, scaleSays},
        {"--scale", " 2", std::nullopt, scaleSays},
        {"--scale", "2 ", std::nullopt, scaleSays},
        {"--scale", "+2", std::nullopt, scaleSays},
        {"--scale", "0x2", std::nullopt, scaleSays},
        {"--scale", "2.0", std::nullopt, scaleSays},
        {"--scale", "", std::nullopt, scaleSays},
        {"--seed", "7", 7, seedSays},
        {"--seed", "-7", -7, seedSays},
        {"--seed", "007", 7, seedSays},
        {"--seed", " 7", std::nullopt, seedSays},
        {"--seed", "+7", std::nullopt, seedSays},
        {"--seed", "0x7", std::nullopt, seedSays},
        {"--seed", "7e0", std::nullopt, seedSays},
        {"--seed", "", std::nullopt, seedSays},
        {"--hold", "3", 3, holdSays},
        {"--hold", "2.5", 2.5, holdSays},
        {"--hold", "0", 0, holdSays},
        {"--hold", " 5", std::nullopt, holdSays},
        {"--hold", "5 ", std::nullopt, holdSays},
        {"--hold", "+5", std::nullopt, holdSays},
        {"--hold", "0x10", std::nullopt, holdSays},
        {"--hold", "1e2", std::nullopt, holdSays},
        {"--hold", ".5", std::nullopt, holdSays},
        {"--hold", "inf", std::nullopt, holdSays},
        {"--hold", "", std::nullopt, holdSays},
        {"--window-id", "42", 42, windowSays},
        {"--window-id", "0x2a", 42, windowSays},
        {"--window-id", "0X2A", std::nullopt, windowSays},
        {"--window-id", "-0", std::nullopt, windowSays},
        {"--window-id", " 42", std::nullopt, windowSays},
        {"--window-id", "+42", std::nullopt, windowSays},
        {"--window-id", "-0x2a", std::nullopt, windowSays},
        {"--window-id", "0x 2a", std::nullopt, windowSays},
        {"--window-id", "42.0", std::nullopt, windowSays},
        {"--window-id", "", std::nullopt, windowSays},
    };
    for (const auto& c : cases) {
        const std::string option = c.option;
        // --hold and --window-id are refused without --demo, so --demo is appended to let only the
        // number decide the outcome.
        const bool demoOnly = option == "--hold" || option == "--window-id";
        // Each case runs twice, as "--scale 08" and as "--scale=08", and both forms must give the
        // same value or the same refusal.
        for (const bool withEquals : {false, true}) {
            std::vector<std::string> arguments;
            if (withEquals) {
                arguments = {option + "=" + c.text};
            } else {
                arguments = {option, c.text};
            }
            // --demo goes after the option, so the parser has to accept it in either order.
            if (demoOnly) arguments.push_back("--demo");
            const CommandLine line = parse(arguments);
            // The argument list is printed into every failure message to show which of the two
            // forms failed.
            const std::string said = ::testing::PrintToString(arguments);
            if (!c.value) {
                EXPECT_FALSE(line.options) << said;
                EXPECT_EQ(line.status, 2) << said;
                EXPECT_EQ(line.err.substr(0, line.err.find('\n')),
                          std::string("fogloom: ") + c.refusal + ", not '" + c.text + "'")
                    << said;
                continue;
            }
            ASSERT_TRUE(line.options) << said << ": " << line.err;
            const Options& read = *line.options;
            // Each option is mapped to the field it sets, all as doubles; for example "--window-id
            // 0x2a" reads hostWindow 42. A missing seed reads -1 and a missing window 0, values
            // that no accepted case here expects.
            const double value = option == "--scale"  ? read.scale
                                 : option == "--seed" ? static_cast<double>(read.seed.value_or(-1))
                                 : option == "--hold" ? read.holdSeconds
                                                      : read.hostWindow.value_or(0);
            EXPECT_EQ(value, *c.value) << said;
        }
    }
}

// "--scale= 2" is the empty scale and a stray "2", never a scale of 2.
TEST(OptionsTest, AValueGivenWithEqualsIsThatValue) {
    // An empty value after '=' is the whole value: the next argument is never taken in its place
    // and ends up as a stray argument or an unknown one.
    const struct {
        std::vector<std::string> arguments;
        const char* reason;
    } cases[] = {
        {{"--scale=", "2"}, "--scale takes a whole number from 1 to 8, not ''"},
        {{"--seed=", "7"}, "--seed takes a whole number from -2147483648 to 4294967295, not ''"},
        {{"--demo", "--hold=", "3"}, "--hold takes a number of seconds from 0 to 86400, not ''"},
        {{"--seed=-x"}, "--seed takes a whole number from -2147483648 to 4294967295, not '-x'"},
        {{"--save="}, "--save needs a folder"},
        {{"--save=", "x"}, "unexpected argument 'x'"},
        {{"--save", "-x"}, "--save needs a value"},
    };
    for (const auto& c : cases) {
        const CommandLine line = parse(c.arguments);
        EXPECT_FALSE(line.options) << c.reason;
        EXPECT_EQ(line.status, 2) << c.reason;
        EXPECT_EQ(line.err.substr(0, line.err.find('\n')), std::string("fogloom: ") + c.reason);
    }
}

TEST(OptionsTest, TheDemoTakesAWindowToDrawInFromTheFlagOrTheVariable) {
    const struct {
        std::vector<std::string> arguments;
        // The window id is passed to parseCommandLine as this text, and nullptr stands for the
        // variable being unset.
        const char* variable;  // XSCREENSAVER_WINDOW
        std::optional<std::uint32_t> window;
        bool root;
    } cases[] = {
        {{"--demo", "--window-id", "12345"}, nullptr, 12345, false},
        {{"--window-id", "0x3a0000f", "--demo"}, nullptr, 0x3a0000f, false},
        {{"--demo", "--window-id", "0x1F"}, nullptr, 0x1f, false},
        {{"--demo", "--window-id", "4294967295"}, nullptr, 0xFFFFFFFFu, false},
        {{"--demo", "--root"}, nullptr, std::nullopt, true},
        {{"--demo"}, "0x400001", 0x400001, false},
        {{"--demo", "--quiet"}, "4194305", 4194305, false},
        // The command line comes first.
        {{"--demo", "--window-id", "7"}, "0x400001", 7, false},
        {{"--demo", "--root"}, "0x400001", std::nullopt, true},
        {{"--demo", "--fullscreen"}, "0x400001", std::nullopt, false},
        // Only the demo reads the variable: the classic program stays as it is.
        {{}, "0x400001", std::nullopt, false},
        {{"--scale", "2"}, "0x400001", std::nullopt, false},
        {{"--demo"}, "", std::nullopt, false},
    };
    for (const auto& c : cases) {
        // The variable's text goes straight to the parser instead of the process environment, so
        // the cases do not depend on what the test runner sets.
        const CommandLine line = parseCommandLine(c.arguments, c.variable);
        ASSERT_TRUE(line.options) << line.err;
        // The failure message names the case by its argument count and the variable's text, or "-"
        // when it is unset.
        EXPECT_EQ(line.options->hostWindow, c.window) << c.arguments.size() << " " << (c.variable ? c.variable : "-");
        EXPECT_EQ(line.options->onRoot, c.root);
        // hosted() is expected to be true exactly when there is a window id or drawing on the root
        // window.
        EXPECT_EQ(line.options->hosted(), c.window.has_value() || c.root);
        EXPECT_EQ(line.out + line.err, "");
    }
}

TEST(OptionsTest, AVariableThatHoldsNoWindowIdIsOneLineAndStatus2) {
    // An empty variable counts as unset, as the last case above shows, but these texts are not
    // window ids: "0x" has no digits, "-1" is negative and the last one is larger than any 32-bit
    // id.
    for (const char* variable : {"screen", "0x", "-1", "99999999999"}) {
        const CommandLine line = parseCommandLine({"--demo"}, variable);
        EXPECT_FALSE(line.options);
        EXPECT_EQ(line.status, 2);
        EXPECT_EQ(line.out, "");
        // Standard error is compared whole, so this refusal is one line and, unlike a bad option,
        // is not followed by the usage.
        EXPECT_EQ(line.err, std::string("fogloom: XSCREENSAVER_WINDOW holds no window id: '") + variable + "'\n");
    }
}

TEST(OptionsTest, SaveFolderMustBeWritable) {
    // Where folder permissions do not bind, "/" can be written to, and there is nothing to refuse.
    if (!testing::folderPermissionsBind()) GTEST_SKIP() << "every folder is writable here (root, or Windows)";
    // The root folder already exists, so the refusal can only come from the writability check.
    const CommandLine line = parse({"--save", "/"});
    EXPECT_EQ(line.status, 2);
    EXPECT_EQ(line.err.substr(0, line.err.find('\n')), "fogloom: cannot save pictures in /: permission denied");
}

TEST(OptionsTest, FullscreenTakesTheScaleAskedForAndOtherwiseTheLargest) {
    const struct {
        std::vector<std::string> arguments;
        // A full screen with no --scale leaves scale at 0, and the size is settled later against
        // the display; a scale given explicitly is kept in either argument order.
        int scale;  // 0: the largest whole scale the display holds
    } cases[] = {
        {{"--fullscreen"}, 0},
        {{"--fullscreen", "--scale", "1"}, 1},
        {{"--scale", "3", "--fullscreen"}, 3},
        {{"--scale", "3"}, 3},
    };
    for (const auto& c : cases) {
        const CommandLine line = parse(c.arguments);
        ASSERT_TRUE(line.options) << line.err;
        EXPECT_EQ(line.options->scale, c.scale) << c.arguments.front();
    }
}

// A fresh temporary folder for the save folder's tests, removed with everything in it.
class SaveFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = testing::newTemporaryFolder("fogloom-options");
        // newTemporaryFolder gives an empty string when it fails, and the assertion stops the test
        // before any path is built on it.
        ASSERT_NE(folder_, "");
    }
    // Removing the whole tree also clears the folders that parsing makes under it.
    void TearDown() override { std::filesystem::remove_all(folder_); }
    // The folder with `depth` more folders of 200 letters each below it.
    std::string deep(int depth) const {
        std::string path = folder_;
        for (int i = 0; i < depth; ++i) path += "/" + std::string(200, static_cast<char>('a' + i % 26));
        return path;
    }
    std::string folder_;
};

TEST_F(SaveFolderTest, AMissingFolderIsMadeWithItsParents) {
    // The three wanted folders are a new child, a chain of three new folders with a trailing
    // slash, and a very long chain; saveFolder must keep each one exactly as given.
    for (const std::string& wanted : {folder_ + "/pictures", folder_ + "/a/b/c/", deep(19)}) {
        // Only paths longer than 259 characters are skipped, and only on a system whose paths end
        // there, so the short cases run everywhere.
        if (wanted.size() > 259 && !testing::pathsOfPosixLength()) continue;  // beyond the system's paths
        const CommandLine line = parse({"--save", wanted});
        ASSERT_TRUE(line.options) << line.err;
        EXPECT_EQ(line.options->saveFolder, wanted);
        // The failure message gives the path's length, since the long case is the one likely to
        // fail.
        EXPECT_TRUE(std::filesystem::is_directory(wanted)) << wanted.size() << " characters";
        EXPECT_EQ(line.out + line.err, "");
    }
}

TEST_F(SaveFolderTest, AFolderGivenWithEqualsMayStartWithADash) {
    const std::filesystem::path here = std::filesystem::current_path();
    // The process's current folder moves into the temporary folder so that the relative "-x" is
    // made there.
    std::filesystem::current_path(folder_);
    const CommandLine line = parse({"--save=-x"});
    // Read before changing back, because "-x" is relative to the current folder.
    const bool made = std::filesystem::is_directory("-x");
    // Restored before any assertion, since a failing ASSERT returns at once and would otherwise
    // leave the process in the temporary folder.
    std::filesystem::current_path(here);
    ASSERT_TRUE(line.options) << line.err;
    EXPECT_EQ(line.options->saveFolder, "-x");
    EXPECT_TRUE(made);
}

TEST_F(SaveFolderTest, NothingIsMadeWhenTheCommandLineIsOtherwiseWrongOrOnlyAsks) {
    const std::string wanted = folder_ + "/pictures";
    // The folder is made only when the whole command line is accepted and leads to running: a
    // later error, a --hold without --demo, an unknown option, help and version all leave it
    // unmade.
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"--save", wanted, "--scale", "0"},
             {"--save", wanted, "--hold", "2"},
             {"--save", wanted, "--colour"},
             {"--save", wanted, "--help"},
             {"--version", "--save", wanted},
         }) {
        parse(arguments);
        // arguments[2] is the argument that sets the case apart, or the folder for the --version
        // case.
        EXPECT_FALSE(std::filesystem::exists(wanted)) << arguments[2];
    }
}

TEST_F(SaveFolderTest, AFolderTooLongForThePicturesNamesIsRefusedAtStart) {
    // 20 folders of 200 letters: the folder itself is a valid path, a picture's name in it is not.
    if (!testing::pathsOfPosixLength()) GTEST_SKIP() << "the system's paths end at 259 characters";
    // deep(20) is itself a valid path, but a picture's name inside it is too long, so the refusal
    // comes from checking the longest name that will be written.
    const std::string tooLong = deep(20);
    for (const bool exists : {false, true}) {
        // The second round makes the folder first, so the refusal does not depend on the folder
        // being missing.
        if (exists) std::filesystem::create_directories(tooLong);
        const CommandLine line = parse({"--save", tooLong});
        EXPECT_FALSE(line.options);
        EXPECT_EQ(line.status, 2);
        EXPECT_EQ(line.err.substr(0, line.err.find('\n')),
                  "fogloom: cannot save pictures in " + tooLong + ": file name too long");
        // In the first round the refused folder must not have been created on the way to the
        // refusal.
        EXPECT_EQ(std::filesystem::exists(tooLong), exists) << "made although refused";
    }
}

class OptionsTurnTest : public testing::HeadlessTest {
protected:
    void TearDown() override {
        // Empties state_'s work images before HeadlessTest's own teardown runs; the tests that use
        // a local state do the same before closeScreen.
        state_.images = WorkImages();
        HeadlessTest::TearDown();
    }
    ProgramState state_;
};

TEST_F(OptionsTurnTest, SeedStartsTheGeneratorAsTheRenderToolDoes) {
    const struct {
        long long seed;
        double value;
    } cases[] = {{7, 7}, {0, 0}, {-5, -5}, {2147483648LL, -2147483648.0}, {4294967295LL, -1}};
    for (const auto& c : cases) {
        state_.options.seed = c.seed;
        // The same state_ is started once per case, and each start has to reseed the generator
        // from the new seed.
        startProgram(state_);
        platform::Rand15 expected;
        seedRandom(expected, c.value);
        EXPECT_EQ(state_.random.state(), expected.state()) << c.seed;
    }
}

TEST_F(OptionsTurnTest, ADemoWithoutASeedStartsFromTheSystemsEntropyAndTheMenusFromTheClock) {
    // Started at one reading of the clock: the menu program's starts are the clock's and
    // equal, the demo's differ in both of its generators.
    platform_.setClock(5000.25);
    ProgramState menus[2], demos[2];
    for (auto& state : demos) state.options.demo = true;
    for (ProgramState* state : {&menus[0], &menus[1], &demos[0], &demos[1]}) startProgram(*state);
    platform::Rand15 clock;
    // The clock reads 5000.25, and the expected start is seedRandom with 5000, so the menu program
    // seeds from the clock's whole seconds.
    seedRandom(clock, 5000);
    EXPECT_EQ(menus[0].random.state(), clock.state());
    EXPECT_EQ(menus[1].random.state(), clock.state());
    // Two menu starts at one clock reading must also agree on the demo generator.
    EXPECT_EQ(menus[0].demoRandom.state(), menus[1].demoRandom.state());
    EXPECT_NE(demos[0].random.state(), demos[1].random.state());
    EXPECT_NE(demos[0].demoRandom.state(), demos[1].demoRandom.state());
    for (const ProgramState& demo : demos) {
        EXPECT_NE(demo.random.state(), clock.state());
        // The demo generator must not be the main generator's state with one fixed XOR, since that
        // would make both come from a single start.
        EXPECT_NE(demo.demoRandom.state(), demo.random.state() ^ 0x9E3779B9u) << "two generators of one start";
    }
}

TEST_F(OptionsTurnTest, QuietMakesTheToneASilentPauseOfTheSameLength) {
    for (const bool quiet : {false, true}) {
        platform::HeadlessPlatform fresh;
        // With realPauses off, pauses are counted and summed in pausedMs instead of being waited
        // out, so the test runs at once.
        fresh.setOptions({.realPauses = false});
        const platform::InstalledPlatform installed(fresh);
        ScreenSink(quiet).beep();
        EXPECT_EQ(fresh.tones(), quiet ? 0 : 1);
        // A quiet beep plays no tone but pauses 250 ms, the same length as the tone, so timing
        // does not change under --quiet.
        EXPECT_EQ(fresh.pausedMs(), quiet ? 250 : 0);
    }
}

TEST_F(OptionsTurnTest, DemoShowsTheMenusPictureForItsChoicesAndEndsOnAKeyWhileHolding) {
    state_.options.demo = true;
    // An hour's hold keeps the finished picture on screen until the simulated user has copied it
    // and pressed a key.
    state_.options.holdSeconds = 3600;
    state_.options.seed = 7;
    startProgram(state_);
    // The demo's first choices, from a copy of its own generator.
    platform::Rand15 choices = state_.demoRandom;
    const auto recipes = shapeRecipes();
    // The first draw picks one of six recipes and the second picks a layer count: for example, a
    // draw of 0.5 gives 10 + 20 = 30 layers.
    const ShapeRecipe& recipe = recipes[static_cast<std::size_t>(randomUnit(choices) * 6)];
    const int layers = 10 + static_cast<int>(randomUnit(choices) * 41);
    ASSERT_GE(layers, 10);
    ASSERT_LE(layers, 50);

    std::vector<std::uint32_t> shown;
    std::thread user([&] {
        // The first tone marks the end of the first picture, which is then held.
        EXPECT_TRUE(testing::waitFor([&] { return platform_.tones() >= 1; })) << "no picture ended";
        {
            // The screen is read under its lock so the demo cannot draw while the pixels are
            // copied.
            std::lock_guard guard(screenState().lock);
            const PixelView screen = screenState().screen->view();
            for (int y = 0; y < PictureHeight; ++y)
                for (int x = 0; x < PictureWidth; ++x) shown.push_back(screen.get(x, y) & 0xFFFFFF);
        }
        // The key press ends the held picture and makes runDemo return.
        keyQueue().add('x');
    });
    runDemo(state_);
    user.join();
    EXPECT_EQ(platform_.tones(), 1);
    // A pause is counted for each layer painted; the hold adds none.
    EXPECT_EQ(platform_.pauses(), layers) << "one a layer; the held picture waits with no pause, asleep";
    EXPECT_EQ(platform_.windowsOpened(), 1);
    EXPECT_EQ(state_.kind, recipe.kind);
    EXPECT_EQ(state_.layerCount, layers);

    // The same kind and layer count picked on the menus, with --seed 7.
    const WorkImages images = WorkImages::allocate();
    platform::Rand15 random;
    seedRandom(random, 7);
    PictureRecorder recorder;
    // The picture is drawn with the main generator seeded with 7, while the kind and layer count
    // come from the demo generator, so the demo's picture must equal what the menus draw with
    // --seed 7.
    renderPicture(recipe, images, layers, random, recorder);
    const PixelView expected = recorder.picture();
    ASSERT_EQ(shown.size(), std::size_t{PictureWidth} * PictureHeight);
    int differing = 0;
    for (int y = 0; y < PictureHeight; ++y)
        for (int x = 0; x < PictureWidth; ++x)
            differing += shown[static_cast<std::size_t>(y) * PictureWidth + x] != (expected.get(x, y) & 0xFFFFFF);
    EXPECT_EQ(differing, 0);
}

TEST_F(OptionsTurnTest, DemoGoesOnWithNoKeyAndAKeyOrAClickEndsIt) {
    for (const bool click : {false, true}) {
        platform::HeadlessPlatform fresh;
        // Each round installs a fresh platform, so tones and pauses are counted from zero in both
        // rounds.
        fresh.setOptions({.realPauses = false});
        const platform::InstalledPlatform installed(fresh);
        ProgramState state;
        state.options.demo = true;
        state.options.holdSeconds = 0.5;
        startProgram(state);
        std::thread user([&] {
            // Two pictures came with no key pressed; act while the second is held.
            EXPECT_TRUE(testing::waitFor([&] { return fresh.tones() >= 2; })) << "no second picture";
            if (click) {
                screenFeed().pointerPressed();
            } else {
                keyQueue().add(CloseKey);
            }
        });
        runDemo(state);
        user.join();
        EXPECT_EQ(fresh.tones(), 2);
        // The demo must have taken the close key from the queue, leaving nothing for the next
        // round.
        EXPECT_EQ(keyQueue().size(), 0);
        // A local state is used here, so its images are emptied and the screen closed before the
        // next round installs another platform.
        state.images = WorkImages();
        closeScreen();
    }
}

TEST_F(OptionsTurnTest, MovingThePointerEndsTheFullScreenDemoOnly) {
    for (const bool fullscreen : {true, false}) {
        platform::HeadlessPlatform fresh;
        fresh.setOptions({.realPauses = false});
        const platform::InstalledPlatform installed(fresh);
        ProgramState state;
        state.options.demo = true;
        state.options.fullscreen = fullscreen;
        state.options.holdSeconds = 0.5;
        startProgram(state);
        std::thread user([&] {
            // The pointer moves while the first picture is held; in a window the show goes
            // on, and a key ends it while the second is held.
            EXPECT_TRUE(testing::waitFor([&] { return fresh.tones() >= 1; })) << "no picture ended";
            screenFeed().pointerMoved();
            // Full screen, the pointer move alone must end the demo, so the thread sends nothing
            // more.
            if (fullscreen) return;
            EXPECT_TRUE(testing::waitFor([&] { return fresh.tones() >= 2; })) << "no second picture";
            keyQueue().add(' ');
        });
        runDemo(state);
        user.join();
        // Windowed, the pointer move is ignored and only the key pressed during the second hold
        // ends the show.
        EXPECT_EQ(fresh.tones(), fullscreen ? 1 : 2) << (fullscreen ? "full screen" : "in a window");
        state.images = WorkImages();
        closeScreen();
    }
}

TEST_F(OptionsTurnTest, AKeyEndsTheDemosPictureUnderWayWithNoTone) {
    state_.options.demo = true;
    startProgram(state_);
    // The key is queued before the demo starts, so it is seen while the first picture is still
    // being painted.
    keyQueue().add(' ');
    runDemo(state_);
    EXPECT_EQ(platform_.tones(), 0);
    // Exactly one layer is painted and paced before the key is noticed, and the demo ends without
    // the tone that a finished picture gives.
    EXPECT_EQ(platform_.pauses(), 1) << "one layer painted and paced";
}

}  // namespace
}  // namespace fogloom

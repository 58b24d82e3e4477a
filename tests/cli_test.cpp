// The command lines' common words: what a problem is called, whole numbers, usage errors.
// (Answers written whole or said to have failed: cli_posix_test.cpp.)
#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cli/command_line.h"

namespace fogloom::cli {
namespace {

// A command line of two flags and two options with a value; `name` gets the value of --name.
std::string problemOf(const std::vector<std::string>& arguments, std::string* name = nullptr) {
    // The app is named "test" with no description; a problem that names an option names it as
    // given, such as --name, so the app's name does not appear in any expected line.
    CLI::App app{"", "test"};
    // Called with no name, set_help_flag drops CLI11's own help flag, so the -h,--help added next
    // is an ordinary flag: repeating it is fine and "--help=1" is reported like any other flag
    // given a value.
    app.set_help_flag();
    app.add_flag("-h,--help");
    app.add_flag("--quiet");
    // Both options read into plain strings, so no conversion by CLI11 can reject a value; every
    // expected problem comes from readArguments itself.
    std::string nameValue, count;
    app.add_option("--name", nameValue);
    app.add_option("--count", count);
    // readArguments gives the empty string when the arguments read cleanly, otherwise a single
    // lower-case line, as the table below shows.
    std::string problem = readArguments(app, arguments);
    // The value of --name is copied out even when a problem was found; the first test passes no
    // pointer and ignores it.
    if (name != nullptr) *name = nameValue;
    return problem;
}

// Each row is read by a fresh app from problemOf, so "given twice" can only come from repeats
// within one row.
TEST(CommandLineWordsTest, EveryProblemInOneLowerCaseLine) {
    // An empty problem means the arguments were accepted; a flag may repeat, but an option with a
    // value may not.
    const struct {
        std::vector<std::string> arguments;
        const char* problem;
    } cases[] = {
        {{}, ""},
        {{"--name", "x", "--count=2", "--quiet"}, ""},
        {{"-h", "--help", "--quiet", "--quiet"}, ""},  // a flag again says the same again
        {{"--count", "-5"}, ""},                       // a negative number is a value
        {{"--name", "\xc3\xa9t\xc3\xa9"}, ""},
        {{"--"}, ""},  // the end of the options, with nothing after it
        {{"--name", "x", "--name", "y"}, "--name was given twice"},
        {{"--name=x", "--quiet", "--name", "x"}, "--name was given twice"},
        {{"--name"}, "--name needs a value"},
        {{"--name="}, ""},  // the empty value, given with '='
        {{"--name=", "x"}, "unexpected argument 'x'"},
        {{"--name=-x", "--count=--quiet"}, ""},
        {{"--name", ""}, ""},
        {{"--name", "--count", "2"}, "--name needs a value"},
        {{"--name", "-h"}, "--name needs a value"},
        {{"--name", "x", "--name", "--quiet"}, "--name needs a value"},
        {{"--quiet=no"}, "--quiet takes no value"},
        {{"--help=1"}, "--help takes no value"},
        {{"-x"}, "unknown option -x"},
        {{"-x", "2"}, "unknown option -x"},
        {{"-hx"}, "unknown option -x"},
        {{"-x=1"}, "unknown option -x=1"},
        {{"--colour=red", "--name"}, "--name needs a value"},  // CLI11's own problems come first
        {{"--colour=red"}, "unknown option --colour"},
        {{"--nam", "x"}, "unknown option --nam"},
        {{"picture.png", "--colour"}, "unexpected argument 'picture.png'"},
        {{"-5"}, "unexpected argument '-5'"},
        {{"-"}, "unexpected argument '-'"},
        {{"--", "--name", "x"}, "unexpected argument '--name'"},
    };
    // One loop checks every row, so the argument vector is printed to tell which row failed.
    for (const auto& c : cases) EXPECT_EQ(problemOf(c.arguments), c.problem) << ::testing::PrintToString(c.arguments);
}

// Each row here must read without any problem, and the value stored for --name is compared too.
TEST(CommandLineWordsTest, AValueGivenWithEqualsIsThatValueWhateverItHolds) {
    const struct {
        std::vector<std::string> arguments;
        const char* name;
    } cases[] = {
        {{"--name=x"}, "x"},
        {{"--name=-x"}, "-x"},
        {{"--name=--quiet"}, "--quiet"},
        {{"--name=--"}, "--"},
        {{"--name="}, ""},
        {{"--name= 2"}, " 2"},
        {{"--name=a=b"}, "a=b"},
        {{"--name", ""}, ""},
        {{"--name", "-5"}, "-5"},
        {{"--name", " x"}, " x"},
        {{"--quiet", "--name", "x", "--"}, "x"},
    };
    for (const auto& c : cases) {
        // The "(none)" start shows a row where --name was never stored apart from one that stored
        // the empty value.
        std::string name = "(none)";
        EXPECT_EQ(problemOf(c.arguments, &name), "") << ::testing::PrintToString(c.arguments);
        EXPECT_EQ(name, c.name) << ::testing::PrintToString(c.arguments);
    }
}

// Values judged as they are read: their problem comes before those of the arguments around
// them, but after a value that is missing.
TEST(CommandLineWordsTest, ValuesAreJudgedAsTheyAreRead) {
    // Built anew for each row, so nothing read in one row carries over to the next.
    const auto problem = [](const std::vector<std::string>& arguments) {
        CLI::App app{"", "test"};
        app.set_help_flag();
        app.add_flag("--quiet");
        std::string count, colour;
        // The range -3 to 9 is inclusive: "-3" passes, while "10" is named with the range in the
        // message; "-x" after --count is read as a missing value, not as a bad number.
        takesWholeNumber(*app.add_option("--count", count), -3, 9);
        // The description "red or blue" goes into the message as given; the predicate compares
        // exactly, so "Red" fails.
        takes(*app.add_option("--colour", colour), "red or blue",
              [](std::string_view text) { return text == "red" || text == "blue"; });
        return readArguments(app, arguments);
    };
    // Rows pair a bad value with later arguments to show which problem is reported first.
    const struct {
        std::vector<std::string> arguments;
        const char* problem;
    } cases[] = {
        {{"--count", "-3", "--colour=blue"}, ""},
        {{"--count", "10"}, "--count takes a whole number from -3 to 9, not '10'"},
        {{"--count="}, "--count takes a whole number from -3 to 9, not ''"},
        {{"--count", ""}, "--count takes a whole number from -3 to 9, not ''"},
        {{"--count=", "2"}, "--count takes a whole number from -3 to 9, not ''"},
        {{"--count= 2"}, "--count takes a whole number from -3 to 9, not ' 2'"},
        {{"--count=-x"}, "--count takes a whole number from -3 to 9, not '-x'"},
        {{"--colour", "green", "picture"}, "--colour takes red or blue, not 'green'"},
        {{"--colour", "red", "--colour", "Red"}, "--colour takes red or blue, not 'Red'"},
        {{"--colour", "red", "--colour", "blue"}, "--colour was given twice"},
        {{"--colour", "green", "--count"}, "--count needs a value"},
        {{"--count", "-x"}, "--count needs a value"},
    };
    // The lambda returns the problem line, empty when the arguments are accepted.
    for (const auto& c : cases) EXPECT_EQ(problem(c.arguments), c.problem) << ::testing::PrintToString(c.arguments);
}

// wholeNumber gives nullopt for anything but decimal digits, with a leading minus only where low
// is negative. Leading zeros are kept ("007" is 7), and both ends of the range are allowed. No
// spaces, plus sign, exponent or non-ASCII digits are accepted.
TEST(CommandLineWordsTest, WholeNumbersWrittenInFull) {
    const struct {
        const char* text;
        long long low, high;
        std::optional<long long> value;
    } cases[] = {
        {"7", 1, 8, 7},
        {"1", 1, 8, 1},
        {"8", 1, 8, 8},
        {"-2147483648", -2147483648LL, 4294967295LL, -2147483648LL},
        {"4294967295", -2147483648LL, 4294967295LL, 4294967295LL},
        {"0", 1, 8, std::nullopt},
        {"9", 1, 8, std::nullopt},
        {"", 1, 8, std::nullopt},
        {"+7", 1, 8, std::nullopt},
        {" 7", 1, 8, std::nullopt},
        {"7 ", 1, 8, std::nullopt},
        {"7.0", 1, 8, std::nullopt},
        {"0x7", 0, 8, std::nullopt},
        {"99999999999999999999", 0, 8, std::nullopt},
        {"007", 1, 8, 7},
        {"-0", -1, 8, 0},
        {"-0", 0, 8, std::nullopt},  // no sign where the range has no negative numbers
        {"-5", 1, 8, std::nullopt},
        {"-", -8, 8, std::nullopt},
        {"--7", -8, 8, std::nullopt},
        {"- 7", -8, 8, std::nullopt},
        {"+-7", -8, 8, std::nullopt},
        {"\t7", 1, 8, std::nullopt},
        {"7\n", 1, 8, std::nullopt},
        {"1e0", 1, 8, std::nullopt},
        {"7-", 1, 8, std::nullopt},
        {"\xd9\xa3", 1, 8, std::nullopt},      // an Arabic-Indic three
        {"\xef\xbc\x97", 1, 8, std::nullopt},  // a full-width seven
    };
    // The text is quoted in the failure message so that leading or trailing spaces and control
    // characters stay visible.
    for (const auto& c : cases) EXPECT_EQ(wholeNumber(c.text, c.low, c.high), c.value) << "'" << c.text << "'";
}

// Window ids and generator states: decimal as above, or hexadecimal after 0x.
TEST(CommandLineWordsTest, WholeNumbersInDecimalOrHexadecimal) {
    // The largest unsigned 32-bit value: "0xFFFFFFFF" and "4294967295" reach it, and one more in
    // either form is rejected.
    constexpr long long Most = 0xFFFFFFFFLL;
    const struct {
        const char* text;
        std::optional<long long> value;
    } cases[] = {
        {"42", 42},
        {"0x2a00007", 0x2a00007},
        {"0X2A00007", std::nullopt},  // "0x", lower case, as the page takes it
        {"-0", std::nullopt},
        {"0xFFFFFFFF", Most},
        {"4294967295", Most},
        {"0x0", 0},
        {"0", 0},
        {"0x100000000", std::nullopt},
        {"4294967296", std::nullopt},
        {"0x", std::nullopt},
        {"0x1g", std::nullopt},
        {"0x-5", std::nullopt},
        {"0x+5", std::nullopt},
        {"0x 5", std::nullopt},
        {"-5", std::nullopt},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"0xFFFFFFFFFFFFFFFFFF", std::nullopt},
        {"0x00000001", 1},
        {"0xaBc", 0xabc},
        {"007", 7},
        {" 0x5", std::nullopt},
        {"0x5 ", std::nullopt},
        {"+0x5", std::nullopt},
        {"-0x5", std::nullopt},
        {"+5", std::nullopt},
        {"x5", std::nullopt},
        {"0b101", std::nullopt},
        {"5h", std::nullopt},
        {"0x5.0", std::nullopt},
    };
    // With low at 0 no sign is accepted, not even on zero. Only a lower-case "0x" prefix switches
    // to hexadecimal, while the hex digits themselves may be either case ("0xaBc" is 0xabc).
    for (const auto& c : cases) EXPECT_EQ(wholeOrHexNumber(c.text, 0, Most), c.value) << "'" << c.text << "'";
}

// Seconds (--hold): decimal digits with an optional fraction, nothing else.
TEST(CommandLineWordsTest, SecondsAreDecimalWithAnOptionalFraction) {
    // The limit of 86400 is compared by value: "86400.0" passes, while "86400.5" and "100000"
    // fail.
    const struct {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"5", 5.0},
        {"0", 0.0},
        {"2.5", 2.5},
        {"0.001", 0.001},
        {"007.50", 7.5},
        {"86400", 86400.0},
        {"86400.0", 86400.0},
        {"86400.5", std::nullopt},
        {"100000", std::nullopt},
        {"", std::nullopt},
        {" 5", std::nullopt},
        {"5 ", std::nullopt},
        {"+5", std::nullopt},
        {"-1", std::nullopt},
        {"-0", std::nullopt},
        {"0x10", std::nullopt},
        {"1e2", std::nullopt},
        {"1E2", std::nullopt},
        {"nan", std::nullopt},
        {"inf", std::nullopt},
        {".5", std::nullopt},
        {"5.", std::nullopt},
        {"2,5", std::nullopt},
        {"1.2.3", std::nullopt},
        {"\xef\xbc\x95", std::nullopt},  // a full-width five
    };
    // A fraction needs digits on both sides of the point, so ".5" and "5." fail, as do a comma, a
    // sign, an exponent and the words nan and inf.
    for (const auto& c : cases) EXPECT_EQ(seconds(c.text, 86400), c.value) << "'" << c.text << "'";
}

// The message is the program name, a colon, the reason and a newline, followed by the usage text
// unchanged, which brings its own final newline.
TEST(CommandLineWordsTest, AUsageErrorIsTheReasonThenTheUsage) {
    EXPECT_EQ(usageError("fogloom", "unknown option -s", "usage: fogloom [--scale N]\n"),
              "fogloom: unknown option -s\nusage: fogloom [--scale N]\n");
}

}  // namespace
}  // namespace fogloom::cli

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

// A command line of two flags and two options with a value.
std::string problemOf(const std::vector<std::string>& arguments) {
    CLI::App app{"", "test"};
    app.set_help_flag();
    app.add_flag("-h,--help");
    app.add_flag("--quiet");
    std::string name, count;
    app.add_option("--name", name);
    app.add_option("--count", count);
    return readArguments(app, arguments);
}

TEST(CommandLineWordsTest, EveryProblemInOneLowerCaseLine) {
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
        {{"--name="}, "--name needs a value"},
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
    for (const auto& c : cases) EXPECT_EQ(problemOf(c.arguments), c.problem) << ::testing::PrintToString(c.arguments);
}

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
    };
    for (const auto& c : cases) EXPECT_EQ(wholeNumber(c.text, c.low, c.high), c.value) << "'" << c.text << "'";
}

// Window ids and generator states: decimal as above, or hexadecimal after 0x.
TEST(CommandLineWordsTest, WholeNumbersInDecimalOrHexadecimal) {
    constexpr long long Most = 0xFFFFFFFFLL;
    const struct {
        const char* text;
        std::optional<long long> value;
    } cases[] = {
        {"42", 42},
        {"0x2a00007", 0x2a00007},
        {"0X2A00007", 0x2a00007},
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
    };
    for (const auto& c : cases) EXPECT_EQ(wholeOrHexNumber(c.text, 0, Most), c.value) << "'" << c.text << "'";
}

TEST(CommandLineWordsTest, AUsageErrorIsTheReasonThenTheUsage) {
    EXPECT_EQ(usageError("fogloom", "unknown option -s", "usage: fogloom [--scale N]\n"),
              "fogloom: unknown option -s\nusage: fogloom [--scale N]\n");
}

}  // namespace
}  // namespace fogloom::cli

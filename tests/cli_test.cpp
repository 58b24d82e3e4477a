// The command lines' common words: what a problem is called, whole numbers, and answers
// that are either written whole or said to have failed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>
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

// What answer() did in a child whose stdout is `output` (-1: a pipe nobody reads): its
// status, and what reached stdout and stderr.
struct Answered {
    int status = -1;
    std::string out, err;
};

std::string contents(std::FILE* file) {
    std::string text;
    std::rewind(file);
    for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
    return text;
}

Answered answerIn(const char* output, const std::string& text, bool outputClosed) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        int target = -1;
        if (output == nullptr) {
            int ends[2];
            if (pipe(ends) != 0) _exit(90);
            close(ends[0]);
            target = ends[1];
            std::signal(SIGPIPE, SIG_IGN);
        } else {
            target = std::string(output) == "file" ? fileno(out) : open(output, O_WRONLY);
        }
        if (target < 0 || dup2(target, 1) != 1 || dup2(fileno(err), 2) != 2) _exit(91);
        _exit(answer("test", text, outputClosed));
    }
    int status = 0;
    waitpid(child, &status, 0);
    Answered answered{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), contents(out), contents(err)};
    std::fclose(out);
    std::fclose(err);
    return answered;
}

TEST(CommandLineWordsTest, AnAnswerIsWrittenWholeOrSaidToHaveFailed) {
    const std::string small = "usage: test\n";
    const std::string large(100000, 'x');  // more than one buffer's worth
    for (const std::string& text : {small, large}) {
        const Answered written = answerIn("file", text, false);
        EXPECT_EQ(written.status, 0);
        EXPECT_EQ(written.out, text);
        EXPECT_EQ(written.err, "");

        const Answered full = answerIn("/dev/full", text, false);
        EXPECT_EQ(full.status, 1);
        EXPECT_EQ(full.err, "test: cannot write to standard output: no space left on device\n");

        const Answered unread = answerIn(nullptr, text, false);
        EXPECT_EQ(unread.status, 1);
        EXPECT_EQ(unread.err, "test: cannot write to standard output: broken pipe\n");

        // Closed at start and put on a file since: nothing is written where nobody reads.
        const Answered closed = answerIn("file", text, true);
        EXPECT_EQ(closed.status, 1);
        EXPECT_EQ(closed.out, "");
        EXPECT_EQ(closed.err, "test: cannot write to standard output: it is closed\n");
    }
}

TEST(CommandLineWordsTest, AUsageErrorIsTheReasonThenTheUsage) {
    EXPECT_EQ(usageError("fogloom", "unknown option -s", "usage: fogloom [--scale N]\n"),
              "fogloom: unknown option -s\nusage: fogloom [--scale N]\n");
}

}  // namespace
}  // namespace fogloom::cli

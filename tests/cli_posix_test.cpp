// Answers of the command lines that are either written whole or said to have failed, in a
// child process whose standard output is a file, a full device, a pipe nobody reads, or was
// closed at start.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "cli/command_line.h"

namespace fogloom::cli {
namespace {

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

}  // namespace
}  // namespace fogloom::cli

// The process's standard descriptors, however it was started.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/system/process.h"

namespace fogloom::platform {
namespace {

// Runs `body` in a child started with the descriptors `closed` closed; returns the child's
// exit status (a signal gives 128 + its number).
template <typename Body>
int inChild(const std::vector<int>& closed, Body body) {
    // The child ends with _exit, so exit handlers and the stdio buffers it inherited from the
    // parent are not run or flushed a second time.
    const pid_t child = fork();
    if (child == 0) {
        for (const int fd : closed) close(fd);
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal reports 128 plus its number; for example SIGPIPE, which is 13,
    // gives 141.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The descriptor must be a character device with the same device number as /dev/null.
bool isDevNull(int fd) {
    struct stat held {
    }, null{};
    return fstat(fd, &held) == 0 && stat("/dev/null", &null) == 0 && held.st_rdev == null.st_rdev &&
           S_ISCHR(held.st_mode);
}

TEST(ProcessTest, ClosedStandardDescriptorsOpenOnDevNull) {
    // {0, 2} leaves descriptor 1 open between two closed ones, so each closed slot has to be
    // filled on its own.
    const std::vector<std::vector<int>> cases = {{0}, {1}, {2}, {0, 2}, {0, 1, 2}};
    for (const auto& closed : cases) {
        const int status = inChild(closed, [&] {
            const ClosedStreams said = guardStandardStreams();
            // Indexed by descriptor number; the 50 + fd, 10 + fd and 20 results each name the
            // check that failed.
            const bool wasClosed[] = {said.input, said.output, said.error};
            for (int fd = 0; fd <= 2; ++fd)
                if (wasClosed[fd] != (std::find(closed.begin(), closed.end(), fd) != closed.end())) return 50 + fd;
            for (const int fd : closed)
                if (!isDevNull(fd)) return 10 + fd;
            // What the program opens next lands above the standard descriptors.
            const int next = open("/dev/null", O_RDONLY);
            // A standard descriptor left closed would be the lowest free number, and open would
            // return it.
            return next > 2 ? 0 : 20;
        });
        EXPECT_EQ(status, 0) << "closed: " << ::testing::PrintToString(closed);
    }
}

TEST(ProcessTest, OpenDescriptorsAreLeftAlone) {
    const int status = inChild({}, [] {
        int pipeFds[2];
        // Descriptor 2 becomes the pipe's write end, open but not /dev/null; 30 marks a failed
        // setup.
        if (pipe(pipeFds) != 0 || dup2(pipeFds[1], 2) != 2) return 30;
        guardStandardStreams();
        if (isDevNull(2)) return 31;
        // The read end is still open, so the one-byte write succeeds.
        return write(2, "x", 1) == 1 ? 0 : 32;
    });
    EXPECT_EQ(status, 0);
}

TEST(ProcessTest, AWriteToAPipeNobodyReadsFailsInsteadOfEndingTheProcess) {
    const int status = inChild({}, [] {
        guardStandardStreams();
        int pipeFds[2];
        if (pipe(pipeFds) != 0) return 40;
        // With the only read end closed, a write without the guard raises SIGPIPE and the child
        // ends with 141.
        close(pipeFds[0]);
        const auto written = write(pipeFds[1], "x", 1);
        return written == -1 && errno == EPIPE ? 0 : 41;
    });
    EXPECT_EQ(status, 0) << "128 + 13 is SIGPIPE";
}

}  // namespace
}  // namespace fogloom::platform

#include "platform/process.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>

namespace fogloom::platform {

ClosedStreams guardStandardStreams() {
    ClosedStreams closed;
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1) continue;
        (fd == 0 ? closed.input : fd == 1 ? closed.output : closed.error) = true;
        // open() takes the lowest free descriptor, which is this one.
        const int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) {
            dup2(null, fd);
            close(null);
        }
    }
    std::signal(SIGPIPE, SIG_IGN);
    return closed;
}

}  // namespace fogloom::platform

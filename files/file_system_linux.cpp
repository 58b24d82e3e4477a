// The files library's calls on Linux: folders held as O_PATH descriptors, unnamed temporaries
// (O_TMPFILE) linked in by linkat, and renameat2 for names that must not be replaced.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "files/file_system.h"
#include "files/file_system_posix.h"

namespace fogloom::files::system {

const char PathSeparators[] = "/";

std::string errorText(int error) {
    if (error == EDQUOT) return "disk quota exceeded";
    char text[256] = {};
    // GNU strerror_r: the text may be returned without touching the buffer.
    std::string reason = ::strerror_r(error, text, sizeof text);
    for (char& c : reason) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return reason;
}

int Handle::close() {
    if (native_ == NoHandle) return 0;
    const int fd = static_cast<int>(std::exchange(native_, NoHandle));
    // Linux releases the descriptor even when close reports EINTR.
    return ::close(fd) == 0 || errno == EINTR ? 0 : failure();
}

int openFolder(const std::string& path, Handle& folder) {
    const int fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return failure();
    folder = Handle(fd);
    return 0;
}

int createUnnamed(const Handle& folder, Handle& file) {
    // Linked in through /proc: without it (a bare chroot), the hidden names serve instead of
    // a file that might never get its name.
    if (::access("/proc/self/fd", X_OK) != 0) return EOPNOTSUPP;
    const int fd = ::openat(descriptor(folder), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) return failure();
    file = Handle(fd);
    return 0;
}

bool unnamedUnsupported(int error) {
    // EISDIR: a kernel older than O_TMPFILE reads it as O_DIRECTORY.
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

int createNamed(const Handle& folder, const std::string& name, Handle& file) {
    const int fd = ::openat(descriptor(folder), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) return failure();
    file = Handle(fd);
    return 0;
}

int openInPlace(const std::string& path, Handle& file) {
    // Non-blocking: opening a pipe must not wait for a reader, nor a device for its line.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return failure();
    file = Handle(fd);
    return 0;
}

int writeAll(const Handle& file, const void* data, std::size_t size, const std::atomic<int>* stop) {
    const auto* next = static_cast<const char*>(data);
    const auto stopped = [&] { return stop != nullptr && stop->load() != 0; };
    while (size > 0) {
        const ssize_t written = ::write(descriptor(file), next, size);
        if (written < 0) {
            if (errno == EINTR) {
                if (stopped()) return ECANCELED;
                continue;
            }
            if (errno != EAGAIN) return failure();
            // A full pipe: wait for room, looking at `stop` now and then.
            pollfd room{descriptor(file), POLLOUT, 0};
            while (::poll(&room, 1, 100) <= 0) {
                if (stopped()) return ECANCELED;
            }
            continue;
        }
        if (written == 0) return EIO;
        next += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

int startWriteback(const Handle& file) {
    if (::sync_file_range(descriptor(file), 0, 0, SYNC_FILE_RANGE_WRITE) == 0) return 0;
    // Pipes, devices and file systems without it: the sync that follows does all.
    return errno == ESPIPE || errno == EINVAL || errno == ENOSYS ? 0 : failure();
}

int syncFolder(const Handle& folder) {
    // The folder is held as a path only (O_PATH), which can't be synced: it is opened for that.
    const int fd = ::openat(descriptor(folder), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return failure();
    const int result = ::fsync(fd) == 0 ? 0 : failure();
    ::close(fd);
    return result;
}

int linkUnnamed(const Handle& file, const Handle& folder, const std::string& name) {
    // Through /proc, which needs no privilege; without /proc mounted, by the descriptor itself.
    const std::string self = "/proc/self/fd/" + std::to_string(descriptor(file));
    if (::linkat(AT_FDCWD, self.c_str(), descriptor(folder), name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    const int first = failure();
    if (first != ENOENT) return first;
    if (::linkat(descriptor(file), "", descriptor(folder), name.c_str(), AT_EMPTY_PATH) == 0) return 0;
    const int second = failure();
    return second == EPERM || second == EINVAL ? first : second;
}

int renameReplacing(const Handle& folder, const std::string& from, const std::string& to) {
    return ::renameat(descriptor(folder), from.c_str(), descriptor(folder), to.c_str()) == 0 ? 0 : failure();
}

int renameNoReplace(const Handle& folder, const std::string& from, const std::string& to) {
    const int dir = descriptor(folder);
    if (::renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    int error = failure();
    if (error != EINVAL && error != ENOSYS) return error;
    // No such rename here: a second name is given only where none is (then the first goes).
    if (::linkat(dir, from.c_str(), dir, to.c_str(), 0) == 0) {
        ::unlinkat(dir, from.c_str(), 0);
        return 0;
    }
    error = failure();
    if (error != EPERM && error != EOPNOTSUPP && error != EMLINK) return error;
    // No hard links either: the name is claimed by an empty file of our own, then replaced.
    const int claim = ::openat(dir, to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
    if (claim < 0) return failure();
    ::close(claim);
    if (::renameat(dir, from.c_str(), dir, to.c_str()) == 0) return 0;
    error = failure();
    ::unlinkat(dir, to.c_str(), 0);
    return error;
}

int linkName(const Handle& folder, const std::string& from, const std::string& to) {
    const int dir = descriptor(folder);
    return ::linkat(dir, from.c_str(), dir, to.c_str(), 0) == 0 ? 0 : failure();
}

int removeName(const Handle& folder, const std::string& name) {
    return ::unlinkat(descriptor(folder), name.c_str(), 0) == 0 ? 0 : failure();
}

int readAll(const std::string& path, std::vector<std::uint8_t>& bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return failure();
    std::uint8_t chunk[65536];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const int error = failure();
            ::close(fd);
            return error;
        }
        if (got == 0) break;
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    ::close(fd);
    return 0;
}

int makeFolder(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0 ? 0 : failure(); }

}  // namespace fogloom::files::system

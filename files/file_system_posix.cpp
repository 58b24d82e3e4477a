// The files library's calls that are the same on every POSIX system this program is built for
// (Linux, and emscripten's file system in the browser); each system's own calls are in its
// file (file_system_linux.cpp, file_system_web.cpp).
#include "files/file_system_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace fogloom::files::system {
namespace {

// Whether `info` is the pipe that the program's own standard output goes into (the browser's
// never is one).
bool isOwnOutput(const struct stat& info) {
    struct stat output {};
    return ::fstat(STDOUT_FILENO, &output) == 0 && S_ISFIFO(output.st_mode) && output.st_dev == info.st_dev &&
           output.st_ino == info.st_ino;
}

}  // namespace

bool isSink(dev_t device) {
    for (const char* name : {"/dev/null", "/dev/zero", "/dev/full"}) {
        struct stat known {};
        if (::stat(name, &known) == 0 && S_ISCHR(known.st_mode) && known.st_rdev == device) return true;
    }
    return false;
}

std::size_t rootLength(const std::string& path) { return !path.empty() && path[0] == '/' ? 1 : 0; }

std::string systemPath(const std::string& path) { return path; }

std::string nameKey(const std::string& name) { return name; }

std::string nameProblem(const std::string&) { return ""; }

// A leading dot hides a name: there is no mark to give or take.
int setHidden(const Handle&, const std::string&, bool) { return 0; }

int duplicate(const Handle& handle, Handle& copy) {
    int fd = ::fcntl(descriptor(handle), F_DUPFD_CLOEXEC, 0);
    if (fd < 0 && errno == EINVAL) fd = ::dup(descriptor(handle));  // a file system without it
    if (fd < 0) return failure();
    copy = Handle(fd);
    return 0;
}

int canMakeFilesIn(const std::string& path) { return ::access(path.c_str(), W_OK | X_OK) == 0 ? 0 : failure(); }

int kindOf(const std::string& path, Kind& kind, bool& link) {
    // Most targets are no links: one call tells all about them.
    struct stat info {};
    link = false;
    const auto missing = [&] {
        if (errno != ENOENT) return failure();
        kind = Kind::Missing;
        return 0;
    };
    if (::lstat(path.c_str(), &info) != 0) return missing();
    if (S_ISLNK(info.st_mode)) {
        link = true;
        if (::stat(path.c_str(), &info) != 0) return missing();
    }
    if (S_ISREG(info.st_mode)) {
        kind = Kind::File;
    } else if (S_ISDIR(info.st_mode)) {
        kind = Kind::Folder;
    } else if (S_ISCHR(info.st_mode)) {
        kind = isSink(info.st_rdev) ? Kind::Sink : Kind::Device;
    } else if (S_ISFIFO(info.st_mode)) {
        kind = isOwnOutput(info) ? Kind::OwnOutput : Kind::Pipe;
    } else if (S_ISSOCK(info.st_mode)) {
        kind = Kind::Socket;
    } else {
        kind = Kind::Device;
    }
    return 0;
}

int readLink(const std::string& path, std::string& text) {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (length < 0) return failure();
        if (static_cast<std::size_t>(length) < buffer.size()) {
            text.assign(buffer.data(), static_cast<std::size_t>(length));
            return 0;
        }
        buffer.resize(buffer.size() * 2);
    }
}

int lookUp(const Handle& folder, const std::string& name, bool& exists, bool& regular, unsigned& mode) {
    struct stat info {};
    exists = regular = false;
    if (::fstatat(descriptor(folder), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? 0 : failure();
    exists = true;
    regular = S_ISREG(info.st_mode);
    mode = info.st_mode & 07777;
    return 0;
}

int setMode(const Handle& file, unsigned mode) {
    return ::fchmod(descriptor(file), static_cast<mode_t>(mode)) == 0 ? 0 : failure();
}

int identity(const std::string& path, std::string& key) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return failure();
    key = std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
    return 0;
}

int sync(const Handle& file) { return ::fsync(descriptor(file)) == 0 ? 0 : failure(); }

}  // namespace fogloom::files::system

// The files library's calls in the browser (emscripten's file system, in the page's memory).
// It has no unnamed files, no hard links and no rename that refuses to replace, so files are
// written under a hidden name beside their target and renamed over it, and a name is claimed
// by looking before renaming. Only this program reaches this file system, so that look and
// the rename after it are made one step by holding `names` across every call that makes,
// renames or removes a name.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "files/file_system.h"
#include "files/file_system_posix.h"

namespace fogloom::files::system {
namespace {

std::mutex names;

bool present(int dir, const std::string& name, int& error) {
    struct stat info {};
    error = 0;
    if (::fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) return true;
    if (errno != ENOENT) error = failure();
    return false;
}

}  // namespace

const char PathSeparators[] = "/";

std::string errorText(int error) {
    char text[256] = {};
    // musl's strerror_r is the XSI one: it fills the buffer.
    if (::strerror_r(error, text, sizeof text) != 0) std::snprintf(text, sizeof text, "error %d", error);
    std::string reason = text;
    for (char& c : reason) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return reason;
}

int readAll(const std::string& path, std::vector<std::uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return failure();
    std::uint8_t chunk[65536];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    const int error = std::ferror(file) ? failure() : 0;
    std::fclose(file);
    return error;
}

int Handle::close() {
    if (native_ == NoHandle) return 0;
    const int fd = static_cast<int>(std::exchange(native_, NoHandle));
    return ::close(fd) == 0 ? 0 : failure();
}

int openFolder(const std::string& path, Handle& folder) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return failure();
    folder = Handle(fd);
    return 0;
}

int createUnnamed(const Handle&, Handle&) { return EOPNOTSUPP; }

bool unnamedUnsupported(int error) { return error == EOPNOTSUPP; }

int createNamed(const Handle& folder, const std::string& name, Handle& file) {
    std::lock_guard hold(names);
    const int fd = ::openat(descriptor(folder), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return failure();
    file = Handle(fd);
    return 0;
}

int openInPlace(const std::string& path, Handle& file) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return failure();
    file = Handle(fd);
    return 0;
}

int writeAll(const Handle& file, const void* data, std::size_t size, const std::atomic<int>* stop) {
    const auto* next = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(descriptor(file), next, size);
        if (written < 0) {
            if (errno != EINTR) return failure();
            if (stop != nullptr && stop->load() != 0) return ECANCELED;
            continue;
        }
        if (written == 0) return EIO;
        next += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

// The page's files live in its memory: no disk to write back to, no folder to sync.
int startWriteback(const Handle&) { return 0; }
int syncFolder(const Handle&) { return EINVAL; }

int linkUnnamed(const Handle&, const Handle&, const std::string&) { return EOPNOTSUPP; }

int renameReplacing(const Handle& folder, const std::string& from, const std::string& to) {
    std::lock_guard hold(names);
    return ::renameat(descriptor(folder), from.c_str(), descriptor(folder), to.c_str()) == 0 ? 0 : failure();
}

int renameNoReplace(const Handle& folder, const std::string& from, const std::string& to) {
    std::lock_guard hold(names);
    const int dir = descriptor(folder);
    int error = 0;
    if (present(dir, to, error)) return EEXIST;
    if (error != 0) return error;
    return ::renameat(dir, from.c_str(), dir, to.c_str()) == 0 ? 0 : failure();
}

// With no hard links, the second name is a copy of the file, made only where no name is.
// It serves what the files library keeps second names for: the old bytes of a target, to be
// put back should a group of files fail half way.
int linkName(const Handle& folder, const std::string& from, const std::string& to) {
    std::lock_guard hold(names);
    const int dir = descriptor(folder);
    const int source = ::openat(dir, from.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0) return failure();
    Handle in(source);
    struct stat info {};
    if (::fstat(source, &info) != 0) return failure();
    if (!S_ISREG(info.st_mode)) return EPERM;
    const int target = ::openat(dir, to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 07777);
    if (target < 0) return failure();
    Handle out(target);
    std::vector<char> buffer(1 << 16);
    int error = 0;
    for (;;) {
        const ssize_t got = ::read(source, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) error = failure();
        if (got <= 0) break;
        if ((error = writeAll(out, buffer.data(), static_cast<std::size_t>(got), nullptr)) != 0) break;
    }
    if (error == 0) error = out.close();
    if (error != 0) ::unlinkat(dir, to.c_str(), 0);
    return error;
}

int removeName(const Handle& folder, const std::string& name) {
    std::lock_guard hold(names);
    return ::unlinkat(descriptor(folder), name.c_str(), 0) == 0 ? 0 : failure();
}

int makeFolder(const std::string& path) {
    std::lock_guard hold(names);
    return ::mkdir(path.c_str(), 0777) == 0 ? 0 : failure();
}

}  // namespace fogloom::files::system

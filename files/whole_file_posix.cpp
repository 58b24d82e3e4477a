// Whole files on POSIX systems: open(2), fsync(2), rename(2).
#include "files/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>

namespace fogloom::files {
namespace {

// Bytes gathered by PendingFile::write before one flushBuffer call; a full buffer is written out
// at once, so no more than 64 KiB waits in memory per file.
constexpr std::size_t BufferSize = 64 * 1024;

// The folder part by the last slash: "a/b/c" gives "a/b", "/c" gives "/", and a bare "c" gives
// ".", so callers always get a folder to put a name in.
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Everything after the last slash, or the whole path when it has none.
std::string baseOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name beside `path` that nobody uses yet: ".NAME.1a2b3c4d.SUFFIX".
std::string sideName(const std::string& path, const char* suffix) {
    static constexpr char Hex[] = "0123456789abcdef";
    std::random_device device;
    std::uint32_t bits = device();
    std::string tag(8, '0');
    // Each of the eight hex digits takes the next four bits, lowest first: 0x1234abcd becomes the
    // tag "dcba4321".
    for (char& c : tag) {
        c = Hex[bits & 15];
        bits >>= 4;
    }
    const std::string folder = folderOf(path);
    // The root already ends in a slash, so it is not doubled: "/x" gives "/.x.TAG.tmp", "a/x"
    // gives "a/.x.TAG.tmp" and "x" gives "./.x.TAG.tmp".
    const std::string prefix = folder == "/" ? "/" : folder + "/";
    // Long names are cut, so that the temporary's name stays within the file system's limit.
    return prefix + "." + baseOf(path).substr(0, 200) + "." + tag + "." + suffix;
}

}  // namespace

// Appends every byte and never reports a failure.
bool MemorySink::write(const void* data, std::size_t size) {
    const auto* begin = static_cast<const std::uint8_t*>(data);
    bytes.insert(bytes.end(), begin, begin + size);
    return true;
}

// Fixed wording for the most common errors; any other code falls back to the C library's text in
// lower case.
std::string reasonFromErrno(int error) {
    switch (error) {
        case ENOSPC: return "no space left on device";
        case EDQUOT: return "disk quota exceeded";
        case EACCES:
        case EPERM: return "permission denied";
        case EISDIR: return "is a directory";
        case ENOENT: return "no such folder";
        case ENOTDIR: return "a part of the path is not a folder";
        case EROFS: return "read-only file system";
        case EIO: return "input/output error";
        case ENAMETOOLONG: return "file name too long";
        case EFBIG: return "file too large";
        case ENOMEM: return "out of memory";
        case EMFILE:
        case ENFILE: return "too many open files";
        case ELOOP: return "too many symbolic links";
        case EPIPE: return "broken pipe";
        default: break;
    }
    char text[256] = {};
    // GNU strerror_r: the text may be returned without touching the buffer.
    std::string reason = ::strerror_r(error, text, sizeof text);
    // Only ASCII capitals are lowered; every other byte passes through unchanged.
    for (char& c : reason) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return reason;
}

// An empty name sets error_ directly. A folder fails, and an existing non-regular file is opened
// to be written in place. Anything else gets a fresh temporary beside the resolved path, which
// commitFiles later renames over it.
PendingFile::PendingFile(std::string target) : target_(std::move(target)) {
    if (target_.empty()) {
        error_ = "no file name";
        return;
    }
    resolved_ = target_;
    struct stat linkInfo {};
    // lstat sees the link itself, while the stat below follows it; if realpath fails, resolved_
    // stays the link's own path.
    if (::lstat(target_.c_str(), &linkInfo) == 0 && S_ISLNK(linkInfo.st_mode)) {
        // Write where the link points, so that the link itself stays a link.
        if (char* real = ::realpath(target_.c_str(), nullptr)) {
            resolved_ = real;
            std::free(real);
        }
    }
    struct stat existing {};
    // A missing target is no error here: the rename in commitFiles creates it.
    const bool exists = ::stat(resolved_.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) {
        fail(EISDIR);
        return;
    }
    if (exists && !S_ISREG(existing.st_mode)) {
        // A device or a pipe: no rename can replace it, so it is written in place.
        fd_ = ::open(resolved_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (fd_ < 0) fail(errno);
        return;
    }
    // O_EXCL fails with EEXIST when the name is taken, so only a file this call created is used.
    // EEXIST draws a new random name, any other error stops at once, and 100 clashes in a row end
    // in EEXIST.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = sideName(resolved_, "tmp");
        fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd_ >= 0) {
            temporary_ = std::move(name);
            break;
        }
        if (errno != EEXIST) {
            fail(errno);
            return;
        }
    }
    if (fd_ < 0) {
        fail(EEXIST);
        return;
    }
    // A replaced file keeps its permissions.
    if (exists) ::fchmod(fd_, existing.st_mode & 07777);
}

// Whatever was not committed is removed, so an abandoned write leaves the target as it was.
PendingFile::~PendingFile() { discard(); }

// Keeps only the first error, so a failure during cleanup can't hide the cause; returning false
// lets callers write return fail(errno).
bool PendingFile::fail(int error) {
    if (error_.empty()) error_ = target_ + ": " + reasonFromErrno(error);
    discard();
    return false;
}

// Can run any number of times: fd_ goes to -1 and temporary_ is cleared, so a second call does
// nothing. A committed temporary is left alone, since rename already moved it onto the target.
void PendingFile::discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temporary_.empty() && !committed_) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
    buffer_.clear();
}

// Loops because write(2) may take only part of the bytes. EINTR retries the same bytes, a
// zero-byte write counts as EIO, and any failure goes through fail, which also removes the
// temporary.
bool PendingFile::flushBuffer() {
    const std::uint8_t* next = buffer_.data();
    std::size_t left = buffer_.size();
    while (left > 0) {
        const ssize_t written = ::write(fd_, next, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        if (written == 0) return fail(EIO);
        next += written;
        left -= static_cast<std::size_t>(written);
    }
    buffer_.clear();
    return true;
}

bool PendingFile::write(const void* data, std::size_t size) {
    // After finish, or after any failure, further bytes are refused.
    if (!ok() || finished_ || fd_ < 0) return false;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (buffer_.capacity() < BufferSize) buffer_.reserve(BufferSize);
    while (size > 0) {
        const std::size_t room = BufferSize - buffer_.size();
        // With an empty buffer and 100000 bytes, 65536 are taken and flushed, and the other 34464
        // wait for the next write or finish.
        const std::size_t take = size < room ? size : room;
        buffer_.insert(buffer_.end(), bytes, bytes + take);
        bytes += take;
        size -= take;
        if (buffer_.size() == BufferSize && !flushBuffer()) return false;
    }
    return true;
}

// Must follow the last write and precede commitFiles: syncing the data before the rename is what
// lets a target go from old bytes to new ones with nothing in between. A second call returns true
// without doing anything.
bool PendingFile::finish() {
    if (!ok() || fd_ < 0) return false;
    if (finished_) return true;
    if (!flushBuffer()) return false;
    if (::fsync(fd_) != 0) {
        // Pipes and character devices can't be synced; their writes were checked already.
        const bool inPlace = temporary_.empty();
        if (!(inPlace && (errno == EINVAL || errno == EROFS))) return fail(errno);
    }
    const int fd = fd_;
    // fd_ is cleared before close, so a fail that follows does not close the same descriptor
    // again; EINTR from close is taken as done.
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) return fail(errno);
    finished_ = true;
    return true;
}

// Every file must be ok and finished, or all of them are discarded and the first bad one names the
// error. Files written in place have no temporary and are skipped by both loops below.
bool commitFiles(std::span<PendingFile* const> files, std::string& error) {
    for (PendingFile* file : files) {
        if (!file->ok() || !file->finished_) {
            error = file->ok() ? file->target() + ": not finished" : file->error();
            for (PendingFile* other : files) other->discard();
            return false;
        }
    }
    // With several files, a hard link keeps what each existing target holds until all are in
    // place, so that a failure half way can put the earlier ones back.
    struct Undo {
        std::string backup;  // empty: nothing to put back
        bool existed = false;
    };
    std::vector<Undo> undo(files.size());
    // A single file needs no backup: its one rename either happens or leaves the target untouched.
    const bool group = files.size() > 1;
    for (std::size_t i = 0; group && i < files.size(); ++i) {
        const PendingFile& file = *files[i];
        if (file.temporary_.empty()) continue;
        struct stat existing {};
        // existed lets a rollback unlink a target that only this commit created.
        undo[i].existed = ::stat(file.resolved_.c_str(), &existing) == 0;
        if (!undo[i].existed) continue;
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string name = sideName(file.resolved_, "old");
            if (::link(file.resolved_.c_str(), name.c_str()) == 0) {
                undo[i].backup = std::move(name);
                break;
            }
            // Only a name clash tries again; any other link failure leaves backup empty for this
            // target.
            if (errno != EEXIST) break;
        }
    }
    auto dropBackups = [&] {
        for (const Undo& u : undo)
            if (!u.backup.empty()) ::unlink(u.backup.c_str());
    };
    for (std::size_t i = 0; i < files.size(); ++i) {
        PendingFile& file = *files[i];
        if (file.temporary_.empty()) continue;
        if (::rename(file.temporary_.c_str(), file.resolved_.c_str()) != 0) {
            // errno is saved before the rollback's own calls can overwrite it.
            const int cause = errno;
            for (std::size_t j = 0; j < i; ++j) {
                PendingFile& done = *files[j];
                if (done.temporary_.empty()) continue;
                if (!undo[j].backup.empty()) {
                    // Cleared once restored, since rename has moved the backup back onto the
                    // target.
                    if (::rename(undo[j].backup.c_str(), done.resolved_.c_str()) == 0) undo[j].backup.clear();
                } else if (!undo[j].existed) {
                    ::unlink(done.resolved_.c_str());
                }
            }
            dropBackups();
            error = file.target() + ": " + reasonFromErrno(cause);
            for (PendingFile* other : files) other->discard();
            return false;
        }
        // Marks the temporary as moved into the target, so discard won't unlink its name.
        file.committed_ = true;
    }
    // Removing the backup links leaves each target with only its new bytes.
    dropBackups();
    // The folders are not synced: after a crash a target holds either its old bytes or all of
    // the new ones, since the data was synced before the rename, and that is what counts here.
    for (PendingFile* file : files) file->temporary_.clear();
    return true;
}

// lstat, so a symbolic link counts as taken even when what it points to is gone.
bool pathTaken(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// bytes is cleared only after the open succeeds: a failed open leaves it as it was, while a failed
// read leaves what was read so far.
bool readWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = path + ": " + reasonFromErrno(errno);
        return false;
    }
    bytes.clear();
    std::uint8_t chunk[65536];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = path + ": " + reasonFromErrno(errno);
            ::close(fd);
            return false;
        }
        if (got == 0) break;
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    ::close(fd);
    return true;
}

}  // namespace fogloom::files

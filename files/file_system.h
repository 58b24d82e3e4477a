// The operating system's part of writing files: the few calls the files library makes of it,
// each returning 0 or an errno value. One implementation per system beside this header
// (file_system_linux.cpp, file_system_web.cpp, file_system_windows.cpp; what the POSIX ones share in
// file_system_posix.cpp); everything above it is the same everywhere.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace fogloom::files::system {

using Native = std::intptr_t;
inline constexpr Native NoHandle = -1;

// The characters that part a path's folders and its last name: "/", or on Windows "/\\".
extern const char PathSeparators[];

// How much of `path` is its root, which names no folder to make: 0 for a relative path and
// 1 for "/..."; on Windows also 3 for C:\... (a drive's root), 2 for C:... (the current
// folder of drive C, not its root), 1 for \... (the current drive's root), and the whole
// \\server\share\ or \\?\C:\ before a path.
std::size_t rootLength(const std::string& path);

// The path as the system reads it before it looks at any folder. Windows takes ".", ".."
// and the current folder out of a path by its text alone, so there it is the full path;
// POSIX systems follow ".." from the folder reached so far (after a symbolic link, that is
// the link's target's parent), so there it is the path as given.
std::string systemPath(const std::string& path);

// A name as the folder compares names: two names with one key are one entry. Windows' folders
// don't tell upper and lower case apart; POSIX ones compare bytes.
std::string nameKey(const std::string& name);

// Why the system takes no file or folder named `name` (one name of a path, no separator in
// it), in words; "" when it takes it. Windows keeps device names (CON, NUL, COM1, ..., with an
// extension as well), a few characters and names that end in a dot or a space for itself, in
// every folder: "is a device name that Windows reserves", "has a character Windows does not
// allow in file names: '*'". POSIX systems take every name.
std::string nameProblem(const std::string& name);

// The system's own words for an errno value, in lower case.
std::string errorText(int error);

// An open file or folder, closed with the object.
class Handle {
public:
    Handle() = default;
    explicit Handle(Native native) : native_(native) {}
    ~Handle() { close(); }
    Handle(Handle&& other) noexcept : native_(std::exchange(other.native_, NoHandle)) {}
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) {
            close();
            native_ = std::exchange(other.native_, NoHandle);
        }
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    bool isOpen() const { return native_ != NoHandle; }
    Native native() const { return native_; }
    // Closes now: 0, or the error the system reported on closing.
    int close();

private:
    Native native_ = NoHandle;
};

// What a path names, its symbolic links followed.
enum class Kind {
    Missing,
    File,
    Folder,
    Sink,       // a device that takes every write at once: /dev/null, /dev/zero, /dev/full
    OwnOutput,  // the pipe on this process's standard output
    Pipe,       // any other pipe
    Socket,
    Device,  // any other device
};
// `link` tells whether `path` itself is a symbolic link (to something or to nothing).
int kindOf(const std::string& path, Kind& kind, bool& link);

// The text of the symbolic link `path`: EINVAL when `path` is no link, ENOENT when missing.
int readLink(const std::string& path, std::string& text);

// A folder, held so that every later call names files in that very folder.
int openFolder(const std::string& path, Handle& folder);
// A second handle on what `handle` holds.
int duplicate(const Handle& handle, Handle& copy);
// 0 when files can be made in the folder `path` by this process; else why not (EACCES,
// EROFS, ...).
int canMakeFilesIn(const std::string& path);
// Whether `name` in `folder` exists (not following a link there), and as a regular file with
// which permission bits.
int lookUp(const Handle& folder, const std::string& name, bool& exists, bool& regular, unsigned& mode);
// An unnamed file in `folder`, which disappears with its last handle unless linked in: ENOTSUP
// (or another errno of the file system's choosing, see unnamedUnsupported) where the file
// system has none, or where it could not be linked in later.
int createUnnamed(const Handle& folder, Handle& file);
bool unnamedUnsupported(int error);
// A new file `name` in `folder`, for a temporary: EEXIST when the name is taken. Where a
// leading dot hides no name (Windows), the file is made hidden by the system's own mark.
int createNamed(const Handle& folder, const std::string& name, Handle& file);
// Gives the file `name` in `folder` that mark, or takes it away: a temporary loses it before it
// takes its target's name, since a rename keeps it. 0 where names alone hide files.
int setHidden(const Handle& folder, const std::string& name, bool hidden);
// An existing target that is no regular file (a sink, the output pipe), opened to write into
// it in place. Never blocks.
int openInPlace(const std::string& path, Handle& file);
int setMode(const Handle& file, unsigned mode);

// Writes all bytes. Where a write would wait (a pipe that nobody empties), the wait ends when
// `stop` (if given) holds a value other than 0: ECANCELED then.
int writeAll(const Handle& file, const void* data, std::size_t size, const std::atomic<int>* stop);
// Flushes the file to its disk. EINVAL or EROFS for what can't be synced (pipes, devices).
int sync(const Handle& file);
// Starts writing the file's data to its disk and returns without waiting for it, so that a
// later sync of many files finds most of the work done. A hint: 0 where the system has none.
int startWriteback(const Handle& file);
// Flushes the folder's names (those given, replaced or removed) to its disk. EINVAL or EROFS
// where the file system keeps nothing to sync; EACCES for a folder that can't be read.
int syncFolder(const Handle& folder);

// Gives the unnamed `file` the name `name` in `folder`: EEXIST when the name is taken.
int linkUnnamed(const Handle& file, const Handle& folder, const std::string& name);
// Renames `from` to `to` in `folder`, replacing what `to` names.
int renameReplacing(const Handle& folder, const std::string& from, const std::string& to);
// Renames `from` to `to` in `folder` only when `to` is free: EEXIST when it is taken. Atomic
// where the file system allows it; elsewhere `to` is claimed first, then replaced.
int renameNoReplace(const Handle& folder, const std::string& from, const std::string& to);
// A second name `to` for the file `from`, both in `folder`.
int linkName(const Handle& folder, const std::string& from, const std::string& to);
int removeName(const Handle& folder, const std::string& name);

// Reads the whole file (or pipe, to its end) `path` into `bytes`.
int readAll(const std::string& path, std::vector<std::uint8_t>& bytes);

// Makes the folder `path` (its parent must exist), with the process's umask.
int makeFolder(const std::string& path);
// The device and file number of what `path` names, links followed, as text.
int identity(const std::string& path, std::string& key);

}  // namespace fogloom::files::system

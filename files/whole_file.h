// Files written whole or not at all: the bytes go to a temporary in the target's folder, every
// write is checked, the temporary is flushed and synced, and only then does it get the
// target's name. The temporary is unnamed where the file system allows it (nothing of it is
// left however the process ends, even killed); elsewhere it is a hidden name beside the
// target, removed whatever fails on the way. An existing target is left as it was until the
// new file takes its place. Nothing is process-wide but a switch for tests: files may be
// written from any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "files/file_system.h"

namespace fogloom::files {

// Where encoders put their bytes.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    // All `size` bytes, or false with the reason in error().
    virtual bool write(const void* data, std::size_t size) = 0;
    virtual const std::string& error() const = 0;
};

// Bytes kept in memory, for tests and for measuring an encoder alone.
class MemorySink : public ByteSink {
public:
    bool write(const void* data, std::size_t size) override;
    const std::string& error() const override { return error_; }
    std::vector<std::uint8_t> bytes;

private:
    std::string error_;
};

// The reason for an errno value in words: "no space left on device", "permission denied",
// "is a directory", "no such folder", ...
std::string reasonFromErrno(int error);

// Makes `folder` and every folder above it that is missing, as mkdir -p does, with the
// process's umask. Either separator of the system parts the folders ("/", and on Windows
// the backslash as well). On failure `error` says which folder could not be made and why:
// "out/new: cannot make the folder: permission denied".
bool makeFolders(const std::string& folder, std::string& error);
// The same for the folder that the file `target` goes in.
bool makeFoldersFor(const std::string& target, std::string& error);

// Makes `folder` as makeFolders does and checks that this process can make files in it whose
// names are up to `longestName` characters long. Returns "" when all is well, or why not in
// words: "not a folder", "permission denied", "file name too long", or makeFolders' reason.
std::string prepareFolder(const std::string& folder, std::size_t longestName);

// A text that two targets share exactly when they name the same file: the device and number
// of the folder the file goes to (or of its nearest folder that exists, with the names of the
// folders still to be made) and the file's name as the folder compares names. Symbolic links
// are followed, and ".." as the system follows it: "a/x.png", "./a/x.png", "link-to-a/x.png"
// and "new/../a/x.png" give the same text, and on Windows so do A\X.PNG and C:/a/x.png.
std::string targetIdentity(const std::string& target);

// The same for many targets at once (a batch's plan): each folder is looked up once.
class TargetIdentities {
public:
    std::string of(const std::string& target);

private:
    std::string folderIdentity(const std::string& folder);
    std::unordered_map<std::string, std::string> folders_;  // folder's name: its identity
};

// A folder held open from the moment it is named, so that the files written in it go to that
// very folder however its path changes meanwhile: a symbolic link on the way repointed, a
// folder renamed.
class HeldFolder {
public:
    // On failure ok() is false and error() says why: "PATH: reason".
    explicit HeldFolder(std::string path);
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    const std::string& path() const { return path_; }
    // Whether anything has the name `name` in the folder (a file, a folder, a link), or the
    // name can't be looked at.
    bool taken(const std::string& name) const;

private:
    friend class PendingFile;
    std::string path_;
    std::string error_;
    system::Handle handle_;
};

// For tests: with false, temporaries get hidden names as on a file system without unnamed
// files. The default is true.
void allowUnnamedTemporaries(bool allowed);

// How claimFiles went.
enum class Claim { Placed, Taken, Failed };

// One file on its way to its target.
//
// A target that exists and is no regular file is refused ("is a named pipe, not a file", "is
// a socket, not a file", "is a device, not a file"), except a device that takes every write
// at once (/dev/null, /dev/zero, /dev/full) and the pipe on the process's own standard
// output: no rename can replace those, so they are written in place, every write checked just
// the same, and nothing of this waits for ever: opening never blocks, and a write that waits
// for a reader ends once `stop` holds a value other than 0 ("stopped"). A target that is a
// symbolic link is written where the link points, and the link stays; the file is made there
// when the link points to nothing yet.
class PendingFile : public ByteSink {
public:
    // Makes the temporary in the target's folder; on failure ok() is false and error() says why.
    explicit PendingFile(std::string target, const std::atomic<int>* stop = nullptr);
    // A new file `name` (no folder in it) in the held `folder`, for claimFiles: the name is
    // given only when it is free.
    PendingFile(const HeldFolder& folder, const std::string& name, const std::atomic<int>* stop = nullptr);
    // Drops the temporary unless the file was committed.
    ~PendingFile() override;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    bool ok() const { return error_.empty(); }
    // "TARGET: reason" after the first failure, empty before.
    const std::string& error() const override { return error_; }
    const std::string& target() const { return target_; }

    bool write(const void* data, std::size_t size) override;
    // Writes what is buffered and starts writing it to the disk without waiting for it: a
    // group of files started so, then finished, waits for the disk about once.
    bool startSync();
    // Writes what is buffered and syncs the file to the disk.
    bool finish();
    // Gives the file another name in the same folder: "NAME" instead of the target's last part
    // (for claimFiles' next try).
    void setName(const std::string& name);

private:
    friend bool commitFiles(std::span<PendingFile* const> files, std::string& error);
    friend Claim claimFiles(std::span<PendingFile* const> files, std::string& error);
    friend bool syncFolders(std::span<PendingFile* const> files, std::string& error);
    bool fail(int error);
    bool failWith(const std::string& reason);
    bool flushBuffer();
    void discard();
    void createTemporary();
    // The unnamed file linked in under a hidden name: from here on it is a named temporary.
    int nameTemporary();

    std::string target_;      // as the caller named it, for messages
    std::string name_;        // the file's name in its folder, links followed
    std::string temporary_;   // a named temporary's name in the folder; empty when there is none
    std::string folderPath_;  // the folder's path, links followed
    std::string error_;
    std::vector<std::uint8_t> buffer_;
    const std::atomic<int>* stop_ = nullptr;
    system::Handle folder_;
    system::Handle file_;
    bool unnamed_ = false;  // the temporary has no name: it is linked in at the commit
    bool inPlace_ = false;  // written straight into the target (a sink, the output pipe)
    bool finished_ = false;
    bool committed_ = false;
};

// Puts every finished file in place of its target: all of them, or, when one fails, none:
// the targets replaced before it get back what they held (kept meanwhile as hard links beside
// them; on a file system without hard links an earlier target that existed keeps its new
// bytes), and those that did not exist are removed again. Files written in place can't be
// taken back. On failure `error` says why.
bool commitFiles(std::span<PendingFile* const> files, std::string& error);
inline bool commitFile(PendingFile& file, std::string& error) {
    PendingFile* const one[] = {&file};
    return commitFiles(one, error);
}

// Makes the names that commitFiles or claimFiles gave these files last through a power cut:
// every folder they went to is synced, each once. Files written in place have no name to keep.
// False with the reason in `error` when a folder could not be synced (the files stay in place).
bool syncFolders(std::span<PendingFile* const> files, std::string& error);

// Gives every finished file its target's name without ever replacing a file: all of them or
// none. Taken: one of the names exists (the files stay pending, for another try under other
// names, see setName); Failed: `error` says why, and the files are dropped.
Claim claimFiles(std::span<PendingFile* const> files, std::string& error);

// Reads the whole of a file (or of a pipe, to its end) into `bytes`; false, with "PATH:
// reason" in `error`, when it can't.
bool readWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error);

}  // namespace fogloom::files

// Files written whole or not at all: the bytes go to a temporary beside the target, every
// write is checked, the temporary is flushed, synced and closed, and only then renamed over
// the target. Whatever fails on the way, the temporary is removed and an existing target is
// left as it was. No process-wide state: files may be written from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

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

// One file on its way to its target.
//
// A target that exists and is no regular file (a device such as /dev/full, a pipe) cannot be
// replaced by a rename; it is written in place, with every write checked just the same. A
// target that is a symbolic link is written where the link points, and the link stays.
class PendingFile : public ByteSink {
public:
    // Makes the temporary next to `target`; on failure ok() is false and error() says why.
    explicit PendingFile(std::string target);
    // Removes the temporary unless the file was committed.
    ~PendingFile() override;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    bool ok() const { return error_.empty(); }
    // "TARGET: reason" after the first failure, empty before.
    const std::string& error() const override { return error_; }
    const std::string& target() const { return target_; }

    bool write(const void* data, std::size_t size) override;
    // Writes what is buffered, syncs the file to the disk and closes it.
    bool finish();

private:
    friend bool commitFiles(std::span<PendingFile* const> files, std::string& error);
    bool fail(int error);
    bool flushBuffer();
    void discard();

    std::string target_;     // as the caller named it, for messages
    std::string resolved_;   // where the bytes go in the end
    std::string temporary_;  // empty when written in place
    std::string error_;
    std::vector<std::uint8_t> buffer_;
    int fd_ = -1;
    bool finished_ = false;
    bool committed_ = false;
};

// Renames every finished file over its target: all of them, or, when one fails, none: the
// targets renamed before it get back what they held (kept meanwhile as hard links beside
// them; on a file system without hard links an earlier target that existed keeps its new
// bytes). Files written in place can't be taken back. On failure `error` says why.
bool commitFiles(std::span<PendingFile* const> files, std::string& error);
inline bool commitFile(PendingFile& file, std::string& error) {
    PendingFile* const one[] = {&file};
    return commitFiles(one, error);
}

// Whether anything has the name `path`: a file, a folder, or a link, even one that leads
// nowhere.
bool pathTaken(const std::string& path);

// Reads the whole of a file (or of a pipe, to its end) into `bytes`; false, with "PATH:
// reason" in `error`, when it can't.
bool readWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error);

}  // namespace fogloom::files

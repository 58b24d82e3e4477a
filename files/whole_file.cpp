#include "files/whole_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

#include "files/said.h"

namespace fogloom::files {
namespace {

constexpr std::size_t BufferSize = 64 * 1024;
// As many links as the system itself follows in one path.
constexpr int MostLinks = 40;

std::atomic<bool> unnamedAllowed{true};

bool isSeparator(char c) { return c != '\0' && std::strchr(system::PathSeparators, c) != nullptr; }

// The folder that a path's last name is in: "a/b" gives "a", "x" gives ".", "/x" gives "/";
// on Windows C:\x gives C:\ (the drive's root) and C:x gives C: (drive C's current
// folder).
std::string folderOf(const std::string& path) {
    const std::size_t root = system::rootLength(path);
    std::size_t end = path.find_last_of(system::PathSeparators);
    if (end == std::string::npos || end < root) return root > 0 ? path.substr(0, root) : ".";
    while (end > root && isSeparator(path[end - 1])) --end;  // "a//b"
    return end <= root ? path.substr(0, root) : path.substr(0, end);
}

// A path's last name: what follows its last separator, or its root.
std::string baseOf(const std::string& path) {
    const std::size_t root = system::rootLength(path);
    const std::size_t slash = path.find_last_of(system::PathSeparators);
    const std::size_t start = slash == std::string::npos || slash < root ? root : slash + 1;
    return path.substr(start);
}

// Why the system takes no file at `path` for a name in it, in words ("" when it takes them
// all): the reason alone for the last name, the name and the reason for a folder's.
std::string namesProblem(const std::string& path) {
    const std::size_t root = system::rootLength(path);
    for (std::size_t at = root; at < path.size();) {
        std::size_t end = path.find_first_of(system::PathSeparators, at);
        if (end == std::string::npos) end = path.size();
        const std::string name = path.substr(at, end - at);
        if (const std::string why = name.empty() ? "" : system::nameProblem(name); !why.empty())
            return path.find_first_not_of(system::PathSeparators, end) == std::string::npos ? why
                                                                                            : quote(name) + " " + why;
        at = end + 1;
    }
    return "";
}

// `name` in the folder `folder`.
std::string joined(const std::string& folder, const std::string& name) {
    if (folder == ".") return name;
    if (folder.empty() || isSeparator(folder.back()) || system::rootLength(folder) == folder.size())
        return folder + name;
    return folder + "/" + name;
}

// A name beside `name` in its folder that nobody uses yet: ".NAME.1a2b3c4d.SUFFIX".
std::string sideName(const std::string& name, const char* suffix) {
    static constexpr char Hex[] = "0123456789abcdef";
    std::random_device device;
    std::uint32_t bits = device();
    std::string tag(8, '0');
    for (char& c : tag) {
        c = Hex[bits & 15];
        bits >>= 4;
    }
    // Long names are cut, so that the temporary's name stays within the file system's limit.
    return "." + name.substr(0, 200) + "." + tag + "." + suffix;
}

// Where the bytes for `path` go: the symbolic links of its last part followed, a link to
// nothing included (its file is made where it points).
int followLinks(const std::string& path, std::string& resolved) {
    resolved = path;
    for (int hop = 0; hop < MostLinks; ++hop) {
        std::string text;
        const int error = system::readLink(resolved, text);
        // Not a link, or nothing there: the file goes here. Other errors are for the calls
        // that follow to report, in their own terms.
        if (error != 0) return 0;
        resolved = system::rootLength(text) > 0 ? text : joined(folderOf(resolved), text);
    }
    return ELOOP;
}

}  // namespace

bool MemorySink::write(const void* data, std::size_t size) {
    const auto* begin = static_cast<const std::uint8_t*>(data);
    bytes.insert(bytes.end(), begin, begin + size);
    return true;
}

std::string reasonFromErrno(int error) {
    switch (error) {
        case ENOSPC: return "no space left on device";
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
        case ECANCELED: return "stopped";
        default: break;
    }
    return system::errorText(error);
}

bool makeFolders(const std::string& folder, std::string& error) {
    std::string path = folder;
    const std::size_t root = system::rootLength(path);
    while (path.size() > root && path.size() > 1 && isSeparator(path.back())) path.pop_back();
    // A root is always there ("/", or on Windows a drive's), and so is the current folder.
    if (path.size() <= root || path == ".") return true;
    const auto cannot = [&](const std::string& reason) {
        error = said(path) + ": cannot make the folder: " + reason;
        return false;
    };
    system::Kind kind{};
    bool link = false;
    const std::string parent = folderOf(path);
    if (const int problem = system::kindOf(path, kind, link); problem != 0) {
        // A file above: name the one that is in the way.
        if (problem == ENOTDIR && parent != path && !makeFolders(parent, error)) return false;
        return cannot(reasonFromErrno(problem));
    }
    if (kind == system::Kind::Folder) return true;
    // A name the system keeps for itself (a device's on Windows) is no folder to be made.
    if (const std::string why = system::nameProblem(baseOf(path)); !why.empty()) return cannot(why);
    if (kind != system::Kind::Missing) return cannot("a file has that name");
    if (parent != path && !makeFolders(parent, error)) return false;
    const int problem = system::makeFolder(path);
    if (problem == 0) return true;
    if (problem == EEXIST) {
        // Made meanwhile, by another thread or program; or a link to nothing is in the way.
        if (system::kindOf(path, kind, link) == 0 && kind == system::Kind::Folder) return true;
        return cannot("something else has that name");
    }
    // The parent exists now: a file system that takes no folders there.
    return cannot(problem == ENOENT ? "no folder can be made there" : reasonFromErrno(problem));
}

bool makeFoldersFor(const std::string& target, std::string& error) { return makeFolders(folderOf(target), error); }

std::string prepareFolder(const std::string& folder, std::size_t longestName) {
    // The names must fit inside the folder. A path too long is refused whether its folders
    // exist or not, so this is asked before anything is made, and again after, for a file
    // system whose names are shorter than the longest.
    const auto namesTooLong = [&] {
        system::Kind kind{};
        bool link = false;
        return system::kindOf(joined(folder, std::string(longestName, 'x')), kind, link) == ENAMETOOLONG;
    };
    if (namesTooLong()) return reasonFromErrno(ENAMETOOLONG);
    if (std::string why = namesProblem(folder); !why.empty()) return why;
    system::Kind kind{};
    bool link = false;
    if (const int problem = system::kindOf(folder, kind, link); problem != 0) return reasonFromErrno(problem);
    if (kind == system::Kind::Missing) {
        std::string error;
        if (!makeFolders(folder, error)) return error;
        if (const int problem = system::kindOf(folder, kind, link); problem != 0) return reasonFromErrno(problem);
    }
    if (kind != system::Kind::Folder) return "not a folder";
    if (const int problem = system::canMakeFilesIn(folder); problem != 0) return reasonFromErrno(problem);
    if (namesTooLong()) return reasonFromErrno(ENAMETOOLONG);
    return "";
}

HeldFolder::HeldFolder(std::string path) : path_(std::move(path)) {
    if (const int problem = system::openFolder(path_, handle_); problem != 0)
        error_ = path_ + ": " + reasonFromErrno(problem);
}

bool HeldFolder::taken(const std::string& name) const {
    bool exists = false, regular = false;
    unsigned mode = 0;
    // A name that can't be looked at is no name to write.
    return system::lookUp(handle_, name, exists, regular, mode) != 0 || exists;
}

std::string targetIdentity(const std::string& target) { return TargetIdentities().of(target); }

std::string TargetIdentities::of(const std::string& target) {
    const std::string path = system::systemPath(target);
    const auto byText = [&] { return "path " + path; };
    system::Kind kind{};
    bool link = false;
    if (system::kindOf(path, kind, link) != 0) return byText();
    std::string key;
    if (kind != system::Kind::File && kind != system::Kind::Missing)
        return system::identity(path, key) == 0 ? "object " + key : byText();
    std::string resolved = path;
    if (link && followLinks(path, resolved) != 0) return byText();
    const std::string folder = folderOf(resolved);
    auto known = folders_.find(folder);
    if (known == folders_.end()) known = folders_.emplace(folder, folderIdentity(folder)).first;
    if (known->second.empty()) return byText();
    return known->second + "/" + system::nameKey(baseOf(resolved));
}

// The folders of the path are followed as the system will follow them when the file is
// written: each name that exists is looked up in the folder reached so far, so that ".."
// after a symbolic link leads where the system's ".." does (to the parent of the link's
// target); from the first name that is missing on, the names are folders still to be made,
// plain ones, where ".." is simply the folder above. "new/../d" is "d" even before "new" is
// made, as it is after.
std::string TargetIdentities::folderIdentity(const std::string& folder) {
    const std::size_t root = system::rootLength(folder);
    std::string reached = root > 0 ? folder.substr(0, root) : ".";
    std::vector<std::string> missing;
    std::size_t at = root;
    while (at <= folder.size()) {
        std::size_t end = folder.find_first_of(system::PathSeparators, at);
        if (end == std::string::npos) end = folder.size();
        const std::string name = folder.substr(at, end - at);
        at = end + 1;
        if (name.empty() || name == ".") continue;
        if (name == "..") {
            if (!missing.empty())
                missing.pop_back();
            else
                reached = joined(reached, name);
            continue;
        }
        if (missing.empty()) {
            const std::string next = joined(reached, name);
            system::Kind kind{};
            bool link = false;
            if (system::kindOf(next, kind, link) == 0 && kind == system::Kind::Folder) {
                reached = next;
                continue;
            }
        }
        missing.push_back(name);
    }
    std::string key;
    if (system::identity(reached, key) != 0) return "";
    std::string identity = "in " + key;
    for (const std::string& name : missing) identity += "/" + system::nameKey(name);
    return identity;
}

void allowUnnamedTemporaries(bool allowed) { unnamedAllowed.store(allowed); }

PendingFile::PendingFile(std::string target, const std::atomic<int>* stop) : target_(std::move(target)), stop_(stop) {
    if (target_.empty()) {
        failWith("no file name");
        return;
    }
    system::Kind kind{};
    bool link = false;
    const int kindProblem = system::kindOf(target_, kind, link);
    // A name the system keeps for itself, or can't take, is said so; the one device that takes
    // every write under such a name (Windows' NUL) is written all the same.
    if (const std::string why = namesProblem(target_);
        !why.empty() && !(kindProblem == 0 && (kind == system::Kind::Sink || kind == system::Kind::OwnOutput))) {
        failWith(why);
        return;
    }
    if (kindProblem != 0) {
        fail(kindProblem);
        return;
    }
    switch (kind) {
        case system::Kind::Folder: fail(EISDIR); return;
        case system::Kind::Sink:
        case system::Kind::OwnOutput:
            // No rename can replace these: they are written in place.
            if (const int problem = system::openInPlace(target_, file_); problem != 0) {
                // A pipe's reader that went away before it was opened.
                fail(problem == ENXIO && kind == system::Kind::OwnOutput ? EPIPE : problem);
                return;
            }
            inPlace_ = true;
            return;
        case system::Kind::Pipe: failWith("is a named pipe, not a file"); return;
        case system::Kind::Socket: failWith("is a socket, not a file"); return;
        case system::Kind::Device: failWith("is a device, not a file"); return;
        case system::Kind::File:
        case system::Kind::Missing: break;
    }
    std::string resolved = target_;
    if (const int problem = link ? followLinks(target_, resolved) : 0; problem != 0) {
        fail(problem);
        return;
    }
    name_ = baseOf(resolved);
    if (name_.empty() || name_ == "." || name_ == "..") {
        failWith("names a folder, not a file");
        return;
    }
    folderPath_ = folderOf(resolved);
    if (const int problem = system::openFolder(folderPath_, folder_); problem != 0) {
        fail(problem);
        return;
    }
    bool exists = false, regular = false;
    unsigned mode = 0;
    if (const int problem = system::lookUp(folder_, name_, exists, regular, mode); problem != 0) {
        fail(problem);
        return;
    }
    createTemporary();
    // A replaced file keeps its permissions.
    if (ok() && exists && regular) system::setMode(file_, mode);
}

PendingFile::PendingFile(const HeldFolder& folder, const std::string& name, const std::atomic<int>* stop)
    : target_(joined(folder.path(), name)), name_(name), folderPath_(folder.path()), stop_(stop) {
    if (!folder.ok()) {
        error_ = folder.error();
        return;
    }
    if (name_.empty() || name_ == "." || name_ == ".." ||
        name_.find_first_of(system::PathSeparators) != std::string::npos) {
        failWith("names no file of the folder");
        return;
    }
    if (const int problem = system::duplicate(folder.handle_, folder_); problem != 0) {
        fail(problem);
        return;
    }
    createTemporary();
}

PendingFile::~PendingFile() { discard(); }

void PendingFile::createTemporary() {
    // The folder is there: a file that can't be made in it is no missing folder.
    const auto cannotCreate = [&](int problem) {
        if (problem == ENOENT) return failWith("no file can be made in this folder");
        return fail(problem);
    };
    if (unnamedAllowed.load()) {
        const int problem = system::createUnnamed(folder_, file_);
        if (problem == 0) {
            unnamed_ = true;
            return;
        }
        if (!system::unnamedUnsupported(problem)) {
            cannotCreate(problem);
            return;
        }
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = sideName(name_, "tmp");
        const int problem = system::createNamed(folder_, name, file_);
        if (problem == 0) {
            temporary_ = std::move(name);
            return;
        }
        if (problem != EEXIST) {
            cannotCreate(problem);
            return;
        }
    }
    fail(EEXIST);
}

bool PendingFile::fail(int error) { return failWith(reasonFromErrno(error)); }

bool PendingFile::failWith(const std::string& reason) {
    if (error_.empty()) error_ = target_ + ": " + reason;
    discard();
    return false;
}

void PendingFile::discard() {
    // An unnamed temporary goes with its descriptor.
    file_.close();
    if (!temporary_.empty() && !committed_) system::removeName(folder_, temporary_);
    temporary_.clear();
    buffer_.clear();
}

bool PendingFile::flushBuffer() {
    if (const int problem = system::writeAll(file_, buffer_.data(), buffer_.size(), stop_); problem != 0)
        return fail(problem);
    buffer_.clear();
    return true;
}

bool PendingFile::write(const void* data, std::size_t size) {
    if (!ok() || finished_ || !file_.isOpen()) return false;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (buffer_.capacity() < BufferSize) buffer_.reserve(BufferSize);
    while (size > 0) {
        const std::size_t room = BufferSize - buffer_.size();
        const std::size_t take = size < room ? size : room;
        buffer_.insert(buffer_.end(), bytes, bytes + take);
        bytes += take;
        size -= take;
        if (buffer_.size() == BufferSize && !flushBuffer()) return false;
    }
    return true;
}

bool PendingFile::startSync() {
    if (!ok()) return false;
    if (finished_) return true;
    if (!file_.isOpen() || !flushBuffer()) return false;
    if (inPlace_) return true;
    if (const int problem = system::startWriteback(file_); problem != 0) return fail(problem);
    return true;
}

bool PendingFile::finish() {
    if (!ok()) return false;
    if (finished_) return true;
    if (!file_.isOpen()) return false;
    if (!flushBuffer()) return false;
    if (const int problem = system::sync(file_); problem != 0) {
        // Pipes and character devices can't be synced; their writes were checked already.
        if (!(inPlace_ && (problem == EINVAL || problem == EROFS))) return fail(problem);
    }
    // An unnamed temporary stays open until it is linked in: closing it would drop it.
    if (!unnamed_) {
        if (const int problem = file_.close(); problem != 0) return fail(problem);
    }
    finished_ = true;
    return true;
}

void PendingFile::setName(const std::string& name) {
    const std::size_t slash = target_.find_last_of(system::PathSeparators);
    target_ = (slash == std::string::npos ? std::string() : target_.substr(0, slash + 1)) + name;
    name_ = name;
}

int PendingFile::nameTemporary() {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = sideName(name_, "tmp");
        const int problem = system::linkUnnamed(file_, folder_, name);
        if (problem == EEXIST) continue;
        if (problem != 0) return problem;
        temporary_ = std::move(name);
        unnamed_ = false;
        file_.close();
        return 0;
    }
    return EEXIST;
}

namespace {

// A group's files all finished, or false with the first reason (the group then dropped).
bool allFinished(std::span<PendingFile* const> files, std::string& error, bool (*finished)(const PendingFile&),
                 void (*drop)(PendingFile&)) {
    for (PendingFile* file : files) {
        if (!file->ok() || !finished(*file)) {
            error = file->ok() ? file->target() + ": not finished" : file->error();
            for (PendingFile* other : files) drop(*other);
            return false;
        }
    }
    return true;
}

}  // namespace

bool commitFiles(std::span<PendingFile* const> files, std::string& error) {
    if (!allFinished(
            files, error, [](const PendingFile& f) { return f.finished_; }, [](PendingFile& f) { f.discard(); }))
        return false;
    // With several files, a hard link keeps what each existing target holds until all are in
    // place, so that a failure half way can put the earlier ones back.
    struct Undo {
        bool created = false;  // the name did not exist: removed again
        std::string backup;    // the target's old file, to be put back
    };
    std::vector<Undo> undo(files.size());
    const bool group = files.size() > 1;
    auto dropBackups = [&] {
        for (std::size_t i = 0; i < files.size(); ++i)
            if (!undo[i].backup.empty()) system::removeName(files[i]->folder_, undo[i].backup);
    };
    auto takeBack = [&](std::size_t failed, int cause) {
        for (std::size_t j = 0; j < failed; ++j) {
            PendingFile& done = *files[j];
            if (done.inPlace_) continue;
            if (!undo[j].backup.empty()) {
                if (system::renameReplacing(done.folder_, undo[j].backup, done.name_) == 0) undo[j].backup.clear();
            } else if (undo[j].created) {
                system::removeName(done.folder_, done.name_);
            }
        }
        dropBackups();
        error = files[failed]->target() + ": " + reasonFromErrno(cause);
        for (PendingFile* other : files) other->discard();
        return false;
    };
    for (std::size_t i = 0; i < files.size(); ++i) {
        PendingFile& file = *files[i];
        if (file.inPlace_) continue;
        if (file.unnamed_) {
            // A name nobody has is simply given; one that exists is replaced by a rename.
            const int problem = system::linkUnnamed(file.file_, file.folder_, file.name_);
            if (problem == 0) {
                file.file_.close();
                undo[i].created = true;
                file.committed_ = true;
                continue;
            }
            if (problem != EEXIST) return takeBack(i, problem);
            if (const int naming = file.nameTemporary(); naming != 0) return takeBack(i, naming);
        }
        bool existed = false, regular = false;
        unsigned mode = 0;
        if (group && system::lookUp(file.folder_, file.name_, existed, regular, mode) == 0 && existed) {
            for (int attempt = 0; attempt < 100; ++attempt) {
                std::string name = sideName(file.name_, "old");
                const int problem = system::linkName(file.folder_, file.name_, name);
                if (problem == 0) {
                    undo[i].backup = std::move(name);
                    break;
                }
                if (problem != EEXIST) break;
            }
        }
        undo[i].created = group && !existed;
        if (const int problem = system::setHidden(file.folder_, file.temporary_, false); problem != 0)
            return takeBack(i, problem);
        if (const int problem = system::renameReplacing(file.folder_, file.temporary_, file.name_); problem != 0)
            return takeBack(i, problem);
        file.committed_ = true;
    }
    dropBackups();
    // The folders are not synced: after a crash a target holds either its old bytes or all of
    // the new ones, since the data was synced before the rename, and that is what counts here.
    for (PendingFile* file : files) file->temporary_.clear();
    return true;
}

bool syncFolders(std::span<PendingFile* const> files, std::string& error) {
    std::vector<const std::string*> synced;
    for (PendingFile* file : files) {
        if (file->inPlace_ || !file->committed_) continue;
        if (std::any_of(synced.begin(), synced.end(),
                        [&](const std::string* done) { return *done == file->folderPath_; }))
            continue;
        const int problem = system::syncFolder(file->folder_);
        // A file system that keeps no names to sync has nothing to lose either; a folder that
        // may be written but not read (a drop box) can't be opened to be synced, and its files
        // are in place all the same.
        if (problem != 0 && problem != EINVAL && problem != EROFS && problem != EACCES) {
            error = file->target() + ": " + reasonFromErrno(problem);
            return false;
        }
        synced.push_back(&file->folderPath_);
    }
    return true;
}

Claim claimFiles(std::span<PendingFile* const> files, std::string& error) {
    if (!allFinished(
            files, error, [](const PendingFile& f) { return f.finished_; }, [](PendingFile& f) { f.discard(); }))
        return Claim::Failed;
    std::size_t placed = 0;
    int problem = 0;
    for (; placed < files.size(); ++placed) {
        PendingFile& file = *files[placed];
        if (file.inPlace_) continue;
        if (file.unnamed_) {
            problem = system::linkUnnamed(file.file_, file.folder_, file.name_);
        } else {
            problem = system::setHidden(file.folder_, file.temporary_, false);
            if (problem == 0) problem = system::renameNoReplace(file.folder_, file.temporary_, file.name_);
            // Still a temporary: hidden again.
            if (problem != 0) system::setHidden(file.folder_, file.temporary_, true);
        }
        if (problem != 0) break;
    }
    if (problem == 0) {
        for (PendingFile* file : files) {
            file->file_.close();
            file->temporary_.clear();
            file->committed_ = true;
        }
        return Claim::Placed;
    }
    // Back to pending: the names given so far are taken away again. An unnamed file that had
    // a name can't lose it and get another (the system allows one link from nothing), so it
    // keeps its bytes under a hidden name from here on.
    for (std::size_t j = 0; j < placed; ++j) {
        PendingFile& done = *files[j];
        if (done.inPlace_) continue;
        if (done.unnamed_) {
            for (int attempt = 0; attempt < 100; ++attempt) {
                std::string name = sideName(done.name_, "tmp");
                const int moved = system::renameNoReplace(done.folder_, done.name_, name);
                if (moved == EEXIST) continue;
                if (moved == 0) {
                    done.temporary_ = std::move(name);
                    done.unnamed_ = false;
                    done.file_.close();
                } else {
                    system::removeName(done.folder_, done.name_);
                }
                break;
            }
        } else {
            if (system::renameReplacing(done.folder_, done.name_, done.temporary_) == 0)
                system::setHidden(done.folder_, done.temporary_, true);
        }
    }
    if (problem == EEXIST) return Claim::Taken;
    error = files[placed]->target() + ": " + reasonFromErrno(problem);
    for (PendingFile* file : files) file->discard();
    return Claim::Failed;
}

bool readWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
    bytes.clear();
    if (const int problem = system::readAll(path, bytes); problem != 0) {
        error = said(path) + ": " + reasonFromErrno(problem);
        return false;
    }
    return true;
}

}  // namespace fogloom::files

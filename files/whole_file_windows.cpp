// Whole files on Windows. Paths are UTF-8 and reach the system through its wide-character
// calls, so any name works whatever the code page. The temporary is made beside the target,
// written, flushed to the disk and closed; MoveFileExW with MOVEFILE_REPLACE_EXISTING and
// MOVEFILE_WRITE_THROUGH then puts it in the target's place in one step, and returns only
// once that is on the disk.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>

#include "files/whole_file.h"

namespace fogloom::files {
namespace {

constexpr std::size_t BufferSize = 64 * 1024;
constexpr DWORD MostChunk = 1u << 30;

std::wstring wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), length);
    return text;
}

std::string narrow(const std::wstring& text) {
    if (text.empty()) return {};
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), length, nullptr, nullptr);
    return utf8;
}

std::string lowerCase(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The errno value that stands for a Windows error code, so that its reason reads as on
// every other system.
int errnoFromSystem(DWORD error) {
    switch (error) {
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return ENOSPC;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: return EACCES;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE: return ENOENT;
        case ERROR_DIRECTORY: return ENOTDIR;
        case ERROR_WRITE_PROTECT: return EROFS;
        case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: return ENOMEM;
        case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA: return EPIPE;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return EEXIST;
        default: return EIO;
    }
}

// The file behind a descriptor of the C runtime: the descriptor keeps the Windows handle,
// and closing the descriptor closes the handle.
HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }
int descriptorOf(HANDLE handle) { return _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_BINARY); }

std::size_t lastSeparator(const std::string& path) { return path.find_last_of("/\\"); }

// A name beside `path` that nobody uses yet: ".NAME.1a2b3c4d.SUFFIX".
std::string sideName(const std::string& path, const char* suffix) {
    static constexpr char Hex[] = "0123456789abcdef";
    std::random_device device;
    std::uint32_t bits = device();
    std::string tag(8, '0');
    for (char& c : tag) {
        c = Hex[bits & 15];
        bits >>= 4;
    }
    const std::size_t slash = lastSeparator(path);
    const std::string prefix = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    return prefix + "." + base.substr(0, 200) + "." + tag + "." + suffix;
}

bool exists(const std::string& path) { return GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

bool isFolder(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Windows says "path not found" where a part of the path is a file; POSIX systems tell the
// two apart, and so does the program.
int errnoFromPath(DWORD error, const std::string& path) {
    if (error == ERROR_PATH_NOT_FOUND || error == ERROR_DIRECTORY) {
        for (std::size_t slash = lastSeparator(path); slash != std::string::npos && slash > 0;
             slash = path.find_last_of("/\\", slash - 1)) {
            const std::string part = path.substr(0, slash);
            if (exists(part)) return isFolder(part) ? ENOENT : ENOTDIR;
        }
    }
    return errnoFromSystem(error);
}

// Puts `from` in the place of `to` in one step, on the disk when it returns. Another
// process (a virus scanner, an indexer) or another thread of this one may hold `to` open
// for a moment, which fails a replace on Windows: it is tried again for a while.
bool replaceWith(const std::string& from, const std::string& to, DWORD& error) {
    constexpr DWORD Replace = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    const std::wstring source = wide(from), target = wide(to);
    for (int attempt = 0;; ++attempt) {
        if (MoveFileExW(source.c_str(), target.c_str(), Replace)) return true;
        error = GetLastError();
        const bool busy = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
        if (!busy || attempt == 200 || isFolder(to)) return false;
        Sleep(5);
    }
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
        case EPIPE: return "broken pipe";
        default: break;
    }
    char text[256] = {};
    strerror_s(text, sizeof text, error);
    return lowerCase(text);
}

PendingFile::PendingFile(std::string target) : target_(std::move(target)) {
    if (target_.empty()) {
        error_ = "no file name";
        return;
    }
    resolved_ = target_;
    const std::wstring name = wide(target_);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        fail(EISDIR);
        return;
    }
    HANDLE existing = CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (existing != INVALID_HANDLE_VALUE) {
        const DWORD type = GetFileType(existing);
        if (type == FILE_TYPE_DISK && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            // A symbolic link: write where it points, so that the link itself stays a link.
            wchar_t real[MAX_PATH * 4];
            const DWORD length = GetFinalPathNameByHandleW(existing, real, MAX_PATH * 4, FILE_NAME_NORMALIZED);
            if (length > 0 && length < MAX_PATH * 4) resolved_ = narrow(real);
        }
        CloseHandle(existing);
        if (type != FILE_TYPE_DISK) {
            // A device (NUL, a console) or a pipe: no move can replace it, so it is written in place.
            const HANDLE device = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (device == INVALID_HANDLE_VALUE) {
                fail(errnoFromSystem(GetLastError()));
                return;
            }
            fd_ = descriptorOf(device);
            return;
        }
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temporary = sideName(resolved_, "tmp");
        const HANDLE file =
            CreateFileW(wide(temporary).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            fd_ = descriptorOf(file);
            temporary_ = std::move(temporary);
            return;
        }
        const DWORD cause = GetLastError();
        if (cause != ERROR_FILE_EXISTS && cause != ERROR_ALREADY_EXISTS) {
            fail(errnoFromPath(cause, resolved_));
            return;
        }
    }
    fail(EEXIST);
}

PendingFile::~PendingFile() { discard(); }

bool PendingFile::fail(int error) {
    if (error_.empty()) error_ = target_ + ": " + reasonFromErrno(error);
    discard();
    return false;
}

void PendingFile::discard() {
    if (fd_ >= 0) {
        _close(fd_);
        fd_ = -1;
    }
    if (!temporary_.empty() && !committed_) {
        DeleteFileW(wide(temporary_).c_str());
        temporary_.clear();
    }
    buffer_.clear();
}

bool PendingFile::flushBuffer() {
    const std::uint8_t* next = buffer_.data();
    std::size_t left = buffer_.size();
    while (left > 0) {
        DWORD written = 0;
        const DWORD chunk = left < MostChunk ? static_cast<DWORD>(left) : MostChunk;
        if (!WriteFile(handleOf(fd_), next, chunk, &written, nullptr)) return fail(errnoFromSystem(GetLastError()));
        if (written == 0) return fail(EIO);
        next += written;
        left -= written;
    }
    buffer_.clear();
    return true;
}

bool PendingFile::write(const void* data, std::size_t size) {
    if (!ok() || finished_ || fd_ < 0) return false;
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

bool PendingFile::finish() {
    if (!ok() || fd_ < 0) return false;
    if (finished_) return true;
    if (!flushBuffer()) return false;
    // Devices and pipes have nothing to flush to a disk; their writes were checked already.
    if (!FlushFileBuffers(handleOf(fd_)) && !temporary_.empty()) return fail(errnoFromSystem(GetLastError()));
    const int fd = fd_;
    fd_ = -1;
    if (_close(fd) != 0) return fail(errno);
    finished_ = true;
    return true;
}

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
    const bool group = files.size() > 1;
    for (std::size_t i = 0; group && i < files.size(); ++i) {
        const PendingFile& file = *files[i];
        if (file.temporary_.empty()) continue;
        undo[i].existed = exists(file.resolved_);
        if (!undo[i].existed) continue;
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string name = sideName(file.resolved_, "old");
            if (CreateHardLinkW(wide(name).c_str(), wide(file.resolved_).c_str(), nullptr)) {
                undo[i].backup = std::move(name);
                break;
            }
            if (GetLastError() != ERROR_ALREADY_EXISTS) break;
        }
    }
    auto dropBackups = [&] {
        for (const Undo& u : undo)
            if (!u.backup.empty()) DeleteFileW(wide(u.backup).c_str());
    };
    for (std::size_t i = 0; i < files.size(); ++i) {
        PendingFile& file = *files[i];
        if (file.temporary_.empty()) continue;
        DWORD cause = 0;
        if (!replaceWith(file.temporary_, file.resolved_, cause)) {
            for (std::size_t j = 0; j < i; ++j) {
                PendingFile& done = *files[j];
                if (done.temporary_.empty()) continue;
                DWORD ignored = 0;
                if (!undo[j].backup.empty()) {
                    if (replaceWith(undo[j].backup, done.resolved_, ignored)) undo[j].backup.clear();
                } else if (!undo[j].existed) {
                    DeleteFileW(wide(done.resolved_).c_str());
                }
            }
            dropBackups();
            error = file.target() + ": " + reasonFromErrno(isFolder(file.resolved_) ? EISDIR : errnoFromSystem(cause));
            for (PendingFile* other : files) other->discard();
            return false;
        }
        file.committed_ = true;
    }
    dropBackups();
    for (PendingFile* file : files) file->temporary_.clear();
    return true;
}

bool pathTaken(const std::string& path) { return exists(path); }

bool readWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
    const HANDLE file =
        CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = path + ": " + reasonFromErrno(errnoFromSystem(GetLastError()));
        return false;
    }
    bytes.clear();
    std::uint8_t chunk[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, chunk, sizeof chunk, &got, nullptr)) {
            const DWORD cause = GetLastError();
            if (cause == ERROR_BROKEN_PIPE) break;  // the end of a pipe
            error = path + ": " + reasonFromErrno(errnoFromSystem(cause));
            CloseHandle(file);
            return false;
        }
        if (got == 0) break;
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    CloseHandle(file);
    return true;
}

}  // namespace fogloom::files

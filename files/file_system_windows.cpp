// The files library's calls on Windows. Paths are UTF-8 and reach the system through its
// wide-character calls, so any name works whatever the code page. A folder is held open (and
// so can't be removed or renamed meanwhile) and its files are named from the path the system
// gives for the held folder. There are no unnamed files: temporaries get hidden names beside
// the target. MoveFileExW with MOVEFILE_REPLACE_EXISTING and MOVEFILE_WRITE_THROUGH puts a
// temporary in the target's place in one step, on the disk when it returns; without
// MOVEFILE_REPLACE_EXISTING it gives a name only when nothing has it (claimFiles).
#include <windows.h>

#include <cerrno>
#include <cstring>

#include "files/file_system.h"

namespace fogloom::files::system {
namespace {

HANDLE handleOf(const Handle& handle) { return reinterpret_cast<HANDLE>(handle.native()); }
Native nativeOf(HANDLE handle) { return reinterpret_cast<Native>(handle); }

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

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// The errno value that stands for a Windows error code, so that its reason reads as on every
// other system.
int errnoFrom(DWORD error) {
    switch (error) {
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return ENOSPC;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: return EACCES;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH: return ENOENT;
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
        case ERROR_INVALID_FUNCTION:
        case ERROR_INVALID_HANDLE: return EINVAL;
        case ERROR_NOT_SUPPORTED:
        case ERROR_CALL_NOT_IMPLEMENTED: return EOPNOTSUPP;
        case ERROR_NOT_SAME_DEVICE: return EXDEV;
        default: return EIO;
    }
}

int failure() { return errnoFrom(GetLastError()); }

bool isSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

// Windows says "path not found" where a part of the path is a file; POSIX systems tell the
// two apart, and so does the program.
int missingOrNotFolder(const std::wstring& path) {
    for (std::size_t end = path.size(); end > 0; --end) {
        if (!isSeparator(path[end - 1]) || end == 1) continue;
        const DWORD attributes = GetFileAttributesW(path.substr(0, end - 1).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) continue;
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? ENOENT : ENOTDIR;
    }
    return ENOENT;
}

// The path of the folder held by `folder`, with `name` in it.
std::wstring inFolder(const Handle& folder, const std::string& name) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(handleOf(folder), path.data(), static_cast<DWORD>(path.size()),
                                                       FILE_NAME_NORMALIZED);
        if (length == 0) return wide(name);  // the caller's calls then fail on their own
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(length + 1);
    }
    if (!path.empty() && !isSeparator(path.back())) path += L'\\';
    return path + wide(name);
}

// Moves `from` to `to`. Another program (a virus scanner, an indexer) or another thread of
// this one may hold `to` open for a moment, which fails a replace on Windows: the move is
// tried again for up to a second.
int moveFile(const std::wstring& from, const std::wstring& to, DWORD flags) {
    for (int attempt = 0;; ++attempt) {
        if (MoveFileExW(from.c_str(), to.c_str(), flags | MOVEFILE_WRITE_THROUGH)) return 0;
        const DWORD error = GetLastError();
        const bool busy = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
        const DWORD attributes = GetFileAttributesW(to.c_str());
        if (busy && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            return EISDIR;
        if (!busy || attempt == 200) return errnoFrom(error);
        Sleep(5);
    }
}

}  // namespace

const char PathSeparators[] = "/\\";

std::size_t rootLength(const std::string& path) {
    const std::size_t size = path.size();
    const auto drive = [&](std::size_t at) {
        return at + 1 < size && path[at + 1] == ':' &&
               ((path[at] >= 'A' && path[at] <= 'Z') || (path[at] >= 'a' && path[at] <= 'z'));
    };
    // A server's name and its share's, from `at` on, with the separator after them.
    const auto share = [&](std::size_t at) {
        for (int part = 0; part < 2 && at < size; ++part) {
            while (at < size && !isSeparator(path[at])) ++at;
            if (at < size) ++at;
        }
        return at;
    };
    if (drive(0)) return size > 2 && isSeparator(path[2]) ? 3 : 2;
    if (size < 2 || !isSeparator(path[0]) || !isSeparator(path[1])) return size > 0 && isSeparator(path[0]) ? 1 : 0;
    // \\?\ and \\.\ pass the path on as it is: a drive, or UNC\server\share, follows.
    if (size >= 4 && (path[2] == '?' || path[2] == '.') && isSeparator(path[3])) {
        if (drive(4)) return size > 6 && isSeparator(path[6]) ? 7 : 6;
        if (size >= 8 && _strnicmp(path.c_str() + 4, "UNC", 3) == 0 && isSeparator(path[7])) return share(8);
        return 4;
    }
    return share(2);
}

std::string systemPath(const std::string& path) {
    const std::wstring name = wide(path);
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFullPathNameW(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) return path;
        if (length < full.size()) {
            full.resize(length);
            return narrow(full);
        }
        full.resize(length);
    }
}

// Folders compare names as their volume's table of upper case has it: the invariant one.
std::string nameKey(const std::string& name) {
    std::wstring text = wide(name);
    if (text.empty()) return name;
    std::wstring upper(text.size(), L'\0');
    const int length = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.data(), static_cast<int>(text.size()),
                                     upper.data(), static_cast<int>(upper.size()), nullptr, nullptr, 0);
    return length > 0 ? narrow(upper.substr(0, static_cast<std::size_t>(length))) : name;
}

std::string errorText(int error) {
    char text[256] = {};
    strerror_s(text, sizeof text, error);
    std::string reason = text;
    for (char& c : reason) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return reason;
}

int Handle::close() {
    if (native_ == NoHandle) return 0;
    const HANDLE handle = reinterpret_cast<HANDLE>(std::exchange(native_, NoHandle));
    return CloseHandle(handle) ? 0 : failure();
}

int kindOf(const std::string& path, Kind& kind, bool& link) {
    link = false;
    const std::wstring name = wide(path);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME) {
            const int missing = error == ERROR_PATH_NOT_FOUND ? missingOrNotFolder(name) : ENOENT;
            if (missing != ENOENT) return missing;
            kind = Kind::Missing;
            return 0;
        }
        // A device such as NUL has no attributes: it is asked what it is below.
        if (error != ERROR_INVALID_PARAMETER && error != ERROR_INVALID_FUNCTION) return errnoFrom(error);
    } else {
        link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            kind = Kind::Folder;
            return 0;
        }
    }
    const HANDLE file = CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            // There, but not to be opened (a link to nothing, a file locked for good).
            kind = link ? Kind::Missing : Kind::File;
            return 0;
        }
        kind = Kind::Missing;
        return 0;
    }
    const DWORD type = GetFileType(file);
    CloseHandle(file);
    switch (type) {
        case FILE_TYPE_DISK: kind = Kind::File; break;
        case FILE_TYPE_PIPE: kind = Kind::Pipe; break;
        // The null device takes every write; a console is written where it is.
        case FILE_TYPE_CHAR: kind = _wcsicmp(name.c_str(), L"NUL") == 0 ? Kind::Sink : Kind::Device; break;
        default: kind = Kind::Device; break;
    }
    return 0;
}

// Links are replaced, not followed: the program writes where the name is.
int readLink(const std::string& path, std::string&) {
    return GetFileAttributesW(wide(path).c_str()) == INVALID_FILE_ATTRIBUTES ? ENOENT : EINVAL;
}

int openFolder(const std::string& path, Handle& folder) {
    const std::wstring name = wide(path);
    const HANDLE handle = CreateFileW(name.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_PATH_NOT_FOUND ? missingOrNotFolder(name) : errnoFrom(error);
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(handle, &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        CloseHandle(handle);
        return ENOTDIR;
    }
    folder = Handle(nativeOf(handle));
    return 0;
}

int duplicate(const Handle& handle, Handle& copy) {
    HANDLE second = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), handleOf(handle), GetCurrentProcess(), &second, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
        return failure();
    copy = Handle(nativeOf(second));
    return 0;
}

// Windows has no call that asks: a hidden file is made there and goes again when closed.
int canMakeFilesIn(const std::string& path) {
    std::wstring probe = wide(path);
    if (!probe.empty() && !isSeparator(probe.back())) probe += L'\\';
    probe += L".fogloom-probe." + std::to_wstring(GetCurrentProcessId()) + L".tmp";
    const HANDLE file =
        CreateFileW(probe.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // Another program of ours asking the same: files can be made.
        return error == ERROR_FILE_EXISTS ? 0 : errnoFrom(error);
    }
    CloseHandle(file);
    return 0;
}

int lookUp(const Handle& folder, const std::string& name, bool& exists, bool& regular, unsigned& mode) {
    exists = regular = false;
    const DWORD attributes = GetFileAttributesW(inFolder(folder, name).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? 0 : errnoFrom(error);
    }
    exists = true;
    regular = (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) == 0;
    mode = (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
    return 0;
}

int createUnnamed(const Handle&, Handle&) { return EOPNOTSUPP; }

bool unnamedUnsupported(int error) { return error == EOPNOTSUPP; }

int createNamed(const Handle& folder, const std::string& name, Handle& file) {
    // Shared for deleting, so that a failure can remove it while it is still open.
    const HANDLE handle = CreateFileW(inFolder(folder, name).c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return failure();
    file = Handle(nativeOf(handle));
    return 0;
}

int openInPlace(const std::string& path, Handle& file) {
    const HANDLE handle = CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return failure();
    file = Handle(nativeOf(handle));
    return 0;
}

// Windows has no permission bits: a replaced file's read-only flag is not carried over, so
// the new file can be replaced again as the old one was meant to be.
int setMode(const Handle&, unsigned) { return 0; }

// A pipe here can't be asked whether it has room: `stop` is looked at between chunks.
int writeAll(const Handle& file, const void* data, std::size_t size, const std::atomic<int>* stop) {
    const auto* next = static_cast<const char*>(data);
    while (size > 0) {
        if (stop != nullptr && stop->load() != 0) return ECANCELED;
        const DWORD chunk = size < (1u << 30) ? static_cast<DWORD>(size) : (1u << 30);
        DWORD written = 0;
        if (!WriteFile(handleOf(file), next, chunk, &written, nullptr)) return failure();
        if (written == 0) return EIO;
        next += written;
        size -= written;
    }
    return 0;
}

// A device or pipe has nothing to flush to a disk (Windows refuses it with "access denied").
int sync(const Handle& file) {
    if (GetFileType(handleOf(file)) != FILE_TYPE_DISK) return EINVAL;
    return FlushFileBuffers(handleOf(file)) ? 0 : failure();
}

// Windows has no writeback hint; the sync does all.
int startWriteback(const Handle&) { return 0; }

// The names are given with MOVEFILE_WRITE_THROUGH, which returns once they are on the disk:
// there is nothing left to sync in the folder.
int syncFolder(const Handle&) { return 0; }

int linkUnnamed(const Handle&, const Handle&, const std::string&) { return EOPNOTSUPP; }

int renameReplacing(const Handle& folder, const std::string& from, const std::string& to) {
    return moveFile(inFolder(folder, from), inFolder(folder, to), MOVEFILE_REPLACE_EXISTING);
}

// Without MOVEFILE_REPLACE_EXISTING the move fails with ERROR_ALREADY_EXISTS when the name is
// taken, in one step.
int renameNoReplace(const Handle& folder, const std::string& from, const std::string& to) {
    return moveFile(inFolder(folder, from), inFolder(folder, to), 0);
}

int linkName(const Handle& folder, const std::string& from, const std::string& to) {
    return CreateHardLinkW(inFolder(folder, to).c_str(), inFolder(folder, from).c_str(), nullptr) ? 0 : failure();
}

int removeName(const Handle& folder, const std::string& name) {
    return DeleteFileW(inFolder(folder, name).c_str()) ? 0 : failure();
}

int readAll(const std::string& path, std::vector<std::uint8_t>& bytes) {
    const HANDLE file =
        CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return failure();
    std::uint8_t chunk[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, chunk, sizeof chunk, &got, nullptr)) {
            const DWORD error = GetLastError();
            if (error == ERROR_BROKEN_PIPE) break;  // the end of a pipe
            CloseHandle(file);
            return errnoFrom(error);
        }
        if (got == 0) break;
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    CloseHandle(file);
    return 0;
}

int makeFolder(const std::string& path) {
    if (CreateDirectoryW(wide(path).c_str(), nullptr)) return 0;
    const DWORD error = GetLastError();
    return error == ERROR_PATH_NOT_FOUND ? missingOrNotFolder(wide(path)) : errnoFrom(error);
}

int identity(const std::string& path, std::string& key) {
    const HANDLE file = CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return failure();
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known = GetFileInformationByHandle(file, &information) != 0;
    const int error = known ? 0 : failure();
    CloseHandle(file);
    if (!known) return error;
    const std::uint64_t index = (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
    key = std::to_string(information.dwVolumeSerialNumber) + ":" + std::to_string(index);
    return 0;
}

}  // namespace fogloom::files::system

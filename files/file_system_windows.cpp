// The files library's calls on Windows. Paths are UTF-8 and reach the system through its
// wide-character calls, so any name works whatever the code page; a path longer than Windows'
// old limit goes in its \\?\ form, which takes 32767 characters whatever the system's
// long-path setting. A folder is held open (and so can't be removed or renamed meanwhile) and
// its files are made, looked up, renamed, linked and removed relative to the held folder,
// through the NT calls that take a folder's handle as the root of a name (what openat and
// renameat are on POSIX systems): they go to that very folder, however long its path. There
// are no unnamed files: temporaries get names beside the target, and the hidden attribute as
// well, since a leading dot hides nothing here.
#include <windows.h>
#include <winternl.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "files/file_system.h"
#include "files/said.h"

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
bool isSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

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
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        // A name no folder can hold (checked before, where it could be: see nameProblem).
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME: return ENOENT;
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
        case ERROR_CANT_RESOLVE_FILENAME: return ELOOP;
        default: return EIO;
    }
}

int failure() { return errnoFrom(GetLastError()); }
int failure(NTSTATUS status) { return errnoFrom(RtlNtStatusToDosError(status)); }

// The full path, as Windows makes it from a path by its text: the current folder (of the
// drive named) before a relative path, "." and ".." taken out, "/" turned into "\".
std::wstring fullPath(const std::wstring& path) {
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) return path;
        if (length < full.size()) {
            full.resize(length);
            return full;
        }
        full.resize(length);
    }
}

// Windows' calls take a path of up to 259 characters (a folder to be made, 247) unless it
// comes in the \\?\ form, which takes 32767, whatever the system's long-path setting, but is
// passed on as it is: it must be a full path, with no "." or ".." and no "/". A path that is
// long once full is handed over so; a shorter one as it is, for Windows to read as it always
// has.
std::wstring systemName(const std::string& path) {
    const std::wstring name = wide(path);
    const std::wstring full = fullPath(name);
    if (full.size() < MAX_PATH - 12) return name;
    if (full.rfind(L"\\\\?\\", 0) == 0 || full.rfind(L"\\\\.\\", 0) == 0) return full;
    if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);  // \\server\share\...
    return L"\\\\?\\" + full;
}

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

// A name as the NT calls take it: counted, and relative to the folder that `folder` holds.
class NameInFolder {
public:
    NameInFolder(const Handle& folder, const std::string& name) : text_(wide(name)) {
        name_.Buffer = text_.data();
        name_.Length = name_.MaximumLength = static_cast<USHORT>(text_.size() * sizeof(wchar_t));
        InitializeObjectAttributes(&attributes_, &name_, OBJ_CASE_INSENSITIVE, handleOf(folder), nullptr);
    }
    NameInFolder(const NameInFolder&) = delete;
    NameInFolder& operator=(const NameInFolder&) = delete;
    // More than a counted name holds (32767 characters): far beyond any file system's names.
    bool tooLong() const { return text_.size() > 32767; }
    OBJECT_ATTRIBUTES* attributes() { return &attributes_; }

private:
    std::wstring text_;
    UNICODE_STRING name_{};
    OBJECT_ATTRIBUTES attributes_{};
};

// Opens (or with FILE_CREATE makes) `name` in `folder`, for calls that wait for their end.
int openIn(const Handle& folder, const std::string& name, ACCESS_MASK access, ULONG share, ULONG disposition,
           ULONG options, ULONG attributes, HANDLE& file) {
    NameInFolder relative(folder, name);
    if (relative.tooLong()) return ENAMETOOLONG;
    IO_STATUS_BLOCK status{};
    const NTSTATUS result =
        NtCreateFile(&file, access | SYNCHRONIZE, relative.attributes(), &status, nullptr, attributes, share,
                     disposition, options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    return NT_SUCCESS(result) ? 0 : failure(result);
}

constexpr ULONG ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens what `name` in `folder` is itself (a link is not followed) for `access`.
int openNameIn(const Handle& folder, const std::string& name, ACCESS_MASK access, HANDLE& file) {
    return openIn(folder, name, access, ShareAll, FILE_OPEN, FILE_OPEN_REPARSE_POINT, 0, file);
}

// Whether `name` in `folder` is a folder.
bool isFolderIn(const Handle& folder, const std::string& name) {
    HANDLE file = INVALID_HANDLE_VALUE;
    if (openNameIn(folder, name, FILE_READ_ATTRIBUTES, file) != 0) return false;
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known = GetFileInformationByHandle(file, &information) != 0;
    CloseHandle(file);
    return known && (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Gives the file open as `file` another name, `to` in `folder`: renamed (FileRenameInformation)
// or linked (FileLinkInformation, whose fields are the same). Another program (a virus
// scanner, an indexer) or another thread of this one may hold `to` open for a moment, which
// fails a replace on Windows: the rename is tried again for up to a second.
int nameIn(HANDLE file, const Handle& folder, const std::string& to, bool replace, FILE_INFORMATION_CLASS how) {
    const std::wstring name = wide(to);
    static_assert(sizeof(FILE_RENAME_INFORMATION) == sizeof(FILE_LINK_INFORMATION));
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFORMATION) + name.size() * sizeof(wchar_t));
    auto* information = reinterpret_cast<FILE_RENAME_INFORMATION*>(buffer.data());
    information->ReplaceIfExists = replace ? TRUE : FALSE;
    information->RootDirectory = handleOf(folder);
    information->FileNameLength = static_cast<ULONG>(name.size() * sizeof(wchar_t));
    std::memcpy(information->FileName, name.data(), name.size() * sizeof(wchar_t));
    for (int attempt = 0;; ++attempt) {
        IO_STATUS_BLOCK status{};
        const NTSTATUS result =
            NtSetInformationFile(file, &status, information, static_cast<ULONG>(buffer.size()), how);
        if (NT_SUCCESS(result)) return 0;
        const DWORD error = RtlNtStatusToDosError(result);
        const bool busy = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
        if (busy && isFolderIn(folder, to)) return EISDIR;
        if (!busy || !replace || attempt == 200) return errnoFrom(error);
        Sleep(5);
    }
}

// `from` in `folder` named `to` as well (`how`: FileLinkInformation) or instead.
int renameIn(const Handle& folder, const std::string& from, const std::string& to, bool replace,
             FILE_INFORMATION_CLASS how) {
    HANDLE file = INVALID_HANDLE_VALUE;
    const ACCESS_MASK access = how == FileRenameInformation ? DELETE : FILE_WRITE_ATTRIBUTES;
    if (const int error = openNameIn(folder, from, access, file); error != 0) return error;
    const int error = nameIn(file, folder, to, replace, how);
    CloseHandle(file);
    return error;
}

// The names Windows keeps for its devices, in any folder: CON, PRN, AUX, NUL, COM0 to COM9
// and LPT0 to LPT9 (with ¹, ² and ³ as digits too), CONIN$ and CONOUT$.
bool isDeviceName(std::string stem) {
    for (char& c : stem) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
        if (stem == device) return true;
    }
    if (stem.size() < 4 || (stem.compare(0, 3, "COM") != 0 && stem.compare(0, 3, "LPT") != 0)) return false;
    const std::string digit = stem.substr(3);
    return (digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9') || digit == "\xc2\xb9" || digit == "\xc2\xb2" ||
           digit == "\xc2\xb3";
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

std::string systemPath(const std::string& path) { return path.empty() ? path : narrow(fullPath(wide(path))); }

// Folders compare names as their volume's table of upper case has it: the invariant one.
std::string nameKey(const std::string& name) {
    std::wstring text = wide(name);
    if (text.empty()) return name;
    std::wstring upper(text.size(), L'\0');
    const int length = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.data(), static_cast<int>(text.size()),
                                     upper.data(), static_cast<int>(upper.size()), nullptr, nullptr, 0);
    return length > 0 ? narrow(upper.substr(0, static_cast<std::size_t>(length))) : name;
}

std::string nameProblem(const std::string& name) {
    if (name == "." || name == "..") return "";
    for (const char c : name) {
        if (static_cast<unsigned char>(c) < 32)
            return "has a control character, which Windows does not allow in file names";
        if (std::strchr("<>:\"/\\|?*", c) != nullptr)
            return "has a character Windows does not allow in file names: " + quote(std::string(1, c));
    }
    // Windows takes a name's last dots and spaces off: "x." would be another file, "x".
    if (!name.empty() && name.back() == '.') return "ends in a dot, which Windows takes off file names";
    if (!name.empty() && name.back() == ' ') return "ends in a space, which Windows takes off file names";
    // A device's name is the device whatever follows its first dot (NUL.png is NUL) on most
    // systems, and on the newest still no name a program can be sure to open as a file.
    std::string stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    if (isDeviceName(stem)) return "is a device name that Windows reserves";
    return "";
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
    // A device's name alone is that device in every folder (C:\any\folder\CON is the
    // console), whatever the system says of the name; only the \\?\ form names a file so.
    const std::size_t last = path.find_last_of("/\\:");
    const std::string lastName = path.substr(last == std::string::npos ? 0 : last + 1);
    if (path.rfind("\\\\?\\", 0) != 0 && isDeviceName(lastName)) {
        kind = _stricmp(lastName.c_str(), "NUL") == 0 ? Kind::Sink : Kind::Device;
        return 0;
    }
    const std::wstring name = systemName(path);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME ||
            error == ERROR_BAD_PATHNAME) {
            const int missing = error == ERROR_PATH_NOT_FOUND ? missingOrNotFolder(name) : ENOENT;
            if (missing != ENOENT) return missing;
            kind = Kind::Missing;
            return 0;
        }
        // A device such as NUL may have no attributes: it is asked what it is below.
        if (error != ERROR_INVALID_PARAMETER && error != ERROR_INVALID_FUNCTION && error != ERROR_BAD_DEV_TYPE)
            return errnoFrom(error);
    } else {
        link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            kind = Kind::Folder;
            return 0;
        }
    }
    const HANDLE file =
        CreateFileW(name.c_str(), 0, ShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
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
        default: kind = Kind::Device; break;
    }
    return 0;
}

// Links are replaced, not followed: the program writes where the name is.
int readLink(const std::string& path, std::string&) {
    return GetFileAttributesW(systemName(path).c_str()) == INVALID_FILE_ATTRIBUTES ? ENOENT : EINVAL;
}

int openFolder(const std::string& path, Handle& folder) {
    const std::wstring name = systemName(path);
    // Enough to name files in it and to ask what it is; sharing all but its removal.
    const HANDLE handle =
        CreateFileW(name.c_str(), FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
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
    std::string probe = path;
    if (!probe.empty() && !isSeparator(probe.back())) probe += '\\';
    probe += ".fogloom-probe." + std::to_string(GetCurrentProcessId()) + ".tmp";
    const HANDLE file =
        CreateFileW(systemName(probe).c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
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
    HANDLE file = INVALID_HANDLE_VALUE;
    if (const int error = openNameIn(folder, name, FILE_READ_ATTRIBUTES, file); error != 0)
        return error == ENOENT ? 0 : error;
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known = GetFileInformationByHandle(file, &information) != 0;
    const int error = known ? 0 : failure();
    CloseHandle(file);
    if (!known) return error;
    const DWORD attributes = information.dwFileAttributes;
    exists = true;
    regular = (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) == 0;
    mode = (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
    return 0;
}

int createUnnamed(const Handle&, Handle&) { return EOPNOTSUPP; }

bool unnamedUnsupported(int error) { return error == EOPNOTSUPP; }

int createNamed(const Handle& folder, const std::string& name, Handle& file) {
    // Hidden, as its leading dot hides it elsewhere; shared for deleting, so that a failure can
    // remove it while it is still open.
    HANDLE handle = INVALID_HANDLE_VALUE;
    if (const int error = openIn(folder, name, GENERIC_WRITE, FILE_SHARE_DELETE, FILE_CREATE, FILE_NON_DIRECTORY_FILE,
                                 FILE_ATTRIBUTE_HIDDEN, handle);
        error != 0)
        return error;
    file = Handle(nativeOf(handle));
    return 0;
}

int setHidden(const Handle& folder, const std::string& name, bool hidden) {
    HANDLE file = INVALID_HANDLE_VALUE;
    if (const int error = openNameIn(folder, name, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, file); error != 0)
        return error;
    FILE_BASIC_INFO information{};
    int error = GetFileInformationByHandleEx(file, FileBasicInfo, &information, sizeof information) ? 0 : failure();
    const DWORD wanted = hidden ? (information.FileAttributes | FILE_ATTRIBUTE_HIDDEN)
                                : (information.FileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));
    if (error == 0 && wanted != information.FileAttributes) {
        // Times of 0 leave them as they are; attributes of 0 would too, hence NORMAL for none.
        FILE_BASIC_INFO change{};
        change.FileAttributes = wanted != 0 ? wanted : FILE_ATTRIBUTE_NORMAL;
        if (!SetFileInformationByHandle(file, FileBasicInfo, &change, sizeof change)) error = failure();
    }
    CloseHandle(file);
    return error;
}

int openInPlace(const std::string& path, Handle& file) {
    const HANDLE handle = CreateFileW(systemName(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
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

// Windows gives a program no call that flushes a folder's names alone; its file systems keep
// them in a log of their own (NTFS), which they write out on their own.
int syncFolder(const Handle&) { return 0; }

int linkUnnamed(const Handle&, const Handle&, const std::string&) { return EOPNOTSUPP; }

int renameReplacing(const Handle& folder, const std::string& from, const std::string& to) {
    return renameIn(folder, from, to, true, FileRenameInformation);
}

// Without replacing, the rename fails with "already exists" when the name is taken, in one
// step.
int renameNoReplace(const Handle& folder, const std::string& from, const std::string& to) {
    return renameIn(folder, from, to, false, FileRenameInformation);
}

int linkName(const Handle& folder, const std::string& from, const std::string& to) {
    return renameIn(folder, from, to, false, FileLinkInformation);
}

int removeName(const Handle& folder, const std::string& name) {
    HANDLE file = INVALID_HANDLE_VALUE;
    if (const int error = openIn(folder, name, DELETE, ShareAll, FILE_OPEN,
                                 FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, 0, file);
        error != 0)
        return error;
    FILE_DISPOSITION_INFO information{};
    information.DeleteFile = TRUE;
    const int error =
        SetFileInformationByHandle(file, FileDispositionInfo, &information, sizeof information) ? 0 : failure();
    CloseHandle(file);
    return error;
}

int readAll(const std::string& path, std::vector<std::uint8_t>& bytes) {
    const HANDLE file = CreateFileW(systemName(path).c_str(), GENERIC_READ, ShareAll, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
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
    const std::wstring name = systemName(path);
    if (CreateDirectoryW(name.c_str(), nullptr)) return 0;
    const DWORD error = GetLastError();
    return error == ERROR_PATH_NOT_FOUND ? missingOrNotFolder(name) : errnoFrom(error);
}

int identity(const std::string& path, std::string& key) {
    const HANDLE file =
        CreateFileW(systemName(path).c_str(), 0, ShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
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

// File access on device paths: _wfopen (ce_crt.h) and the file calls of winbase.h.
//
// Device paths map under the device root (kernel/Device.h); a path that does not map fails
// as a missing file. Every call resolves its path beneath the root (kernel/Beneath.h): a
// symbolic link that leads out of the root is refused as access denied, and only regular
// files open. Files are always opened binary: no line-end translation.
#include <dirent.h>
#include <errno.h>
#include <stdint.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <set>
#include <utility>
#include <vector>

#include "ce_crt.h"
#include "kernel/Beneath.h"
#include "kernel/Device.h"
#include "kernel/Files.h"
#include "kernel/Utf8.h"
#include "winbase.h"

namespace {

constexpr DWORD kErrorDiskFull = 112;  // ERROR_DISK_FULL

DWORD ErrorFromErrno(int e) {
    switch (e) {
        case ENOENT: return ERROR_FILE_NOT_FOUND;
        case ENOTDIR: return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS:
        case ENOTEMPTY:
        case ELOOP:
        case EXDEV:
        case EBUSY: return ERROR_ACCESS_DENIED;
        case EEXIST: return ERROR_ALREADY_EXISTS;
        case ENOSPC: return kErrorDiskFull;
        case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
        default: return ERROR_INVALID_PARAMETER;
    }
}

// A missing file is ERROR_FILE_NOT_FOUND, a missing folder on the way ERROR_PATH_NOT_FOUND.
DWORD MissingError(const std::string& linuxPath) {
    size_t slash = linuxPath.rfind('/');
    if (slash == std::string::npos || slash == 0) return ERROR_FILE_NOT_FOUND;
    struct stat st {};
    std::string folder = linuxPath.substr(0, slash);
    return (stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) ? ERROR_FILE_NOT_FOUND
                                                                   : ERROR_PATH_NOT_FOUND;
}

DWORD ErrorFor(int e, const std::string& linuxPath) {
    return e == ENOENT ? MissingError(linuxPath) : ErrorFromErrno(e);
}

bool Map(LPCWSTR path, std::string& linuxPath) {
    if (!path || !ce::MapDevicePath(path, linuxPath)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    return true;
}

}  // namespace

namespace {

// open(2) flags for an fopen mode; false for a mode that fopen would refuse.
bool FlagsOfMode(const std::string& mode, int& flags) {
    if (mode.empty()) return false;
    bool plus = mode.find('+') != std::string::npos;
    switch (mode[0]) {
        case 'r': flags = plus ? O_RDWR : O_RDONLY; break;
        case 'w': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; break;
        case 'a': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
        default: return false;
    }
    if (mode.find('x') != std::string::npos) flags |= O_EXCL;
    return true;
}

// The folder of a mapped path, opened beneath the root, and the name in it.
struct FolderEntry {
    int folder = -1;
    std::string name;
    FolderEntry() = default;
    FolderEntry(const FolderEntry&) = delete;
    ~FolderEntry() {
        if (folder >= 0) close(folder);
    }
    bool Open(const std::string& linuxPath) {
        folder = ce::kernel::OpenDeviceFolderOf(linuxPath, name);
        if (folder < 0) SetLastError(ErrorFor(errno, linuxPath));
        return folder >= 0;
    }
};

}  // namespace

FILE* _wfopen(const WCHAR* path, const WCHAR* mode) {
    // Spelt as given first (see below); a path that does not map at all fails here.
    std::string linuxPath;
    if (!mode || !ce::MapDevicePathAsSpelt(path, linuxPath)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return nullptr;
    }
    std::string narrowMode;
    for (const WCHAR* m = mode; *m; ++m) {
        if (*m == 't') continue;
        if (*m > 0x7F) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        narrowMode += char(*m);
    }
    int flags = 0;
    if (!FlagsOfMode(narrowMode, flags)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (narrowMode.find('b') == std::string::npos) narrowMode += 'b';
    // A file that is only opened (not made) is tried first as spelt: found so, it is the file
    // the mapping would find, and its path is looked up once, not twice.
    const bool onlyOpened = !(flags & O_CREAT);
    int fd = onlyOpened ? ce::kernel::OpenRegularDeviceFile(linuxPath, flags) : -1;
    if (fd < 0 && (!onlyOpened || errno == ENOENT || errno == ENOTDIR)) {
        if (!Map(path, linuxPath)) return nullptr;
        fd = ce::kernel::OpenRegularDeviceFile(linuxPath, flags);
    }
    // A folder opens for reading on Linux; on the device it is not a file.
    if (fd < 0) {
        SetLastError(errno == EISDIR ? ERROR_ACCESS_DENIED : ErrorFor(errno, linuxPath));
        return nullptr;
    }
    FILE* f = fdopen(fd, narrowMode.c_str());
    if (!f) {
        close(fd);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
    return f;
}

// ---- file handles -------------------------------------------------------------------------

namespace {

struct FileHandle {
    int fd;
    bool writable;
    // The byte ranges this handle holds locked (LockFileEx): start and length.
    std::vector<std::pair<uint64_t, uint64_t>> locks;
};

std::set<FileHandle*>& FileHandles() {
    static std::set<FileHandle*>* handles = new std::set<FileHandle*>;
    return *handles;
}

FileHandle* FindFile(HANDLE h) {
    auto* file = static_cast<FileHandle*>(h);
    return FileHandles().count(file) ? file : nullptr;
}

}  // namespace

namespace ce::kernel {

bool CloseFileHandle(HANDLE h) {
    FileHandle* file = FindFile(h);
    if (!file) return false;
    FileHandles().erase(file);
    close(file->fd);
    delete file;
    return true;
}

}  // namespace ce::kernel

HANDLE WINAPI CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD /*dwShareMode*/,
                          LPSECURITY_ATTRIBUTES /*lpSecurityAttributes*/,
                          DWORD dwCreationDisposition, DWORD /*dwFlagsAndAttributes*/,
                          HANDLE /*hTemplateFile*/) {
    std::string linuxPath;
    if (!Map(lpFileName, linuxPath)) return INVALID_HANDLE_VALUE;
    const bool read = dwDesiredAccess & GENERIC_READ;
    const bool write = dwDesiredAccess & GENERIC_WRITE;
    int flags = read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
    switch (dwCreationDisposition) {
        case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
        case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
        case OPEN_EXISTING: break;
        case OPEN_ALWAYS: flags |= O_CREAT; break;
        case TRUNCATE_EXISTING: flags |= O_TRUNC; break;
        default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
    }
    if ((flags & O_TRUNC) && !write) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    int fd = ce::kernel::OpenRegularDeviceFile(linuxPath, flags);
    if (fd < 0) {
        SetLastError(errno == EEXIST   ? ERROR_FILE_EXISTS
                     : errno == EISDIR ? ERROR_ACCESS_DENIED
                                       : ErrorFor(errno, linuxPath));
        return INVALID_HANDLE_VALUE;
    }
    auto* file = new FileHandle{fd, write, {}};
    FileHandles().insert(file);
    return file;
}

BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                      LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED /*lpOverlapped*/) {
    if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = 0;
    FileHandle* file = FindFile(hFile);
    if (!file) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const char* bytes = static_cast<const char*>(lpBuffer);
    DWORD done = 0;
    while (done < nNumberOfBytesToWrite) {
        ssize_t n = write(file->fd, bytes + done, nNumberOfBytesToWrite - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = done;
            SetLastError(n < 0 && errno != EFBIG ? ErrorFromErrno(errno) : kErrorDiskFull);
            return FALSE;
        }
        done += DWORD(n);
    }
    if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = done;
    return TRUE;
}

BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                     LPDWORD lpNumberOfBytesRead, LPOVERLAPPED /*lpOverlapped*/) {
    if (lpNumberOfBytesRead) *lpNumberOfBytesRead = 0;
    FileHandle* file = FindFile(hFile);
    if (!file) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    ssize_t n;
    do {
        n = read(file->fd, lpBuffer, nNumberOfBytesToRead);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        SetLastError(ErrorFromErrno(errno));
        return FALSE;
    }
    if (lpNumberOfBytesRead) *lpNumberOfBytesRead = DWORD(n);
    return TRUE;
}

// ---- byte-range locks ---------------------------------------------------------------------

namespace {

// The range of a lock call; false (with the error set) for one the call does not take.
bool LockRange(DWORD low, DWORD high, const OVERLAPPED* overlapped, uint64_t& start,
               uint64_t& length) {
    if (!overlapped) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    start = uint64_t(overlapped->Offset) | (uint64_t(overlapped->OffsetHigh) << 32);
    length = uint64_t(low) | (uint64_t(high) << 32);
    // Linux's record locks take offsets of off_t; a length of 0 would mean "to the end".
    const uint64_t most = uint64_t(INT64_MAX);
    if (length == 0 || start > most || length > most - start) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return true;
}

bool Overlaps(const std::pair<uint64_t, uint64_t>& held, uint64_t start, uint64_t length) {
    return start < held.first + held.second && held.first < start + length;
}

// Open file description locks: they belong to the open file (the handle), not to the
// process, so two handles of one process exclude each other as on the platform.
bool SetRecordLock(int fd, short type, uint64_t start, uint64_t length, bool wait) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = off_t(start);
    lock.l_len = off_t(length);
    int r;
    do {
        r = fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock);
    } while (r != 0 && errno == EINTR);
    return r == 0;
}

}  // namespace

BOOL WINAPI LockFileEx(HANDLE hFile, DWORD dwFlags, DWORD /*dwReserved*/,
                       DWORD nNumberOfBytesToLockLow, DWORD nNumberOfBytesToLockHigh,
                       LPOVERLAPPED lpOverlapped) {
    FileHandle* file = FindFile(hFile);
    if (!file) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    uint64_t start = 0, length = 0;
    if (!LockRange(nNumberOfBytesToLockLow, nNumberOfBytesToLockHigh, lpOverlapped, start, length))
        return FALSE;
    const bool exclusive = dwFlags & LOCKFILE_EXCLUSIVE_LOCK;
    if (exclusive && !file->writable) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    for (const auto& held : file->locks) {
        if (Overlaps(held, start, length)) {
            SetLastError(ERROR_LOCK_VIOLATION);
            return FALSE;
        }
    }
    const bool wait = !(dwFlags & LOCKFILE_FAIL_IMMEDIATELY);
    if (!SetRecordLock(file->fd, exclusive ? F_WRLCK : F_RDLCK, start, length, wait)) {
        SetLastError(errno == EAGAIN || errno == EACCES || errno == EDEADLK
                         ? ERROR_LOCK_VIOLATION
                         : ErrorFromErrno(errno));
        return FALSE;
    }
    file->locks.emplace_back(start, length);
    return TRUE;
}

BOOL WINAPI UnlockFileEx(HANDLE hFile, DWORD /*dwReserved*/, DWORD nNumberOfBytesToUnlockLow,
                         DWORD nNumberOfBytesToUnlockHigh, LPOVERLAPPED lpOverlapped) {
    FileHandle* file = FindFile(hFile);
    if (!file) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    uint64_t start = 0, length = 0;
    if (!LockRange(nNumberOfBytesToUnlockLow, nNumberOfBytesToUnlockHigh, lpOverlapped, start,
                   length))
        return FALSE;
    for (size_t i = 0; i < file->locks.size(); ++i) {
        if (file->locks[i].first != start || file->locks[i].second != length) continue;
        if (!SetRecordLock(file->fd, F_UNLCK, start, length, false)) {
            SetLastError(ErrorFromErrno(errno));
            return FALSE;
        }
        file->locks.erase(file->locks.begin() + long(i));
        return TRUE;
    }
    SetLastError(ERROR_NOT_LOCKED);
    return FALSE;
}

BOOL WINAPI DeleteFileW(LPCWSTR lpFileName) {
    std::string linuxPath;
    FolderEntry entry;
    if (!Map(lpFileName, linuxPath) || !entry.Open(linuxPath)) return FALSE;
    struct stat st {};
    if (fstatat(entry.folder, entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (unlinkat(entry.folder, entry.name.c_str(), 0) != 0) {
        SetLastError(ErrorFor(errno, linuxPath));
        return FALSE;
    }
    return TRUE;
}

namespace {

enum class Target { MustNotExist, MustExist };

// Moves a file to a new name; renameat() puts it in place in one step. Both names are
// looked up in their folders, which are opened beneath the root; a link is moved as a link.
BOOL MoveTo(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, Target rule) {
    std::string from, to;
    if (!Map(lpExistingFileName, from) || !Map(lpNewFileName, to)) return FALSE;
    FolderEntry source, destination;
    if (!source.Open(from) || !destination.Open(to)) return FALSE;
    struct stat st {};
    if (fstatat(source.folder, source.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        SetLastError(ErrorFor(errno, from));
        return FALSE;
    }
    struct stat target {};
    bool targetExists =
        fstatat(destination.folder, destination.name.c_str(), &target, AT_SYMLINK_NOFOLLOW) == 0;
    if (targetExists && rule == Target::MustNotExist) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    if (!targetExists && rule == Target::MustExist) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    if (targetExists && S_ISDIR(target.st_mode)) {
        // A folder in the way is never replaced.
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // A reader sees the old file or the new one.
    if (renameat(source.folder, source.name.c_str(), destination.folder,
                 destination.name.c_str()) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

}  // namespace

BOOL WINAPI MoveFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName) {
    return MoveTo(lpExistingFileName, lpNewFileName, Target::MustNotExist);
}

BOOL WINAPI DeleteAndRenameFile(LPCWSTR lpszDestFile, LPCWSTR lpszSourceFile) {
    return MoveTo(lpszSourceFile, lpszDestFile, Target::MustExist);
}

DWORD WINAPI GetFileAttributesW(LPCWSTR lpFileName) {
    std::string linuxPath;
    if (!Map(lpFileName, linuxPath)) return INVALID_FILE_ATTRIBUTES;
    int fd = ce::kernel::OpenDevicePath(linuxPath, O_PATH);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) {
        SetLastError(ErrorFor(errno, linuxPath));
        if (fd >= 0) close(fd);
        return INVALID_FILE_ATTRIBUTES;
    }
    close(fd);
    return S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
}

BOOL WINAPI CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES /*lpSecurityAttributes*/) {
    std::string linuxPath;
    FolderEntry entry;
    if (!Map(lpPathName, linuxPath) || !entry.Open(linuxPath)) return FALSE;
    if (mkdirat(entry.folder, entry.name.c_str(), 0777) != 0) {
        SetLastError(ErrorFor(errno, linuxPath));
        return FALSE;
    }
    return TRUE;
}

// ---- folder searches ----------------------------------------------------------------------

namespace {

struct FoundEntry {
    std::u16string name;
    DWORD attributes;
    uint64_t size;
};

struct FindHandle {
    std::vector<FoundEntry> entries;
    size_t next = 0;
};

std::set<FindHandle*>& FindHandles() {
    static auto* handles = new std::set<FindHandle*>;
    return *handles;
}

char16_t Folded(char16_t c) {
    return c >= 'A' && c <= 'Z' ? char16_t(c - 'A' + 'a') : c;
}

// '*' any characters, '?' one; iterative, with one point to come back to for the last '*'.
bool Matches(const std::u16string& pattern, const std::u16string& name) {
    size_t p = 0, n = 0, star = std::u16string::npos, after = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || Folded(pattern[p]) == Folded(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            after = n;
        } else if (star != std::u16string::npos) {
            p = star + 1;
            n = ++after;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

void Fill(const FoundEntry& entry, LPWIN32_FIND_DATAW data) {
    *data = WIN32_FIND_DATAW{};
    data->dwFileAttributes = entry.attributes;
    data->nFileSizeHigh = DWORD(entry.size >> 32);
    data->nFileSizeLow = DWORD(entry.size);
    size_t n = entry.name.size() < 259 ? entry.name.size() : 259;
    entry.name.copy(reinterpret_cast<char16_t*>(data->cFileName), n);
    data->cFileName[n] = 0;
}

}  // namespace

HANDLE WINAPI FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData) {
    std::string linuxPath;
    FolderEntry folder;
    if (!lpFindFileData || !Map(lpFileName, linuxPath) || !folder.Open(linuxPath))
        return INVALID_HANDLE_VALUE;
    const std::u16string pattern = ce::WideFromUtf8(folder.name);
    // The folder is held as a path only; it is opened again to be listed.
    int listed = openat(folder.folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listed >= 0 ? fdopendir(listed) : nullptr;
    if (!dir) {
        if (listed >= 0) close(listed);
        SetLastError(ErrorFromErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    auto* search = new FindHandle;
    while (const dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        std::u16string wide = ce::WideFromUtf8(name);
        // A name longer than the record holds cannot be given whole: it is not found.
        if (wide.size() >= MAX_PATH || !Matches(pattern, wide)) continue;
        struct stat st {};
        if (fstatat(folder.folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        search->entries.push_back(FoundEntry{
            wide, DWORD(S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL),
            S_ISREG(st.st_mode) ? uint64_t(st.st_size) : 0});
    }
    closedir(dir);
    if (search->entries.empty()) {
        delete search;
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    Fill(search->entries[0], lpFindFileData);
    search->next = 1;
    FindHandles().insert(search);
    return search;
}

BOOL WINAPI FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData) {
    auto* search = static_cast<FindHandle*>(hFindFile);
    if (!FindHandles().count(search) || !lpFindFileData) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (search->next >= search->entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    Fill(search->entries[search->next++], lpFindFileData);
    return TRUE;
}

BOOL WINAPI FindClose(HANDLE hFindFile) {
    auto* search = static_cast<FindHandle*>(hFindFile);
    if (!FindHandles().erase(search)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    delete search;
    return TRUE;
}

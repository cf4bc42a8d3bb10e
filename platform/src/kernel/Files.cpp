// File access on device paths: _wfopen (ce_crt.h) and the file calls of winbase.h.
//
// Device paths map under the device root (kernel/Device.h); a path that does not map fails
// as a missing file. Files are always opened binary: no line-end translation.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "ce_crt.h"
#include "kernel/Device.h"
#include "winbase.h"

namespace {

constexpr DWORD kErrorAlreadyExists = 183;  // ERROR_ALREADY_EXISTS
constexpr DWORD kErrorDiskFull = 112;       // ERROR_DISK_FULL

DWORD ErrorFromErrno(int e) {
    switch (e) {
        case ENOENT: return ERROR_FILE_NOT_FOUND;
        case ENOTDIR: return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS:
        case ENOTEMPTY:
        case EBUSY: return ERROR_ACCESS_DENIED;
        case EEXIST: return kErrorAlreadyExists;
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

FILE* _wfopen(const WCHAR* path, const WCHAR* mode) {
    std::string linuxPath;
    if (!mode || !Map(path, linuxPath)) return nullptr;
    std::string narrowMode;
    for (const WCHAR* m = mode; *m; ++m) {
        if (*m == 't') continue;
        if (*m > 0x7F) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        narrowMode += char(*m);
    }
    if (narrowMode.find('b') == std::string::npos) narrowMode += 'b';
    FILE* f = fopen(linuxPath.c_str(), narrowMode.c_str());
    if (!f) {
        SetLastError(ErrorFor(errno, linuxPath));
        return nullptr;
    }
    // A folder opens for reading on Linux; on the device it is not a file.
    struct stat st {};
    if (fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
        fclose(f);
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return f;
}

BOOL WINAPI DeleteFileW(LPCWSTR lpFileName) {
    std::string linuxPath;
    if (!Map(lpFileName, linuxPath)) return FALSE;
    struct stat st {};
    if (lstat(linuxPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (unlink(linuxPath.c_str()) != 0) {
        SetLastError(ErrorFor(errno, linuxPath));
        return FALSE;
    }
    return TRUE;
}

namespace {

enum class Target { MustNotExist, MustExist };

// Moves a file to a new name; rename() puts it in place in one step.
BOOL MoveTo(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, Target rule) {
    std::string from, to;
    if (!Map(lpExistingFileName, from) || !Map(lpNewFileName, to)) return FALSE;
    struct stat st {};
    if (lstat(from.c_str(), &st) != 0) {
        SetLastError(ErrorFor(errno, from));
        return FALSE;
    }
    struct stat target {};
    bool targetExists = lstat(to.c_str(), &target) == 0;
    if (targetExists && rule == Target::MustNotExist) {
        SetLastError(kErrorAlreadyExists);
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
    // rename() puts the new file in place in one step: a reader sees the old or the new.
    if (rename(from.c_str(), to.c_str()) != 0) {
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
    struct stat st {};
    if (stat(linuxPath.c_str(), &st) != 0) {
        SetLastError(ErrorFor(errno, linuxPath));
        return INVALID_FILE_ATTRIBUTES;
    }
    return S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
}

BOOL WINAPI CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES /*lpSecurityAttributes*/) {
    std::string linuxPath;
    if (!Map(lpPathName, linuxPath)) return FALSE;
    if (mkdir(linuxPath.c_str(), 0777) != 0) {
        SetLastError(ErrorFor(errno, linuxPath));
        return FALSE;
    }
    return TRUE;
}

// Beneath - opening files of the device's file system without leaving the device root.
//
// MapDevicePath refuses the lexical ways out ("..", absolute and drive paths); the calls
// here refuse the others: a symbolic link inside the root that points out of it is never
// followed, at any component. The kernel's openat2 with RESOLVE_BENEATH does the check in
// one step (a link that stays inside the root is followed); where openat2 is missing the
// path is walked one component at a time with O_NOFOLLOW, which refuses every link.
//
// Device files are opened without blocking and must be regular files: a FIFO or a device
// node in the root is refused instead of hanging the process in open or read.
//
// Every call takes the Linux path that MapDevicePath made (it starts with the device root)
// and returns a file descriptor (-1 with errno set when it fails).
#pragma once

#include <sys/types.h>

#include <string>

namespace ce::kernel {

enum class BeneathMethod { Automatic, Walk };

// Opens relative (components separated by '/', none of them "..") beneath the folder
// rootFd. Automatic uses openat2 where the kernel has it and the walk otherwise.
int OpenBeneath(int rootFd, const std::string& relative, int flags, mode_t mode,
                BeneathMethod method = BeneathMethod::Automatic);

// Opens a mapped path beneath the device root with open(2) flags and mode.
int OpenDevicePath(const std::string& linuxPath, int flags, mode_t mode = 0666);

// Opens a mapped path as a regular file: without blocking on a FIFO, refusing anything
// that is not a regular file (EISDIR for a folder, EACCES for other kinds), and then in
// blocking mode again for the caller's reads and writes.
int OpenRegularDeviceFile(const std::string& linuxPath, int flags, mode_t mode = 0666);

// Opens the folder that holds a mapped path (O_PATH) and gives the last component's name,
// for the calls that work on a name in a folder (unlinkat, renameat, mkdirat, fstatat).
int OpenDeviceFolderOf(const std::string& linuxPath, std::string& name);

}  // namespace ce::kernel

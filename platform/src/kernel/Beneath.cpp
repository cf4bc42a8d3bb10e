// Beneath - device files opened without leaving the device root. See Beneath.h.
#include "kernel/Beneath.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <mutex>
#include <vector>

#include "kernel/Device.h"

namespace ce::kernel {
namespace {

std::vector<std::string> Components(const std::string& relative) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : relative) {
        if (c == '/') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

int Walk(int rootFd, const std::string& relative, int flags, mode_t mode) {
    std::vector<std::string> parts = Components(relative);
    if (parts.empty()) return openat(rootFd, ".", flags | O_CLOEXEC, mode);
    int folder = rootFd;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        if (parts[i] == "..") {
            if (folder != rootFd) close(folder);
            errno = EXDEV;
            return -1;
        }
        // A link opened with O_PATH | O_NOFOLLOW is the link itself, never a folder.
        int next = openat(folder, parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        int saved = errno;
        if (folder != rootFd) close(folder);
        if (next < 0) {
            errno = saved == ENOTDIR ? ELOOP : saved;
            return -1;
        }
        folder = next;
    }
    int fd = -1;
    if (parts.back() == "..") {
        errno = EXDEV;
    } else {
        fd = openat(folder, parts.back().c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    }
    int saved = errno;
    if (folder != rootFd) close(folder);
    errno = saved;
    // O_PATH | O_NOFOLLOW opens a link itself rather than fail: refuse it here.
    if (fd >= 0 && (flags & O_PATH)) {
        struct stat st {};
        if (fstat(fd, &st) != 0 || S_ISLNK(st.st_mode)) {
            close(fd);
            errno = ELOOP;
            return -1;
        }
    }
    return fd;
}

bool& Openat2Missing() {
    static bool missing = false;
    return missing;
}

// The device root, opened once and held: an open beneath it then resolves only the path
// inside the device, not the root's own path from "/" again (on a reload of the item's
// files that walk was a third of the open). Every open first looks at the folder now at the
// root's path (one fstatat): when it is not the folder held (renamed away and another put in
// its place, or removed and made again), the held one is let go and the one at the path
// opened, so that a file is never read from or written into a folder that is no longer the
// device's.
struct HeldRoot {
    std::mutex mutex;
    std::string path;
    int fd = -1;
    dev_t dev = 0;
    ino_t ino = 0;
};

HeldRoot& Held() {
    static HeldRoot* held = new HeldRoot;  // never destroyed: files may be opened at exit
    return *held;
}

// The held root's descriptor, opened again when the device changed or the folder at the
// root's path is another; -1 with errno set when the root cannot be opened. The caller holds
// the mutex.
int HeldRootFd(HeldRoot& held) {
    const std::string& root = Device().root;
    if (held.fd >= 0) {
        struct stat now = {};
        const bool same = held.path == root && fstatat(AT_FDCWD, root.c_str(), &now, 0) == 0 &&
                          now.st_dev == held.dev && now.st_ino == held.ino;
        if (same) return held.fd;
        close(held.fd);
        held.fd = -1;
    }
    held.path = root;
    held.fd = open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat st = {};
    if (held.fd >= 0 && fstat(held.fd, &st) != 0) {
        const int saved = errno;
        close(held.fd);
        held.fd = -1;
        errno = saved;
    }
    held.dev = st.st_dev;
    held.ino = st.st_ino;
    return held.fd;
}

// The part of a mapped path after the device root.
bool Relative(const std::string& linuxPath, std::string& relative) {
    const std::string& root = Device().root;
    if (linuxPath.compare(0, root.size(), root) != 0) return false;
    if (linuxPath.size() == root.size()) {
        relative = ".";
        return true;
    }
    if (linuxPath[root.size()] != '/' && root.back() != '/') return false;
    relative = linuxPath.substr(root.size());
    while (!relative.empty() && relative[0] == '/') relative.erase(0, 1);
    if (relative.empty()) relative = ".";
    return true;
}

}  // namespace

int OpenBeneath(int rootFd, const std::string& relative, int flags, mode_t mode,
                BeneathMethod method) {
    if (method == BeneathMethod::Automatic && !Openat2Missing()) {
        open_how how{};
        how.flags = uint64_t(flags | O_CLOEXEC);
        how.mode = ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) ? mode : 0;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
        long fd = syscall(SYS_openat2, rootFd, relative.c_str(), &how, sizeof how);
        if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return int(fd);
        // ENOSYS: a kernel before 5.6; EPERM: a sandbox that filters the call (an EPERM
        // that the file's rights give comes again from the walk).
        Openat2Missing() = true;
    }
    return Walk(rootFd, relative, flags, mode);
}

int OpenDevicePath(const std::string& linuxPath, int flags, mode_t mode) {
    std::string relative;
    if (!Relative(linuxPath, relative)) {
        errno = EXDEV;
        return -1;
    }
    HeldRoot& held = Held();
    std::lock_guard<std::mutex> guard(held.mutex);
    int root = HeldRootFd(held);
    if (root < 0) return -1;
    return OpenBeneath(root, relative, flags, mode);
}

int OpenRegularDeviceFile(const std::string& linuxPath, int flags, mode_t mode) {
    int fd = OpenDevicePath(linuxPath, flags | O_NONBLOCK, mode);
    if (fd < 0) {
        // Opening a FIFO for writing without a reader; it is not a file either way.
        if (errno == ENXIO) errno = EACCES;
        return -1;
    }
    struct stat st {};
    int error = 0;
    if (fstat(fd, &st) != 0)
        error = errno;
    else if (S_ISDIR(st.st_mode))
        error = EISDIR;
    else if (!S_ISREG(st.st_mode))
        error = EACCES;
    else if (fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)  // the status flags asked for
        error = errno;
    if (error) {
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

int OpenDeviceFolderOf(const std::string& linuxPath, std::string& name) {
    size_t slash = linuxPath.rfind('/');
    if (slash == std::string::npos || slash + 1 >= linuxPath.size() ||
        linuxPath.size() <= Device().root.size()) {
        errno = EACCES;
        return -1;
    }
    name = linuxPath.substr(slash + 1);
    std::string folder = linuxPath.substr(0, slash);
    if (folder.size() < Device().root.size()) folder = Device().root;
    return OpenDevicePath(folder, O_PATH | O_DIRECTORY);
}

}  // namespace ce::kernel

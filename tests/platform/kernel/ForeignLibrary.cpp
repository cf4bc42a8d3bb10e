// A shared object that is not a device module: its constructor writes the file that
// KB_FOREIGN_MARK names, so a test sees whether any of it ran.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

__attribute__((constructor)) void LeaveAMark() {
    const char* mark = getenv("KB_FOREIGN_MARK");
    if (!mark) return;
    int fd = open(mark, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) close(fd);
}

}  // namespace

extern "C" int ForeignFunction() {
    return 42;
}

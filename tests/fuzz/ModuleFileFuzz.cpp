// Fuzz target: the loader's module check on any bytes, read through a file descriptor as
// the loader reads a module file. It never reads outside the file, and a file it takes for
// a module is an ELF shared object that holds the descriptor's magic and version words.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzDevice.h"
#include "kernel/ModuleFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int fd = memfd_create("module", MFD_CLOEXEC);
    if (fd < 0) return 0;
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) break;
        done += size_t(n);
    }
    std::string why;
    const bool taken = done == size && ce::kernel::IsDeviceModuleFile(fd, why);
    close(fd);
    if (taken) {
        static const uint8_t kWords[8] = {'C', 'E', 'E', 'M', 1, 0, 0, 0};
        KB_FUZZ_CHECK(size >= 64 && std::memcmp(data,
                                                "\x7f"
                                                "ELF",
                                                4) == 0);
        KB_FUZZ_CHECK(memmem(data, size, kWords, sizeof kWords) != nullptr);
    } else {
        KB_FUZZ_CHECK(!why.empty());
    }
    return 0;
}

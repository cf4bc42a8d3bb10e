// Bitmap - SHLoadDIBitmap: a BMP file on the device as a colour bitmap.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "aygshell.h"
#include "gdi/BmpReader.h"
#include "gdi/GdiInternal.h"
#include "kernel/Beneath.h"
#include "kernel/Device.h"

namespace {

// No BMP that a program of this device shows comes near this; a larger file is refused
// before it is read.
constexpr long kMaxBmpFileBytes = 64L << 20;

// Reads a device file beneath the root: a FIFO or a link out of the root is refused.
bool ReadWhole(const std::string& path, std::vector<uint8_t>& bytes) {
    int fd = ce::kernel::OpenRegularDeviceFile(path, O_RDONLY);
    if (fd < 0) return false;
    std::unique_ptr<FILE, int (*)(FILE*)> f(fdopen(fd, "rb"), fclose);
    if (!f) {
        close(fd);
        return false;
    }
    if (fseek(f.get(), 0, SEEK_END) != 0) return false;
    const long n = ftell(f.get());
    if (n < 0 || n > kMaxBmpFileBytes || fseek(f.get(), 0, SEEK_SET) != 0) return false;
    bytes.resize(size_t(n));
    return n == 0 || fread(bytes.data(), 1, size_t(n), f.get()) == size_t(n);
}

}  // namespace

HBITMAP WINAPI SHLoadDIBitmap(LPCWSTR szFileName) {
    if (!szFileName) return nullptr;
    std::string path;
    std::vector<uint8_t> bytes;
    if (!ce::MapDevicePath(szFileName, path) || !ReadWhole(path, bytes)) return nullptr;
    ce::gfx::Surface picture;
    if (!ce::gfx::DecodeBmp(bytes.data(), bytes.size(), picture)) return nullptr;
    return ce::gdi::CreateBitmapFromSurface(std::move(picture));
}

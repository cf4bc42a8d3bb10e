// Bitmap - SHLoadDIBitmap: a BMP file on the device as a colour bitmap.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "aygshell.h"
#include "gdi/BmpReader.h"
#include "gdi/GdiInternal.h"
#include "kernel/Device.h"

namespace {

// No BMP that a program of this device shows comes near this; a larger file is refused
// before it is read.
constexpr long kMaxBmpFileBytes = 64L << 20;

bool ReadWhole(const std::string& path, std::vector<uint8_t>& bytes) {
    std::unique_ptr<FILE, int (*)(FILE*)> f(fopen(path.c_str(), "rb"), fclose);
    if (!f || fseek(f.get(), 0, SEEK_END) != 0) return false;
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

// Fuzz target: the BMP reader on any bytes, in memory (DecodeBmp) and through the shell's
// SHLoadDIBitmap on a device file. A decoded picture is consistent (its pixels fill exactly
// width x height), both ways agree on whether the file is a picture, and the bitmap they
// give is released again (no object left over).
#include <cstdint>

#include "FuzzDevice.h"
#include "aygshell.h"
#include "gdi/BmpReader.h"
#include "gdi/GdiInternal.h"
#include "windows.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kb::test::UseDevice();
    ce::gfx::Surface picture;
    const bool decoded = ce::gfx::DecodeBmp(data, size, picture);
    if (decoded) {
        KB_FUZZ_CHECK(picture.width > 0 && picture.height > 0);
        KB_FUZZ_CHECK(picture.pixels.size() == size_t(picture.width) * size_t(picture.height));
        KB_FUZZ_CHECK(!picture.monochrome);
    }

    kb::test::WriteBytes(kb::test::InstallFolder() + "/Fuzz.bmp", data, size);
    const int objectsBefore = ce::gdi::LiveObjectCount();
    HBITMAP bitmap = SHLoadDIBitmap(TEXT("\\Program Files\\Korbintal\\Fuzz.bmp"));
    KB_FUZZ_CHECK((bitmap != nullptr) == decoded);
    if (bitmap) {
        BITMAP info{};
        KB_FUZZ_CHECK(GetObjectW(bitmap, sizeof info, &info) == int(sizeof info));
        KB_FUZZ_CHECK(info.bmWidth == picture.width && info.bmHeight == picture.height);
        DeleteObject(bitmap);
    }
    KB_FUZZ_CHECK(ce::gdi::LiveObjectCount() == objectsBefore);
    return 0;
}

// FuzzDevice - the fuzz targets' throw-away device and their checks.
//
// The first call of UseDevice makes the process's scratch device (tests/support), with
// the install folder "\Program Files\Korbintal" and CE_DEVICE_ROOT pointing at it; it is
// removed again when the process ends. Targets call it on every input; only the first call
// does any work, and its code page stays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Files.h"
#include "ScratchDevice.h"

namespace kb::test {

// The Linux path of the device root; the device uses the given multibyte code page.
inline const std::string& UseDevice(ce::CodePage codePage = ce::CodePage::Utf8) {
    static const kb::test::ScratchDevice device(
        {.codePage = codePage, .installFolder = true, .exportRoot = true});
    return device.Root();
}

// The Linux path of the install folder under the root.
inline std::string InstallFolder() {
    return UseDevice() + "/Program Files/Korbintal";
}

// Replaces a file's bytes.
inline void WriteBytes(const std::string& path, const uint8_t* data, size_t size) {
    kb::test::WriteFile(path, std::string(reinterpret_cast<const char*>(data), size));
}

// Stops the process when a property of the code under test does not hold (a finding, like
// a crash; libFuzzer saves the input).
[[noreturn]] inline void Fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::fflush(stderr);
    std::abort();
}
#define KB_FUZZ_CHECK(condition)                        \
    do {                                                \
        if (!(condition)) ::kb::test::Fail(#condition); \
    } while (0)

}  // namespace kb::test

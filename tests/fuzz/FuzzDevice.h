// FuzzDevice - a throw-away emulated device for the fuzz targets.
//
// The first call makes a temporary root folder with device.ini and the install folder
// "\Program Files\Korbintal", points the process's device at it, and removes it again when
// the process ends. Targets call it on every input; only the first call does any work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "kernel/Device.h"

namespace kbfuzz {

// The Linux path of the device root; the device uses the given multibyte code page.
const std::string& UseDevice(ce::CodePage codePage = ce::CodePage::Utf8);

// The Linux path of the install folder under the root.
std::string InstallFolder();

// Replaces a file's bytes.
void WriteBytes(const std::string& path, const uint8_t* data, size_t size);

// Stops the process when a property of the code under test does not hold (a finding, like
// a crash; libFuzzer saves the input).
[[noreturn]] void Fail(const char* what);
#define KB_FUZZ_CHECK(condition)                      \
    do {                                              \
        if (!(condition)) ::kbfuzz::Fail(#condition); \
    } while (0)

}  // namespace kbfuzz

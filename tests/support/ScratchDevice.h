// ScratchDevice - an emulated device inside the test's own process: a fresh root folder
// with its device.ini, made the process's device (InitDevice) and removed at the end.
//
//   kb::test::ScratchDevice device({.codePage = ce::CodePage::Cp1251, .installFolder = true});
//   device.WriteFile("Program Files/Korbintal/Days.txt", "15.03.2024 a\n");
//
// The core's and the layer's calls then run against the real registry and file system of
// the layer under that root. Options are named; what is not named keeps its default.
#pragma once

#include <string>

#include "Files.h"
#include "kernel/Device.h"

namespace kb::test {

struct ScratchDeviceOptions {
    ce::CodePage codePage = ce::CodePage::Utf8;  // the device's multibyte code page
    bool installFolder = false;                  // make "\Program Files\Korbintal"
    bool exportRoot = false;  // set CE_DEVICE_ROOT, so programs the test starts use it too
};

class ScratchDevice {
public:
    explicit ScratchDevice(const ScratchDeviceOptions& options = {});
    ScratchDevice(const ScratchDevice&) = delete;
    ScratchDevice& operator=(const ScratchDevice&) = delete;

    const std::string& Root() const { return dir_.path(); }
    // Linux path of a device path given with slashes ("Program Files/Korbintal/Days.txt").
    std::string Path(const std::string& relative) const { return Root() + "/" + relative; }
    // Linux path of "\Program Files\Korbintal".
    std::string InstallFolder() const { return Path("Program Files/Korbintal"); }

    // Replaces a device file's bytes, making its folders as needed.
    void WriteFile(const std::string& relative, const std::string& bytes) const;
    std::string ReadFile(const std::string& relative) const;
    bool Exists(const std::string& relative) const;

private:
    TempDir dir_{"kbdevice"};
};

}  // namespace kb::test

// ScratchDevice - see ScratchDevice.h.
#include "ScratchDevice.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>

namespace kb::test {

// Turns a fresh folder into the process's device and gives file access below it. The constructor
// sets the device up and can export its root; the file methods then map relative paths through
// Path() and work on the host's file system directly.
ScratchDevice::ScratchDevice(const ScratchDeviceOptions& options) {
    if (options.installFolder) std::filesystem::create_directories(InstallFolder());
    ce::DeviceConfig config;
    config.root = Root();
    config.codePage = options.codePage;
    // InitDevice runs only once device.ini is written. dir_ is already constructed when this
    // throws, so its destructor still runs.
    if (!ce::WriteDeviceIni(Root(), config) || !ce::InitDevice(Root()))
        throw std::runtime_error("cannot set up a device in " + Root());
    if (options.exportRoot) setenv("CE_DEVICE_ROOT", Root().c_str(), 1);
}

void ScratchDevice::WriteFile(const std::string& relative, const std::string& bytes) const {
    std::filesystem::create_directories(std::filesystem::path(Path(relative)).parent_path());
    // Qualified because the member WriteFile hides the free function.
    kb::test::WriteFile(Path(relative), bytes);
}

std::string ScratchDevice::ReadFile(const std::string& relative) const {
    return kb::test::ReadFile(Path(relative));
}

bool ScratchDevice::Exists(const std::string& relative) const {
    return std::filesystem::exists(Path(relative));
}

}  // namespace kb::test

// HostDevice - a device for the host's tests without the product: device.ini, the test
// item registered with the Today screen and the test program in \Windows.
#pragma once

#include <string>
#include <vector>

#include "HostRun.h"

namespace kb::test {

struct HostDeviceOptions {
    int width = 240;
    // More lines for the test item's key, e.g. "\"Enabled\"=dword:00000000".
    std::vector<std::string> regLines;
};

class HostDevice {
public:
    explicit HostDevice(const HostDeviceOptions& options = {});
    const std::string& root() const { return dir_.path(); }
    kb::test::HostRun Run(const std::string& script, const std::vector<std::string>& extraArgs = {},
                          const std::vector<std::string>& env = {}) const;
    // Writes a script file into the device folder's side and returns its path.
    std::string ScriptFile(const std::string& name, const std::string& text) const;

private:
    kb::test::TempDir dir_{"kb-host"};
    kb::test::TempDir scripts_{"kb-host-scripts"};
};

// The lines of a run that begin with one of the prefixes, in order.
std::vector<std::string> Only(const kb::test::HostRun& run,
                              const std::vector<std::string>& prefixes);

}  // namespace kb::test

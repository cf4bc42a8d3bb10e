// BenchDevice - a throw-away emulated device for the benchmarks: a root folder under /tmp
// with the settings key in place, so that the core's calls run against the real registry
// and file system of the layer.
#pragma once

#include <string>

namespace bench {

// Makes (once per process) a fresh device root, initialises the layer on it and creates
// the settings key with a full set of values. Returns the root's Linux path.
const std::string& DeviceRoot();
// Writes bytes to a device file under the root ("\Korbintal\Days.txt" and so on).
void WriteDeviceFile(const std::string& devicePath, const std::string& bytes);

}  // namespace bench

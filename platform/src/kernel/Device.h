// Device - the emulated device this process runs on: its root folder on Linux, its screen,
// its multibyte code page, and whether it runs headless.
//
// A device is laid out by `todayhost install` in a root folder that holds `device.ini`
// (lines `width=240`, `height=320`, `codepage=utf-8` or `codepage=1251`), `registry.db`
// and the device file system. Processes learn their device from InitDevice (todayhost) or
// from the environment variable CE_DEVICE_ROOT (tests and started programs).
#pragma once

#include <string>

#include "cehost.h"
#include "windef.h"

namespace ce {

// CodePage, DeviceConfig, Device, ScaleUnit, InitDevice, WriteDeviceIni and MapDevicePath
// are declared in cehost.h.

// One of the system's own texts in the device's language.
inline const WCHAR* SystemText(const WCHAR* english, const WCHAR* russian) {
    return Device().english ? english : russian;
}
bool MapDevicePathUtf8(const std::string& devicePath, std::string& linuxPath, bool lookUp = true);
// The same Linux path spelt as the device path gives it, without looking for the case in
// which its names are stored: for a caller that opens it at once and maps again (with
// MapDevicePath) only when it is not found.
bool MapDevicePathAsSpelt(const WCHAR* devicePath, std::string& linuxPath);

}  // namespace ce

// Device - the emulated device this process runs on: its root folder on Linux, its screen,
// its multibyte code page, and whether it runs headless.
//
// A device is laid out by `todayhost install` in a root folder that holds `device.ini`
// (lines `width=240`, `height=320`, `codepage=utf-8` or `codepage=1251`), `registry.db`
// and the device file system. Processes learn their device from InitDevice (todayhost) or
// from the environment variable CE_DEVICE_ROOT (tests and started programs).
#pragma once

#include <string>

#include "windef.h"

namespace ce {

enum class CodePage { Utf8, Cp1251 };

struct DeviceConfig {
    std::string root = "./device";  // Linux folder of the device's "\"
    int screenWidth = 240;
    int screenHeight = 320;
    CodePage codePage = CodePage::Utf8;
    bool headless = true;
    // The language of the system's own texts (common dialogs, bubbles, the input panel):
    // English, else Russian, as the device was installed. The host sets it.
    bool english = false;
};

// The process's device. Until InitDevice runs it is read from CE_DEVICE_ROOT (or ./device).
DeviceConfig& Device();
// The system's scale unit: its own windows are laid out in units of a 240-pixel-wide
// screen, each unit this many pixels (1 at 240 and 320 wide, 2 at 480).
int ScaleUnit();
// One of the system's own texts in the device's language.
inline const WCHAR* SystemText(const WCHAR* english, const WCHAR* russian) {
    return Device().english ? english : russian;
}

// Reads DIR/device.ini into Device(); missing keys keep their defaults. Returns false, with
// the reason in *error, when DIR does not exist, or device.ini is no regular file, or its
// screen is none of the installed sizes (240 x 320, 320 x 240, 480 x 640); Device() is then
// left as it was.
bool InitDevice(const std::string& root, std::string* error = nullptr);
// Writes DIR/device.ini from config (used by the installer).
bool WriteDeviceIni(const std::string& root, const DeviceConfig& config);

// Maps a device path ("\Program Files\Korbintal\Days.txt", or relative to "\") to its Linux
// path under the root. Backslashes and slashes both separate; a path that would leave the
// root ("..") or holds a NUL does not map and the call returns false.
bool MapDevicePath(const WCHAR* devicePath, std::string& linuxPath);
bool MapDevicePathUtf8(const std::string& devicePath, std::string& linuxPath, bool lookUp = true);
// The same Linux path spelt as the device path gives it, without looking for the case in
// which its names are stored: for a caller that opens it at once and maps again (with
// MapDevicePath) only when it is not found.
bool MapDevicePathAsSpelt(const WCHAR* devicePath, std::string& linuxPath);

}  // namespace ce

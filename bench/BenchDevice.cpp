/*
 * Sets up one scratch device per process on first use, then lets callers place files on it. The
 * first request for the root builds the folder, registry values and device directory, and later
 * requests reuse them.
 */
#include "BenchDevice.h"

#include <stdlib.h>
#include <windows.h>

#include <fstream>
#include <stdexcept>

#include "Settings.h"
#include "kernel/Device.h"

namespace bench {

static std::string MakeRoot() {
    char tmpl[] = "/tmp/kb-bench-XXXXXX";
    // mkdtemp replaces the Xs in place, so the template must be a writable array; afterwards it
    // holds the folder's name.
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    std::string root = tmpl;
    // The layer must have its root before the registry and directory calls below.
    ce::InitDevice(root);
    HKEY key = nullptr;
    DWORD disposition = 0;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, SettingsKeyPath, 0, nullptr, 0, 0, nullptr, &key,
                    &disposition);
    ItemSettings settings{};
    lstrcpyW(settings.Clock, TEXT("\\Windows\\clock.exe"));
    settings.Seconds = 1;
    settings.UserDays = 1;
    settings.ColorToday = {255, 0, 0};
    settings.ColorWend = {200, 0, 0};
    settings.ColorHol = {0, 128, 0};
    settings.ColorUser = {0, 0, 255};
    WriteSettings(settings);
    const WCHAR installation[] = TEXT("\\Korbintal");
    RegSetValueExW(key, TEXT("Installation"), 0, REG_SZ, (const BYTE*)installation,
                   DWORD(lstrlenW(installation) * sizeof(WCHAR)));
    DWORD english = 1;
    RegSetValueExW(key, TEXT("English"), 0, REG_DWORD, (const BYTE*)&english, sizeof english);
    RegCloseKey(key);
    CreateDirectoryW(TEXT("\\Korbintal"), nullptr);
    return root;
}

const std::string& DeviceRoot() {
    // Initialisation of a local static runs once even with concurrent callers; if MakeRoot throws,
    // the next call tries again.
    static const std::string root = MakeRoot();
    return root;
}

void WriteDeviceFile(const std::string& devicePath, const std::string& bytes) {
    std::string linuxPath;
    // Called for its side effect: the device must exist before a path is mapped onto it.
    DeviceRoot();
    if (!ce::MapDevicePathUtf8(devicePath, linuxPath)) throw std::runtime_error("bad path");
    std::ofstream out(linuxPath, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

}  // namespace bench

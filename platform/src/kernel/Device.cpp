// Device - the emulated device of this process: device.ini and the mapping of device paths
// to Linux paths under the device root. See Device.h.
#include "kernel/Device.h"

#include "kernel/Utf8.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace ce {
namespace {

DeviceConfig& Storage() {
    static DeviceConfig config;
    return config;
}

bool& Loaded() {
    static bool loaded = false;
    return loaded;
}

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PathExists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Reads root/device.ini over the defaults; keys that are missing keep their defaults.
void LoadIni(const std::string& root, DeviceConfig& config) {
    std::ifstream in(root + "/device.ini");
    std::string line;
    while (std::getline(in, line)) {
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = Trim(line.substr(0, eq));
        std::string value = Trim(line.substr(eq + 1));
        if (key == "width") {
            int v = std::atoi(value.c_str());
            if (v > 0) config.screenWidth = v;
        } else if (key == "height") {
            int v = std::atoi(value.c_str());
            if (v > 0) config.screenHeight = v;
        } else if (key == "codepage") {
            if (value == "1251" || strcasecmp(value.c_str(), "cp1251") == 0)
                config.codePage = CodePage::Cp1251;
            else
                config.codePage = CodePage::Utf8;
        }
    }
}

std::string PathToUtf8(const WCHAR* s) {
    return Utf8FromWide(s);
}

// The device's file system ignores case, Linux's does not: when a component does not exist
// as spelt, an entry of the folder that differs only in ASCII case stands in for it.
std::string ResolveComponent(const std::string& folder, const std::string& name) {
    if (PathExists(folder + "/" + name)) return name;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return name;
    std::string found = name;
    while (dirent* e = readdir(dir)) {
        if (strcasecmp(e->d_name, name.c_str()) == 0) {
            found = e->d_name;
            break;
        }
    }
    closedir(dir);
    return found;
}

}  // namespace

int ScaleUnit() {
    int s = Device().screenWidth / 240;
    return s < 1 ? 1 : s;
}

DeviceConfig& Device() {
    if (!Loaded()) {
        Loaded() = true;
        const char* env = std::getenv("CE_DEVICE_ROOT");
        DeviceConfig& config = Storage();
        if (env && *env) config.root = env;
        LoadIni(config.root, config);
    }
    return Storage();
}

bool InitDevice(const std::string& root) {
    if (!IsDirectory(root)) return false;
    DeviceConfig fresh;
    fresh.headless = Device().headless;
    fresh.root = root;
    LoadIni(root, fresh);
    Storage() = fresh;
    Loaded() = true;
    return true;
}

bool WriteDeviceIni(const std::string& root, const DeviceConfig& config) {
    std::ofstream out(root + "/device.ini", std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << "width=" << config.screenWidth << "\n"
        << "height=" << config.screenHeight << "\n"
        << "codepage=" << (config.codePage == CodePage::Cp1251 ? "1251" : "utf-8") << "\n";
    return bool(out);
}

bool MapDevicePathUtf8(const std::string& devicePath, std::string& linuxPath) {
    std::vector<std::string> parts;
    std::string part;
    auto flush = [&]() -> bool {
        if (part.empty() || part == ".") {
        } else if (part == "..") {
            if (parts.empty()) return false;
            parts.pop_back();
        } else {
            parts.push_back(part);
        }
        part.clear();
        return true;
    };
    for (char c : devicePath) {
        if (c == '\\' || c == '/') {
            if (!flush()) return false;
        } else {
            part += c;
        }
    }
    if (!flush()) return false;
    std::string path = Device().root;
    for (const std::string& p : parts) {
        std::string name = ResolveComponent(path, p);
        path += "/";
        path += name;
    }
    linuxPath = path;
    return true;
}

bool MapDevicePath(const WCHAR* devicePath, std::string& linuxPath) {
    if (!devicePath) return false;
    return MapDevicePathUtf8(PathToUtf8(devicePath), linuxPath);
}

}  // namespace ce

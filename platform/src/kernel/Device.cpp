// Device - the emulated device of this process: device.ini and the mapping of device paths
// to Linux paths under the device root. See Device.h.
#include "kernel/Device.h"

#include "kernel/Utf8.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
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

// device.ini is a few short lines; more than this is not one of ours.
constexpr size_t kMaxIniBytes = 64 * 1024;

// The screens the installer lays out: width x height.
constexpr int kScreens[][2] = {{240, 320}, {320, 240}, {480, 640}};

// A decimal number of one to five digits, nothing else.
bool ParseSize(const std::string& text, int& value) {
    if (text.empty() || text.size() > 5) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

// Reads the bytes of root/device.ini: false when it exists but is no regular file of a
// sensible size (a FIFO is refused without blocking in its open).
bool ReadIniBytes(const std::string& root, std::string& bytes, bool& missing, std::string& error) {
    const std::string path = root + "/device.ini";
    missing = false;
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        missing = errno == ENOENT;
        error = path + ": " + std::strerror(errno);
        return missing;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || size_t(st.st_size) > kMaxIniBytes) {
        close(fd);
        error = path + " is not a device.ini (not a regular file of at most 64 KiB)";
        return false;
    }
    bytes.resize(size_t(st.st_size));
    ssize_t n = bytes.empty() ? 0 : read(fd, bytes.data(), bytes.size());
    close(fd);
    if (n < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    bytes.resize(size_t(n));
    return true;
}

// Reads root/device.ini over the defaults; keys that are missing keep their defaults, and a
// missing file is all defaults. False with a reason when the file cannot be read or names a
// screen that no installed device has (the pixels of an absurd screen could not even be
// allocated).
bool LoadIni(const std::string& root, DeviceConfig& config, std::string& error) {
    std::string bytes;
    bool missing = false;
    if (!ReadIniBytes(root, bytes, missing, error)) return false;
    if (missing) return true;
    std::istringstream in(bytes);
    std::string line;
    int width = config.screenWidth, height = config.screenHeight;
    while (std::getline(in, line)) {
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = Trim(line.substr(0, eq));
        std::string value = Trim(line.substr(eq + 1));
        if (key == "width" || key == "height") {
            int v = 0;
            if (!ParseSize(value, v)) {
                error = root + "/device.ini: " + key + "=" + value + " is not a screen size";
                return false;
            }
            (key == "width" ? width : height) = v;
        } else if (key == "codepage") {
            if (value == "1251" || strcasecmp(value.c_str(), "cp1251") == 0)
                config.codePage = CodePage::Cp1251;
            else
                config.codePage = CodePage::Utf8;
        }
    }
    for (const auto& screen : kScreens) {
        if (screen[0] == width && screen[1] == height) {
            config.screenWidth = width;
            config.screenHeight = height;
            return true;
        }
    }
    error = root + "/device.ini: a screen of " + std::to_string(width) + " x " +
            std::to_string(height) + " is none of the installed sizes (240 x 320, 320 x 240, " +
            "480 x 640)";
    return false;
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
        // A started program's parent has read the same file; should it be bad after all,
        // the device keeps its defaults whole rather than half of the file.
        DeviceConfig read = config;
        std::string error;
        if (LoadIni(config.root, read, error)) config = read;
    }
    return Storage();
}

bool InitDevice(const std::string& root, std::string* error) {
    std::string why;
    if (!IsDirectory(root)) {
        if (error) *error = "no device at " + root;
        return false;
    }
    DeviceConfig fresh;
    fresh.headless = Device().headless;
    fresh.root = root;
    if (!LoadIni(root, fresh, why)) {
        if (error) *error = why;
        return false;
    }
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

bool MapDevicePathUtf8(const std::string& devicePath, std::string& linuxPath, bool lookUp) {
    // A NUL would end the Linux path early and name another file.
    if (devicePath.find('\0') != std::string::npos) return false;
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
    for (const std::string& p : parts) path += "/" + p;
    // Spelt as it is stored, the whole path is found with one look-up: every folder on the
    // way exists as spelt then, and each component would resolve to itself.
    if (!lookUp || parts.empty() || PathExists(path)) {
        linuxPath = path;
        return true;
    }
    path = Device().root;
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

bool MapDevicePathAsSpelt(const WCHAR* devicePath, std::string& linuxPath) {
    if (!devicePath) return false;
    return MapDevicePathUtf8(PathToUtf8(devicePath), linuxPath, false);
}

}  // namespace ce

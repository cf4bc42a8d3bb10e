// TempDevice - a fresh emulated device in a temporary folder for one test: device.ini with
// the code page asked for, InitDevice on it, and the folder removed afterwards.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "kernel/Device.h"

class TempDevice {
public:
    explicit TempDevice(ce::CodePage codePage = ce::CodePage::Utf8) {
        char pattern[] = "/tmp/kbdevice-XXXXXX";
        root_ = mkdtemp(pattern);
        ce::DeviceConfig config;
        config.codePage = codePage;
        ce::WriteDeviceIni(root_, config);
        ce::InitDevice(root_);
    }
    ~TempDevice() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    TempDevice(const TempDevice&) = delete;
    TempDevice& operator=(const TempDevice&) = delete;

    const std::string& Root() const { return root_; }
    // Linux path of a device path given with slashes ("Program Files/Korbintal/Days.txt").
    std::string Path(const std::string& relative) const { return root_ + "/" + relative; }

    void WriteFile(const std::string& relative, const std::string& bytes) const {
        std::filesystem::create_directories(std::filesystem::path(Path(relative)).parent_path());
        std::ofstream out(Path(relative), std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    std::string ReadFile(const std::string& relative) const {
        std::ifstream in(Path(relative), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool Exists(const std::string& relative) const {
        return std::filesystem::exists(Path(relative));
    }

private:
    std::string root_;
};

/*
 * Builds one temporary device folder per process and hands out its path. g_root holds that path
 * and, once non-empty, makes later UseDevice calls return at once, ignoring their codePage.
 * InstallFolder goes through UseDevice, so it needs no earlier call.
 */
#include "FuzzDevice.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace kbfuzz {

namespace {

std::string g_root;

void RemoveRoot() {
    // The error_code overload reports file system errors here instead of throwing during exit.
    std::error_code ignored;
    if (!g_root.empty()) std::filesystem::remove_all(g_root, ignored);
}

}  // namespace

const std::string& UseDevice(ce::CodePage codePage) {
    if (!g_root.empty()) return g_root;
    std::string pattern = (std::filesystem::temp_directory_path() / "kb-fuzz-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so pattern then holds the real path.
    if (!mkdtemp(pattern.data())) Fail("cannot make the device folder");
    g_root = pattern;
    std::atexit(RemoveRoot);
    std::filesystem::create_directories(g_root + "/Program Files/Korbintal");
    ce::DeviceConfig config;
    config.root = g_root;
    config.codePage = codePage;
    if (!ce::WriteDeviceIni(g_root, config) || !ce::InitDevice(g_root))
        Fail("cannot set up the device");
    setenv("CE_DEVICE_ROOT", g_root.c_str(), 1);
    return g_root;
}

std::string InstallFolder() {
    return UseDevice() + "/Program Files/Korbintal";
}

void WriteBytes(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

void Fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::fflush(stderr);
    // abort skips atexit handlers, so RemoveRoot does not run.
    std::abort();
}

}  // namespace kbfuzz

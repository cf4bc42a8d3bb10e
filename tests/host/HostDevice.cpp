// HostDevice - see HostDevice.h.
#include "HostDevice.h"

#include <filesystem>

#include "Registry.h"

#include <gtest/gtest.h>

namespace kb::test {

// Sets up a device in a temporary folder and runs the host program on it headless. The constructor
// writes device.ini, copies the test modules in and imports the item's registry key, so a run
// needs no installation first. Run passes the script as the program's input, and Only picks out
// the log lines that a test compares.
HostDevice::HostDevice(const HostDeviceOptions& options) {
    namespace fs = std::filesystem;
    const int width = options.width;
    // 240 gives 320 and 320 gives 240; any other width, such as 480, gets 640.
    int height = width == 240 ? 320 : width == 320 ? 240 : 640;
    WriteFile(dir_ / "device.ini", "width=" + std::to_string(width) +
                                       "\nheight=" + std::to_string(height) + "\ncodepage=utf-8\n");
    fs::create_directories(dir_ / "Windows");
    fs::copy_file(std::string(KB_TEST_MODULES_DIR) + "/testitem.dll",
                  dir_ / "Windows/testitem.dll");
    fs::copy_file(std::string(KB_TEST_MODULES_DIR) + "/testprog.exe",
                  dir_ / "Windows/testprog.exe");
    std::vector<std::string> lines = {"\"DLL\"=\"\\\\Windows\\\\testitem.dll\"",
                                      "\"Enabled\"=dword:00000001", "\"Order\"=dword:00000000"};
    // The caller's lines come after the defaults, so a second "Enabled" stands later in the key
    // and overrides the first one.
    lines.insert(lines.end(), options.regLines.begin(), options.regLines.end());
    std::string error;
    EXPECT_TRUE(ImportReg(
        dir_.path(),
        RegText("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Today\\Items\\TestItem", lines), error))
        << error;
}

HostRun HostDevice::Run(const std::string& script, const std::vector<std::string>& extraArgs,
                        const std::vector<std::string>& env) const {
    // The fixed start time makes logged clocks exact: after "wait 5s" a program reports 10:00:05.
    std::vector<std::string> argv = {TodayHostPath(),       "run",        "--root",
                                     dir_.path(),           "--headless", "--clock",
                                     "2024-03-16 10:00:00", "--script",   "-"};
    argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
    return RunProgram(argv, script, env);
}

std::string HostDevice::ScriptFile(const std::string& name, const std::string& text) const {
    std::string path = scripts_ / name;
    WriteFile(path, text);
    return path;
}

std::vector<std::string> Only(const HostRun& run, const std::vector<std::string>& prefixes) {
    std::vector<std::string> out;
    for (const std::string& line : run.lines)
        for (const std::string& p : prefixes)
            if (line.compare(0, p.size(), p) == 0) {
                out.push_back(line);
                // A line that matches two prefixes is still taken once.
                break;
            }
    return out;
}

}  // namespace kb::test

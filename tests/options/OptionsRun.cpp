#include "OptionsRun.h"

#include <sstream>

#include <gtest/gtest.h>

namespace {

std::vector<std::string> InstallArgs(int width, bool english) {
    std::vector<std::string> args = {"--width", std::to_string(width)};
    if (english) args.push_back("--english");
    return args;
}

}  // namespace

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

OptionsDevice::OptionsDevice(int width, bool english) : device_(InstallArgs(width, english)) {
    if (device_.install.exitCode != 0)
        ADD_FAILURE_AT(__FILE__, __LINE__) << "todayhost install failed: " << device_.install.err;
}

void OptionsDevice::SetValues(const std::vector<std::string>& regLines) const {
    std::string text =
        "Windows Registry Editor Version 5.00\n\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Ostravel\\Korbintal]\n";
    for (const auto& l : regLines) text += l + "\n";
    kb::test::HostRun r = kb::test::Run({"reg", "import", "-", "--root", root()}, text);
    if (r.exitCode != 0) ADD_FAILURE_AT(__FILE__, __LINE__) << "reg import failed: " << r.err;
}

std::string OptionsDevice::Export() const {
    return kb::test::Run({"reg", "export", "-", "--root", root()}).out;
}

std::string OptionsDevice::ValueLine(const std::string& name) const {
    // Only the lines of the settings key count.
    bool inKey = false;
    std::istringstream in(Export());
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line.front() == '[') {
            inKey = line == "[HKEY_LOCAL_MACHINE\\Software\\Ostravel\\Korbintal]";
            continue;
        }
        if (inKey && line.rfind("\"" + name + "\"=", 0) == 0) return line;
    }
    return "";
}

kb::test::HostRun OptionsDevice::StartOptions(const std::string& script) const {
    // A fixed clock: the navigation bar shows it, and shots are compared pixel for pixel.
    return kb::test::Run({"start", "\\Program Files\\Korbintal\\Options.exe", "--root", root(),
                          "--headless", "--clock", "2024-03-15 09:00:00", "--script", "-"},
                         script);
}

kb::test::HostRun OptionsDevice::RunToday(const std::string& clock, const std::string& script,
                                          const std::string& optionsScript) const {
    const std::string file = root() + "/options-script.txt";
    kb::test::WriteFile(file, optionsScript);
    return kb::test::Run({"run", "--root", root(), "--headless", "--clock", clock, "--script", "-",
                          "--script-for", "Options.exe=" + file},
                         script);
}

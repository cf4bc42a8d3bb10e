// OptionsRun - the options program's device for end-to-end tests.
#include "OptionsRun.h"

#include "Registry.h"

#include <gtest/gtest.h>

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

OptionsDevice::OptionsDevice(const kb::test::DeviceOptions& options) : device_(options) {
    if (device_.install.exitCode != 0)
        ADD_FAILURE_AT(__FILE__, __LINE__) << "todayhost install failed: " << device_.install.err;
}

void OptionsDevice::SetValues(const std::vector<std::string>& regLines) const {
    std::string error;
    if (!kb::test::ImportReg(root(), kb::test::RegText(kb::test::kSettingsKey, regLines), error))
        ADD_FAILURE_AT(__FILE__, __LINE__) << "reg import failed: " << error;
}

std::string OptionsDevice::Export() const {
    std::string text;
    kb::test::ExportReg(root(), text);
    return text;
}

std::string OptionsDevice::ValueLine(const std::string& name) const {
    const std::string value = kb::test::RegValue(Export(), kb::test::kSettingsKey, name);
    return value.empty() ? "" : "\"" + name + "\"=" + value;
}

kb::test::HostRun OptionsDevice::StartOptions(const std::string& script) const {
    return kb::test::Run({"start", "\\Program Files\\Korbintal\\Options.exe", "--root", root(),
                          "--headless", "--script", "-"},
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

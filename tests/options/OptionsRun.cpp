// OptionsRun - the options program's device for end-to-end tests.
#include "OptionsRun.h"

#include "Registry.h"

#include <gtest/gtest.h>

namespace kb::test {

// Wraps one temporary device, so that a test can seed the settings key, run the options program
// against it and read the outcome back. Constructing the object performs the install, and the
// later calls share that device's root: the import, the runs and the export work on the same
// state. A failed install or import is recorded as a test failure here, while the two run calls
// hand their HostRun back for the test to judge.
std::string JoinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

OptionsDevice::OptionsDevice(const DeviceOptions& options) : device_(options) {
    // Recorded as a non-fatal failure, because the ASSERT macros return from the function and
    // cannot be used in a constructor.
    if (device_.install.exitCode != 0)
        ADD_FAILURE_AT(__FILE__, __LINE__) << "todayhost install failed: " << device_.install.err;
}

void OptionsDevice::SetValues(const std::vector<std::string>& regLines) const {
    std::string error;
    if (!ImportReg(root(), RegText(kSettingsKey, regLines), error))
        ADD_FAILURE_AT(__FILE__, __LINE__) << "reg import failed: " << error;
}

std::string OptionsDevice::Export() const {
    std::string text;
    ExportReg(root(), text);
    return text;
}

std::string OptionsDevice::ValueLine(const std::string& name) const {
    const std::string value = RegValue(Export(), kSettingsKey, name);
    // Quotes are added around the name only, since a string value's text carries its own; empty
    // text stands for an absent value.
    return value.empty() ? "" : "\"" + name + "\"=" + value;
}

HostRun OptionsDevice::StartOptions(const std::string& script) const {
    // A fixed clock: the navigation bar shows it, and shots are compared pixel for pixel.
    return kb::test::Run({"start", "\\Program Files\\Korbintal\\Options.exe", "--root", root(),
                          "--headless", "--clock", "2024-03-15 09:00:00", "--script", "-"},
                         script);
}

HostRun OptionsDevice::RunToday(const std::string& clock, const std::string& script,
                                const std::string& optionsScript) const {
    // Standard input already carries the host's own script, so the options program's script has to
    // travel in a file.
    const std::string file = root() + "/options-script.txt";
    WriteFile(file, optionsScript);
    return kb::test::Run({"run", "--root", root(), "--headless", "--clock", clock, "--script", "-",
                          "--script-for", "Options.exe=" + file},
                         script);
}

}  // namespace kb::test

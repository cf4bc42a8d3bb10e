// OptionsRun.h - the options program's device for end-to-end tests, on top of the host
// helper's kb::test::TempDevice: the settings key set and read through `todayhost reg`,
// and runs of Options.exe alone or started from the Today screen.
#pragma once

#include <string>
#include <vector>

#include "HostRun.h"

namespace kb::test {

class OptionsDevice {
public:
    explicit OptionsDevice(const kb::test::DeviceOptions& options = {});

    // Sets values of the settings key through `todayhost reg import`; each entry is one
    // .reg line such as "\"Seconds\"=dword:00000001".
    void SetValues(const std::vector<std::string>& regLines) const;
    // `todayhost reg export -`: the whole registry as text.
    std::string Export() const;
    // The export's line for one value of the settings key ("\"Clock\"=\"...\""), or "".
    std::string ValueLine(const std::string& name) const;

    // `todayhost start "\Program Files\Korbintal\Options.exe" --headless --script -`.
    kb::test::HostRun StartOptions(const std::string& script) const;
    // `todayhost run --headless --clock C --script - --script-for Options.exe=FILE`.
    kb::test::HostRun RunToday(const std::string& clock, const std::string& script,
                               const std::string& optionsScript) const;

    const std::string& root() const { return device_.root(); }
    const kb::test::HostRun& install() const { return device_.install; }

private:
    kb::test::TempDevice device_;
};

std::string JoinLines(const std::vector<std::string>& lines);

}  // namespace kb::test

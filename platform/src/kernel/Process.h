// Process - how CreateProcessW starts a device program: as a child `todayhost start` in
// the same emulated device (root, clock, headless mode).
//
// Under a headless script only the programs that `--script-for NAME=FILE` names (by file
// name, without regard to case) run, one at a time and to their end, before CreateProcessW
// returns; their event lines go to the same standard output. Any other existing program is
// only logged. With a display (or headless without a script) the child runs on its own.
#pragma once

#include <map>
#include <string>

namespace ce::kernel {

struct LaunchConfig {
    bool headless = true;
    bool scripted = false;                         // a script drives this process
    std::map<std::string, std::string> scriptFor;  // lower-case file name -> script path
    std::string hostPath;                          // empty: /proc/self/exe
};

void SetLaunchConfig(const LaunchConfig& config);
const LaunchConfig& CurrentLaunchConfig();

// The file-name part of a device path, lower-cased (ASCII), for --script-for matching.
std::string ProgramKey(const std::string& devicePathUtf8);

}  // namespace ce::kernel

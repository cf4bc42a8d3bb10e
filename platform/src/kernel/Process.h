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

#include "cehost.h"

namespace ce::kernel {

// LaunchConfig, SetLaunchConfig and ProgramKey are declared in cehost.h.
const LaunchConfig& CurrentLaunchConfig();

}  // namespace ce::kernel

// StartLine - the `process start path=... cmdline=...` line of the running program, as
// todayhost writes it for a CreateProcessW: the device path (the program's path without
// its drive) and the command line the starter gave, `none` when it gave none.
//
// A program started through the stand-in's CreateProcessW is told what was passed
// (KB_STARTED_WITH) and says exactly that, so a starter that passes the program's own path
// is told apart from one that passes none. Otherwise: Win32 hands a program started
// without a command line its own path as one (quoted or not); that reads as `none` here,
// as does a command line that is only the program's path.
#pragma once

#include <string>

namespace kbwin {

std::string StartLine();

}  // namespace kbwin

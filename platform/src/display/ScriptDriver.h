// ScriptDriver - runs a parsed script inside the message loop (the idle step of
// GetMessageW), in virtual time.
//
// Each idle step does one thing: moves virtual time (to the next timer inside a `wait`, or
// to the wait's end), lifts the stylus after a `hold`, or runs the next command. When the
// commands are used up (or after `quit`) the step says the run is over.
#pragma once

#include <cstdint>
#include <string>

namespace ce::script {

// Parses the script; false with "script line N: ..." in error.
bool LoadScript(const std::string& text, std::string& error);
bool IdleStep(int64_t nextTimerDueMs);
bool RunFailed();
void UnloadScript();

}  // namespace ce::script

// ScriptHooks - how other parts of the layer and the host take part in a script run.
//
// The script driver (display/) reads the script, runs one command whenever the program's
// message queue is idle, and moves virtual time for `wait`. Commands that belong to other
// parts (restart, dismiss, answer, ...) are registered here by those parts.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cehost.h"
#include "windef.h"

namespace ce::script {

// CommandHandler, RegisterCommand, SetTargetWindow and SetKeyWindow are declared in
// cehost.h.

// True while a script drives this process (virtual time, headless).
bool Active();

// Stylus state for SHRecognizeGesture under a script: how many more times the current
// hold is to be recognised (0 when the stylus is up or the press was a tap).
int HoldsRemaining();
void ConsumeHold();

// Counters shown by `stats` that live outside user/ and gdi/.
void CountPaint();

}  // namespace ce::script

// ScriptHooks - how other parts of the layer and the host take part in a script run.
//
// The script driver (display/) reads the script, runs one command whenever the program's
// message queue is idle, and moves virtual time for `wait`. Commands that belong to other
// parts (restart, dismiss, answer, ...) are registered here by those parts.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "windef.h"

namespace ce::script {

// A handler gets the words after the command name (JSON strings already decoded for
// commands that take them) and returns false with an error text for bad arguments.
using CommandHandler =
    std::function<bool(const std::vector<std::string>& args, std::string& error)>;
void RegisterCommand(const std::string& name, CommandHandler handler);

// The window whose client coordinates `tap`, `hold` and `pixel` use, and to which `key`
// goes (the Today host window in `todayhost run`, the main window in `todayhost start`).
void SetTargetWindow(HWND window);
void SetKeyWindow(HWND window);

// True while a script drives this process (virtual time, headless).
bool Active();

// Stylus state for SHRecognizeGesture under a script: how many more times the current
// hold is to be recognised (0 when the stylus is up or the press was a tap).
int HoldsRemaining();
void ConsumeHold();

// Counters shown by `stats` that live outside user/ and gdi/.
void CountPaint();

}  // namespace ce::script

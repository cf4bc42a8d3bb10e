// TodayScreen - the Today screen of `todayhost run`: the host window, its own date and
// owner line, and the custom items registered under HKLM\Software\Microsoft\Today\Items.
//
// The host plays the platform's side of the item protocol through TodayProtocol.h, the
// same source as the Win32 Today host's. Its own part, on our layer: the first line (the
// date and owner in the device's language, FirstLine.h) in the protocol's owner line, the
// navigation bar above the host window, the script command `restart` (which calls
// RestartTodayItems), the script's key and tap windows, and in real time a tolerance of a
// second on the refresh query's timer.
#pragma once

#include <string>

#include "TodayProtocol.h"
#include "windows.h"

namespace host {

// Runs the Today screen until the script ends or the window is closed; the process's exit
// code. The device, clock and screen are set up by the caller.
int RunTodayScreen(std::string& error);

// The device's language for the system's own texts: English when the installed settings say
// so (`todayhost install --english`), else Russian.
bool DeviceInEnglish();

// Where KB_WINDOW_LOG names a file, appends `shot PATH` and the lines of window's child
// windows (ChildWindowLines, TodayProtocol.h) to it: each `shot` of `run` logs the item
// window's, each `shot` of `start` the started program's main window's.
void LogShotWindows(const std::string& path, HWND window);

// The fonts and the least gap of the first line (the date bold, the owner plain).
HFONT MakeFirstLineFont(bool bold);
int FirstLineGap();

}  // namespace host

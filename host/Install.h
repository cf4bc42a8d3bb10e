// Install - lays out an emulated device for `todayhost install`.
//
// What a device holds after an install:
// - device.ini: the screen (240 x 320, 320 x 240 or 480 x 640) and the code page;
// - \Program Files\Korbintal: Korbintal.dll (the full or the view-only build), Options.exe
//   and the eleven digit images for the screen width;
// - the settings key HKLM\Software\Ostravel\Korbintal with Installation, English, the four
//   colours, Seconds, UserDays and Clock;
// - the Today screen's entry HKLM\Software\Microsoft\Today\Items\Korbintal (DLL, Enabled,
//   Order, Type), which `todayhost run` reads.
// Installing again is harmless: Days.txt and every existing value stay as they are. What
// the command line says explicitly (--width, --codepage, --english or --russian,
// --view-only) is applied;
// what it leaves out keeps the device's current state.
#pragma once

#include <string>

#include "CommandLine.h"

namespace host {

// The folder that holds the built device files (full/, view-only/, Options.exe, digits/).
std::string DeviceFilesDir();

// Returns false with a message in error; on success, *report (when given) says what was
// made where, in lines for the user.
bool Install(const Options& options, std::string& error, std::string* report = nullptr);

}  // namespace host

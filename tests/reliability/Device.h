// Device - an installed emulated device for the reliability tests, and the item's geometry
// that the scripts tap.
#pragma once

#include <string>

#include "DayCell.h"
#include "Registry.h"

namespace kb::test {

// Lays out a device with `todayhost install --root DIR [extra]`; false (with the output in
// error) when the installer fails.
bool InstallDevice(const std::string& root, const std::string& extraArgs, std::string& error);

// Linux paths of the installed files.
std::string InstallFolder(const std::string& root);  // <root>/Program Files/Korbintal
std::string DaysFile(const std::string& root);

using Point = CellOrigin;

// The point to tap on day `day` of the displayed month year/month (1-12) on a 240-wide
// screen, where the item window is 240 wide: the middle of the day's hit rectangle.
Point DayCellPoint(int year, int month, int day);

}  // namespace kb::test

// Device - an installed emulated device for the reliability tests, and the item's geometry
// that the scripts tap.
#pragma once

#include <string>

namespace kbrel {

// Lays out a device with `todayhost install --root DIR [extra]`; false (with the output in
// error) when the installer fails.
bool InstallDevice(const std::string& root, const std::string& extraArgs, std::string& error);

// Linux paths of the installed files.
std::string InstallFolder(const std::string& root);  // <root>/Program Files/Korbintal
std::string DaysFile(const std::string& root);

// Applies .reg text to the device's registry through `todayhost reg import -`.
bool ImportReg(const std::string& root, const std::string& regText, std::string& error);
// The device registry as .reg text (`todayhost reg export -`); false when the export fails.
bool ExportReg(const std::string& root, std::string& regText);
// The value lines of one key in exported .reg text: name -> the text after '='.
std::string RegValue(const std::string& regText, const std::string& key, const std::string& name);

// The point to tap on day `day` of the displayed month year/month (1-12) on a 240-wide
// screen, where the item window is 240 wide: the middle of the day's hit rectangle.
struct Point {
    int x;
    int y;
};
Point DayCellPoint(int year, int month, int day);
// The top-left corner of the day's cell (its recorded origin).
Point DayCellOrigin(int year, int month, int day);

}  // namespace kbrel

// cehost.h - the layer's extension for a host: what `todayhost` (host/) needs beyond the
// platform's own calls, and all it may use of the layer. The host builds against the
// public headers (this one, windows.h and the rest of platform/include) only; the layer's
// internal headers (platform/src) are for the layer itself and its tests.
//
// Sections: the device and its launch settings, the clock, the screen and the script's
// hooks, the event log, timers, the foreground window, the registry and the shell.
// Names and rules are those of the layer's parts that implement them (kernel/Device,
// kernel/Clock, kernel/Process, display/Screen, display/ScriptHooks, kernel/EventLog,
// user/Timers, registry/RegText, registry/RegistryStore, shell/Notification), which include
// this header for these declarations.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "winbase.h"
#include "windef.h"

// ---- The device and its launch settings -----------------------------------------------

namespace ce {

enum class CodePage { Utf8, Cp1251 };

struct DeviceConfig {
    std::string root = "./device";  // Linux folder of the device's "\"
    int screenWidth = 240;
    int screenHeight = 320;
    CodePage codePage = CodePage::Utf8;
    bool headless = true;
    // The language of the system's own texts (common dialogs, bubbles, the input panel):
    // English, else Russian, as the device was installed. The host sets it.
    bool english = false;
};

// The process's device. Until InitDevice runs it is read from CE_DEVICE_ROOT (or ./device).
DeviceConfig& Device();
// The system's scale unit: its own windows are laid out in units of a 240-pixel-wide
// screen, each unit this many pixels (1 at 240 and 320 wide, 2 at 480).
int ScaleUnit();
// The navigation bar across the top of the screen is this many units high; the system's
// full-screen windows (the Today screen, the common dialogs) lie below it.
constexpr int kNavBarUnits = 26;
inline int NavBarPixels() {
    return kNavBarUnits * ScaleUnit();
}
// Reads DIR/device.ini into Device(); missing keys keep their defaults. Returns false, with
// the reason in *error, when DIR does not exist, or device.ini is no regular file, or its
// screen is none of the installed sizes (240 x 320, 320 x 240, 480 x 640); Device() is then
// left as it was.
bool InitDevice(const std::string& root, std::string* error = nullptr);
// Writes DIR/device.ini from config (used by the installer).
bool WriteDeviceIni(const std::string& root, const DeviceConfig& config);
// Maps a device path ("\Program Files\Korbintal\Days.txt", or relative to "\") to its Linux
// path under the root. Backslashes and slashes both separate; a path that would leave the
// root ("..") or holds a NUL does not map and the call returns false.
bool MapDevicePath(const WCHAR* devicePath, std::string& linuxPath);

}  // namespace ce

namespace ce::kernel {

// How CreateProcessW starts a device program (kernel/Process.h).
struct LaunchConfig {
    bool headless = true;
    bool scripted = false;                         // a script drives this process
    std::map<std::string, std::string> scriptFor;  // lower-case file name -> script path
    std::string hostPath;                          // empty: /proc/self/exe
};
void SetLaunchConfig(const LaunchConfig& config);
// The file-name part of a device path, lower-cased (ASCII), for --script-for matching.
std::string ProgramKey(const std::string& devicePathUtf8);
// Loads an EXE module and runs its WinMain(instance, NULL, commandLine, SW_SHOW) to its
// end. Returns false with an error text when the file is missing or is not a program.
bool RunProgram(const std::u16string& devicePath, const std::u16string& commandLine, int& exitCode,
                std::string& error);

}  // namespace ce::kernel

// ---- The clock ------------------------------------------------------------------------

namespace ce::clock {

// "YYYY-MM-DD HH:MM:SS" -> start; false on a malformed text.
bool ParseClockText(const std::string& text, SYSTEMTIME& out);
void UseRealTime();
void UseSetStart(const SYSTEMTIME& start);  // runs on in real time

}  // namespace ce::clock

// ---- The screen and the script's hooks ------------------------------------------------

namespace ce::display {

// How to use: the host reads its device (InitDevice: the screen's size), calls StartScreen
// once, before it creates its first window, then runs its message loop (GetMessageW
// returns 0 when the run is over), then calls StopScreen (display/Screen.h).
struct ScreenOptions {
    bool headless = true;
    std::string scriptPath;  // empty: none, "-": standard input
    std::string scriptText;  // the script itself, where scriptPath is empty
    int zoom = 0;            // 0: choose (2 for screens up to 320 wide, else 1)
    std::string title = "todayhost";
};
bool StartScreen(const ScreenOptions& options, std::string& error);
// Whether a window run can show its window: false, with the reason, where no display
// answers or where the only video driver there is shows nothing (SDL's offscreen and
// dummy drivers), so that the caller can run headless instead.
bool WindowCanBeShown(std::string& why);
void StopScreen();
// True when a script command failed while the run went on (reported on standard error).
bool ScriptRunFailed();
// Called at each idle step of the message loop (the queue is empty), before the screen is
// composed and before the script or the clock moves on. When the observer returns true it
// has asked for a repaint, and the step ends there so that the paint comes first; it is
// called again at the next step. The system's bars use it to follow the window titles.
void SetIdleObserver(bool (*observer)());

}  // namespace ce::display

namespace ce::script {

// A handler gets the words after the command name (JSON strings already decoded for
// commands that take them) and returns false with an error text for bad arguments.
using CommandHandler =
    std::function<bool(const std::vector<std::string>& args, std::string& error)>;
void RegisterCommand(const std::string& name, CommandHandler handler);
// The window whose client coordinates `tap`, `hold` and `pixel` use, and to which `key`
// goes (the Today host window in `todayhost run`, the main window in `todayhost start`).
void SetTargetWindow(HWND window);
// The window `tap`, `hold` and `pixel` use now: SetTargetWindow's while it lives, else the
// first top-level window (the started program's main window in `todayhost start`); null
// when there is none.
HWND TargetWindow();
void SetKeyWindow(HWND window);
// Called after each `shot` has written its picture, with the path the script named (the
// host writes the child windows of the item window, or of the started program's main
// window, beside it: TodayProtocol.h).
void SetShotObserver(void (*observer)(const std::string& path));

}  // namespace ce::script

// ---- The event log, timers, the foreground window -------------------------------------

namespace ce {

// Writes one line of the event log (a newline is added).
void LogEvent(std::string_view line);

}  // namespace ce

namespace ce::user {

// Lets the timer come up to ms after its due time in real time: it then comes with the next
// wake for anything else within that time rather than with a wake of its own. Virtual time
// keeps every timer exact. False when there is no such timer.
bool SetTimerTolerance(HWND window, UINT_PTR id, UINT ms);
// The title of the foreground window: the topmost visible top-level window other than
// except that is not one of the system's own topmost windows and has a title (empty when
// there is none). The text itself, valid until the window's title changes or it goes.
const std::u16string& ForegroundTitle(HWND except);

}  // namespace ce::user

// ---- The registry and the shell -------------------------------------------------------

namespace ce::registry {

// The whole device registry as .reg text (UTF-8, "Windows Registry Editor Version 5.00"),
// read in one snapshot. False, with error saying why, when the registry cannot be read.
bool ExportRegText(std::string& text, std::string& error);
// Applies a .reg file. All or nothing: a malformed file changes nothing and error says
// "line N: what is wrong". A registry that cannot be written (damaged, read-only, or
// locked by another program past the wait) changes nothing and says so.
bool ImportRegText(const std::string& bytes, std::string& error);
// Opens the current device's registry; false with a sentence saying what is wrong.
bool CheckOpen(std::string& error);
// Folds the journal of this process's open connection into the database file now (other
// processes permitting); nothing when the registry is not open.
void Checkpoint();

}  // namespace ce::registry

namespace ce::shell {

// Registers the script command `dismiss ID` (the host calls this once).
void RegisterNotificationCommands();

}  // namespace ce::shell

// todayhost - the Today host emulator: install a device, run its Today screen, start one
// of its programs, move its marks in and out as iCalendar text, or its registry as .reg text. See
// CommandLine.h.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "CommandLine.h"
#include "Install.h"
#include "MarksCommand.h"
#include "NavBar.h"
#include "TodayScreen.h"
#include "cehost.h"
#include "common/Json.h"
#include "common/Utf8.h"

namespace {

// Prints the message to stderr under the program's name and hands the exit code back, so a caller
// reports and leaves in one return statement.
int Fail(const std::string& message, int code = 1) {
    std::fprintf(stderr, "todayhost: %s\n", message.c_str());
    return code;
}

// Keeps an empty path, "-" and a path that starts with a slash as they are, and puts the current
// folder before anything else: "dev" seen from /home becomes /home/dev. Dots in the path are not
// folded, and when getcwd fails the relative path comes back unchanged.
std::string Absolute(const std::string& path) {
    if (path.empty() || path == "-" || path[0] == '/') return path;
    char buf[PATH_MAX];
    if (!getcwd(buf, sizeof buf)) return path;
    return std::string(buf) + "/" + path;
}

bool OpenDevice(const host::Options& o, std::string& error) {
    std::string why;
    if (!ce::InitDevice(o.root, &why)) {
        // The device has already failed to open here; stat only picks the message. A missing
        // folder calls for a first install, while an existing one is reported with the reason from
        // InitDevice.
        struct stat st {};
        if (stat(o.root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            error =
                "no device at " + o.root + " (run `todayhost install --root " + o.root + "` first)";
        else
            error = why + " (`todayhost install --root " + o.root +
                    " --width W` lays it out again, with --codepage 1251 for a CP1251 device)";
        return false;
    }
    ce::Device().root = Absolute(o.root);
    // Child processes inherit the root through the environment, so it is made absolute first and
    // holds even if one changes its folder. The last argument replaces a value that was already
    // set.
    setenv("CE_DEVICE_ROOT", ce::Device().root.c_str(), 1);
    return true;
}

// A script named on the command line must be there to be read, and must not be a folder
// (which would read as an empty script). The parent checks the --script-for files too, so
// that a mistyped name fails at once rather than when a program is started.
bool CheckScriptFile(const std::string& option, const std::string& path, std::string& error) {
    // An empty path means that the option was not given, and "-" names no file on disk to look at.
    if (path.empty() || path == "-") return true;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        error = option + " " + path + ": " + std::strerror(errno);
        return false;
    }
    // Read permission alone would let a folder through the access test below, so the type is
    // tested first.
    if (S_ISDIR(st.st_mode)) {
        error = option + " " + path + " is a folder, not a script";
        return false;
    }
    // stat succeeds even on a file that this user may not read, hence the separate question.
    if (access(path.c_str(), R_OK) != 0) {
        error = option + " " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// Stops at the first bad script, so error holds one message, naming the option and, for
// --script-for, the program too.
bool CheckScriptFiles(const host::Options& o, std::string& error) {
    if (!CheckScriptFile("--script", o.script, error)) return false;
    for (const auto& [program, script] : o.scriptFor)
        if (!CheckScriptFile("--script-for " + program + "=", script, error)) return false;
    return true;
}

// The device's clock: from --clock on, or the real one.
void UseClockOption(const host::Options& o) {
    if (o.clock) {
        SYSTEMTIME t;
        ce::clock::ParseClockText(*o.clock, t);
        ce::clock::UseSetStart(t);
    } else {
        ce::clock::UseRealTime();
    }
}

// A window run where no window can be shown goes on headless, and says so: under its own
// script, or else as `./run` does without a display (the screen after a second into
// DIR/today.png, then the end). The screenshot's path is left in shot.
void HeadlessWithoutADisplay(host::Options& o, std::string& fallbackScript, std::string& shot) {
    std::string why;
    if (o.headless || ce::display::WindowCanBeShown(why)) return;
    o.headless = true;
    if (!o.script.empty()) {
        std::fprintf(stderr, "todayhost: no window can be shown (%s); running headless\n",
                     why.c_str());
        return;
    }
    shot = (std::filesystem::path(ce::Device().root) / "today.png").lexically_normal().string();
    fallbackScript = "wait 1s\nshot " + kb::JsonQuote(shot) + "\nquit\n";
    std::fprintf(stderr,
                 "todayhost: no window can be shown (%s); running headless for 1 s instead, "
                 "with a screenshot\n",
                 why.c_str());
}

// The desktop window's title names what it shows, so that the Today screen's window and
// the window of a program it started can be told apart: "todayhost: Today" for `run`,
// "todayhost: Options.exe" (the program's file name) for `start`.
std::string WindowTitle(const host::Options& o) {
    if (o.program.empty()) return "todayhost: Today";
    const size_t slash = o.program.find_last_of("\\/");
    return "todayhost: " + o.program.substr(slash == std::string::npos ? 0 : slash + 1);
}

// The clock, the started programs' set-up and the screen, shared by run and start.
bool StartEmulation(const host::Options& o, std::string& error,
                    const std::string& scriptText = std::string()) {
    ce::Device().headless = o.headless;
    UseClockOption(o);
    ce::kernel::LaunchConfig launch;
    launch.headless = o.headless;
    launch.scripted = !o.script.empty() || !scriptText.empty();
    for (const auto& [program, script] : o.scriptFor)
        launch.scriptFor[ce::kernel::ProgramKey(program)] = Absolute(script);
    ce::kernel::SetLaunchConfig(launch);
    ce::shell::RegisterNotificationCommands();
    ce::display::ScreenOptions screen;
    screen.headless = o.headless;
    screen.scriptPath = o.script;
    screen.scriptText = scriptText;
    screen.title = WindowTitle(o);
    return ce::display::StartScreen(screen, error);
}

int RunCommand(host::Options o) {
    std::string error;
    if (!CheckScriptFiles(o, error)) return Fail(error, 2);
    if (!OpenDevice(o, error)) return Fail(error);
    std::string fallbackScript, shot;
    HeadlessWithoutADisplay(o, fallbackScript, shot);
    if (!StartEmulation(o, error, fallbackScript)) return Fail(error, 2);
    int code = host::RunTodayScreen(error);
    bool failed = ce::display::ScriptRunFailed();
    ce::display::StopScreen();
    if (code != 0) return Fail(error, code);
    if (!shot.empty() && !failed) std::fprintf(stderr, "todayhost: screenshot: %s\n", shot.c_str());
    return failed ? 1 : 0;
}

int StartCommand(host::Options o) {
    std::string error;
    if (!CheckScriptFiles(o, error)) return Fail(error, 2);
    if (!OpenDevice(o, error)) return Fail(error);
    std::string fallbackScript, shot;
    HeadlessWithoutADisplay(o, fallbackScript, shot);
    if (!StartEmulation(o, error, fallbackScript)) return Fail(error, 2);
    std::u16string program = kb::Utf16FromUtf8(o.program);
    std::u16string cmdline = o.cmdline ? kb::Utf16FromUtf8(*o.cmdline) : std::u16string();
    int exitCode = 0;
    // The program's windows go below the navigation bar, which shows their title.
    host::CreateNavBar(host::DeviceInEnglish());
    // Each shot logs the child windows of the window the script's taps go to, the program's
    // main window.
    ce::script::SetShotObserver(
        [](const std::string& path) { host::LogShotWindows(path, ce::script::TargetWindow()); });
    bool ran = ce::kernel::RunProgram(program, cmdline, exitCode, error);
    host::DestroyNavBar();
    bool failed = ce::display::ScriptRunFailed();
    ce::display::StopScreen();
    if (!ran) return Fail(o.program + ": " + error);
    if (failed) return 1;
    if (!shot.empty()) std::fprintf(stderr, "todayhost: screenshot: %s\n", shot.c_str());
    return exitCode;
}

// Needs the device and its clock but no screen, so StartEmulation is not called.
int MarksCommand(const host::Options& o) {
    std::string error;
    if (!OpenDevice(o, error)) return Fail(error);
    UseClockOption(o);
    return o.verb == host::Verb::MarksExport ? host::ExportMarks(o) : host::ImportMarks(o);
}

int RegCommand(const host::Options& o) {
    std::string error;
    if (!OpenDevice(o, error)) return Fail(error);
    if (o.verb == host::Verb::RegExport) {
        std::string text;
        // The whole text is built before the output file is opened. Opening truncates, so a failed
        // export leaves an existing file as it was.
        if (!ce::registry::ExportRegText(text, error)) return Fail(error);
        if (o.file == "-") {
            std::fwrite(text.data(), 1, text.size(), stdout);
            std::fflush(stdout);
            return 0;
        }
        std::ofstream out(o.file, std::ios::binary | std::ios::trunc);
        out << text;
        return out ? 0 : Fail("cannot write " + o.file);
    }
    std::string bytes;
    // Either source is read whole into bytes, unconverted, since ImportRegText takes the text in
    // one piece. Empty input gives an empty string and still goes to the import.
    if (o.file == "-") {
        std::ostringstream all;
        all << std::cin.rdbuf();
        bytes = all.str();
    } else {
        std::ifstream in(o.file, std::ios::binary);
        if (!in) return Fail("cannot read " + o.file);
        std::ostringstream all;
        all << in.rdbuf();
        bytes = all.str();
    }
    if (!ce::registry::ImportRegText(bytes, error))
        return Fail((o.file == "-" ? std::string("<stdin>") : o.file) + ": " + error);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    host::ParseResult parsed = host::ParseCommandLine(args);
    if (!parsed.ok) {
        std::fprintf(stderr, "todayhost: %s\n%s", parsed.error.c_str(),
                     host::CommandUsage(parsed.command).c_str());
        if (parsed.command.empty())
            std::fputs("`todayhost --help` lists the commands.\n", stderr);
        else
            std::fprintf(stderr, "`todayhost %s --help` says more.\n", parsed.command.c_str());
        return 2;
    }
    const host::Options& o = parsed.options;
    switch (o.verb) {
        case host::Verb::Help: std::fputs(host::HelpText(o.helpTopic).c_str(), stdout); return 0;
        case host::Verb::Version: std::fputs(host::VersionText().c_str(), stdout); return 0;
        case host::Verb::Install: {
            std::string error, report;
            if (!host::Install(o, error, &report)) return Fail(error);
            std::fputs(report.c_str(), stdout);
            return 0;
        }
        case host::Verb::Run: return RunCommand(o);
        case host::Verb::Start: return StartCommand(o);
        case host::Verb::MarksExport:
        case host::Verb::MarksImport: return MarksCommand(o);
        case host::Verb::RegExport:
        case host::Verb::RegImport: return RegCommand(o);
    }
    return 2;
}

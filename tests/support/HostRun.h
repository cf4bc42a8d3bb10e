// HostRun - runs the real `todayhost` for end-to-end tests and collects what it printed.
//
//   kb::test::TempDir dir("kb-item");                   // removed again at the end
//   kb::test::HostRun r = kb::test::Run({"install", "--root", dir.path()});
//   r = kb::test::Run({"run", "--root", dir.path(), "--headless", "--script", "-"},
//                     "tap 10 10\nquit\n");
//   EXPECT_TRUE(r.Has("host selection item=Korbintal"));
//
// The todayhost path comes from the build (KB_TODAYHOST_PATH); the environment variable
// KB_TODAYHOST overrides it. A run that has not ended after kRunLimitSeconds is killed
// (exitCode then -9) so that a hang fails one test instead of stopping the suite.
#pragma once

#include <string>
#include <vector>

#include "Files.h"

namespace kb::test {

constexpr int kRunLimitSeconds = 240;

struct HostRun {
    int exitCode = -1;               // the exit status, or minus the signal number
    std::vector<std::string> lines;  // standard output, one line each, without "\n"
    std::string out;                 // standard output as it came
    std::string err;                 // standard error

    // Whether a line reads as `line` (EventLineIs).
    bool Has(const std::string& line) const;
    // The lines that begin with prefix, in order ("notify ", "pixel ", "process start ").
    std::vector<std::string> Starting(const std::string& prefix) const;
    // The event lines: the kinds other programs print (process, notify, sip, host).
    std::vector<std::string> Events() const;
};

// Whether an output line is the event line `expected`: the same, or the same with further
// " key=value" fields after it, which an event line may carry after the fields it always
// has (a start of a missing program adds found=false).
bool EventLineIs(const std::string& line, const std::string& expected);

std::string TodayHostPath();

// Runs todayhost with args, stdinText on its standard input (then closed).
HostRun Run(const std::vector<std::string>& args, const std::string& stdinText = "");

// Runs any program (argv[0] is the path) with extra "NAME=value" environment entries.
HostRun RunProgram(const std::vector<std::string>& argv, const std::string& stdinText,
                   const std::vector<std::string>& extraEnv = {});

// What `todayhost install` is asked for, by name: InstallArgs gives its options.
struct DeviceOptions {
    int width = 240;
    bool english = true;
    bool viewOnly = false;
};
std::vector<std::string> InstallArgs(const DeviceOptions& options);

// A device laid out by `todayhost install --root DIR args...` in a TempDir. Install
// failures are reported through `install` (check install.exitCode in the test).
class TempDevice {
public:
    explicit TempDevice(const std::vector<std::string>& installArgs = {});
    explicit TempDevice(const DeviceOptions& options) : TempDevice(InstallArgs(options)) {}
    const std::string& root() const { return dir_.path(); }
    // The Linux path of a device path such as "\\Program Files\\Korbintal\\Days.txt".
    std::string Map(const std::string& devicePath) const;
    // `todayhost run --root ROOT --headless --clock CLOCK --script - extra...` with script.
    HostRun RunScript(const std::string& script, const std::string& clock = "2024-03-16 10:00:00",
                      const std::vector<std::string>& extra = {}) const;
    HostRun install;

private:
    TempDir dir_;
};

}  // namespace kb::test

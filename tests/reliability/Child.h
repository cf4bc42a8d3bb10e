// Child - starting, watching and killing `todayhost` processes from a test.
//
// The reliability tests run the real programs as separate processes, as a user's device
// does, and need what a plain "run and collect output" helper does not give: a process id
// to kill at a chosen moment, the peak memory of a finished process, and the lines of a
// running process's standard output as they come (with its memory read at that moment).
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "Files.h"

namespace kb::test {

// The todayhost program under test (set by the build).
const char* TodayHost();

// Starts argv[0] (a path) with the given arguments. Standard input comes from stdinPath,
// standard output and error go to the given files ("/dev/null" to drop them). With
// unprivileged, a test that runs as root starts the program as the user "nobody", so that
// file permissions apply to it as they do to a user's programs.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& stdoutPath,
            const std::string& stderrPath, const std::string& stdinPath = "/dev/null",
            bool unprivileged = false);

// Waits for the process; its exit code, or 128 + the signal that ended it. When usage is
// given it receives the process's resource use (ru_maxrss: its peak memory in KiB).
int Wait(pid_t pid, struct rusage* usage = nullptr);

struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
    double seconds = 0;  // wall time
    // The kernel's peak for the finished process; it counts the test's own memory that the
    // process held between fork and exec, so it is only an upper bound.
    long peakRssKiB = 0;
};

// Runs a process to its end and collects its output.
RunResult RunProcess(const std::vector<std::string>& argv, const std::string& stdinText = "",
                     bool unprivileged = false);

// Lets every user read and write everything under path (for unprivileged runs).
void OpenToEveryone(const std::string& path);

// Runs a process and calls onLine for every line of its standard output while it runs,
// with the process id (still alive at that moment unless it has just ended), so that the
// caller can read /proc/PID/status there.
RunResult RunWatched(const std::vector<std::string>& argv,
                     const std::function<void(const std::string& line, pid_t pid)>& onLine);

// Resident memory of a running process from /proc/PID/status ("VmRSS", "VmHWM"), in KiB;
// -1 when unavailable.
long ProcStatusKiB(pid_t pid, const char* field);

}  // namespace kb::test

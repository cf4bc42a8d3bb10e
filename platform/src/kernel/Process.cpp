// Process - CreateProcessW and CloseHandle (see Process.h).
#include "kernel/Process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <set>
#include <vector>

#include "kernel/Beneath.h"
#include "kernel/Clock.h"
#include "kernel/Device.h"
#include "kernel/EventLog.h"
#include "kernel/Files.h"
#include "windows.h"

namespace ce::kernel {
namespace {

// Built on first use, so reads before SetLaunchConfig see a default-constructed configuration.
LaunchConfig& Config() {
    static LaunchConfig config;
    return config;
}

// What a process or thread handle stands for.
struct ProcessHandle {
    // 0 stands for a program that was logged but not started; such a handle reports exit code 0 at
    // once.
    pid_t pid = -1;
    bool isThread = false;
};

// A HANDLE given out here is the address of a ProcessHandle. Membership in this set is checked
// before the pointer is followed, so an unknown value is refused without being read. The set is
// never destroyed and stays usable while other statics go at exit.
std::set<ProcessHandle*>& Handles() {
    static auto* handles = new std::set<ProcessHandle*>;
    return *handles;
}

// Children that run on their own; the finished ones are reaped at the next start.
std::vector<pid_t>& Running() {
    static auto* running = new std::vector<pid_t>;
    return *running;
}

std::string HostPath() {
    if (!Config().hostPath.empty()) return Config().hostPath;
    char buf[PATH_MAX];
    // readlink writes no terminator; the byte held back leaves room for the one added below.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "todayhost";
    buf[n] = 0;
    return buf;
}

std::string AbsoluteRoot() {
    std::string root = Device().root;
    char buf[PATH_MAX];
    if (realpath(root.c_str(), buf)) return buf;
    return root;
}

// Starts `todayhost start PATH ...`; waits for its end when wait is set.
pid_t Spawn(const std::string& programUtf8, const std::string& cmdlineUtf8, bool hasCmdline,
            const std::string& script, bool wait, int& status) {
    std::vector<std::string> args = {HostPath(),
                                     "start",
                                     programUtf8,
                                     "--root",
                                     AbsoluteRoot(),
                                     "--clock",
                                     clock::FormatClockText(clock::LocalTimeNow())};
    // A null command line and an empty one differ: the empty one is still passed, as --cmdline
    // with an empty argument.
    if (hasCmdline) {
        args.push_back("--cmdline");
        args.push_back(cmdlineUtf8);
    }
    if (Config().headless) args.push_back("--headless");
    if (!script.empty()) {
        args.push_back("--script");
        args.push_back(script);
    }
    // The whole map goes along, so that programs started by the child find their scripts too.
    for (const auto& [name, file] : Config().scriptFor) {
        args.push_back("--script-for");
        args.push_back(name + "=" + file);
    }
    // argv points into the strings of args, so args must not grow or change from here until execv.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Text buffered so far is written out before the child can write to the same standard output,
    // which keeps the event lines in order.
    std::fflush(nullptr);
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        // A child never outlives the device that started it.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent ended between fork and prctl, no death signal will come; the changed
        // parent pid shows that case.
        if (getppid() != parent) _exit(1);
        if (!wait) {
            // Its input is not the starter's script.
            FILE* null = std::freopen("/dev/null", "r", stdin);
            (void)null;
        }
        setenv("CE_DEVICE_ROOT", AbsoluteRoot().c_str(), 1);
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit leaves the exit handlers and stdio buffers copied
        // from the parent alone.
        std::fprintf(stderr, "cannot start %s: %d\n", argv[0], errno);
        _exit(127);
    }
    if (pid > 0 && wait) {
        // Waiting also reaps the child, so its pid is not added to Running().
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    } else if (pid > 0) {
        Running().push_back(pid);
    }
    return pid;
}

// "prog.exe rest" or "\"a b.exe\" rest" -> the program and the rest; false when empty.
bool SplitProgram(const std::u16string& line, std::u16string& program, std::u16string& rest) {
    // For "a b.exe" in quotes followed by rest, the quotes are at 0 and 8: program is the 7
    // characters from 1, end moves to 9 and rest starts at 10. An unclosed quote or an empty pair
    // names no program.
    size_t p = line.find_first_not_of(u" \t");
    if (p == std::u16string::npos) return false;
    size_t end;
    if (line[p] == u'"') {
        end = line.find(u'"', p + 1);
        if (end == std::u16string::npos) return false;
        program = line.substr(p + 1, end - p - 1);
        ++end;
    } else {
        end = line.find_first_of(u" \t", p);
        if (end == std::u16string::npos) end = line.size();
        program = line.substr(p, end - p);
    }
    size_t r = line.find_first_not_of(u" \t", end);
    // rest may be the same string as line, as in CreateProcessW, so it is assigned last, after
    // program has been cut out.
    rest = r == std::u16string::npos ? std::u16string() : line.substr(r);
    return !program.empty();
}

void ReapFinished() {
    auto& running = Running();
    for (size_t i = 0; i < running.size();) {
        int status;
        // 0 means still running. The pid (ended) and -1 (no child to wait for) both drop the
        // entry; i then stays, because the next entry has moved into its place.
        if (waitpid(running[i], &status, WNOHANG) != 0)
            running.erase(running.begin() + long(i));
        else
            ++i;
    }
}

}  // namespace

void SetLaunchConfig(const LaunchConfig& config) {
    Config() = config;
}
const LaunchConfig& CurrentLaunchConfig() {
    return Config();
}

// \Windows\Calc.EXE gives calc.exe. Only ASCII letters are folded, which leaves multi-byte UTF-8
// intact. Keys of scriptFor must have this form to be found.
std::string ProgramKey(const std::string& devicePathUtf8) {
    size_t cut = devicePathUtf8.find_last_of("\\/");
    std::string name = cut == std::string::npos ? devicePathUtf8 : devicePathUtf8.substr(cut + 1);
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return name;
}

}  // namespace ce::kernel

BOOL WINAPI CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine, LPSECURITY_ATTRIBUTES,
                           LPSECURITY_ATTRIBUTES, BOOL, DWORD, LPVOID, LPCWSTR, LPSTARTUPINFOW,
                           LPPROCESS_INFORMATION lpProcessInformation) {
    using namespace ce::kernel;
    // The line is printed for every call; a program that is not there (or no program
    // named at all) adds found=false after the fields every line has.
    const std::string startLine =
        kb::events::ProcessStart(ce::EventText(lpApplicationName), ce::EventText(lpCommandLine));
    // Cleared before the first failing return, so a caller never finds stale handles after FALSE.
    if (lpProcessInformation) *lpProcessInformation = PROCESS_INFORMATION{};
    std::u16string application, arguments;
    bool hasArguments = lpCommandLine != nullptr;
    if (lpCommandLine) arguments = lpCommandLine;
    // With an application name the command line is passed on whole; without one, its first word is
    // taken off as the program.
    if (lpApplicationName) {
        application = lpApplicationName;
    } else if (!SplitProgram(arguments, application, arguments)) {
        // Without a program name the command line's first word names the program.
        ce::LogEvent(startLine + " found=false");
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string linuxPath;
    int programFile = -1;
    if (ce::MapDevicePath(reinterpret_cast<const WCHAR*>(application.c_str()), linuxPath))
        programFile = OpenRegularDeviceFile(linuxPath, O_RDONLY);
    if (programFile < 0) {
        ce::LogEvent(startLine + " found=false");
        std::fprintf(stderr, "todayhost: %s: no such program on the device\n",
                     ce::Utf8FromWide(reinterpret_cast<const WCHAR*>(application.c_str())).c_str());
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    // Logged before Spawn, so this line precedes whatever the child prints.
    ce::LogEvent(startLine);
    // The file was opened only to prove that it exists; closing it before the fork keeps the
    // descriptor out of the child.
    close(programFile);
    ReapFinished();
    std::string program = ce::Utf8FromWide(reinterpret_cast<const WCHAR*>(application.c_str()));
    std::string cmdline = ce::Utf8FromWide(reinterpret_cast<const WCHAR*>(arguments.c_str()));
    const LaunchConfig& config = CurrentLaunchConfig();
    auto script = config.scriptFor.find(ProgramKey(program));
    pid_t pid = 0;
    int status = 0;
    // A program without a script leaves pid at 0 here, and the call still succeeds.
    if (config.headless && config.scripted) {
        if (script != config.scriptFor.end())
            pid = Spawn(program, cmdline, hasArguments, script->second, true, status);
    } else {
        pid =
            Spawn(program, cmdline, hasArguments,
                  script != config.scriptFor.end() ? script->second : std::string(), false, status);
    }
    // Only a failed fork arrives here. A failed execv happens in the child, which ends with 127.
    if (pid < 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    if (lpProcessInformation) {
        // Two objects share one pid, so that each handle is closed and freed by its own
        // CloseHandle.
        auto* process = new ProcessHandle{pid, false};
        auto* thread = new ProcessHandle{pid, true};
        Handles().insert(process);
        Handles().insert(thread);
        lpProcessInformation->hProcess = reinterpret_cast<HANDLE>(process);
        lpProcessInformation->hThread = reinterpret_cast<HANDLE>(thread);
        lpProcessInformation->dwProcessId = DWORD(pid > 0 ? pid : 0);
        lpProcessInformation->dwThreadId = DWORD(pid > 0 ? pid : 0);
    }
    return TRUE;
}

// Closing a process handle frees only the handle; the process is neither stopped nor reaped.
BOOL WINAPI CloseHandle(HANDLE hObject) {
    using namespace ce::kernel;
    if (CloseFileHandle(hObject)) return TRUE;
    auto* h = reinterpret_cast<ProcessHandle*>(hObject);
    auto it = Handles().find(h);
    if (!hObject || it == Handles().end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    Handles().erase(it);
    delete h;
    return TRUE;
}

namespace {

// Whether pid is a process that has not ended: one that exists and is no zombie.
bool Runs(pid_t pid) {
    // Signal 0 sends nothing and only tests for existence; EPERM means the process exists under
    // another user. Zero and negative pids are excluded because kill would take them as process
    // groups.
    if (pid <= 0 || (kill(pid, 0) != 0 && errno != EPERM)) return false;
    FILE* stat = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!stat) return true;
    char line[512];
    bool zombie = false;
    if (std::fgets(line, sizeof line, stat)) {
        // "pid (name) state ...": the name may hold spaces and parentheses.
        const char* close = std::strrchr(line, ')');
        // In "42 (a) b) Z 1" the name is "a) b", so the last parenthesis is the one before the
        // state.
        zombie = close && close[1] == ' ' && (close[2] == 'Z' || close[2] == 'X');
    }
    std::fclose(stat);
    return !zombie;
}

}  // namespace

HANDLE WINAPI OpenProcess(DWORD /*dwDesiredAccess*/, BOOL /*bInheritHandle*/, DWORD dwProcessId) {
    using namespace ce::kernel;
    const pid_t pid = pid_t(dwProcessId);
    // An id above the range of pid_t, such as 0xFFFFFFFF, turns negative and is refused.
    if (pid <= 0 || DWORD(pid) != dwProcessId || !Runs(pid)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return NULL;
    }
    auto* process = new ProcessHandle{pid, false};
    Handles().insert(process);
    return reinterpret_cast<HANDLE>(process);
}

BOOL WINAPI GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode) {
    using namespace ce::kernel;
    auto* h = reinterpret_cast<ProcessHandle*>(hProcess);
    // The set lookup must come before h->isThread, which reads through the pointer.
    if (!hProcess || !Handles().count(h) || h->isThread || !lpExitCode) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (h->pid > 0 && Runs(h->pid)) {
        *lpExitCode = STILL_ACTIVE;
        return TRUE;
    }
    // A child that has ended keeps its status until it is reaped; it is read, not reaped.
    siginfo_t info{};
    *lpExitCode = 0;
    // With WNOHANG, waitid also returns 0 when nothing has ended, leaving si_pid 0, hence the
    // comparison. An exit with 3 gives 3; death by SIGTERM (15) gives 143. For a process that is
    // not an unreaped child the 0 above stands.
    if (h->pid > 0 && waitid(P_PID, id_t(h->pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == h->pid)
        *lpExitCode =
            info.si_code == CLD_EXITED ? DWORD(info.si_status) : DWORD(128 + info.si_status);
    return TRUE;
}

// execv keeps the pid, so a started program gets here the same number its starter received in
// dwProcessId.
DWORD WINAPI GetCurrentProcessId(void) {
    return DWORD(getpid());
}

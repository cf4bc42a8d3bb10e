// Child - starting, watching and killing todayhost processes from a test.
#include "Child.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kb::test {

// Starts child processes with fork and exec, collects their output, exit code and resource use,
// and can run them as an unprivileged user. RunProcess sends output to files in a temporary folder
// through Spawn and reads them back after Wait, while RunWatched forks by itself because it needs
// a pipe to see lines as they arrive. When root asks for an unprivileged run, Spawn first checks
// that the program is reachable for that user and otherwise starts a copy from /tmp. A pid from
// Spawn has to be passed to Wait, which reaps the process.
const char* TodayHost() {
    return KB_TODAYHOST_PATH;
}

namespace {

// The pointers borrow the characters of the given strings, so the vector passed in must outlive
// the exec call and must not change meanwhile. The closing null marks the end of the list for
// exec.
std::vector<char*> ArgvOf(const std::vector<std::string>& argv) {
    std::vector<char*> out;
    for (const auto& a : argv) out.push_back(const_cast<char*>(a.c_str()));
    out.push_back(nullptr);
    return out;
}

// Meant for the child between fork and exec: a file that cannot be opened ends the process with
// 126, so a caller sees this as an exit code.
void Redirect(const std::string& path, int fd, int flags) {
    int opened = open(path.c_str(), flags, 0644);
    if (opened < 0) _exit(126);
    dup2(opened, fd);
    close(opened);
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

constexpr uid_t kNobody = 65534;

// Whether the user nobody can start path: every folder above it must let it pass, which a
// checkout in a private folder (mode 0700, as mktemp -d makes) does not.
bool NobodyCanRun(const std::string& path) {
    // Dropping root cannot be undone, so the check runs in a child and the test keeps its own
    // rights.
    pid_t pid = fork();
    if (pid == 0) {
        // The user id goes last, because after setuid the process may no longer change its groups.
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
        bool layer = !*KB_LAYER_LIBRARY_PATH || access(KB_LAYER_LIBRARY_PATH, R_OK) == 0;
        _exit(access(path.c_str(), X_OK) == 0 && layer ? 0 : 1);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// todayhost and the layer's library copied into a folder of /tmp that everyone may enter;
// the library is found there through LD_LIBRARY_PATH, before the build's own folder. The
// copy is made once for the test program and removed when it ends.
struct ReachableCopy {
    std::string folder;
    std::string program;
    ReachableCopy() {
        char pattern[] = "/tmp/kb-reachable-XXXXXX";
        if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
        folder = pattern;
        namespace fs = std::filesystem;
        program = folder + "/todayhost";
        fs::copy_file(TodayHost(), program);
        if (*KB_LAYER_LIBRARY_PATH)
            fs::copy_file(KB_LAYER_LIBRARY_PATH,
                          folder + "/" + fs::path(KB_LAYER_LIBRARY_PATH).filename().string());
        // mkdtemp creates the folder with mode 0700, which would keep nobody out of the copy as
        // well.
        chmod(folder.c_str(), 0755);
    }
    ~ReachableCopy() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

// The program that an unprivileged run starts for argv[0], and the library folder it needs
// (empty: none).
std::string UnprivilegedProgram(const std::string& program, std::string& libraryFolder) {
    libraryFolder.clear();
    // Only todayhost is ever replaced by a copy; another program is returned as it is, without a
    // check.
    if (program != TodayHost() || NobodyCanRun(program)) return program;
    // Built on the first call that gets here, then shared by later ones.
    static ReachableCopy copy;
    libraryFolder = copy.folder;
    return copy.program;
}

}  // namespace

pid_t Spawn(const std::vector<std::string>& argv, const std::string& stdoutPath,
            const std::string& stderrPath, const std::string& stdinPath, bool unprivileged) {
    std::vector<std::string> programArgs = argv;
    std::string libraryFolder;
    const bool drop = unprivileged && getuid() == 0;
    if (drop && !programArgs.empty())
        programArgs[0] = UnprivilegedProgram(programArgs[0], libraryFolder);
    auto args = ArgvOf(programArgs);
    // The environment is made before fork: the child only calls what is safe after it.
    std::vector<std::string> environment;
    // An inherited LD_LIBRARY_PATH is left out only when a replacement is added below, so the
    // child never gets two entries.
    for (char** e = environ; *e; ++e)
        if (libraryFolder.empty() || std::strncmp(*e, "LD_LIBRARY_PATH=", 16) != 0)
            environment.push_back(*e);
    if (!libraryFolder.empty()) environment.push_back("LD_LIBRARY_PATH=" + libraryFolder);
    auto envp = ArgvOf(environment);
    pid_t pid = fork();
    if (pid == 0) {
        // Rights are dropped before the redirections, so nobody must be able to open all three
        // files. Exit codes tell the failures apart: 125 for this step, 126 for a redirection, 127
        // for exec.
        if (drop && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
            _exit(125);
        Redirect(stdinPath, 0, O_RDONLY);
        Redirect(stdoutPath, 1, O_WRONLY | O_CREAT | O_TRUNC);
        Redirect(stderrPath, 2, O_WRONLY | O_CREAT | O_TRUNC);
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    return pid;
}

int Wait(pid_t pid, struct rusage* usage) {
    int status = 0;
    struct rusage local {};
    // A signal that interrupts the wait is no result, so the wait is repeated.
    while (wait4(pid, &status, 0, usage ? usage : &local) < 0) {
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A process killed by SIGKILL (9) gives 137.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

RunResult RunProcess(const std::vector<std::string>& argv, const std::string& stdinText,
                     bool unprivileged) {
    TempDir io("run");
    // The child creates its output files itself as nobody, so the folder must be open to it before
    // Spawn.
    if (unprivileged) OpenToEveryone(io.path());
    const std::string in = io.path() + "/in", out = io.path() + "/out", err = io.path() + "/err";
    WriteFile(in, stdinText);
    RunResult result;
    auto start = std::chrono::steady_clock::now();
    pid_t pid = Spawn(argv, out, err, in, unprivileged);
    struct rusage usage {};
    result.exitCode = Wait(pid, &usage);
    result.seconds = SecondsSince(start);
    result.peakRssKiB = usage.ru_maxrss;
    ReadFile(out, result.out);
    ReadFile(err, result.err);
    return result;
}

RunResult RunWatched(const std::vector<std::string>& argv,
                     const std::function<void(const std::string& line, pid_t pid)>& onLine) {
    TempDir io("watch");
    const std::string err = io.path() + "/err";
    int pipeFds[2];
    if (pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
    auto args = ArgvOf(argv);
    RunResult result;
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        close(pipeFds[0]);
        Redirect("/dev/null", 0, O_RDONLY);
        dup2(pipeFds[1], 1);
        close(pipeFds[1]);
        Redirect(err, 2, O_WRONLY | O_CREAT | O_TRUNC);
        execv(args[0], args.data());
        _exit(127);
    }
    // While the parent holds this write end, read would never report the end of the output and the
    // loop would hang.
    close(pipeFds[1]);
    std::string pending;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        pending.append(buffer, size_t(n));
        size_t newline;
        // One read may bring several lines or part of one. After "ab\ncd", onLine gets "ab" and
        // "cd" stays pending until its newline comes.
        while ((newline = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, newline);
            pending.erase(0, newline + 1);
            result.out += line;
            result.out += '\n';
            onLine(line, pid);
        }
    }
    close(pipeFds[0]);
    // A last line without a newline is still reported, and is stored without adding one.
    if (!pending.empty()) {
        result.out += pending;
        onLine(pending, pid);
    }
    struct rusage usage {};
    result.exitCode = Wait(pid, &usage);
    result.seconds = SecondsSince(start);
    result.peakRssKiB = usage.ru_maxrss;
    ReadFile(err, result.err);
    return result;
}

void OpenToEveryone(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ignored;
    const auto all = fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all;
    // The folder itself is opened first, since the iterator yields only what lies below it.
    // Existing bits are kept, and errors are ignored.
    fs::permissions(path, all, fs::perm_options::add, ignored);
    for (auto it = fs::recursive_directory_iterator(path, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored))
        fs::permissions(it->path(), all, fs::perm_options::add, ignored);
}

long ProcStatusKiB(pid_t pid, const char* field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    // The colon makes the whole field name match, not just its beginning. For "VmRSS:  5120 kB",
    // strtol skips the blanks and stops at the unit, giving 5120.
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.compare(0, prefix.size(), prefix) == 0)
            return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
    }
    return -1;
}

}  // namespace kb::test

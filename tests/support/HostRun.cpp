// HostRun - see HostRun.h.
#include "HostRun.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>

#ifndef KB_TODAYHOST_PATH
#define KB_TODAYHOST_PATH "todayhost"
#endif

extern char** environ;

namespace kb::test {

// After the shared prefix, the next character must be a space and the first extra word must hold
// an '='. With expected "process start a", the line "process start a found=false" matches, while
// "process start ab" and "process start a b c=1" do not, the latter because a space comes before
// the '='. When no later space exists, find gives npos, which compares greater than any position.
bool EventLineIs(const std::string& line, const std::string& expected) {
    if (line.compare(0, expected.size(), expected) != 0) return false;
    if (line.size() == expected.size()) return true;
    const size_t equals = line.find('=', expected.size());
    return line[expected.size()] == ' ' && equals != std::string::npos &&
           line.find(' ', expected.size() + 1) > equals;
}

bool HostRun::Has(const std::string& line) const {
    for (const std::string& l : lines)
        if (EventLineIs(l, line)) return true;
    return false;
}

std::vector<std::string> HostRun::Starting(const std::string& prefix) const {
    std::vector<std::string> r;
    for (const std::string& l : lines)
        if (l.compare(0, prefix.size(), prefix) == 0) r.push_back(l);
    return r;
}

// Each kind ends in a space, so a line whose first word merely begins with "host" is left out.
// Lines keep their printed order.
std::vector<std::string> HostRun::Events() const {
    std::vector<std::string> r;
    for (const std::string& l : lines) {
        for (const char* kind : {"process ", "notify ", "sip ", "host "}) {
            if (l.compare(0, std::strlen(kind), kind) == 0) {
                r.push_back(l);
                break;
            }
        }
    }
    return r;
}

std::string TodayHostPath() {
    // An empty KB_TODAYHOST counts as unset, so the built-in path applies.
    if (const char* env = std::getenv("KB_TODAYHOST"); env && *env) return env;
    return KB_TODAYHOST_PATH;
}

HostRun Run(const std::vector<std::string>& args, const std::string& stdinText) {
    std::vector<std::string> argv = {TodayHostPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, stdinText);
}

// Returns through the result in every case: a failed pipe or fork leaves exitCode at -1 with the
// reason in err, and a program that cannot be started shows up as exit code 127.
HostRun RunProgram(const std::vector<std::string>& argv, const std::string& stdinText,
                   const std::vector<std::string>& extraEnv) {
    HostRun result;
    int inPipe[2], outPipe[2], errPipe[2];
    // O_CLOEXEC keeps the pipe ends out of the started program. The copies that dup2 makes on 0, 1
    // and 2 do not carry the flag and survive execve.
    if (pipe2(inPipe, O_CLOEXEC) != 0 || pipe2(outPipe, O_CLOEXEC) != 0 ||
        pipe2(errPipe, O_CLOEXEC) != 0) {
        result.err = "pipe failed";
        return result;
    }
    std::vector<std::string> envStore;
    for (char** e = environ; *e; ++e) envStore.push_back(*e);
    envStore.insert(envStore.end(), extraEnv.begin(), extraEnv.end());
    // These arrays point into the strings of envStore and argStore, so both stores must be
    // complete before a pointer is taken; a later push_back could move the strings. execve needs
    // the closing null pointers.
    std::vector<char*> envp, args;
    for (std::string& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argStore = argv;
    for (std::string& a : argStore) args.push_back(a.data());
    args.push_back(nullptr);

    pid_t pid = fork();
    if (pid == 0) {
        dup2(inPipe[0], 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        // execve does not search PATH, so argv[0] has to be a usable path. It returns only on
        // failure, and _exit then leaves without running the exit handlers and stdio buffers
        // copied from the test process.
        execve(args[0], args.data(), envp.data());
        dprintf(2, "cannot run %s: %s\n", args[0], std::strerror(errno));
        _exit(127);
    }
    // The parent must drop its copies of the child's ends. While it held a write end of the output
    // pipes, read would never report end of file and the loop would run into the time limit.
    close(inPipe[0]);
    close(outPipe[1]);
    close(errPipe[1]);
    if (pid < 0) {
        close(inPipe[1]);
        close(outPipe[0]);
        close(errPipe[0]);
        result.err = "fork failed";
        return result;
    }
    // Writing to a child that has closed its input now gives an error instead of ending the test
    // process.
    signal(SIGPIPE, SIG_IGN);
    // Without O_NONBLOCK, a long script could block the write while the child blocks on a full
    // output pipe, and neither would go on.
    fcntl(inPipe[1], F_SETFL, O_NONBLOCK);
    size_t written = 0;
    int inFd = inPipe[1];
    if (stdinText.empty()) {
        close(inFd);
        inFd = -1;
    }
    int outFd = outPipe[0], errFd = errPipe[0];
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kRunLimitSeconds);
    bool killed = false;
    // Runs until both outputs are closed; unsent input alone does not keep it going. The poll
    // slots are rebuilt each round because closed descriptors drop out, and an index of -1 marks a
    // stream without a slot.
    while (outFd >= 0 || errFd >= 0) {
        pollfd fds[3];
        int n = 0;
        int outIdx = -1, errIdx = -1, inIdx = -1;
        if (outFd >= 0) {
            outIdx = n;
            fds[n++] = {outFd, POLLIN, 0};
        }
        if (errFd >= 0) {
            errIdx = n;
            fds[n++] = {errFd, POLLIN, 0};
        }
        if (inFd >= 0) {
            inIdx = n;
            fds[n++] = {inFd, POLLOUT, 0};
        }
        int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                           deadline - std::chrono::steady_clock::now())
                           .count());
        if (left <= 0) {
            kill(pid, SIGKILL);
            killed = true;
            break;
        }
        int r = poll(fds, nfds_t(n), left);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) break;
        char buf[65536];
        // POLLHUP also leads to a read, since buffered bytes may remain after the child has closed
        // its end. Only a read of 0 or a real error closes the stream.
        auto drain = [&](int idx, int& fd, std::string& into) {
            if (idx < 0 || !(fds[idx].revents & (POLLIN | POLLHUP | POLLERR))) return;
            ssize_t got = read(fd, buf, sizeof buf);
            if (got > 0) {
                into.append(buf, size_t(got));
            } else if (got == 0 || errno != EINTR) {
                close(fd);
                fd = -1;
            }
        };
        drain(outIdx, outFd, result.out);
        drain(errIdx, errFd, result.err);
        if (inIdx >= 0 && (fds[inIdx].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t put = write(inFd, stdinText.data() + written, stdinText.size() - written);
            if (put > 0) written += size_t(put);
            // A lasting error such as EPIPE marks the text as fully written, so the block below
            // closes the pipe. EAGAIN and EINTR leave the position alone for the next round.
            if (put < 0 && errno != EAGAIN && errno != EINTR) written = stdinText.size();
            if (written >= stdinText.size()) {
                close(inFd);
                inFd = -1;
            }
        }
    }
    for (int fd : {inFd, outFd, errFd})
        if (fd >= 0) close(fd);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    // Exit status 3 gives 3, while death by SIGKILL gives -9.
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.exitCode = -WTERMSIG(status);
    if (killed) result.err += "\n[killed after " + std::to_string(kRunLimitSeconds) + " s]\n";
    std::istringstream lines(result.out);
    std::string line;
    while (std::getline(lines, line)) result.lines.push_back(line);
    return result;
}

std::vector<std::string> InstallArgs(const DeviceOptions& options) {
    std::vector<std::string> args = {"--width", std::to_string(options.width)};
    if (options.english) args.push_back("--english");
    if (options.viewOnly) args.push_back("--view-only");
    return args;
}

// The install run needs the folder, so it is assigned in the body, after dir_ exists. As a member
// initializer it would run too early, because install is declared before dir_.
TempDevice::TempDevice(const std::vector<std::string>& installArgs) : dir_("kb-device") {
    std::vector<std::string> args = {"install", "--root", dir_.path()};
    args.insert(args.end(), installArgs.begin(), installArgs.end());
    install = Run(args);
}

// "\\Windows\\a.exe" and "Windows/a.exe" both become ROOT/Windows/a.exe; an empty path gives ROOT
// with a slash after it.
std::string TempDevice::Map(const std::string& devicePath) const {
    std::string p = devicePath;
    for (char& c : p)
        if (c == '\\') c = '/';
    if (p.empty() || p[0] != '/') p = "/" + p;
    return dir_.path() + p;
}

HostRun TempDevice::RunScript(const std::string& script, const std::string& clock,
                              const std::vector<std::string>& extra) const {
    std::vector<std::string> args = {"run",     "--root", dir_.path(), "--headless",
                                     "--clock", clock,    "--script",  "-"};
    args.insert(args.end(), extra.begin(), extra.end());
    return Run(args, script);
}

}  // namespace kb::test

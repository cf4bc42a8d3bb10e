// What the running system costs as a whole process: `todayhost run --headless` in real
// time for a minute with the seconds hidden and shown, beside `sleep` for the same time
// (the floor), and the start-up from exec to the first paint. Counters: CPU seconds, the
// share of one core over the whole run (start-up included), steady_pct the share from two
// seconds after the start on (the idle loop alone), peak memory (ru_maxrss).
//
// The window case: an Xvfb server of its own, `todayhost run` in a real SDL2 window on it and
// `xclock -digital -update 1` (a clock that repaints every second) started together; after
// kSettleSeconds of start-up both are measured from /proc over the same idle time. Counters:
// the CPU milliseconds of each (all threads, from schedstat) and their ratio (host / xclock).
// Skipped when Xvfb or xclock is missing.
//
// KB_BENCH_IDLE_SECONDS shortens the idle runs (default 60).
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

const char* const kTodayhost = KB_TODAYHOST;

int IdleSeconds() {
    const char* text = getenv("KB_BENCH_IDLE_SECONDS");
    int seconds = text ? atoi(text) : 60;
    return seconds > 0 ? seconds : 60;
}

// Runs argv to its end (or, when killAfter > 0, kills it after that many seconds) with
// stdout going to a pipe; returns its resource use. stdinText is fed to its input.
struct ChildUse {
    double cpuSeconds = 0;
    double maxRssMb = 0;
    double firstLineSeconds = -1;  // wall time until the first line on its stdout
    // CPU seconds from kSettleSeconds after the start to the kill: the idle loop alone,
    // without the start-up (-1 when not measured).
    double steadyCpuSeconds = -1;
};

const int kSettleSeconds = 2;

// User plus system CPU seconds of a running process, from /proc; -1 when unreadable.
double ProcessCpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    size_t close = text.rfind(')');  // the command name may hold spaces
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i == 14 || i == 15) ticks += std::stod(field);  // utime, stime
    return ticks / double(sysconf(_SC_CLK_TCK));
}

ChildUse RunChild(const std::vector<std::string>& args, int killAfter,
                  const std::string& stdinText = "") {
    int out[2], in[2];
    if (pipe(out) != 0 || pipe(in) != 0) abort();
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 2);
        close(in[1]);
        close(out[0]);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    if (!stdinText.empty()) {
        ssize_t ignored = write(in[1], stdinText.data(), stdinText.size());
        (void)ignored;
    }
    close(in[1]);
    ChildUse use;
    if (killAfter > kSettleSeconds) {
        std::this_thread::sleep_for(std::chrono::seconds(kSettleSeconds));
        const double settled = ProcessCpuSeconds(pid);
        std::this_thread::sleep_for(std::chrono::seconds(killAfter - kSettleSeconds));
        const double end = ProcessCpuSeconds(pid);
        if (settled >= 0 && end >= settled) use.steadyCpuSeconds = end - settled;
        kill(pid, SIGTERM);
    } else if (killAfter > 0) {
        std::this_thread::sleep_for(std::chrono::seconds(killAfter));
        kill(pid, SIGTERM);
    }
    char buffer[4096];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0) {
        if (use.firstLineSeconds < 0)
            use.firstLineSeconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    close(out[0]);
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    use.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    use.maxRssMb = double(usage.ru_maxrss) / 1024.0;
    return use;
}

std::string InstallDevice(bool secondsShown) {
    char tmpl[] = "/tmp/kb-bench-host-XXXXXX";
    if (!mkdtemp(tmpl)) abort();
    std::string root = tmpl;
    RunChild({kTodayhost, "install", "--root", root}, 0);
    std::string reg = root + "/seconds.reg";
    std::ofstream(reg) << "Windows Registry Editor Version 5.00\n\n"
                          "[HKEY_LOCAL_MACHINE\\Software\\Ostravel\\Korbintal]\n"
                       << "\"Seconds\"=dword:0000000" << (secondsShown ? 1 : 0) << "\n";
    RunChild({kTodayhost, "reg", "import", reg, "--root", root}, 0);
    return root;
}

void Report(benchmark::State& state, const ChildUse& use, int seconds) {
    state.SetIterationTime(double(seconds));
    state.counters["cpu_s"] = use.cpuSeconds;
    state.counters["run_s"] = double(seconds);
    state.counters["core_pct"] = 100.0 * use.cpuSeconds / double(seconds);
    state.counters["maxrss_MB"] = use.maxRssMb;
    if (use.steadyCpuSeconds >= 0 && seconds > kSettleSeconds)
        state.counters["steady_pct"] =
            100.0 * use.steadyCpuSeconds / double(seconds - kSettleSeconds);
}

void BM_IdleHost(benchmark::State& state) {
    const bool secondsShown = state.range(0) != 0;
    const std::string root = InstallDevice(secondsShown);
    const int seconds = IdleSeconds();
    for (auto _ : state) {
        ChildUse use = RunChild({kTodayhost, "run", "--root", root, "--headless"}, seconds);
        Report(state, use, seconds);
    }
    state.SetLabel(secondsShown ? "seconds shown" : "seconds hidden");
}
BENCHMARK(BM_IdleHost)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_IdleFloorSleep(benchmark::State& state) {
    const int seconds = IdleSeconds();
    for (auto _ : state) {
        ChildUse use = RunChild({"/bin/sleep", std::to_string(seconds)}, 0);
        Report(state, use, seconds);
    }
    state.SetLabel("sleep (the floor)");
}
BENCHMARK(BM_IdleFloorSleep)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// From exec to the first line the script prints: the item's first paint happens inside its
// start, before the script's first command runs.
void BM_StartupToFirstPaint(benchmark::State& state) {
    const std::string root = InstallDevice(false);
    double maxRss = 0;
    for (auto _ : state) {
        ChildUse use = RunChild({kTodayhost, "run", "--root", root, "--headless", "--script", "-"},
                                0, "stats\nquit\n");
        state.SetIterationTime(use.firstLineSeconds);
        maxRss = std::max(maxRss, use.maxRssMb);
    }
    state.counters["maxrss_MB"] = maxRss;
}
BENCHMARK(BM_StartupToFirstPaint)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- The real window beside xclock ------------------------------------------------------

// CPU seconds of all the threads of a running process, to the nanosecond (the first field
// of each /proc/PID/task/TID/schedstat); -1 when unreadable. Clock ticks (1/100 s) are too
// coarse for a process that runs for a few milliseconds a minute.
double ProcessRunSeconds(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir) return -1;
    double total = 0;
    bool any = false;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream stat(tasks + "/" + entry->d_name + "/schedstat");
        double ns = 0;
        if (stat >> ns) {
            total += ns / 1e9;
            any = true;
        }
    }
    closedir(dir);
    return any ? total : -1;
}

bool OnPath(const char* program) {
    std::string command = std::string("command -v ") + program + " > /dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Starts argv in the background with DISPLAY set and its output thrown away.
pid_t Spawn(const std::vector<std::string>& args, const std::string& display) {
    pid_t pid = fork();
    if (pid == 0) {
        int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        dup2(devnull, 1);
        dup2(devnull, 2);
        if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

void Stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
}

// An Xvfb server on a free display number; its pid, and the display (":N") in display.
pid_t StartXvfb(std::string& display) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        dup2(devnull, 1);
        dup2(devnull, 2);
        std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x700x24", "-nolisten",
               "tcp", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
    close(fds[0]);
    if (number.empty()) {
        Stop(pid);
        return -1;
    }
    display = ":" + number;
    return pid;
}

void BM_WindowBesideXclock(benchmark::State& state) {
    const bool secondsShown = state.range(0) != 0;
    if (!OnPath("Xvfb") || !OnPath("xclock")) {
        state.SkipWithError("Xvfb or xclock is missing");
        for (auto _ : state) {}
        return;
    }
    const std::string root = InstallDevice(secondsShown);
    const int seconds = IdleSeconds();
    for (auto _ : state) {
        std::string display;
        pid_t server = StartXvfb(display);
        if (server < 0) {
            state.SkipWithError("Xvfb did not start");
            break;
        }
        pid_t host = Spawn({kTodayhost, "run", "--root", root}, display);
        pid_t clock = Spawn({"xclock", "-digital", "-update", "1"}, display);
        std::this_thread::sleep_for(std::chrono::seconds(kSettleSeconds));
        const double host0 = ProcessRunSeconds(host), clock0 = ProcessRunSeconds(clock);
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        const double host1 = ProcessRunSeconds(host), clock1 = ProcessRunSeconds(clock);
        Stop(host);
        Stop(clock);
        Stop(server);
        if (host0 < 0 || host1 < 0 || clock0 < 0 || clock1 < 0) {
            state.SkipWithError("a process of the run ended early");
            break;
        }
        state.SetIterationTime(double(seconds));
        const double hostMs = 1000 * (host1 - host0), clockMs = 1000 * (clock1 - clock0);
        state.counters["host_ms"] = hostMs;
        state.counters["xclock_ms"] = clockMs;
        state.counters["ratio"] = clockMs > 0 ? hostMs / clockMs : 0;
    }
    state.SetLabel(secondsShown ? "seconds shown" : "seconds hidden");
}
BENCHMARK(BM_WindowBesideXclock)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();

// ItemRun.cpp - see ItemRun.h.
#include "ItemRun.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteWhole(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Runs argv with stdout and stderr caught in files; returns the exit code.
int RunProgram(const std::vector<std::string>& argv, std::string& out, std::string& err)
{
    char outName[] = "/tmp/kbitem-out-XXXXXX";
    char errName[] = "/tmp/kbitem-err-XXXXXX";
    int outFd = mkstemp(outName);
    int errFd = mkstemp(errName);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(outFd, 1);
        dup2(errFd, 2);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    close(outFd);
    close(errFd);
    out = ReadWhole(outName);
    err = ReadWhole(errName);
    unlink(outName);
    unlink(errName);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::stringstream ss(text);
    std::string line;
    while (std::getline(ss, line))
        lines.push_back(line);
    return lines;
}

bool StartsWith(const std::string& s, const char* prefix)
{
    return s.rfind(prefix, 0) == 0;
}

} // namespace

std::string TodayHostPath()
{
    return KB_TODAYHOST_PATH;
}

std::vector<std::string> RunResult::Events() const
{
    std::vector<std::string> events;
    for (const std::string& l : lines)
        if (StartsWith(l, "process ") || StartsWith(l, "notify ") || StartsWith(l, "sip ") ||
            StartsWith(l, "host "))
            events.push_back(l);
    return events;
}

bool RunResult::Has(const std::string& line) const
{
    for (const std::string& l : lines)
        if (l == line)
            return true;
    return false;
}

Device::Device(const DeviceOptions& options) : options_(options)
{
    char name[] = "/tmp/kbitem-device-XXXXXX";
    if (!mkdtemp(name))
        throw std::runtime_error("no temporary folder");
    root_ = name;
    std::vector<std::string> argv = {TodayHostPath(), "install", "--root", root_, "--width",
                                     std::to_string(options.width)};
    if (options.english)
        argv.push_back("--english");
    if (options.viewOnly)
        argv.push_back("--view-only");
    std::string out, err;
    if (RunProgram(argv, out, err) != 0)
        throw std::runtime_error("install failed: " + err);
}

Device::~Device()
{
    std::string out, err;
    RunProgram({"/bin/rm", "-rf", root_}, out, err);
}

void Device::SetValues(const std::vector<std::string>& regLines)
{
    std::string text = "Windows Registry Editor Version 5.00\n\n"
                       "[HKEY_LOCAL_MACHINE\\Software\\Ostravel\\Korbintal]\n";
    for (const std::string& l : regLines)
        text += l + "\n";
    std::string file = root_ + "/../" + root_.substr(root_.rfind('/') + 1) + ".reg";
    WriteWhole(file, text);
    std::string out, err;
    int rc = RunProgram({TodayHostPath(), "reg", "import", file, "--root", root_}, out, err);
    unlink(file.c_str());
    if (rc != 0)
        throw std::runtime_error("reg import failed: " + err);
}

std::string Device::InstallFolder() const
{
    return root_ + "/Program Files/Korbintal";
}

void Device::WriteDays(const std::string& bytes)
{
    WriteWhole(InstallFolder() + "/Days.txt", bytes);
}

std::string Device::ReadDays() const
{
    return ReadWhole(InstallFolder() + "/Days.txt");
}

bool Device::DaysExists() const
{
    struct stat st;
    return stat((InstallFolder() + "/Days.txt").c_str(), &st) == 0;
}

long long Device::DaysModifiedNanoseconds() const
{
    struct stat st;
    if (stat((InstallFolder() + "/Days.txt").c_str(), &st) != 0)
        return -1;
    return (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
}

RunResult Device::Run(const std::string& clock, const std::string& script,
                      const std::vector<std::string>& extraArgs) const
{
    std::string scriptFile = root_ + ".script.txt";
    WriteWhole(scriptFile, script + "\nquit\n");
    std::vector<std::string> argv = {TodayHostPath(), "run",      "--root",  root_, "--headless",
                                     "--clock",       clock,      "--script", scriptFile};
    argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
    RunResult result;
    std::string out;
    result.exitCode = RunProgram(argv, out, result.errors);
    unlink(scriptFile.c_str());
    result.lines = SplitLines(out);
    for (const std::string& l : result.lines) {
        int x, y;
        unsigned rgb;
        if (std::sscanf(l.c_str(), "pixel %d %d %6x", &x, &y, &rgb) == 3)
            result.pixels.push_back({{x, y}, Rgb{int(rgb >> 16), int((rgb >> 8) & 0xFF),
                                                 int(rgb & 0xFF)}});
        else if (StartsWith(l, "stats "))
            result.stats.push_back(l);
    }
    return result;
}

Script& Script::Line(const std::string& line)
{
    text_ += line + "\n";
    return *this;
}

int Script::Region(int x0, int y0, int x1, int y1)
{
    size_t first = pixelLines_;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            text_ += "pixel " + std::to_string(x) + " " + std::to_string(y) + "\n";
            ++pixelLines_;
        }
    regions_.push_back({first, pixelLines_ - first});
    return int(regions_.size()) - 1;
}

std::map<std::pair<int, int>, Rgb> Script::Colors(const RunResult& result, int region) const
{
    std::map<std::pair<int, int>, Rgb> colors;
    auto [first, count] = regions_.at(size_t(region));
    for (size_t i = first; i < first + count && i < result.pixels.size(); ++i)
        colors[result.pixels[i].first] = result.pixels[i].second;
    return colors;
}

CellOrigin DayCellOrigin(int year, int month1to12, int day, int clientWidth, int s)
{
    using namespace std::chrono;
    year_month_day first{std::chrono::year(year), std::chrono::month(unsigned(month1to12)),
                         std::chrono::day(1)};
    int firstColumn = (weekday(sys_days(first)).iso_encoding() + 6) % 7; // Monday 0
    int cell = firstColumn + day - 1;
    int row = 1 + cell / 7;
    int column = cell % 7;
    return {clientWidth - 106 * s + column * 15 * s, 5 * s + 10 * s * row};
}

std::vector<std::vector<Rgb>> ReadBmp(const std::string& path)
{
    std::string b = ReadWhole(path);
    auto u32 = [&](size_t at) {
        return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
               uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
    };
    std::vector<std::vector<Rgb>> rows;
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M')
        return rows;
    uint32_t offset = u32(10);
    int width = int32_t(u32(18));
    int height = int32_t(u32(22));
    int bits = uint8_t(b[28]) | uint8_t(b[29]) << 8;
    if (bits != 24 || width <= 0 || height == 0)
        return rows;
    bool bottomUp = height > 0;
    int h = bottomUp ? height : -height;
    size_t stride = (size_t(width) * 3 + 3) & ~size_t(3);
    if (offset + stride * size_t(h) > b.size())
        return rows;
    rows.assign(size_t(h), std::vector<Rgb>(size_t(width)));
    for (int y = 0; y < h; ++y) {
        size_t row = offset + stride * size_t(bottomUp ? h - 1 - y : y);
        for (int x = 0; x < width; ++x) {
            size_t p = row + size_t(x) * 3;
            rows[size_t(y)][size_t(x)] = Rgb{uint8_t(b[p + 2]), uint8_t(b[p + 1]), uint8_t(b[p])};
        }
    }
    return rows;
}

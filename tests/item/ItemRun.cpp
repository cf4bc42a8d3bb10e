// ItemRun.cpp - see ItemRun.h. Runs go through the shared HostRun helper.
#include "ItemRun.h"

#include <sys/stat.h>

#include <cstdio>
#include <stdexcept>

#include "HostRun.h"
#include "Registry.h"

namespace kb::test {

namespace {

// Prepares an installed item in a temporary device root and plays scripts against it in headless
// host runs. Registry values and Days.txt are set on the device between runs, and each run returns
// its output lines sorted into events, pixels and stats. Pixel answers are matched to questions by
// position alone: Script counts the pixel lines it writes, Device::Run collects the answers in
// order, and Script::Colors cuts out one region's share. A result must therefore come from running
// the same script.
bool StartsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

}  // namespace

std::vector<std::string> RunResult::Events() const {
    std::vector<std::string> events;
    for (const std::string& l : lines)
        if (StartsWith(l, "process ") || StartsWith(l, "notify ") || StartsWith(l, "sip ") ||
            StartsWith(l, "host "))
            events.push_back(l);
    return events;
}

bool RunResult::Has(const std::string& line) const {
    for (const std::string& l : lines)
        if (kb::test::EventLineIs(l, line)) return true;
    return false;
}

// Throws when the install exits non-zero, so a constructed Device has an installed item.
Device::Device(const DeviceOptions& options) : options_(options), device_(options) {
    if (device_.install.exitCode != 0)
        throw std::runtime_error("install failed: " + device_.install.err);
}

const std::string& Device::root() const {
    return device_.root();
}

void Device::SetValues(const std::vector<std::string>& regLines) {
    std::string error;
    if (!ImportReg(root(), RegText(kSettingsKey, regLines), error))
        throw std::runtime_error("reg import failed: " + error);
}

std::string Device::InstallFolder() const {
    return root() + "/Program Files/Korbintal";
}

void Device::WriteDays(const std::string& bytes) {
    WriteFile(InstallFolder() + "/Days.txt", bytes);
}

std::string Device::ReadDays() const {
    return ReadFile(InstallFolder() + "/Days.txt");
}

bool Device::DaysExists() const {
    return FileExists(InstallFolder() + "/Days.txt");
}

// Gives -1 when the file can't be examined, for example because it doesn't exist.
long long Device::DaysModifiedNanoseconds() const {
    struct stat st;
    if (stat((InstallFolder() + "/Days.txt").c_str(), &st) != 0) return -1;
    return (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
}

RunResult Device::Run(const std::string& clock, const std::string& script,
                      const std::vector<std::string>& extraArgs) const {
    std::vector<std::string> args = {"run",     "--root", root(),     "--headless",
                                     "--clock", clock,    "--script", "-"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    // The newline before quit keeps it on a line of its own even when the script doesn't end with
    // one.
    HostRun r = kb::test::Run(args, script + "\nquit\n");
    RunResult result;
    result.exitCode = r.exitCode;
    result.errors = r.err;
    result.lines = r.lines;
    for (const std::string& l : result.lines) {
        int x, y;
        unsigned rgb;
        // The width limit of six hex digits leaves one byte for each channel: ff8000 becomes r
        // 255, g 128, b 0.
        if (std::sscanf(l.c_str(), "pixel %d %d %6x", &x, &y, &rgb) == 3)
            result.pixels.push_back(
                {{x, y}, Rgb{int(rgb >> 16), int((rgb >> 8) & 0xFF), int(rgb & 0xFF)}});
        else if (StartsWith(l, "stats "))
            result.stats.push_back(l);
    }
    return result;
}

Script& Script::Line(const std::string& line) {
    text_ += line + "\n";
    return *this;
}

// Points go row by row, and the upper bounds are excluded. Pixel requests added through Line()
// aren't counted here and would shift the answers of later regions.
int Script::Region(int x0, int y0, int x1, int y1) {
    size_t first = pixelLines_;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            text_ += "pixel " + std::to_string(x) + " " + std::to_string(y) + "\n";
            ++pixelLines_;
        }
    regions_.push_back({first, pixelLines_ - first});
    return int(regions_.size()) - 1;
}

// An unknown region number throws from at(). If the run ended early, the unanswered points are
// missing from the map.
std::map<std::pair<int, int>, Rgb> Script::Colors(const RunResult& result, int region) const {
    std::map<std::pair<int, int>, Rgb> colors;
    auto [first, count] = regions_.at(size_t(region));
    for (size_t i = first; i < first + count && i < result.pixels.size(); ++i)
        colors[result.pixels[i].first] = result.pixels[i].second;
    return colors;
}

std::vector<std::vector<Rgb>> ReadBmp(const std::string& path) {
    std::string b = ReadFile(path);
    // Going through uint8_t stops bytes above 0x7F from being sign-extended. The caller checks the
    // size first.
    auto u32 = [&](size_t at) {
        return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
               uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
    };
    std::vector<std::vector<Rgb>> rows;
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return rows;
    uint32_t offset = u32(10);
    int width = int32_t(u32(18));
    int height = int32_t(u32(22));
    int bits = uint8_t(b[28]) | uint8_t(b[29]) << 8;
    if (bits != 24 || width <= 0 || height == 0) return rows;
    // A positive height means the rows are stored from the bottom up, a negative one from the top
    // down.
    bool bottomUp = height > 0;
    int h = bottomUp ? height : -height;
    // BMP rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes, so the stride is 16.
    size_t stride = (size_t(width) * 3 + 3) & ~size_t(3);
    if (offset + stride * size_t(h) > b.size()) return rows;
    rows.assign(size_t(h), std::vector<Rgb>(size_t(width)));
    for (int y = 0; y < h; ++y) {
        size_t row = offset + stride * size_t(bottomUp ? h - 1 - y : y);
        for (int x = 0; x < width; ++x) {
            size_t p = row + size_t(x) * 3;
            // The file stores blue, green, red.
            rows[size_t(y)][size_t(x)] = Rgb{uint8_t(b[p + 2]), uint8_t(b[p + 1]), uint8_t(b[p])};
        }
    }
    return rows;
}

}  // namespace kb::test

// ItemRun.h - end-to-end runs of the installed item under `todayhost run --headless`.
//
// A Device is a temporary device root with the item installed (full or view-only build,
// a screen width, English or Russian: kb::test::DeviceOptions, by name). Run() plays a script under
// a fixed emulated clock and returns the event lines; pixel lines are collected into a map for the
// checks.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "HostRun.h"

namespace kb::test {

struct Rgb {
    int r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

struct RunResult {
    int exitCode = -1;
    std::vector<std::string> lines;                           // stdout, one event a line
    std::string errors;                                       // stderr
    std::vector<std::pair<std::pair<int, int>, Rgb>> pixels;  // the `pixel` lines in order
    std::vector<std::string> stats;                           // the `stats` lines in order

    // The event lines of the kinds the item causes (process, notify, sip, host).
    std::vector<std::string> Events() const;
    bool Has(const std::string& line) const;
};

class Device {
public:
    explicit Device(const kb::test::DeviceOptions& options = {});
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // Sets registry values of the settings key through `todayhost reg import`; each entry
    // is one .reg line such as "\"Seconds\"=dword:00000001".
    void SetValues(const std::vector<std::string>& regLines);
    void WriteDays(const std::string& bytes);
    std::string ReadDays() const;
    bool DaysExists() const;
    long long DaysModifiedNanoseconds() const;
    std::string InstallFolder() const;  // Linux path of \Program Files\Korbintal

    RunResult Run(const std::string& clock, const std::string& script,
                  const std::vector<std::string>& extraArgs = {}) const;

    const std::string& root() const;
    int scale() const { return options_.width / 240; }

private:
    kb::test::DeviceOptions options_;
    TempDevice device_;
};

// A script under construction. Region() adds `pixel` lines for every point of
// [x0, x1) x [y0, y1) and returns its number; Colors() gives that region's answers.
class Script {
public:
    Script& Line(const std::string& line);
    int Region(int x0, int y0, int x1, int y1);
    std::map<std::pair<int, int>, Rgb> Colors(const RunResult& result, int region) const;
    const std::string& text() const { return text_; }

private:
    std::string text_;
    std::vector<std::pair<size_t, size_t>> regions_;  // first pixel line, count
    size_t pixelLines_ = 0;
};

// A 24-bit BMP as rows of colours, top row first (the digit images).
std::vector<std::vector<Rgb>> ReadBmp(const std::string& path);

}  // namespace kb::test

#include "Device.h"

#include <chrono>
#include <sstream>

#include "Child.h"

namespace kbrel {

bool InstallDevice(const std::string& root, const std::string& extraArgs, std::string& error) {
    std::vector<std::string> argv = {TodayHost(), "install", "--root", root};
    std::istringstream extra(extraArgs);
    for (std::string word; extra >> word;) argv.push_back(word);
    RunResult r = RunProcess(argv);
    error = r.out + r.err;
    return r.exitCode == 0;
}

std::string InstallFolder(const std::string& root) {
    return root + "/Program Files/Korbintal";
}
std::string DaysFile(const std::string& root) {
    return InstallFolder(root) + "/Days.txt";
}

bool ImportReg(const std::string& root, const std::string& regText, std::string& error) {
    RunResult r = RunProcess({TodayHost(), "reg", "import", "-", "--root", root}, regText);
    error = r.err;
    return r.exitCode == 0;
}

bool ExportReg(const std::string& root, std::string& regText) {
    RunResult r = RunProcess({TodayHost(), "reg", "export", "-", "--root", root});
    regText = r.out;
    return r.exitCode == 0;
}

std::string RegValue(const std::string& regText, const std::string& key, const std::string& name) {
    bool inKey = false;
    const std::string wanted = "\"" + name + "\"=";
    for (const std::string& raw : Lines(regText)) {
        std::string line = raw;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '[') {
            inKey = line.size() == key.size() + 2 && line.compare(1, key.size(), key) == 0;
            continue;
        }
        if (inKey && line.compare(0, wanted.size(), wanted) == 0) return line.substr(wanted.size());
    }
    return {};
}

Point DayCellOrigin(int year, int month, int day) {
    using namespace std::chrono;
    // Monday-first column of the 1st, then the day's place in the grid (rows from 1).
    const weekday first{
        sys_days{std::chrono::year{year} / std::chrono::month{unsigned(month)} / 1}};
    const int firstColumn = int((first.c_encoding() + 6) % 7);
    const int index = firstColumn + day - 1;
    const int column = index % 7, row = index / 7 + 1;
    // Grid left edge 240 - 106, columns 15 apart, rows 10 apart from 5.
    return {134 + 15 * column, 5 + 10 * row};
}

Point DayCellPoint(int year, int month, int day) {
    Point origin = DayCellOrigin(year, month, day);
    return {origin.x + 6, origin.y + 5};
}

}  // namespace kbrel

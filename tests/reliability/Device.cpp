// Device - an installed emulated device for the reliability tests.
#include "Device.h"

#include <sstream>

#include "Child.h"

namespace kb::test {

// extraArgs is split at white space with no quoting, so a single argument cannot hold a space;
// root goes in whole. error is overwritten with the output even on success.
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

Point DayCellPoint(int year, int month, int day) {
    Point origin = DayCellOrigin(year, month, day);
    // For 20 March 2024 the corner (164, 45) gives the point (170, 50).
    return {origin.x + 6, origin.y + 5};
}

}  // namespace kb::test

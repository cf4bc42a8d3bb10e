// The options program run inside this process, as `todayhost start` runs it: Save's signal
// to a top-level "Korbintal" window made here (WM_COMMAND 170 with lParam 0, sent and
// handled before that window is destroyed), and a device without the settings key.
//
// A program's window class and statics live as long as the process, so each run happens in
// a process of its own (a death test in the thread-safe style, which starts the test binary
// afresh): the child prints what it found wrong on standard error and exits with 1.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "display/Screen.h"
#include "kernel/Device.h"
#include "kernel/Module.h"
#include "user/MessageQueue.h"
#include "windows.h"

namespace fs = std::filesystem;

namespace {

// A device root with Options.exe installed and a script; the registry is left empty.
fs::path MakeDevice(const std::string& name, const std::string& script) {
    const fs::path root = fs::temp_directory_path() / (name + "-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "Program Files" / "Korbintal");
    fs::copy_file(KB_OPTIONS_MODULE, root / "Program Files" / "Korbintal" / "Options.exe");
    std::ofstream(root / "device.ini") << "width=240\nheight=320\ncodepage=utf-8\n";
    std::ofstream(root / "script.txt") << script;
    return root;
}

// Runs Options.exe to its end; beforeStart makes what the test needs once the screen is up.
bool RunOptions(const fs::path& root, const std::function<void()>& beforeStart,
                std::string& error) {
    if (!ce::InitDevice(root.string())) return false;
    ce::user::ResetRun();
    ce::display::ScreenOptions options;
    options.headless = true;
    options.scriptPath = (root / "script.txt").string();
    if (!ce::display::StartScreen(options, error)) return false;
    beforeStart();
    int exitCode = -1;
    bool ran =
        ce::kernel::RunProgram(u"\\Program Files\\Korbintal\\Options.exe", u"", exitCode, error);
    ce::display::StopScreen();
    return ran && exitCode == 0;
}

// What the child found wrong; empty when all is well.
using Check = std::function<std::string()>;

void InOwnProcess(const Check& check) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::string problems = check();
            std::fprintf(stderr, "%s\n", problems.c_str());
            std::exit(problems.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(MissingKey, ShowsEmptySettingsAndSaveCreatesNothing) {
    InOwnProcess([] {
        const fs::path root = MakeDevice("kb-nokey", "wait 250ms\npixel 200 130\ncommand 407\n");
        std::string error, problems;
        testing::internal::CaptureStdout();
        bool ran = RunOptions(
            root, [] {}, error);
        std::string out = testing::internal::GetCapturedStdout();
        if (!ran) problems += "the run failed: " + error + "\n";
        if (out.find("pixel 200 130 000000") == std::string::npos)
            problems += "the today swatch is not black:\n" + out;
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Ostravel\\Korbintal", 0, 0, &key) ==
            ERROR_SUCCESS)
            problems += "Save created the key\n";
        fs::remove_all(root);
        return problems;
    });
}

struct Seen {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<Seen> g_seen;

LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND || message == WM_DESTROY) g_seen.push_back({message, wParam, lParam});
    return DefWindowProcW(window, message, wParam, lParam);
}

TEST(SaveSignal, ReachesATopLevelItemWindowThenDestroysIt) {
    InOwnProcess([] {
        const fs::path root = MakeDevice("kb-signal", "wait 250ms\ncommand 407\n");
        HWND item = nullptr, other = nullptr;
        std::string error, problems;
        bool ran = RunOptions(
            root,
            [&] {
                WNDCLASSW wc = {};
                wc.lpfnWndProc = RecordingProc;
                wc.lpszClassName = u"Korbintal";
                RegisterClassW(&wc);
                item = CreateWindowExW(0, u"Korbintal", u"Korbintal", WS_POPUP, 0, 0, 10, 10,
                                       nullptr, nullptr, nullptr, nullptr);
                // A window of the class with another name is not the one looked for.
                other = CreateWindowExW(0, u"Korbintal", u"Other", WS_POPUP, 0, 0, 10, 10, nullptr,
                                        nullptr, nullptr, nullptr);
            },
            error);
        fs::remove_all(root);
        if (!ran) return "the run failed: " + error;
        if (!item) return std::string("no item window");
        if (g_seen.size() != 2)
            return "expected the signal and the window's end, saw " +
                   std::to_string(g_seen.size()) + " messages";
        if (g_seen[0].message != WM_COMMAND || g_seen[0].wParam != 170 || g_seen[0].lParam != 0)
            problems += "the first message is not WM_COMMAND 170 with lParam 0\n";
        if (g_seen[1].message != WM_DESTROY) problems += "the window was not destroyed next\n";
        if (IsWindow(item)) problems += "the item window is still there\n";
        if (!IsWindow(other)) problems += "a window of another name was destroyed\n";
        return problems;
    });
}

}  // namespace

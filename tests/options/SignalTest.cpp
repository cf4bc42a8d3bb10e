// Save's signal to a top-level "Korbintal" window: WM_COMMAND 170 with lParam 0, sent and
// handled before that window is destroyed. The options program runs in this process, as
// `todayhost start` runs it, beside a window of that class made here.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "display/Screen.h"
#include "kernel/Device.h"
#include "kernel/Module.h"
#include "windows.h"

namespace fs = std::filesystem;

namespace {

struct Seen {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<Seen> g_seen;

LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND || message == WM_DESTROY) g_seen.push_back({message, wParam, lParam});
    return DefWindowProcW(window, message, wParam, lParam);
}

TEST(SaveSignal, ReachesATopLevelItemWindowThenDestroysIt)
{
    const fs::path root = fs::temp_directory_path() / ("kb-signal-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "Program Files" / "Korbintal");
    fs::copy_file(KB_OPTIONS_MODULE, root / "Program Files" / "Korbintal" / "Options.exe");
    std::ofstream(root / "device.ini") << "width=240\nheight=320\ncodepage=utf-8\n";
    const fs::path script = root / "script.txt";
    std::ofstream(script) << "wait 250ms\ncommand 407\n";
    ASSERT_TRUE(ce::InitDevice(root.string()));

    HKEY key = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Ostravel\\Korbintal", 0, nullptr, 0,
                              0, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    RegCloseKey(key);

    ce::display::ScreenOptions options;
    options.headless = true;
    options.scriptPath = script.string();
    std::string error;
    ASSERT_TRUE(ce::display::StartScreen(options, error)) << error;

    WNDCLASSW wc = {};
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = u"Korbintal";
    ASSERT_NE(RegisterClassW(&wc), 0);
    HWND item = CreateWindowExW(0, u"Korbintal", u"Korbintal", WS_POPUP, 0, 0, 10, 10, nullptr,
                                nullptr, nullptr, nullptr);
    ASSERT_NE(item, nullptr);
    // A window of the class with another name is not the one looked for.
    HWND other = CreateWindowExW(0, u"Korbintal", u"Other", WS_POPUP, 0, 0, 10, 10, nullptr,
                                 nullptr, nullptr, nullptr);

    int exitCode = -1;
    ASSERT_TRUE(ce::kernel::RunProgram(u"\\Program Files\\Korbintal\\Options.exe", u"", exitCode,
                                       error))
        << error;
    ce::display::StopScreen();
    EXPECT_EQ(exitCode, 0);

    ASSERT_EQ(g_seen.size(), 2u) << "the signal, then the window's end";
    EXPECT_EQ(g_seen[0].message, UINT(WM_COMMAND));
    EXPECT_EQ(g_seen[0].wParam, WPARAM(170));
    EXPECT_EQ(g_seen[0].lParam, 0);
    EXPECT_EQ(g_seen[1].message, UINT(WM_DESTROY));
    EXPECT_FALSE(IsWindow(item));
    EXPECT_TRUE(IsWindow(other));
    fs::remove_all(root);
}

}  // namespace

// The options program run inside this process, as `todayhost start` runs it: Save's signal
// to a top-level "Korbintal" window made here (WM_COMMAND 170 with lParam 0, sent and
// handled before that window is destroyed), a device without the settings key, a registry
// that cannot be read when the program starts but can be when it saves, and a registry
// file replaced while the program runs.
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
#include "display/ScriptHooks.h"
#include "kernel/Clock.h"
#include "kernel/Device.h"
#include "kernel/Module.h"
#include "registry/RegistryStore.h"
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

// The registry is unreadable while the program reads its settings (a file that is not a
// database stands in its place); a timer of the test's own puts the real one back before
// Save. Save must not write the empty settings it holds over the user's.
// Scripted time, as `todayhost start --script` runs it, and a timer of 100 ms that falls
// inside the script's first wait and calls proc.
void StartScriptedTimer(TIMERPROC proc) {
    SYSTEMTIME start = {2024, 3, 5, 15, 9, 0, 0, 0};
    ce::clock::UseVirtual(start);
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"TestTimer";
    RegisterClassW(&wc);
    HWND timer = CreateWindowExW(0, u"TestTimer", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                 nullptr, nullptr);
    SetTimer(timer, 1, 100, proc);
}

std::string g_kept;

void CALLBACK PutRegistryBack(HWND window, UINT, UINT_PTR id, DWORD) {
    KillTimer(window, id);
    std::filesystem::rename(g_kept, ce::registry::DatabasePath());
    // The script's points are the options window's, not those of the timer's window.
    ce::script::SetTargetWindow(FindWindowW(u"KBOptions", nullptr));
}

TEST(UnreadSettings, AreNotSavedOnceTheRegistryIsBack) {
    InOwnProcess([] {
        const fs::path root =
            MakeDevice("kb-unread", "wait 250ms\npixel 2 2\ncommand 407\nwait 250ms\npixel 2 2\n");
        std::string problems, error;
        ce::InitDevice(root.string());
        HKEY key = nullptr;
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Ostravel\\Korbintal", 0, nullptr, 0, 0,
                        nullptr, &key, nullptr);
        const char16_t clock[] = u"\\My\\clock.exe";
        const DWORD one = 1;
        RegSetValueExW(key, u"Clock", 0, REG_SZ, reinterpret_cast<const BYTE*>(clock),
                       sizeof clock - 2);
        RegSetValueExW(key, u"Seconds", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4);
        RegCloseKey(key);
        ce::registry::CloseConnection();
        g_kept = ce::registry::DatabasePath() + ".kept";
        fs::rename(ce::registry::DatabasePath(), g_kept);
        std::ofstream(ce::registry::DatabasePath()) << std::string(4096, 'x');

        testing::internal::CaptureStdout();
        bool ran = RunOptions(
            root, [] { StartScriptedTimer(PutRegistryBack); }, error);
        std::string out = testing::internal::GetCapturedStdout();
        if (!ran) problems += "the run failed: " + error + "\n";
        // The status band: at once, and still after Save.
        if (out.find("pixel 2 2 FFCCCC\npixel 2 2 FFCCCC") == std::string::npos)
            problems += "no status band before and after Save:\n" + out;
        if (fs::exists(g_kept)) problems += "the registry was not put back\n";
        WCHAR text[32] = {};
        DWORD size = sizeof text, seconds = 0, four = 4;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Ostravel\\Korbintal", 0, 0, &key) !=
            ERROR_SUCCESS)
            return problems + "the key cannot be opened afterwards\n";
        RegQueryValueExW(key, u"Clock", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
        RegQueryValueExW(key, u"Seconds", nullptr, nullptr, reinterpret_cast<BYTE*>(&seconds),
                         &four);
        RegCloseKey(key);
        if (std::u16string(text, size / 2) != u"\\My\\clock.exe")
            problems += "Save wrote the clock path it never read\n";
        if (seconds != 1) problems += "Save wrote Seconds it never read\n";
        fs::remove_all(root);
        return problems;
    });
}

// A backup put back with mv over registry.db while the program runs (a timer of the test's
// own does it after the settings were read): Save must store the values in the file now at
// the path, and leave the file it had open as it was.
std::string g_backup;

void PutBackupBack(HWND window, UINT, UINT_PTR id, DWORD) {
    KillTimer(window, id);
    const std::string path = ce::registry::DatabasePath();
    const fs::path old = fs::path(path).parent_path() / "old";
    fs::create_directories(old);
    fs::copy_file(fs::path(path).parent_path() / "device.ini", old / "device.ini");
    // The file open stays reachable under another name, to see what became of it.
    fs::create_hard_link(path, old / "registry.db");
    fs::rename(g_backup, path);
    ce::script::SetTargetWindow(FindWindowW(u"KBOptions", nullptr));
}

DWORD SecondsOnDevice(const fs::path& root) {
    ce::registry::CloseConnection();
    ce::InitDevice(root.string());
    HKEY key = nullptr;
    DWORD seconds = 0xFFFFFFFF, four = 4;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Ostravel\\Korbintal", 0, 0, &key) !=
        ERROR_SUCCESS)
        return seconds;
    RegQueryValueExW(key, u"Seconds", nullptr, nullptr, reinterpret_cast<BYTE*>(&seconds), &four);
    RegCloseKey(key);
    return seconds;
}

TEST(ReplacedRegistry, SaveStoresTheValuesInTheFileNowAtThePath) {
    InOwnProcess([] {
        const fs::path root =
            MakeDevice("kb-replaced", "wait 250ms\ntap 12 81\ncommand 407\nwait 250ms\n");
        std::string problems, error;
        ce::InitDevice(root.string());
        HKEY key = nullptr;
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Ostravel\\Korbintal", 0, nullptr, 0, 0,
                        nullptr, &key, nullptr);
        const DWORD zero = 0;
        RegSetValueExW(key, u"Seconds", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&zero), 4);
        RegCloseKey(key);
        ce::registry::CloseConnection();
        g_backup = ce::registry::DatabasePath() + ".backup";
        fs::copy_file(ce::registry::DatabasePath(), g_backup);

        testing::internal::CaptureStdout();
        bool ran = RunOptions(
            root, [] { StartScriptedTimer(PutBackupBack); }, error);
        testing::internal::GetCapturedStdout();
        if (!ran) problems += "the run failed: " + error + "\n";
        if (fs::exists(g_backup)) problems += "the backup was not put back\n";
        if (DWORD s = SecondsOnDevice(root); s != 1)
            problems += "the file at the path holds Seconds " + std::to_string(s) + ", not 1\n";
        if (DWORD s = SecondsOnDevice(root / "old"); s != 0)
            problems += "the file replaced holds Seconds " + std::to_string(s) + ", not 0\n";
        fs::remove_all(root);
        return problems;
    });
}

}  // namespace

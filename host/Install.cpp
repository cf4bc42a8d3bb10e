// Install - see Install.h.
#include "Install.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "Settings.h"
#include "TodayProtocol.h"
#include "cehost.h"
#include "common/Utf8.h"
#include "windows.h"
#include "winreg.h"

namespace fs = std::filesystem;

namespace host {
namespace {

// A device path, used in two ways: InstallFiles maps it to a host folder for the copies and stores
// it unchanged as the Installation value.
constexpr char16_t kInstallFolder[] = u"\\Program Files\\Korbintal";
// Must name the file that InstallFiles copies into kInstallFolder, because this path is registered
// as the item's DLL.
constexpr char16_t kModulePath[] = u"\\Program Files\\Korbintal\\Korbintal.dll";

LPCWSTR W(const char16_t* s) {
    return reinterpret_cast<LPCWSTR>(s);
}

// Copies through a temporary file and a rename, so that a process that has the old file
// open (a running item) keeps its copy intact.
bool CopyInto(const fs::path& from, const fs::path& to, std::string& error) {
    std::error_code ec;
    if (!fs::is_regular_file(from, ec)) {
        error = "missing built file " + from.string() + " (build the project first)";
        return false;
    }
    // The temporary file lies beside the target, so the rename stays within one folder and
    // replaces the old file in a single step.
    fs::path temp = to;
    temp += ".installing";
    fs::copy_file(from, temp, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::rename(temp, to, ec);
    if (ec) {
        // A failed copy or rename leaves an existing target as it was. This call overwrites ec, so
        // the cause must be read before it if the message is ever to give it.
        fs::remove(temp, ec);
        error = "cannot install " + to.string();
        return false;
    }
    return true;
}

// Closes the key on every way out of a function. It must not be copied, since both copies would
// close the same key.
struct KeyHandle {
    HKEY key = nullptr;
    ~KeyHandle() {
        if (key) RegCloseKey(key);
    }
};

// Opens the key under HKEY_LOCAL_MACHINE, or creates it when it is missing; on success k owns it.
bool OpenKey(const char16_t* path, KeyHandle& k, std::string& error) {
    DWORD disposition = 0;
    LONG r = RegCreateKeyExW(HKEY_LOCAL_MACHINE, W(path), 0, nullptr, 0, 0, nullptr, &k.key,
                             &disposition);
    if (r != ERROR_SUCCESS) {
        error = "cannot create the registry key " + kb::Utf8FromUtf16(path) + " (error " +
                std::to_string(r) + ")";
        return false;
    }
    return true;
}

// Whether a value is there: ERROR_SUCCESS when it is, ERROR_FILE_NOT_FOUND when it is not,
// another code when the registry cannot tell (then nothing may be written over it).
LONG Exists(HKEY key, const char16_t* name) {
    DWORD type = 0, size = 0;
    return RegQueryValueExW(key, W(name), nullptr, &type, nullptr, &size);
}

// With onlyWhenMissing, a value that is already there counts as success whatever its type or
// content, and a failed lookup returns false without writing.
bool SetText(HKEY key, const char16_t* name, const std::u16string& text, bool onlyWhenMissing) {
    if (onlyWhenMissing) {
        LONG there = Exists(key, name);
        if (there != ERROR_FILE_NOT_FOUND) return there == ERROR_SUCCESS;
    }
    return RegSetValueExW(key, W(name), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                          DWORD(text.size() * sizeof(char16_t))) == ERROR_SUCCESS;
}

// Follows the same rule as SetText: a kept value is a success, so true does not mean that the
// registry now holds the given number.
bool SetNumber(HKEY key, const char16_t* name, DWORD value, bool onlyWhenMissing) {
    if (onlyWhenMissing) {
        LONG there = Exists(key, name);
        if (there != ERROR_FILE_NOT_FOUND) return there == ERROR_SUCCESS;
    }
    return RegSetValueExW(key, W(name), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                          sizeof value) == ERROR_SUCCESS;
}

}  // namespace

std::string DeviceFilesDir() {
    // A set, non-empty variable wins without a check that the folder exists; a wrong one shows up
    // later, when CopyInto misses a file.
    if (const char* env = std::getenv("KB_DEVICE_FILES"); env && *env) return env;
    // Beside the program, never in the source tree: an installed todayhost (PREFIX/bin) has
    // its device files in PREFIX/lib/korbintal/device-files, a built one (BUILD/host) in
    // BUILD/device-files. Where neither is there, the installed place is named.
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    // If the link cannot be read, the places are sought relative to the current directory.
    const fs::path bin = ec ? fs::path(".") : self.parent_path();
    const fs::path installed = (bin / "../lib/korbintal/device-files").lexically_normal();
    const fs::path built = (bin / "../device-files").lexically_normal();
    // The "full" subfolder is the sign that a place really holds device files; a bare device-files
    // folder is not enough.
    if (fs::is_directory(installed / "full", ec)) return installed.string();
    if (fs::is_directory(built / "full", ec)) return built.string();
    return installed.string();
}

namespace {

// Everything of the install but the final checkpoint.
bool InstallFiles(const Options& options, std::string& error) {
    std::error_code ec;
    fs::create_directories(options.root, ec);
    // Testing the folder itself covers both a new and an existing root, so the result of the
    // creation need not be looked at.
    if (!fs::is_directory(options.root, ec)) {
        error = "cannot make the device folder " + options.root;
        return false;
    }
    // The screen and code page: what the device has, changed by what the command says.
    ce::DeviceConfig config;
    // Without this load a reinstall would start from the default configuration and reset the
    // screen and code page that the command did not mention.
    if (fs::exists(fs::path(options.root) / "device.ini", ec) && ce::InitDevice(options.root))
        config = ce::Device();
    config.root = options.root;
    if (options.width) {
        config.screenWidth = *options.width;
        // The height follows from the width: 240 gives 320, 320 gives 240, and any other width
        // gives 640.
        config.screenHeight = *options.width == 240 ? 320 : *options.width == 320 ? 240 : 640;
    }
    if (options.codePage)
        config.codePage = *options.codePage == "1251" ? ce::CodePage::Cp1251 : ce::CodePage::Utf8;
    // The second InitDevice loads what was just written, so that ce::Device(), which InstallReport
    // reads, gives the new screen and code page.
    if (!ce::WriteDeviceIni(options.root, config) || !ce::InitDevice(options.root)) {
        error = "cannot write " + options.root + "/device.ini";
        return false;
    }

    std::string folder;
    if (!ce::MapDevicePath(W(kInstallFolder), folder)) {
        error = "the install folder does not map onto the device";
        return false;
    }
    fs::create_directories(folder, ec);
    fs::create_directories(fs::path(options.root) / "Windows", ec);
    const fs::path built = DeviceFilesDir();
    const fs::path installed = folder;
    // The module: the view-only build only when asked for; a plain reinstall puts the full
    // build back, as the installer of either build does.
    if (!CopyInto(built / (options.viewOnly ? "view-only" : "full") / "Korbintal.dll",
                  installed / "Korbintal.dll", error))
        return false;
    if (!CopyInto(built / "Options.exe", installed / "Options.exe", error)) return false;
    // Chosen by the resulting configuration, not by options.width, so a reinstall without a width
    // still gets the right images. A 320-wide screen takes the "240" set.
    const fs::path digits = built / "digits" / (config.screenWidth >= 480 ? "480" : "240");
    // Eleven passes: 0 to 9 copy Digit0.bmp to Digit9.bmp, and 10 copies DigitDel.bmp.
    for (int i = 0; i <= 10; ++i) {
        std::string name = i < 10 ? "Digit" + std::to_string(i) + ".bmp" : "DigitDel.bmp";
        if (!CopyInto(digits / name, installed / name, error)) return false;
    }

    // The registry values come after all the copies, so a missing built file ends the install
    // before the item is registered.
    KeyHandle settings;
    if (!OpenKey(SettingsKeyPath, settings, error)) return false;
    // The chain stops at the first failure and leaves earlier values written; a later install
    // keeps them and adds the rest. English is overwritten only when a language is given:
    // --english writes 1, --russian writes 0, and with neither a missing value becomes 0, so a new
    // device starts in Russian.
    bool ok = SetText(settings.key, u"Installation", kInstallFolder, true) &&
              SetNumber(settings.key, u"English", options.english ? 1 : 0,
                        !options.english && !options.russian) &&
              SetText(settings.key, u"ColorToday", u"255 000 000", true) &&
              SetText(settings.key, u"ColorWend", u"200 000 000", true) &&
              SetText(settings.key, u"ColorHol", u"000 128 000", true) &&
              SetText(settings.key, u"ColorUser", u"000 000 255", true) &&
              SetNumber(settings.key, u"Seconds", 0, true) &&
              SetNumber(settings.key, u"UserDays", 1, true) &&
              SetText(settings.key, u"Clock", u"\\Windows\\clock.exe", true);
    KeyHandle item;
    if (!ok || !OpenKey((std::u16string(kTodayItemsKey) + u"\\Korbintal").c_str(), item, error)) {
        // OpenKey sets its own message, so an empty error means that a value failed above. This
        // works only if error is empty when Install is called.
        if (error.empty()) error = "cannot write the settings";
        return false;
    }
    // DLL and Type are rewritten on every install, while Enabled, Order and Options are kept, so
    // an item that was switched off stays off.
    ok = SetText(item.key, u"DLL", kModulePath, false) && SetNumber(item.key, u"Type", 4, false) &&
         SetNumber(item.key, u"Enabled", 1, true) && SetNumber(item.key, u"Order", 1, true) &&
         SetNumber(item.key, u"Options", 1, true);
    if (!ok) {
        error = "cannot register the item with the Today screen";
        return false;
    }
    return true;
}

// What the install made where, for the user.
std::string InstallReport(const Options& options) {
    std::error_code ec;
    fs::path root = fs::absolute(options.root, ec);
    root = root.lexically_normal();
    // A trailing slash survives normalising and leaves an empty last part: "dev/" in /tmp becomes
    // "/tmp/dev/", and its parent path is "/tmp/dev".
    if (!root.has_filename()) root = root.parent_path();
    const ce::DeviceConfig& device = ce::Device();
    bool english = false;
    KeyHandle settings;
    std::string ignored;
    // The language is read back because the options may not name one and the device may have kept
    // its own. If it cannot be read, the report says Russian.
    if (OpenKey(SettingsKeyPath, settings, ignored)) {
        DWORD type = 0, value = 0, size = sizeof value;
        english = RegQueryValueExW(settings.key, W(u"English"), nullptr, &type,
                                   reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS &&
                  type == REG_DWORD && value != 0;
    }
    // Derived for the report only, with the same limit of 480 that selects the digit images.
    const int dpi = device.screenWidth >= 480 ? 192 : 96;
    std::string text = "installed a device of " + std::to_string(device.screenWidth) + " x " +
                       std::to_string(device.screenHeight) + " at " + std::to_string(dpi) +
                       " dpi (" + (english ? "English" : "Russian") + ", code page " +
                       (device.codePage == ce::CodePage::Cp1251 ? "1251" : "UTF-8") + ") in " +
                       root.string() + ":\n";
    // The build can be taken from the options because each install copies the module anew. The
    // count of 11 is fixed text and must match the loop in InstallFiles.
    text += "  " + (root / "Program Files" / "Korbintal").string() + ": Korbintal.dll (" +
            (options.viewOnly ? "view-only" : "full") + " build), Options.exe, 11 digit images" +
            (fs::exists(root / "Program Files" / "Korbintal" / "Days.txt", ec) ? ", Days.txt kept"
                                                                               : "") +
            "\n";
    text += "  " + (root / "registry.db").string() +
            ": the settings (HKLM\\Software\\Ostravel\\Korbintal) and the Today item\n";
    text += "  " + (root / "device.ini").string() + ": the screen and the code page\n";
    text += "run it with: todayhost run --root '" + root.string() + "'\n";
    return text;
}

}  // namespace

bool Install(const Options& options, std::string& error, std::string* report) {
    // InstallFiles is a function of its own, so its key handles are closed before the checkpoint.
    bool done = InstallFiles(options, error);
    // The registry's journal goes back into registry.db, so that the file alone is whole.
    ce::registry::Checkpoint();
    // The checkpoint runs after a failed install too, as some values may have been written by
    // then; the report is made only on success and otherwise left untouched.
    if (done && report) *report = InstallReport(options);
    return done;
}

}  // namespace host

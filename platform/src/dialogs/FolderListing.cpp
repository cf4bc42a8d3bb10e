// FolderListing - the folders and files of a device folder, as the open-file dialog lists them.
#include "dialogs/FolderListing.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "kernel/Device.h"
#include "kernel/EventLog.h"
#include "windows.h"

namespace ce::dialogs {

namespace {

char16_t Fold(char16_t c) {
    if (c >= u'A' && c <= u'Z') return char16_t(c - u'A' + u'a');
    if (c >= 0x0410 && c <= 0x042F) return char16_t(c + 0x20);
    return c;
}

// Compares the folded names unit by unit; when one is a prefix of the other the shorter comes
// first, so "app" sorts before "App2". Names that differ only in case count as equal.
bool LessNoCase(const std::u16string& a, const std::u16string& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        char16_t x = Fold(a[i]), y = Fold(b[i]);
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}

// Applies to the root folder alone. The prefix test also hides names that merely begin with
// registry.db, such as "registry.db-journal".
bool IsEmulatorFile(const std::u16string& folder, const std::u16string& name) {
    if (folder != u"\\") return false;
    return name == u"device.ini" || name.rfind(u"registry.db", 0) == 0;
}

}  // namespace

bool ListFolder(const std::u16string& folder, const FileFilter* filter,
                std::vector<FolderEntry>& entries) {
    // Emptied before the first check, so every false return leaves no entries from an earlier
    // call.
    entries.clear();
    std::string linuxPath;
    if (!ce::MapDevicePath(folder.c_str(), linuxPath)) return false;
    // A folder reached through a link out of the device root is not a device folder.
    if (!IsDeviceFolder(folder)) return false;
    // With an error code the iteration does not throw: a read error ends the loop, and the entries
    // gathered so far are still sorted and returned with true.
    std::error_code ec;
    std::vector<FolderEntry> folders, files;
    for (std::filesystem::directory_iterator it(linuxPath, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::u16string name = ce::WideFromUtf8(it->path().filename().string());
        if (name.empty() || IsEmulatorFile(folder, name)) continue;
        // Kept apart from ec, so that an entry whose type cannot be read does not end the loop; it
        // is then treated as a file.
        std::error_code typeError;
        if (it->is_directory(typeError)) {
            folders.push_back({name, true});
        } else if (MatchesFilter(filter, name)) {
            files.push_back({name, false});
        }
    }
    auto byName = [](const FolderEntry& a, const FolderEntry& b) {
        return LessNoCase(a.name, b.name);
    };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    entries = std::move(folders);
    entries.insert(entries.end(), files.begin(), files.end());
    return true;
}

// Tests equality, not a bit: the failure value INVALID_FILE_ATTRIBUTES has every bit set and would
// pass a bit test.
bool IsDeviceFolder(const std::u16string& path) {
    // Looked up beneath the device root, as every file call does.
    return GetFileAttributesW(reinterpret_cast<LPCWSTR>(path.c_str())) == FILE_ATTRIBUTE_DIRECTORY;
}

std::u16string FolderOfPath(const std::u16string& path) {
    size_t slash = path.find_last_of(u'\\');
    // A backslash at position 0 would leave an empty string, so the root is returned by name.
    if (slash == std::u16string::npos || slash == 0) return u"\\";
    std::u16string folder = path.substr(0, slash);
    if (folder.front() != u'\\') folder.insert(folder.begin(), u'\\');
    return folder;
}

std::u16string NameOfPath(const std::u16string& path) {
    size_t slash = path.find_last_of(u'\\');
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

std::u16string ParentFolder(const std::u16string& folder) {
    return FolderOfPath(folder);
}

std::u16string JoinPath(const std::u16string& folder, const std::u16string& name) {
    // The root already ends in its backslash; adding another would give a doubled one.
    if (folder.empty() || folder == u"\\") return u"\\" + name;
    return folder + u"\\" + name;
}

std::u16string ResolvePath(const std::u16string& folder, const std::u16string& typed) {
    std::u16string path = typed;
    std::replace(path.begin(), path.end(), u'/', u'\\');
    while (path.size() > 1 && path.back() == u'\\') path.pop_back();
    // Nothing typed means the folder itself. "games/" in "\Windows" loses its slash and becomes
    // "\Windows\games", while a lone "/" stays as the root.
    if (path.empty()) return folder;
    if (path.front() == u'\\') return path;
    return JoinPath(folder, path);
}

}  // namespace ce::dialogs

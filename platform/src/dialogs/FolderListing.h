// FolderListing - the device folders and files that the open-file dialog shows.
//
// Folders are device paths: "\" is the root, "\Program Files\Korbintal" a folder below it,
// never with a trailing backslash except for the root itself. A listing holds the
// subfolders (all of them) and the files that match the filter, folders first, each group
// sorted by name without regard to case. The emulator's own files at the root of the device
// (device.ini, the registry database) are not part of the device and are never listed.
#pragma once

#include <string>
#include <vector>

#include "dialogs/FileFilter.h"

namespace ce::dialogs {

struct FolderEntry {
    std::u16string name;
    bool folder = false;
};

// False when the folder does not exist on the device (entries is then empty).
bool ListFolder(const std::u16string& folder, const FileFilter* filter,
                std::vector<FolderEntry>& entries);
bool IsDeviceFolder(const std::u16string& path);

// "\Windows\clock.exe" -> "\Windows"; "\clock.exe" and "clock.exe" -> "\".
std::u16string FolderOfPath(const std::u16string& path);
// "\Windows\clock.exe" -> "clock.exe".
std::u16string NameOfPath(const std::u16string& path);
// "\Windows" -> "\"; "\" stays "\".
std::u16string ParentFolder(const std::u16string& folder);
// ("\", "Windows") -> "\Windows"; ("\Windows", "clock.exe") -> "\Windows\clock.exe".
std::u16string JoinPath(const std::u16string& folder, const std::u16string& name);
// A path typed by the user, taken relative to folder unless it starts with a backslash;
// slashes become backslashes and a trailing backslash is dropped.
std::u16string ResolvePath(const std::u16string& folder, const std::u16string& typed);

}  // namespace ce::dialogs

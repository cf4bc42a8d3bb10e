// FileFilter - the filter list of the open-file dialog and the matching of names.
//
// lpstrFilter is a list of pairs of strings, each ended by a NUL, the list ended by a
// second NUL: a display name, then one or more patterns joined with ';' ("*.exe;*.lnk").
// Patterns use '*' (any run of characters) and '?' (one character) and match without
// regard to case, as the device's file system compares names. A name without a pattern
// (the list cut short) gets "*". The reader stops after kMaxFilterChars characters, so a
// list that lacks its closing NUL cannot run on through memory forever.
#pragma once

#include <string>
#include <vector>

#include "windows.h"

namespace ce::dialogs {

constexpr size_t kMaxFilterChars = 8192;

struct FileFilter {
    std::u16string name;
    std::vector<std::u16string> patterns;
};

std::vector<FileFilter> ParseFilterList(const WCHAR* list);

bool MatchPattern(const std::u16string& pattern, const std::u16string& name);
// True when any of the filter's patterns matches (no filter at all matches everything).
bool MatchesFilter(const FileFilter* filter, const std::u16string& name);

// "name|pattern;pattern|name|pattern" for the event log.
std::u16string DescribeFilters(const std::vector<FileFilter>& filters);

}  // namespace ce::dialogs

// FileFilter - parsing the open-file dialog's filter list and matching names to it.
#include "dialogs/FileFilter.h"

namespace ce::dialogs {

namespace {

char16_t Fold(char16_t c) {
    if (c >= u'A' && c <= u'Z') return char16_t(c - u'A' + u'a');
    if (c >= 0x0410 && c <= 0x042F) return char16_t(c + 0x20);  // Cyrillic А..Я
    if (c >= 0x0400 && c <= 0x040F) return char16_t(c + 0x50);  // Cyrillic Ѐ..Џ
    return c;
}

std::vector<std::u16string> SplitPatterns(const std::u16string& text) {
    std::vector<std::u16string> out;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(u';', start);
        std::u16string part = text.substr(start, end == std::u16string::npos ? end : end - start);
        // Spaces around a pattern are not part of it.
        size_t a = part.find_first_not_of(u' ');
        size_t b = part.find_last_not_of(u' ');
        if (a != std::u16string::npos) out.push_back(part.substr(a, b - a + 1));
        if (end == std::u16string::npos) break;
        start = end + 1;
    }
    return out;
}

}  // namespace

std::vector<FileFilter> ParseFilterList(const WCHAR* list) {
    std::vector<FileFilter> filters;
    if (!list) return filters;
    // Each string ends at its NUL; an empty string where a name belongs ends the list.
    std::vector<std::u16string> strings;
    size_t used = 0;
    const WCHAR* p = list;
    while (used < kMaxFilterChars) {
        std::u16string s;
        while (used < kMaxFilterChars && *p) {
            s.push_back(*p++);
            ++used;
        }
        if (used >= kMaxFilterChars) break;
        ++p;
        ++used;
        if (s.empty()) break;
        strings.push_back(std::move(s));
    }
    for (size_t i = 0; i < strings.size(); i += 2) {
        FileFilter filter;
        filter.name = strings[i];
        if (i + 1 < strings.size()) filter.patterns = SplitPatterns(strings[i + 1]);
        if (filter.patterns.empty()) filter.patterns.push_back(u"*");
        filters.push_back(std::move(filter));
    }
    return filters;
}

bool MatchPattern(const std::u16string& pattern, const std::u16string& name) {
    // Iterative wildcard matching with one back-tracking point: linear in practice and
    // never recursive, whatever the pattern.
    size_t p = 0, n = 0, starP = std::u16string::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || Fold(pattern[p]) == Fold(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starN = n;
        } else if (starP != std::u16string::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*') ++p;
    // "*.*" also matches a name without a dot, as it does on the device.
    if (p < pattern.size() && pattern.substr(p) == u".*" && p > 0 && pattern[p - 1] == u'*')
        return true;
    return p == pattern.size();
}

bool MatchesFilter(const FileFilter* filter, const std::u16string& name) {
    if (!filter) return true;
    for (const auto& pattern : filter->patterns)
        if (MatchPattern(pattern, name)) return true;
    return false;
}

std::u16string DescribeFilters(const std::vector<FileFilter>& filters) {
    std::u16string out;
    for (const auto& filter : filters) {
        if (!out.empty()) out += u'|';
        out += filter.name;
        out += u'|';
        for (size_t i = 0; i < filter.patterns.size(); ++i) {
            if (i) out += u';';
            out += filter.patterns[i];
        }
    }
    return out;
}

}  // namespace ce::dialogs

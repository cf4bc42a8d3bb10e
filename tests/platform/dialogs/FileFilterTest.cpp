// The open-file dialog's filter list, name matching, folder paths and the refusal of a path
// that does not fit the caller's buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/FileDialog.h"
#include "dialogs/FileFilter.h"
#include "dialogs/FolderListing.h"
#include "kernel/EventLog.h"
#include "CaseNames.h"

using ce::dialogs::FileFilter;

namespace {

// Passes the length along, and gives the checks below text that is readable when they fail.
std::string U8(const std::u16string& s) {
    return ce::Utf8FromWide(s.c_str(), s.size());
}

// Each expected pair is a filter's name and its patterns, in the order of the list.
struct FilterCase {
    const char* name;
    std::u16string list;  // the caller's list, embedded NULs included
    std::vector<std::pair<std::u16string, std::vector<std::u16string>>> expected;
};

using kb::test::PrintTo;

class FilterList : public testing::TestWithParam<FilterCase> {};

// Only a bare pointer reaches the parser, as from a program's OPENFILENAMEW, so it has to find the
// end of the list by itself. The sizes are asserted before the loops index both sides.
TEST_P(FilterList, GivesEveryPairWithItsPatterns) {
    const FilterCase& c = GetParam();
    std::vector<FileFilter> filters = ce::dialogs::ParseFilterList(c.list.c_str());
    ASSERT_EQ(filters.size(), c.expected.size());
    for (size_t i = 0; i < filters.size(); ++i) {
        EXPECT_EQ(U8(filters[i].name), U8(c.expected[i].first)) << "filter " << i;
        ASSERT_EQ(filters[i].patterns.size(), c.expected[i].second.size()) << "filter " << i;
        for (size_t k = 0; k < filters[i].patterns.size(); ++k)
            EXPECT_EQ(U8(filters[i].patterns[k]), U8(c.expected[i].second[k]));
    }
}

using namespace std::string_literals;

// The s suffix is needed: built from a plain literal, the string would stop at the first NUL and
// lose everything after the first name. Patterns are split at semicolons, trimmed of spaces and
// dropped when empty, so "*.exe;;" gives one pattern. A name with no pattern after it gets "*",
// which matches every file.
INSTANTIATE_TEST_SUITE_P(
    Cases, FilterList,
    testing::ValuesIn(std::vector<FilterCase>{
        {"TwoPairs",
         u"Applications\0*.exe\0Links\0*.lnk\0\0"s,
         {{u"Applications", {u"*.exe"}}, {u"Links", {u"*.lnk"}}}},
        {"RussianNames",
         u"Приложения\0*.exe\0Ярлыки\0*.lnk\0\0"s,
         {{u"Приложения", {u"*.exe"}}, {u"Ярлыки", {u"*.lnk"}}}},
        {"PatternsJoined", u"Programs\0*.exe;*.lnk\0\0"s, {{u"Programs", {u"*.exe", u"*.lnk"}}}},
        {"SpacesAroundPatterns",
         u"Programs\0 *.exe ; *.com \0\0"s,
         {{u"Programs", {u"*.exe", u"*.com"}}}},
        {"EmptyPatternsDropped", u"Programs\0*.exe;;\0\0"s, {{u"Programs", {u"*.exe"}}}},
        {"NameWithoutPattern", u"Everything\0\0"s, {{u"Everything", {u"*"}}}},
        {"EmptyList", u"\0"s, {}},
    }),
    kb::test::CaseName());

// The parameterised tests are registered as Cases/FilterList, so this plain test can share the
// suite name without mixing fixtures.
TEST(FilterList, NullListHasNoFilters) {
    EXPECT_TRUE(ce::dialogs::ParseFilterList(nullptr).empty());
}

TEST(FilterList, ListWithoutItsClosingNulStopsAtTheCap) {
    // A list that never ends: the reader stops at its cap instead of running on.
    std::u16string endless(ce::dialogs::kMaxFilterChars + 64, u'a');
    // The string's own terminator lies 64 characters beyond the cap, so it is the cap that ends
    // the reading, while a reader going slightly too far would still be inside the string. A name
    // cut off this way yields no filter at all.
    std::vector<FileFilter> filters = ce::dialogs::ParseFilterList(endless.c_str());
    EXPECT_TRUE(filters.empty());
}

struct MatchCase {
    const char* name;
    std::u16string pattern;
    std::u16string file;
    bool matches;
};

class PatternMatch : public testing::TestWithParam<MatchCase> {};

// The pattern has to cover the whole name, not just a part of it.
TEST_P(PatternMatch, AgreesWithTheDeviceRules) {
    const MatchCase& c = GetParam();
    EXPECT_EQ(ce::dialogs::MatchPattern(c.pattern, c.file), c.matches)
        << U8(c.pattern) << " against " << U8(c.file);
}

// Letter case is ignored, for Cyrillic as well. "*.*" also takes a name without a dot, yet "*.exe"
// does not take "exe", since there the dot must be present. In "a*b*c" against "aXXbYYc" the stars
// cover XX and YY; without the final c nothing is left for the pattern's last letter, and the
// match fails.
INSTANTIATE_TEST_SUITE_P(Cases, PatternMatch,
                         testing::ValuesIn(std::vector<MatchCase>{
                             {"Extension", u"*.exe", u"clock.exe", true},
                             {"ExtensionOtherCase", u"*.exe", u"CLOCK.EXE", true},
                             {"ExtensionNotLast", u"*.exe", u"clock.exe.bak", false},
                             {"ExtensionAlone", u"*.exe", u"exe", false},
                             {"OtherExtension", u"*.exe", u"clock.lnk", false},
                             {"OneCharacter", u"?.txt", u"a.txt", true},
                             {"OneCharacterNotTwo", u"?.txt", u"ab.txt", false},
                             {"StarDotStarWithoutDot", u"*.*", u"README", true},
                             {"StarAlone", u"*", u"anything.at.all", true},
                             {"SeveralStars", u"a*b*c", u"aXXbYYc", true},
                             {"SeveralStarsUnfinished", u"a*b*c", u"aXXbYY", false},
                             {"CyrillicCase", u"Файл*", u"файл1.exe", true},
                             {"EmptyName", u"*.exe", u"", false},
                         }),
                         kb::test::CaseName());

// The folder is expected without a trailing backslash, except for the root, which is the backslash
// itself.
struct PathCase {
    const char* name;
    std::u16string path;
    std::u16string folder;
    std::u16string file;
};

class PathParts : public testing::TestWithParam<PathCase> {};

// Joining the two parts must give the path back. A bare name is taken to lie in the root, so
// "clock.exe" comes back as "\clock.exe". The check reads the first character, so a row's path
// must not be empty.
TEST_P(PathParts, SplitIntoFolderAndName) {
    const PathCase& c = GetParam();
    EXPECT_EQ(U8(ce::dialogs::FolderOfPath(c.path)), U8(c.folder));
    EXPECT_EQ(U8(ce::dialogs::NameOfPath(c.path)), U8(c.file));
    EXPECT_EQ(U8(ce::dialogs::JoinPath(c.folder, c.file)),
              U8(c.path.front() == u'\\' ? c.path : u"\\" + c.path));
}

INSTANTIATE_TEST_SUITE_P(Cases, PathParts,
                         testing::ValuesIn(std::vector<PathCase>{
                             {"Nested", u"\\Program Files\\Korbintal\\Options.exe",
                              u"\\Program Files\\Korbintal", u"Options.exe"},
                             {"OneDeep", u"\\Windows\\clock.exe", u"\\Windows", u"clock.exe"},
                             {"AtRoot", u"\\clock.exe", u"\\", u"clock.exe"},
                             {"Bare", u"clock.exe", u"\\", u"clock.exe"},
                         }),
                         kb::test::CaseName());

// A typed path that starts with a backslash replaces the folder, any other is appended to it. A
// forward slash counts as a separator and is dropped at the end, and empty text resolves to the
// folder itself.
TEST(PathParts, TypedPathsResolveAgainstTheFolder) {
    using ce::dialogs::ResolvePath;
    EXPECT_EQ(U8(ResolvePath(u"\\Windows", u"clock.exe")), "\\Windows\\clock.exe");
    EXPECT_EQ(U8(ResolvePath(u"\\Windows", u"\\Temp\\a.exe")), "\\Temp\\a.exe");
    EXPECT_EQ(U8(ResolvePath(u"\\", u"Windows/")), "\\Windows");
    EXPECT_EQ(U8(ResolvePath(u"\\Windows", u"")), "\\Windows");
}

struct StoreCase {
    const char* name;
    DWORD capacity;
    bool stored;
};

class ChosenPath : public testing::TestWithParam<StoreCase> {};

// "\Windows\clock.exe" is 18 characters: it needs a buffer of 19 with its terminator.
TEST_P(ChosenPath, IsStoredOnlyWhenItFitsWithItsTerminator) {
    const StoreCase& c = GetParam();
    const std::u16string path = u"\\Windows\\clock.exe";
    // The filler reveals any write, and 300 characters leave room beyond the largest capacity
    // tried, 260.
    std::u16string buffer(300, u'Z');
    OPENFILENAMEW ofn = {};
    ofn.lpstrFile = buffer.data();
    ofn.nMaxFile = c.capacity;
    // A value the path cannot produce, so an offset written despite a refusal is noticed.
    ofn.nFileOffset = 77;
    ASSERT_EQ(ce::dialogs::StoreChosenPath(path, ofn), c.stored);
    if (c.stored) {
        EXPECT_EQ(U8(buffer.c_str()), U8(path));
        // Offsets count characters from the start of the path: "\Windows\" takes 0 to 8, so the
        // name starts at 9. "clock" takes 9 to 13 and the dot 14, which puts the extension at 15.
        EXPECT_EQ(ofn.nFileOffset, 9);
        EXPECT_EQ(ofn.nFileExtension, 15);
    } else {
        EXPECT_EQ(buffer, std::u16string(300, u'Z'))
            << "a refused path leaves the buffer as it was";
        EXPECT_EQ(ofn.nFileOffset, 77);
    }
}

// 18 and 19 stand on either side of the limit: the path's characters alone fit in 18, but the
// terminator needs one more. A capacity of 0 must be refused without writing even a terminator.
INSTANTIATE_TEST_SUITE_P(Cases, ChosenPath,
                         testing::ValuesIn(std::vector<StoreCase>{
                             {"NoRoom", 0, false},
                             {"TerminatorMissing", 18, false},
                             {"Exact", 19, true},
                             {"Plenty", 260, true},
                         }),
                         kb::test::CaseName());

}  // namespace

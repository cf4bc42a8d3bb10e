// The todayhost command line: what each accepted line means, and the lines it refuses.
#include <gtest/gtest.h>

#include <ostream>

#include "CommandLine.h"
#include "Selection.h"
#include "CaseNames.h"

namespace {

// Passes argument lists straight to ParseCommandLine, beginning at the verb with no program name
// in front, and compares the ParseResult that comes back. A refused line gives ok false and a
// reason; an accepted one gives ok true and filled-in options. Refusals are rows of one table
// behind a single parameterised test, while accepted lines have tests grouped by verb. The last
// part checks MoveSelection, the keyboard's step through a list of items, with a table of the same
// kind.
struct Refused {
    const char* name;
    std::vector<std::string> args;
};

using kb::test::PrintTo;

class RefusedLine : public testing::TestWithParam<Refused> {};

// Any non-empty reason passes, whatever its wording, so a new row should break just the one rule
// its name gives.
TEST_P(RefusedLine, IsAnErrorWithAReason) {
    host::ParseResult r = host::ParseCommandLine(GetParam().args);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.empty());
}

// Many rows sit right beside an accepted line: width 300 against 320, or "-" as a --script-for
// file, though --script takes it. "--s" is refused because it begins both --script and
// --script-for. The first row has no words at all, so the parser must not read a verb before
// checking that there is one.
const Refused kRefused[] = {
    {"Empty", {}},
    {"UnknownVerb", {"launch"}},
    {"WidthNotOffered", {"install", "--width", "300"}},
    {"WidthMissing", {"install", "--width"}},
    {"CodePageUnknown", {"install", "--codepage", "1252"}},
    {"RootWithoutFolder", {"run", "--root"}},
    {"RootTwice", {"run", "--root", "a", "--root", "b"}},
    {"ClockMalformed", {"run", "--clock", "2024-13-01 10:00:00"}},
    {"ClockWithoutTime", {"run", "--clock", "2024-03-16"}},
    {"ScriptMissing", {"run", "--script"}},
    {"ScriptForWithoutEquals", {"run", "--script-for", "Options.exe"}},
    {"ScriptForEmptyFile", {"run", "--script-for", "Options.exe="}},
    {"ScriptForStdin", {"run", "--script-for", "Options.exe=-"}},
    {"InstallFlagOnRun", {"run", "--english"}},
    {"RunFlagOnInstall", {"install", "--headless"}},
    {"StartWithoutProgram", {"start"}},
    {"StartWithOptionAsProgram", {"start", "--headless"}},
    {"RegWithoutVerb", {"reg"}},
    {"RegUnknownVerb", {"reg", "merge", "f.reg"}},
    {"RegWithoutFile", {"reg", "export"}},
    {"RegStrayOption", {"reg", "import", "f.reg", "--headless"}},
    {"MarksWithoutVerb", {"marks"}},
    {"MarksUnknownVerb", {"marks", "merge", "m.ics"}},
    {"MarksWithoutFile", {"marks", "import", "--dry-run"}},
    {"MarksExportDryRun", {"marks", "export", "m.ics", "--dry-run"}},
    {"MarksStrayOption", {"marks", "import", "m.ics", "--headless"}},
    {"StrayWord", {"run", "extra"}},
    {"EnglishAndRussian", {"install", "--english", "--russian"}},
    {"ValueOnAFlag", {"run", "--headless=yes"}},
    {"AmbiguousPrefix", {"run", "--s", "x"}},
    {"HelpOnNoCommand", {"help", "launch"}},
    {"VersionWithMore", {"--version", "run"}},
};

INSTANTIATE_TEST_SUITE_P(CommandLine, RefusedLine, testing::ValuesIn(kRefused),
                         kb::test::CaseName());

// A second --script-for adds to the list in the order given, whereas a second --root is refused
// (see RootTwice).
TEST(CommandLine, RunTakesEveryOptionOfItsOwn) {
    host::ParseResult r = host::ParseCommandLine(
        {"run", "--root", "/tmp/x", "--clock", "2024-03-16 10:00:00", "--headless", "--script", "-",
         "--script-for", "Options.exe=a.txt", "--script-for", "b.exe=c=d.txt"});
    ASSERT_TRUE(r.ok) << r.error;
    const host::Options& o = r.options;
    EXPECT_EQ(o.verb, host::Verb::Run);
    EXPECT_EQ(o.root, "/tmp/x");
    // value_or turns a missing clock into an ordinary mismatch instead of a read of an empty
    // optional.
    EXPECT_EQ(o.clock.value_or(""), "2024-03-16 10:00:00");
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.script, "-");
    // Has to be an ASSERT, as the next two checks index into the vector.
    ASSERT_EQ(o.scriptFor.size(), 2u);
    EXPECT_EQ(o.scriptFor[0], (std::pair<std::string, std::string>{"Options.exe", "a.txt"}));
    // The split is at the first equals sign: "b.exe=c=d.txt" gives "b.exe" and "c=d.txt", so a
    // script's path may itself contain one.
    EXPECT_EQ(o.scriptFor[1], (std::pair<std::string, std::string>{"b.exe", "c=d.txt"}));
}

// "--head" is enough for --headless because no other option begins that way. The space in "/tmp/x
// y" stays in the value, since the arguments are already split.
TEST(CommandLine, ValuesAfterAnEqualsSignAndUnambiguousPrefixes) {
    host::ParseResult r = host::ParseCommandLine(
        {"run", "--root=/tmp/x y", "--clock=2024-03-16 10:00:00", "--head", "--script=-"});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.options.root, "/tmp/x y");
    EXPECT_EQ(r.options.clock.value_or(""), "2024-03-16 10:00:00");
    EXPECT_TRUE(r.options.headless);
    EXPECT_EQ(r.options.script, "-");
    // A line parsed after another starts afresh.
    r = host::ParseCommandLine({"install", "--width=320", "--russian"});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.options.width.value_or(0), 320);
    EXPECT_TRUE(r.options.russian);
    // The default is back although the line before set "/tmp/x y": no option carries over from one
    // call to the next.
    EXPECT_EQ(r.options.root, "./device");
}

// A help option after a command turns the whole line into help on that command, even behind other
// options: "run --root d --help" gives the topic "run". Without a command the topic is empty.
TEST(CommandLine, HelpAndVersionAreLinesOfTheirOwn) {
    struct Case {
        std::vector<std::string> args;
        host::Verb verb;
        const char* topic;
    };
    const Case cases[] = {
        {{"--help"}, host::Verb::Help, ""},
        {{"-h"}, host::Verb::Help, ""},
        {{"help"}, host::Verb::Help, ""},
        {{"help", "reg"}, host::Verb::Help, "reg"},
        {{"run", "--root", "d", "--help"}, host::Verb::Help, "run"},
        {{"start", "-h"}, host::Verb::Help, "start"},
        {{"marks", "--help"}, host::Verb::Help, "marks"},
        {{"--version"}, host::Verb::Version, ""},
    };
    // The messages print args[0], so a row here needs at least one word.
    for (const Case& c : cases) {
        host::ParseResult r = host::ParseCommandLine(c.args);
        ASSERT_TRUE(r.ok) << c.args[0] << ": " << r.error;
        EXPECT_EQ(r.options.verb, c.verb) << c.args[0];
        EXPECT_EQ(r.options.helpTopic, c.topic) << c.args[0];
    }
}

TEST(CommandLine, InstallDefaultsLeaveTheDeviceAsItIs) {
    host::ParseResult r = host::ParseCommandLine({"install"});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.options.root, "./device");
    // Width and code page are optionals, which lets "not given" be told from a value that was
    // given.
    EXPECT_FALSE(r.options.width.has_value());
    EXPECT_FALSE(r.options.codePage.has_value());
    EXPECT_FALSE(r.options.english);
    EXPECT_FALSE(r.options.viewOnly);

    r = host::ParseCommandLine(
        {"install", "--width", "320", "--english", "--view-only", "--codepage", "1251"});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.options.width.value_or(0), 320);
    EXPECT_TRUE(r.options.english);
    EXPECT_TRUE(r.options.viewOnly);
    // The code page stays text, unlike the width, which is converted to a number.
    EXPECT_EQ(r.options.codePage.value_or(""), "1251");
}

TEST(CommandLine, StartAndRegNameTheirOperand) {
    host::ParseResult r =
        host::ParseCommandLine({"start", "\\Program Files\\Korbintal\\Options.exe", "--headless"});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.options.verb, host::Verb::Start);
    EXPECT_EQ(r.options.program, "\\Program Files\\Korbintal\\Options.exe");
    r = host::ParseCommandLine({"reg", "import", "-", "--root", "d"});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.options.verb, host::Verb::RegImport);
    // A lone dash is taken as the file operand and not as an option; options may still follow it.
    EXPECT_EQ(r.options.file, "-");
    EXPECT_EQ(r.options.root, "d");
}

// The dry run belongs to the import; the same flag on an export is refused (MarksExportDryRun
// above).
TEST(CommandLine, MarksTakeAFileTheClockAndADryRun) {
    host::ParseResult r = host::ParseCommandLine(
        {"marks", "import", "-", "--root", "d", "--clock", "2027-01-10 12:00:00", "--dry-run"});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.options.verb, host::Verb::MarksImport);
    EXPECT_EQ(r.options.file, "-");
    EXPECT_EQ(r.options.root, "d");
    EXPECT_EQ(r.options.clock.value_or(""), "2027-01-10 12:00:00");
    EXPECT_TRUE(r.options.dryRun);
    r = host::ParseCommandLine({"marks", "export", "out.ics"});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.options.verb, host::Verb::MarksExport);
    EXPECT_EQ(r.options.file, "out.ics");
    EXPECT_FALSE(r.options.dryRun);
}

struct Move {
    const char* name;
    // An index from 0 to count - 1, or -1 when nothing is selected; expected uses the same form.
    int current, count;
    host::NavKey key;
    int expected;
};

class SelectionMove : public testing::TestWithParam<Move> {};

TEST_P(SelectionMove, GoesWhereTheKeyPoints) {
    const Move& m = GetParam();
    EXPECT_EQ(host::MoveSelection(m.current, m.count, m.key), m.expected);
}

// Down and Right step forward, Up and Left step back, and both ends hold instead of wrapping: from
// 2 of 3, Down stays at 2. With nothing selected, Down gives 0 and Up gives the last, 2 of 3. An
// index past the end counts as no selection, so 7 of 2 with Down gives 0, and an empty list gives
// -1.
const Move kMoves[] = {
    {"NoneDownTakesFirst", -1, 3, host::NavKey::Down, 0},
    {"NoneUpTakesLast", -1, 3, host::NavKey::Up, 2},
    {"NoneRightTakesFirst", -1, 3, host::NavKey::Right, 0},
    {"DownGoesBelow", 0, 3, host::NavKey::Down, 1},
    {"RightGoesBelow", 1, 3, host::NavKey::Right, 2},
    {"UpGoesAbove", 2, 3, host::NavKey::Up, 1},
    {"LeftGoesAbove", 1, 3, host::NavKey::Left, 0},
    {"DownStopsAtLast", 2, 3, host::NavKey::Down, 2},
    {"UpStopsAtFirst", 0, 3, host::NavKey::Up, 0},
    {"NoItems", -1, 0, host::NavKey::Down, -1},
    {"StaleIndexRestarts", 7, 2, host::NavKey::Down, 0},
};

INSTANTIATE_TEST_SUITE_P(Selection, SelectionMove, testing::ValuesIn(kMoves), kb::test::CaseName());

}  // namespace

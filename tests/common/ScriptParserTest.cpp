// The script parser: what each command line reads as, and the error of each bad line.
#include <gtest/gtest.h>

#include "common/ScriptParser.h"
#include "CaseNames.h"

namespace {

using kb::script::Command;

// Passed to ParseScript as the test for command names it does not define itself. "answer" in kGood
// is accepted through it, while "jump" in kBad gets false here and must be refused as unknown.
bool KnownByHost(const std::string& name) {
    return name == "restart" || name == "answer";
}

struct GoodCase {
    const char* name;
    std::string line;
    std::string command;
    // Arguments after quotes and escapes are resolved. It stays empty for "type", whose argument
    // goes whole into text.
    std::vector<std::string> words;
    // In milliseconds whatever unit the line used, so "2m" gives 120000; 0 for commands without a
    // duration.
    int64_t durationMs;
    // Zero where the command has no such argument. count serves two commands: the repetitions of
    // "hold" and the id of "command", as in 407.
    int x, y, count;
    std::string text;
};

// The rows are filled by position, so a field added to GoodCase must be added at the same place in
// each row. A # starts a comment after "pixel 5 6" but is plain text after "type", which also
// keeps its trailing space.
const GoodCase kGood[] = {
    {"WaitMilliseconds", "wait 250ms", "wait", {"250ms"}, 250, 0, 0, 0, ""},
    {"WaitSeconds", "wait 10s", "wait", {"10s"}, 10000, 0, 0, 0, ""},
    {"WaitMinutes", "wait 2m", "wait", {"2m"}, 120000, 0, 0, 0, ""},
    {"WaitHours", "  wait\t1h  ", "wait", {"1h"}, 3600000, 0, 0, 0, ""},
    {"Tap", "tap 110 10", "tap", {"110", "10"}, 0, 110, 10, 0, ""},
    {"HoldTwice", "hold 150 30 2", "hold", {"150", "30", "2"}, 0, 150, 30, 2, ""},
    {"Key", "key action", "key", {"action"}, 0, 0, 0, 0, ""},
    {"TypeKeepsTheRestOfTheLine",
     "type Привет, # world ",
     "type",
     {},
     0,
     0,
     0,
     0,
     "Привет, # world "},
    {"Command", "command 407", "command", {"407"}, 0, 0, 0, 407, ""},
    {"PixelWithComment", "pixel 5 6 # the band", "pixel", {"5", "6"}, 0, 5, 6, 0, ""},
    {"ShotInQuotes", "shot \"a b.png\"", "shot", {"a b.png"}, 0, 0, 0, 0, ""},
    {"WriteFileJson",
     "write-file \"\\\\Program Files\\\\Korbintal\\\\Days.txt\" \"16.03.2024 \\u0414\\n\"",
     "write-file",
     {"\\Program Files\\Korbintal\\Days.txt", "16.03.2024 Д\n"},
     0,
     0,
     0,
     0,
     ""},
    {"RegisteredCommandGetsItsWords",
     "answer color 10 20 30",
     "answer",
     {"color", "10", "20", "30"},
     0,
     0,
     0,
     0,
     ""},
    {"Stats", "stats", "stats", {}, 0, 0, 0, 0, ""},
};

// GoogleTest finds this through the argument's namespace, so it must stay beside GoodCase; without
// it a failure would show the struct as raw bytes.
void PrintTo(const GoodCase& c, std::ostream* os) {
    *os << c.line;
}

class GoodLines : public ::testing::TestWithParam<GoodCase> {};

TEST_P(GoodLines, ReadAsTheirCommand) {
    const GoodCase& c = GetParam();
    std::vector<Command> commands;
    std::string error;
    // The comment and the blank line yield no command but still count, which puts the tested line
    // at 3. The "\r\n" ending checks that the carriage return does not end up in the last word or
    // in the text of "type".
    ASSERT_TRUE(
        kb::script::ParseScript("# a comment\n\n" + c.line + "\r\n", KnownByHost, commands, error))
        << error;
    // Must be an ASSERT: commands[0] below would be read out of bounds if the list were empty.
    ASSERT_EQ(commands.size(), 1u);
    const Command& got = commands[0];
    EXPECT_EQ(got.line, 3);
    EXPECT_EQ(got.name, c.command);
    EXPECT_EQ(got.words, c.words);
    EXPECT_EQ(got.durationMs, c.durationMs);
    EXPECT_EQ(got.x, c.x);
    EXPECT_EQ(got.y, c.y);
    EXPECT_EQ(got.count, c.count);
    EXPECT_EQ(got.text, c.text);
}

INSTANTIATE_TEST_SUITE_P(Script, GoodLines, ::testing::ValuesIn(kGood), kb::test::CaseName());

struct BadCase {
    const char* name;
    std::string line;
    // Compared in full, so rewording a parser message means changing its row here.
    std::string error;  // for the line at number 2
};

const BadCase kBad[] = {
    {"UnknownCommand", "jump 1 2", "script line 2: unknown command 'jump'"},
    {"WaitWithoutUnit", "wait 10", "script line 2: bad duration '10' (use 250ms, 10s, 2m or 1h)"},
    {"WaitNegative", "wait -1s", "script line 2: bad duration '-1s' (use 250ms, 10s, 2m or 1h)"},
    {"TapMissingY", "tap 10", "script line 2: tap takes 2 arguments"},
    {"TapNotANumber", "tap ten 10", "script line 2: bad coordinate 'ten'"},
    {"HoldThreeTimes", "hold 1 2 3", "script line 2: hold count must be 1 or 2"},
    {"UnknownKey", "key enter",
     "script line 2: unknown key 'enter' (left, right, up, down or action)"},
    {"TypeNothing", "type", "script line 2: type needs a text"},
    {"CommandTooLarge", "command 70000", "script line 2: bad command id '70000'"},
    {"StatsWithArguments", "stats now", "script line 2: stats takes 0 arguments"},
    {"UnterminatedString", "shot \"a.png", "script line 2: unterminated string"},
    {"BadEscape", "write-file \"a\\q\" \"b\"", "script line 2: bad escape \\q"},
    {"WriteFileOneWord", "write-file \"a\"", "script line 2: write-file takes 2 arguments"},
};

void PrintTo(const BadCase& c, std::ostream* os) {
    *os << c.line;
}

class BadLines : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadLines, AreRefusedWithTheirLineNumber) {
    std::vector<Command> commands;
    std::string error;
    // The bad line stands between two good ones, so the error has to carry its own number, 2, and
    // the valid "quit" after it must not turn the result into success.
    EXPECT_FALSE(kb::script::ParseScript("wait 1s\n" + GetParam().line + "\nquit\n", KnownByHost,
                                         commands, error));
    EXPECT_EQ(error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(Script, BadLines, ::testing::ValuesIn(kBad), kb::test::CaseName());

}  // namespace

TEST(ScriptNumber, DigitsWithinTheirRangeOnly) {
    struct Case {
        const char* text;
        uint64_t max;
        bool ok;
        uint64_t value;
    };
    // Both sides of the 32-bit limit are tried. Twenty nines exceed 64 bits and would wrap to
    // 7766279631452241919, which a plain comparison with UINT64_MAX would let through, so overflow
    // has to be noticed while the digits are being read.
    const Case cases[] = {
        {"0", 10, true, 0},
        {"4294967295", 0xFFFFFFFFu, true, 0xFFFFFFFFu},
        {"4294967296", 0xFFFFFFFFu, false, 0},
        {"99999999999999999999", 0xFFFFFFFFu, false, 0},
        {"99999999999999999999", UINT64_MAX, false, 0},
        {"18446744073709551615", UINT64_MAX, true, UINT64_MAX},
        {"-1", 10, false, 0},
        {"+1", 10, false, 0},
        {" 1", 10, false, 0},
        {"1e3", 10000, false, 0},
        {"", 10, false, 0},
    };
    for (const Case& c : cases) {
        uint64_t value = 0;
        EXPECT_EQ(kb::script::ParseScriptNumber(c.text, c.max, value), c.ok) << c.text;
        // After a refusal the output is left unchecked, so this test promises nothing about its
        // value then.
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

// The options program run for real under `todayhost start ... --headless --script`: what
// Save writes to the settings key (seen through `todayhost reg export`), what Cancel and
// the dialogs leave alone, the texts of both languages, the title toggle and the layout.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Canvas.h"
#include "OptionsRun.h"
#include "gdi/Png.h"
#include "CaseNames.h"

namespace {

using namespace kb::test;

// Client coordinates of the controls, in the 240-wide units the program sees at every width.
constexpr const char* kTapSeconds = "tap 12 81";
constexpr const char* kTapUserDays = "tap 12 99";
constexpr const char* kTapPathBox = "tap 60 60";

std::string Dword(int value) {
    char text[32];
    std::snprintf(text, sizeof text, "dword:%08x", unsigned(value));
    return text;
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// ---- Save while another program writes ---------------------------------------------------

// Another program holds the registry's write lock for longer than a write waits (as a long
// `reg import` does): the settings are read, Save fails after the wait, says so in the
// status band, writes nothing, and the window stays for the user to save again or cancel.
TEST(SaveDuringALock, SaysItWasNotSavedAndWritesNothing) {
    OptionsDevice device;
    device.SetValues({"\"Seconds\"=" + Dword(0)});
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2((device.root() + "/registry.db").c_str(), &other,
                              SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr), SQLITE_OK);
    kb::test::HostRun r =
        device.StartOptions(JoinLines({"wait 250ms", "pixel 200 130", "pixel 2 2", kTapSeconds,
                                       "command 407", "wait 250ms", "pixel 2 2"}));
    sqlite3_exec(other, "ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close_v2(other);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Read beside the lock: the today swatch has the installed colour.
    EXPECT_EQ(
        r.Starting("pixel "),
        (std::vector<std::string>{"pixel 200 130 FF0000", "pixel 2 2 DDDDDD", "pixel 2 2 FFCCCC"}));
    EXPECT_EQ(device.ValueLine("Seconds"), "\"Seconds\"=" + Dword(0));
}

// ---- Save: the two switches -------------------------------------------------------------

struct SwitchCase {
    const char* name;
    int secondsAtStart, userDaysAtStart;
    bool tapSeconds, tapUserDays;
    int secondsSaved, userDaysSaved;
};

using kb::test::PrintTo;

class SaveSwitches : public testing::TestWithParam<SwitchCase> {};

TEST_P(SaveSwitches, WritesOneForATickedBoxAndZeroOtherwise) {
    const SwitchCase& c = GetParam();
    OptionsDevice device;
    device.SetValues(
        {"\"Seconds\"=" + Dword(c.secondsAtStart), "\"UserDays\"=" + Dword(c.userDaysAtStart)});
    std::vector<std::string> script;
    if (c.tapSeconds) script.push_back(kTapSeconds);
    if (c.tapUserDays) script.push_back(kTapUserDays);
    script.push_back("command 407");
    kb::test::HostRun r = device.StartOptions(JoinLines(script));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(device.ValueLine("Seconds"), "\"Seconds\"=" + Dword(c.secondsSaved));
    EXPECT_EQ(device.ValueLine("UserDays"), "\"UserDays\"=" + Dword(c.userDaysSaved));
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveSwitches,
                         testing::ValuesIn(std::vector<SwitchCase>{
                             {"BothTicked", 1, 1, false, false, 1, 1},
                             {"BothUnticked", 0, 0, false, false, 0, 0},
                             {"OneOfEach", 1, 0, false, false, 1, 0},
                             {"AnyNonZeroTicks", 5, -1, false, false, 1, 1},
                             {"TickedByTaps", 0, 0, true, true, 1, 1},
                             {"UntickedByTaps", 1, 1, true, true, 0, 0},
                         }),
                         kb::test::CaseName());

// At 480 the taps of a script are in the program's 240-wide units, as its own mouse
// messages are: the same taps tick the same boxes, and below the window they reach the
// system's soft-key bar, which lies at the real resolution across the bottom 52 rows.
TEST(Emulated480, TapsReachTheControlsAndTheSoftKeys) {
    OptionsDevice device({.width = 480});
    device.SetValues({"\"Seconds\"=dword:00000000", "\"UserDays\"=dword:00000000"});
    kb::test::HostRun r =
        device.StartOptions(JoinLines({kTapSeconds, kTapUserDays, "wait 250ms", "tap 200 280"}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(device.ValueLine("Seconds"), "\"Seconds\"=" + Dword(1));
    EXPECT_EQ(device.ValueLine("UserDays"), "\"UserDays\"=" + Dword(1));
}

// ---- Save: the colours ---------------------------------------------------------------------

struct ColorCase {
    const char* name;
    int command;
    const char* value;
};

class SaveColor : public testing::TestWithParam<ColorCase> {};

TEST_P(SaveColor, WritesTheChosenColorAsItsThreeDigitText) {
    const ColorCase& c = GetParam();
    OptionsDevice device;
    const char* names[] = {"ColorToday", "ColorWend", "ColorHol", "ColorUser"};
    device.SetValues({"\"ColorToday\"=\"001 002 003\"", "\"ColorWend\"=\"004 005 006\"",
                      "\"ColorHol\"=\"007 008 009\"", "\"ColorUser\"=\"011 012 013\""});
    std::vector<std::string> before;
    for (const char* n : names) before.push_back(device.ValueLine(n));

    kb::test::HostRun r = device.StartOptions("answer color 10 20 30\ncommand " +
                                              std::to_string(c.command) + "\ncommand 407\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(r.Has("dialog color result=0A141E")) << r.out;
    for (int i = 0; i < 4; ++i) {
        // "name"="text" in the export is a REG_SZ of exactly those characters, without a
        // terminator: 11 characters, 22 bytes.
        if (std::string(names[i]) == c.value) {
            EXPECT_EQ(device.ValueLine(names[i]),
                      std::string("\"") + c.value + "\"=\"010 020 030\"");
        } else {
            EXPECT_EQ(device.ValueLine(names[i]), before[size_t(i)]) << names[i];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveColor,
                         testing::ValuesIn(std::vector<ColorCase>{
                             {"Today", 402, "ColorToday"},
                             {"Weekend", 403, "ColorWend"},
                             {"Holiday", 404, "ColorHol"},
                             {"UserDays", 405, "ColorUser"},
                         }),
                         kb::test::CaseName());

// ---- What is not saved ---------------------------------------------------------------------

struct UntouchedCase {
    const char* name;
    const char* script;
    const char* event;  // a line the run must show, so that the dialog is known to have run
};

class LeavesTheKeyAlone : public testing::TestWithParam<UntouchedCase> {};

TEST_P(LeavesTheKeyAlone, WhenTheUserCancels) {
    const UntouchedCase& c = GetParam();
    OptionsDevice device;
    device.SetValues({"\"Seconds\"=dword:00000005"});
    const std::string before = device.Export();
    kb::test::HostRun r = device.StartOptions(c.script);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    if (*c.event) {
        EXPECT_TRUE(r.Has(c.event)) << r.out;
    }
    EXPECT_EQ(device.Export(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LeavesTheKeyAlone,
    testing::ValuesIn(std::vector<UntouchedCase>{
        {"ColourChosenThenCancel", "answer color 10 20 30\ncommand 402\ncommand 406\n",
         "dialog color result=0A141E"},
        {"PathChosenThenCancel",
         "answer file \"\\\\Windows\\\\other.exe\"\ncommand 401\ncommand 406\n",
         "dialog file path=\"\\\\Windows\\\\other.exe\""},
        {"BoxesTickedThenCancel", "tap 12 81\ntap 12 99\ncommand 406\n", ""},
        // The soft keys belong to the window, which waits while its dialog is open.
        {"SaveKeyWhileADialogIsOpen",
         "command 401\nwait 250ms\ncommand 407\nwait 250ms\nanswer cancel\nwait 250ms\n",
         "dialog cancel"},
    }),
    kb::test::CaseName());

TEST(CancelledDialog, KeepsTheColorAndThePath) {
    OptionsDevice device;
    device.SetValues({"\"ColorWend\"=\"200 000 000\"", "\"Clock\"=\"\\\\Windows\\\\clock.exe\""});
    kb::test::HostRun r = device.StartOptions(
        "answer cancel\ncommand 403\nanswer cancel\ncommand 401\ncommand 407\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.Starting("dialog cancel").size(), 2u) << r.out;
    EXPECT_EQ(device.ValueLine("ColorWend"), "\"ColorWend\"=\"200 000 000\"");
    EXPECT_EQ(device.ValueLine("Clock"), "\"Clock\"=\"\\\\Windows\\\\clock.exe\"");
}

// ---- The clock program's path ----------------------------------------------------------------

struct PathCase {
    const char* name;
    const char* clockAtStart;  // .reg form
    std::string script;
    std::string clockSaved;  // .reg form
};

class SavePath : public testing::TestWithParam<PathCase> {};

TEST_P(SavePath, WritesWhatThePathBoxShows) {
    const PathCase& c = GetParam();
    OptionsDevice device;
    device.SetValues({std::string("\"Clock\"=") + c.clockAtStart});
    kb::test::HostRun r = device.StartOptions(c.script + "command 407\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(device.ValueLine("Clock"), "\"Clock\"=" + c.clockSaved) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SavePath,
    testing::ValuesIn(std::vector<PathCase>{
        {"Unchanged", "\"\\\\Windows\\\\clock.exe\"", "", "\"\\\\Windows\\\\clock.exe\""},
        {"Typed", "\"\"", std::string(kTapPathBox) + "\ntype \\Windows\\mine.exe\n",
         "\"\\\\Windows\\\\mine.exe\""},
        {"ChosenInTheDialog", "\"\\\\Windows\\\\clock.exe\"",
         "answer file \"\\\\Program Files\\\\Korbintal\\\\Options.exe\"\ncommand 401\n",
         "\"\\\\Program Files\\\\Korbintal\\\\Options.exe\""},
        // Rows of the file list are 18 pixels high from y 40. From "Korbintal" up to
        // "Program Files", into "Korbintal" again, then Options.exe tapped twice.
        {"ChosenByTaps", "\"\\\\Program Files\\\\Korbintal\\\\Clock.exe\"",
         "command 401\nwait 250ms\ntap 50 49\nwait 250ms\ntap 50 67\nwait 250ms\n"
         "tap 50 67\nwait 250ms\ntap 50 67\nwait 250ms\n",
         "\"\\\\Program Files\\\\Korbintal\\\\Options.exe\""},
        {"DialogCancelled", "\"\\\\Windows\\\\clock.exe\"", "answer cancel\ncommand 401\n",
         "\"\\\\Windows\\\\clock.exe\""},
        {"TooLongForTheBuffer", "\"\\\\Windows\\\\clock.exe\"",
         "answer file \\" + std::string(260, 'x') + "\ncommand 401\n",
         "\"\\\\Windows\\\\clock.exe\""},
        {"LongestThatFits", "\"\\\\Windows\\\\clock.exe\"",
         "answer file \\" + std::string(258, 'x') + "\ncommand 401\n",
         "\"\\\\" + std::string(258, 'x') + "\""},
    }),
    kb::test::CaseName());

TEST(SavePath, TooLongAPathIsRefusedByTheDialog) {
    OptionsDevice device;
    kb::test::HostRun r = device.StartOptions("answer file \\" + std::string(259, 'x') +
                                              "\ncommand 401\ncommand 406\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.Starting("dialog refused ").size(), 1u) << r.out;
    EXPECT_TRUE(r.Starting("dialog file ").empty());
}

// ---- Both languages ------------------------------------------------------------------------

struct LanguageCase {
    const char* name;
    bool english;
    const char* fileDialog;  // the start of its `dialog open` line
};

class Language : public testing::TestWithParam<LanguageCase> {};

TEST_P(Language, NamesTheOpenFileDialogAndItsFilters) {
    const LanguageCase& c = GetParam();
    OptionsDevice device({.english = c.english});
    kb::test::HostRun r = device.StartOptions("answer cancel\ncommand 401\ncommand 406\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.Starting(c.fileDialog).size(), 1u) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Cases, Language,
                         testing::ValuesIn(std::vector<LanguageCase>{
                             {"English", true,
                              "dialog open kind=file title=\"Running application\" "
                              "filter=\"Applications|*.exe|Links|*.lnk\""},
                             {"Russian", false,
                              "dialog open kind=file title=\"Вызываемое приложение\" "
                              "filter=\"Приложения|*.exe|Ярлыки|*.lnk\""},
                         }),
                         kb::test::CaseName());

// The whole screen against a reference image; KB_UPDATE_GOLDEN=1 writes the reference.
TEST_P(Language, LooksLikeItsReferenceImage) {
    const LanguageCase& c = GetParam();
    OptionsDevice device({.english = c.english});
    device.SetValues({"\"Seconds\"=dword:00000001", "\"UserDays\"=dword:00000000",
                      "\"Clock\"=\"\\\\Windows\\\\clock.exe\"", "\"ColorToday\"=\"255 000 000\"",
                      "\"ColorWend\"=\"200 000 000\"", "\"ColorHol\"=\"000 128 000\"",
                      "\"ColorUser\"=\"000 000 255\""});
    const std::string shot = device.root() + "/shot.png";
    kb::test::HostRun r = device.StartOptions("wait 250ms\nshot " + shot + "\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ce::gfx::Surface actual;
    ASSERT_TRUE(ce::gfx::ReadPng(shot, actual));
    ExpectGolden(actual, KB_OPTIONS_GOLDEN_DIR,
                 std::string("options-") + (c.english ? "english" : "russian") + "-240");
}

// At 480 x 640 the options program, which carries no high-resolution resource, runs in the
// emulation of the 240 x 320 screen: its window, controls, fills and lines are the 240 ones
// with each pixel shown 2 x 2, and its text is drawn at the real resolution in the same
// places: every 480 pixel is its 240 pixel doubled but near the 240 picture's text (its
// black and grey: within three rows, and sixteen columns, as the sharp font's advances add
// up to a line a little longer or shorter than the doubled one). The navigation bar above
// it and the soft-key bar below it are the system's own, at the real resolution, and are
// left out of the comparison.
TEST_P(Language, At480IsThe240WindowDoubledButItsText) {
    const LanguageCase& c = GetParam();
    ce::gfx::Surface shots[2];
    const int widths[2] = {240, 480};
    for (int i = 0; i < 2; ++i) {
        OptionsDevice device({.width = widths[i], .english = c.english});
        device.SetValues({"\"ColorToday\"=\"255 000 000\"", "\"ColorUser\"=\"000 000 255\""});
        const std::string shot = device.root() + "/shot.png";
        kb::test::HostRun r = device.StartOptions("wait 250ms\nshot " + shot + "\n");
        ASSERT_EQ(r.exitCode, 0) << r.err;
        ASSERT_TRUE(ce::gfx::ReadPng(shot, shots[i]));
    }
    const ce::gfx::Surface &small = shots[0], &big = shots[1];
    ASSERT_EQ(small.width, 240);
    ASSERT_EQ(big.width, 480);
    ASSERT_EQ(big.height, 640);
    auto nearText = [&](int x, int y) {
        for (int yy = std::max(0, y - 3); yy <= std::min(small.height - 1, y + 3); ++yy)
            for (int xx = std::max(0, x - 16); xx <= std::min(small.width - 1, x + 16); ++xx) {
                const uint32_t p = small.at(xx, yy) & 0xFFFFFF;
                if (p == 0x000000 || p == 0x999999) return true;
            }
        return false;
    };
    // The window's rows at 240: below the 26-row navigation bar, above the 26-row soft keys.
    int sharp = 0;
    for (int y = 26; y < 294; ++y) {
        for (int x = 0; x < 240; ++x) {
            const uint32_t want = small.at(x, y) & 0xFFFFFF;
            const bool text = nearText(x, y);
            for (int dy = 0; dy < 2; ++dy) {
                for (int dx = 0; dx < 2; ++dx) {
                    const uint32_t got = big.at(2 * x + dx, 2 * y + dy) & 0xFFFFFF;
                    if (text) {
                        sharp += got != want;
                        continue;
                    }
                    ASSERT_EQ(got, want) << "480 pixel (" << 2 * x + dx << ", " << 2 * y + dy
                                         << ") against 240 pixel (" << x << ", " << y << ")";
                }
            }
        }
    }
    EXPECT_GT(sharp, 0) << "the text is the 240 text doubled";
}

// ---- The title line toggle -------------------------------------------------------------------

struct ToggleCase {
    const char* name;
    std::vector<std::string> taps;
    bool changes;
};

class TitleToggle : public testing::TestWithParam<ToggleCase> {};

TEST_P(TitleToggle, FlipsOnlyInsideItsRectangle) {
    const ToggleCase& c = GetParam();
    OptionsDevice device;
    const std::string before = device.root() + "/before.png", after = device.root() + "/after.png";
    std::string script = "wait 250ms\nshot " + before + "\n";
    for (const auto& tap : c.taps) script += tap + "\nwait 250ms\n";
    script += "shot " + after + "\n";
    kb::test::HostRun r = device.StartOptions(script);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string a = ReadBytes(before), b = ReadBytes(after);
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(a != b, c.changes);
}

INSTANTIATE_TEST_SUITE_P(Cases, TitleToggle,
                         testing::ValuesIn(std::vector<ToggleCase>{
                             {"TopLeftCorner", {"tap 5 10"}, true},
                             {"BottomRightCorner", {"tap 99 24"}, true},
                             {"RightEdgeExcluded", {"tap 100 10"}, false},
                             {"BottomEdgeExcluded", {"tap 50 25"}, false},
                             {"LeftOfIt", {"tap 4 10"}, false},
                             {"AboveIt", {"tap 5 9"}, false},
                             {"TwiceIsBack", {"tap 5 10", "tap 50 20"}, false},
                         }),
                         kb::test::CaseName());

// ---- Layout ------------------------------------------------------------------------------------

struct LayoutCase {
    const char* name;
    int width;
    int setButtonLeft;  // W - 85
    int swatchLeft;     // W - 75
    int swatchRight;    // W - 5, excluded
};

class Layout : public testing::TestWithParam<LayoutCase> {};

TEST_P(Layout, PlacesTheSetButtonAndTheSwatchesFromTheRightEdge) {
    const LayoutCase& c = GetParam();
    OptionsDevice device({.width = c.width});
    const char* texts[] = {"010 020 030", "040 050 060", "070 080 090", "100 110 120"};
    const char* hex[] = {"0A141E", "28323C", "46505A", "646E78"};
    device.SetValues({std::string("\"ColorToday\"=\"") + texts[0] + "\"",
                      std::string("\"ColorWend\"=\"") + texts[1] + "\"",
                      std::string("\"ColorHol\"=\"") + texts[2] + "\"",
                      std::string("\"ColorUser\"=\"") + texts[3] + "\""});
    const int tops[] = {122, 157, 192, 227};
    struct Probe {
        int x, y;
        std::string color;  // "" for anything but the background
    };
    std::vector<Probe> probes;
    const std::string back = "DDDDDD";
    const int mid = (c.swatchLeft + c.swatchRight) / 2;
    for (int i = 0; i < 4; ++i) {
        int t = tops[i];
        probes.push_back({c.swatchLeft - 1, t + 12, back});
        probes.push_back({c.swatchLeft, t + 12, hex[i]});
        probes.push_back({c.swatchRight - 1, t + 12, hex[i]});
        probes.push_back({c.swatchRight, t + 12, back});
        probes.push_back({mid, t - 1, back});
        probes.push_back({mid, t, hex[i]});
        probes.push_back({mid, t + 24, hex[i]});
        probes.push_back({mid, t + 25, back});
    }
    probes.push_back({c.setButtonLeft - 1, 60, back});
    probes.push_back({c.setButtonLeft, 60, ""});
    probes.push_back({c.setButtonLeft + 79, 60, ""});
    probes.push_back({c.setButtonLeft + 80, 60, back});
    std::string script = "wait 250ms\n";
    for (const auto& p : probes)
        script += "pixel " + std::to_string(p.x) + " " + std::to_string(p.y) + "\n";
    kb::test::HostRun r = device.StartOptions(script);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> pixels = r.Starting("pixel ");
    ASSERT_EQ(pixels.size(), probes.size()) << r.out << r.err;
    for (size_t i = 0; i < probes.size(); ++i) {
        const Probe& p = probes[i];
        const std::string prefix = "pixel " + std::to_string(p.x) + " " + std::to_string(p.y) + " ";
        ASSERT_EQ(pixels[i].rfind(prefix, 0), 0u) << pixels[i];
        const std::string got = pixels[i].substr(prefix.size());
        if (p.color.empty()) {
            EXPECT_NE(got, back) << "at (" << p.x << ", " << p.y << ")";
        } else {
            EXPECT_EQ(got, p.color) << "at (" << p.x << ", " << p.y << ")";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Layout,
                         testing::ValuesIn(std::vector<LayoutCase>{
                             {"Width240", 240, 155, 165, 235},
                             // At 480 the program is told a 240-wide screen.
                             {"Width480", 480, 155, 165, 235},
                         }),
                         kb::test::CaseName());

// ---- The 96-dpi emulation at 480 x 640 --------------------------------------------------------

// The options program runs in units of 2 x 2 pixels, and its fills and lines come doubled:
// every aligned 2 x 2 block of its swatches and backgrounds is one colour. Its text is drawn
// at the real resolution: the blocks of the clock path label ("Приложение по тапу на часы",
// client rows 32..48, screen rows 116..148) mix the text colour and the background, and
// its ink stays in the label's place.
TEST(Emulation, TextIsSharpWhereFillsAreDoubled) {
    OptionsDevice device({.width = 480, .english = false});
    ASSERT_EQ(device.install().exitCode, 0) << device.install().err;
    const std::string path = device.root() + "/options.png";
    kb::test::HostRun r = device.StartOptions("shot " + path + "\ncommand 406\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ce::gfx::Surface s;
    ASSERT_TRUE(ce::gfx::ReadPng(path, s));
    ASSERT_EQ(s.width, 480);
    auto mixedBlocks = [&](int x0, int y0, int x1, int y1) {
        int mixed = 0;
        for (int y = y0; y < y1; y += 2)
            for (int x = x0; x < x1; x += 2) {
                const uint32_t a = s.at(x, y);
                mixed += s.at(x + 1, y) != a || s.at(x, y + 1) != a || s.at(x + 1, y + 1) != a;
            }
        return mixed;
    };
    EXPECT_GT(mixedBlocks(0, 116, 360, 148), 40) << "the label is drawn in 2 x 2 blocks";
    EXPECT_EQ(mixedBlocks(332, 298, 468, 342), 0) << "the first swatch is not doubled";
    EXPECT_EQ(mixedBlocks(0, 52, 480, 60), 0) << "the background above the texts";
    // The label's ink (dark pixels) lies where its units put it.
    int left = 480, right = 0;
    for (int y = 116; y < 148; ++y)
        for (int x = 0; x < 480; ++x)
            if ((s.at(x, y) & 0xFFFFFF) == 0) left = std::min(left, x), right = std::max(right, x);
    EXPECT_GE(left, 8);
    EXPECT_LE(left, 14);
    EXPECT_LE(right, 360);
}

// ---- Landscape --------------------------------------------------------------------------------

// At 320 x 240 the window (268 high from screen row 26) reaches below the soft-key bar (rows
// 214..239): the holiday and user-day colour buttons (client rows 192..216 and 227..251)
// lie under it. The window scrolls beside a bar at its right: two taps on the bar (its down
// arrow, then the track below the thumb) bring its bottom up to the soft-key bar, and the
// two buttons then open their dialogs where they show; Save keeps both colours.
TEST(Landscape, ScrollingBringsTheLowColourButtonsIntoReach) {
    OptionsDevice device({.width = 320, .english = false});
    ASSERT_EQ(device.install().exitCode, 0) << device.install().err;
    const std::string shot = device.root() + "/scrolled.png";
    kb::test::HostRun r = device.StartOptions(
        "tap 314 180\ntap 314 180\nshot " + shot +
        "\nanswer color 1 2 3\ntap 60 200\nwait 250ms\nanswer color 4 5 6\ntap 60 235\n"
        "wait 250ms\ncommand 407\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(r.Has("dialog color result=010203")) << r.out;
    EXPECT_TRUE(r.Has("dialog color result=040506")) << r.out;
    EXPECT_EQ(device.ValueLine("ColorHol"), "\"ColorHol\"=\"001 002 003\"");
    EXPECT_EQ(device.ValueLine("ColorUser"), "\"ColorUser\"=\"004 005 006\"");
    // Scrolled by 80: the user-day swatch (client rows 227..251, blue as installed) shows on
    // screen rows 173..197, above the soft keys.
    ce::gfx::Surface s;
    ASSERT_TRUE(ce::gfx::ReadPng(shot, s));
    EXPECT_EQ(s.at(270, 185) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(s.at(20, 226) & 0xFFFFFF, 0x203870u) << "the soft-key bar moved";
}

// ---- The soft keys ---------------------------------------------------------------------------

struct SoftKeyCase {
    const char* name;
    const char* tap;  // client coordinates of the main window; the bar lies below it
    const char* secondsAfter;
};

class SoftKeys : public testing::TestWithParam<SoftKeyCase> {};

TEST_P(SoftKeys, CancelOnTheLeftSaveOnTheRight) {
    const SoftKeyCase& c = GetParam();
    OptionsDevice device;
    device.SetValues({"\"Seconds\"=dword:00000005"});
    kb::test::HostRun r = device.StartOptions(std::string(c.tap) + "\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(device.ValueLine("Seconds"), std::string("\"Seconds\"=") + c.secondsAfter);
}

// The window's client area spans screen rows 26..293; the bar takes rows 294..319.
INSTANTIATE_TEST_SUITE_P(Cases, SoftKeys,
                         testing::ValuesIn(std::vector<SoftKeyCase>{
                             {"LeftKeyCancels", "tap 40 280", "dword:00000005"},
                             {"RightKeySaves", "tap 200 280", "dword:00000001"},
                         }),
                         kb::test::CaseName());

}  // namespace

namespace {

// Dialogs come and go without leaving a window or a drawing object behind.
TEST(Dialogs, LeaveNothingBehind) {
    OptionsDevice device;
    kb::test::HostRun r = device.StartOptions(
        "wait 250ms\nstats\n"
        "answer color 1 2 3\ncommand 402\nwait 250ms\n"
        "answer cancel\ncommand 403\nwait 250ms\n"
        "command 404\nwait 250ms\nshot " +
        device.root() +
        "/open.png\nanswer cancel\nwait 250ms\n"
        "answer file \"\\\\Windows\\\\clock.exe\"\ncommand 401\nwait 250ms\n"
        "command 401\nwait 250ms\nanswer cancel\nwait 250ms\n"
        "stats\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> stats = r.Starting("stats ");
    ASSERT_EQ(stats.size(), 2u) << r.out;
    // paints= grows; what follows it must not.
    auto rest = [](const std::string& line) { return line.substr(line.find(" gdi_objects=")); };
    EXPECT_EQ(rest(stats[1]), rest(stats[0]));
    // The two dialogs that waited for their answer took it when it came.
    EXPECT_EQ(r.Starting("dialog cancel").size(), 3u) << r.out;
}

}  // namespace

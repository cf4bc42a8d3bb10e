// End to end: the small program of layerapp/ run under scripts (headless, virtual
// time), and once in a real SDL2 window under Xvfb.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "Files.h"
#include "gdi/Png.h"
#include "CaseNames.h"

namespace {

using namespace kb::test;

struct RunResult {
    int exitCode = -1;
    std::vector<std::string> out;
    std::string err;
};

class LayerApp : public ::testing::Test {
public:
    TempDir temp{"layerapp"};
    const std::string dir = temp.path();

    void Write(const std::string& name, const std::string& text) {
        std::ofstream(dir + "/" + name, std::ios::binary) << text;
    }

    // Runs layerapp with the script (or the given arguments) in the test's folder.
    RunResult Run(const std::string& script, const std::string& args = "--script s.txt",
                  const std::string& prefix = "") {
        Write("s.txt", script);
        std::string command = "cd '" + dir + "' && CE_DEVICE_ROOT='" + dir + "' " + prefix + " '" +
                              LAYERAPP_PATH + "' " + args + " > out.txt 2> err.txt";
        RunResult r;
        int status = std::system(command.c_str());
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = Lines(ReadFile(dir + "/out.txt"));
        r.err = ReadFile(dir + "/err.txt");
        return r;
    }
};

struct ScriptCase {
    const char* name;
    std::string script;
    std::vector<std::string> lines;  // standard output between "create" and "end"
};

const ScriptCase kScripts[] = {
    {"TimersFallInsideTheirWait",
     "wait 2999ms\nwait 1ms\n",
     {"layerapp timer n=1", "layerapp timer n=2", "layerapp timer n=3"}},
    {"TapOnTheButtonClicksIt",
     "tap 20 140\n",
     {"layerapp command id=11 code=0 checked=0 text=\"\""}},
    {"CheckBoxTicksOnTap",
     "tap 85 135\ntap 20 140\n",
     {"layerapp command id=12 code=0 checked=1 text=\"\"",
      "layerapp command id=11 code=0 checked=1 text=\"\""}},
    {"TypingGoesToTheTappedEdit",
     "tap 50 110\ntype Hello Мир\nkey left\ntype !\ncommand 11\n",
     {"layerapp command id=11 code=0 checked=0 text=\"Hello Ми!р\""}},
    {"CommandWithoutAControlGoesToTheWindow",
     "command 99\n",
     {"layerapp command id=99 code=0 checked=0 text=\"\""}},
    {"KeysGoToTheKeyWindow",
     "key left\nkey action\n",
     {"layerapp key vk=37", "layerapp key vk=13"}},
    {"TapIsNoHoldHoldIs",
     "tap 200 200\nhold 200 210 1\n",
     {"layerapp tap x=200 y=200", "gesture hold x=200 y=200 result=0", "layerapp gesture result=0",
      "layerapp tap x=200 y=210", "gesture hold x=200 y=210 result=1",
      "layerapp gesture result=1000"}},
    {"HoldOnAButtonLastsOneHoldTimeThenClicks",
     "hold 20 140 2\nwait 499ms\nwait 1ms\n",
     {"layerapp command id=11 code=0 checked=0 text=\"\"", "layerapp timer n=1"}},
    {"EachRecognisedHoldMovesTimeByTheHoldTime",
     "hold 200 200 1\nhold 200 200 1\nwait 0ms\n",
     {"layerapp tap x=200 y=200", "gesture hold x=200 y=200 result=1",
      "layerapp gesture result=1000", "layerapp tap x=200 y=200",
      "gesture hold x=200 y=200 result=1", "layerapp gesture result=1000", "layerapp timer n=1"}},
    {"PixelsOfTheComposedScreen",
     "pixel 5 5\npixel 30 45\npixel 200 200\npixel 10 130\npixel 11 131\n",
     {"pixel 5 5 C82828", "pixel 30 45 000000", "pixel 200 200 FFFFFF", "pixel 10 130 000000",
      "pixel 11 131 C0C0C0"}},
    {"StatsCountWhatLives", "stats\n", {"stats paints=4 gdi_objects=1 windows=4 timers=1"}},
    {"QuitEndsTheRun", "quit\nwait 5s\n", {}},
};

using kb::test::PrintTo;

class Scripts : public LayerApp, public ::testing::WithParamInterface<ScriptCase> {};

TEST_P(Scripts, GiveTheirEvents) {
    RunResult r = Run(GetParam().script);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> expected{"layerapp create"};
    expected.insert(expected.end(), GetParam().lines.begin(), GetParam().lines.end());
    expected.push_back("layerapp end");
    EXPECT_EQ(r.out, expected);
}

INSTANTIATE_TEST_SUITE_P(LayerApp, Scripts, ::testing::ValuesIn(kScripts), kb::test::CaseName());

TEST_F(LayerApp, BadLineFailsBeforeAnythingRuns) {
    RunResult r = Run("wait 1s\njump 1 2\n");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "script line 2: unknown command 'jump'\n");
    EXPECT_TRUE(r.out.empty());
}

TEST_F(LayerApp, ScriptFromStandardInput) {
    Write("in.txt", "wait 1s\n");
    RunResult r = Run("", "--script - < in.txt");
    EXPECT_EQ(r.out,
              (std::vector<std::string>{"layerapp create", "layerapp timer n=1", "layerapp end"}));
}

TEST_F(LayerApp, SameScriptSamePixelsAndEvents) {
    const std::string script = "tap 50 110\ntype abc\nwait 2500ms\ntap 85 135\nshot a.png\n";
    RunResult first = Run(script);
    std::string firstPng = ReadFile(dir + "/a.png");
    RunResult second = Run(script);
    std::string secondPng = ReadFile(dir + "/a.png");
    EXPECT_EQ(first.out, second.out);
    ASSERT_FALSE(firstPng.empty());
    EXPECT_EQ(firstPng, secondPng);
    ce::gfx::Surface shot;
    ASSERT_TRUE(ce::gfx::ReadPng(dir + "/a.png", shot));
    EXPECT_EQ(shot.width, 240);
    EXPECT_EQ(shot.height, 320);
    EXPECT_EQ(shot.at(5, 5), 0xC82828u);
}

TEST_F(LayerApp, WriteFileReplacesTheDeviceFile) {
    Write("notes.txt", "old text that is longer");
    RunResult r = Run("write-file \"\\\\notes.txt\" \"h\\u00e9llo\\n\"\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadFile(dir + "/notes.txt"), "h\xC3\xA9llo\n");
}

// Runs layerapp in an SDL2 window under Xvfb with the given steps; returns its standard
// output. Every step waits for an event, never for a length of time, so a loaded machine
// only makes the run slower. The steps may use, beside xdotool and $w (the window):
//   printed LINE   waits until the program has printed LINE;
//   shown LINE     waits until the window shows everything the program painted up to the
//                  LINE it printed: the program prints "layerapp idle" when it has nothing
//                  left to do, just before it presents and waits for input, so the second
//                  "idle" after LINE (a pointer move over the window wakes it once more)
//                  comes after that present.
std::vector<std::string> RunInXvfb(LayerApp& t, const std::string& appArgs,
                                   const std::string& steps) {
    t.Write("x.sh",
            "\"$1\" --sdl --log-idle " + appArgs +
                " > out.txt 2> err.txt &\n"
                "app=$!\n"
                "alive() { kill -0 $app 2>/dev/null || { echo 'layerapp ended early' >&2; exit 1; "
                "}; }\n"
                "until w=$(xdotool search --onlyvisible --name '^layerapp$' 2>/dev/null | head -1);"
                " [ -n \"$w\" ]; do alive; sleep 0.05; done\n"
                "printed() { until grep -qxF \"$1\" out.txt; do alive; sleep 0.05; done; }\n"
                "idles_after() { awk -v m=\"$1\" '$0 == m { n = 0; seen = 1; next }"
                " $0 == \"layerapp idle\" { n++ } END { print seen ? n : -1 }' out.txt; }\n"
                "shown() {\n"
                "  until [ \"$(idles_after \"$1\")\" -ge 1 ]; do alive; sleep 0.05; done\n"
                "  xdotool mousemove --window \"$w\" 1 1 mousemove --window \"$w\" 2 2\n"
                "  until [ \"$(idles_after \"$1\")\" -ge 2 ]; do alive; sleep 0.05; done\n"
                "}\n" +
                steps +
                "\n"
                "wait $app\n");
    // Each test process looks for a free display from a number of its own: runs side by side
    // that all start at xvfb-run's default race for the same one. The time limit only ends a
    // run whose program never shows its window or never ends.
    std::string command = "cd '" + t.dir + "' && CE_DEVICE_ROOT='" + t.dir +
                          "' timeout 600 xvfb-run -a -n " + std::to_string(100 + getpid() % 5000) +
                          " bash x.sh '" + LAYERAPP_PATH + "' > x.log 2>&1";
    std::system(command.c_str());
    // The program's one-second timer runs in real time here, so its lines depend on how
    // long the window took to come up; the input lines are what these runs check.
    std::vector<std::string> lines;
    for (const std::string& line : Lines(ReadFile(t.dir + "/out.txt")))
        if (line.rfind("layerapp timer", 0) != 0 && line != "layerapp idle") lines.push_back(line);
    return lines;
}

bool XvfbMissing() {
    return std::system("command -v xvfb-run > /dev/null 2>&1") != 0 ||
           std::system("command -v xdotool > /dev/null 2>&1") != 0;
}

TEST_F(LayerApp, SdlWindowTakesARealClick) {
    if (XvfbMissing()) GTEST_SKIP() << "xvfb-run or xdotool is missing";
    // The screen is 240 wide, so the window is zoomed twice: (100, 60) in the window is
    // (50, 30) on the screen and in the main window.
    auto out =
        RunInXvfb(*this, "--quit-on-tap",
                  "printed 'layerapp create'; xdotool mousemove --window \"$w\" 100 60 click 1");
    EXPECT_EQ(out, (std::vector<std::string>{"layerapp create", "layerapp tap x=50 y=30",
                                             "layerapp end"}))
        << ReadFile(dir + "/err.txt");
}

TEST_F(LayerApp, SdlWindowTakesKeysAndAHeldStylus) {
    if (XvfbMissing()) GTEST_SKIP() << "xvfb-run or xdotool is missing";
    // The stylus stays down until the program has recognised the hold.
    auto out = RunInXvfb(*this, "--quit-after-gesture",
                         "xdotool windowfocus --sync \"$w\"; xdotool key Left;"
                         " printed 'layerapp key vk=37';"
                         " xdotool mousemove --window \"$w\" 100 60 mousedown 1;"
                         " printed 'gesture hold x=50 y=30 result=1'; xdotool mouseup 1");
    EXPECT_EQ(out,
              (std::vector<std::string>{"layerapp create", "layerapp key vk=37",
                                        "layerapp tap x=50 y=30", "gesture hold x=50 y=30 result=1",
                                        "layerapp gesture result=1000", "layerapp end"}))
        << ReadFile(dir + "/err.txt");
}

// Runs the same steps headless (a script ending in "shot h.png") and in the SDL window
// (xdotool steps that capture the window into x.png), and checks that the window shows the
// headless shot zoomed twice, each pixel as a 2 x 2 block.
void ExpectWindowShowsTheShot(LayerApp& t, const std::string& script, const std::string& steps) {
    RunResult headless = t.Run(script, "--no-timer --script s.txt");
    ASSERT_EQ(headless.exitCode, 0) << headless.err;
    RunInXvfb(t, "--no-timer --quit-on-tap",
              steps + " xdotool mousemove --window \"$w\" 300 500 click 1");
    ce::gfx::Surface shot, window;
    ASSERT_TRUE(ce::gfx::ReadPng(t.dir + "/h.png", shot));
    ASSERT_TRUE(ce::gfx::ReadPng(t.dir + "/x.png", window))
        << "no capture of the window: " << ReadFile(t.dir + "/x.log")
        << ReadFile(t.dir + "/err.txt");
    ASSERT_EQ(window.width, 2 * shot.width);
    ASSERT_EQ(window.height, 2 * shot.height);
    for (int y = 0; y < window.height; ++y)
        for (int x = 0; x < window.width; ++x)
            ASSERT_EQ(window.at(x, y), shot.at(x / 2, y / 2))
                << "first difference at " << x << "," << y;
}

bool ImportMissing() {
    return std::system("command -v import > /dev/null 2>&1") != 0;
}

TEST_F(LayerApp, SdlWindowShowsTheSamePictureAsAHeadlessShot) {
    if (XvfbMissing()) GTEST_SKIP() << "xvfb-run or xdotool is missing";
    if (ImportMissing()) GTEST_SKIP() << "import (ImageMagick) is missing";
    ExpectWindowShowsTheShot(
        *this, "shot h.png\n",
        "shown 'layerapp create'; import -window \"$w\" -depth 8 PNG24:x.png;");
}

// After the first picture only what changed is sent to the window: a tap that ticks the
// check box repaints a small part, and the window then shows the headless shot of the same
// steps.
TEST_F(LayerApp, SdlWindowShowsWhatARepaintChanged) {
    if (XvfbMissing()) GTEST_SKIP() << "xvfb-run or xdotool is missing";
    if (ImportMissing()) GTEST_SKIP() << "import (ImageMagick) is missing";
    ExpectWindowShowsTheShot(*this, "tap 85 135\nshot h.png\n",
                             "xdotool mousemove --window \"$w\" 172 272 click 1;"
                             " shown 'layerapp command id=12 code=0 checked=1 text=\"\"';"
                             " import -window \"$w\" -depth 8 PNG24:x.png;");
}

}  // namespace

// todayhost's command line from outside: refused lines, runs that cannot start, and the
// registry's .reg text through `todayhost reg`.
#include <gtest/gtest.h>

#include <ostream>

#include "HostDevice.h"
#include "Registry.h"

namespace {

using namespace kb::test;

struct BadLine {
    const char* name;
    std::vector<std::string> args;
};

void PrintTo(const BadLine& c, std::ostream* os) {
    *os << c.name;
}

class BadArguments : public testing::TestWithParam<BadLine> {};

TEST_P(BadArguments, GiveTheUsageAndExitCodeTwo) {
    kb::test::HostRun r = kb::test::Run(GetParam().args);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("usage:"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
}

const BadLine kBadLines[] = {
    {"Nothing", {}},
    {"UnknownCommand", {"launch"}},
    {"BadWidth", {"install", "--width", "640"}},
    {"BadClock", {"run", "--clock", "yesterday"}},
    {"UnknownOption", {"run", "--fast"}},
    {"RegWithoutFile", {"reg", "import"}},
    {"StartWithoutProgram", {"start"}},
};

INSTANTIATE_TEST_SUITE_P(HostCli, BadArguments, testing::ValuesIn(kBadLines),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HostCli, RunWithoutADeviceSaysSo) {
    kb::test::TempDir dir;
    kb::test::HostRun r =
        kb::test::Run({"run", "--root", dir / "none", "--headless", "--script", "-"}, "quit\n");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("install"), std::string::npos) << r.err;
}

TEST(HostCli, ABadScriptLineStopsTheRunBeforeAnythingRuns) {
    HostDevice device;
    kb::test::HostRun r = device.Run("wait 1s\nfly 3\n");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("script line 2"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("testitem init"), std::string::npos) << "the item was started";
}

std::string Export(const std::string& root) {
    std::string text;
    EXPECT_TRUE(kb::test::ExportReg(root, text));
    return text;
}

TEST(HostReg, TheDesktopEditorsFileImportsAndRoundTrips) {
    HostDevice device;
    kb::test::HostRun imported =
        kb::test::Run({"reg", "import", std::string(KB_REGEDIT_FIXTURE), "--root", device.root()});
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    const std::string text = Export(device.root());
    for (const char* line :
         {"[HKEY_LOCAL_MACHINE\\Software\\Ostravel\\Korbintal]",
          "\"Installation\"=\"\\\\Program Files\\\\Korbintal\"", "\"Seconds\"=dword:00000001",
          "\"Note\"=\"a \\\"quoted\\\" word\"", "[HKEY_LOCAL_MACHINE\\Software\\Ostravel\\Other]",
          "@=\"default value\"", "\"Bytes\"=hex:de,ad,be,ef"})
        EXPECT_NE(text.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << text;
    EXPECT_EQ(text.find("Obsolete"), std::string::npos) << text;

    // Through a file into a fresh device, and out again: the same text.
    kb::test::TempDir dir;
    kb::test::WriteFile(dir / "out.reg", "");
    ASSERT_EQ(kb::test::Run({"reg", "export", dir / "out.reg", "--root", device.root()}).exitCode,
              0);
    EXPECT_EQ(kb::test::ReadFile(dir / "out.reg"), text);
    HostDevice fresh;
    ASSERT_EQ(kb::test::Run({"reg", "import", dir / "out.reg", "--root", fresh.root()}).exitCode,
              0);
    EXPECT_EQ(Export(fresh.root()), text);
}

TEST(HostReg, ARefusedImportNamesTheLineAndChangesNothing) {
    HostDevice device;
    const std::string before = Export(device.root());
    kb::test::HostRun r =
        kb::test::Run({"reg", "import", "-", "--root", device.root()},
                      "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software\\X]\n"
                      "\"A\"=dword:00000001\n\"B\"=dword:nothex\n");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("line 5"), std::string::npos) << r.err;
    EXPECT_EQ(Export(device.root()), before);
}

}  // namespace

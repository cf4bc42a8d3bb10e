// Bad input seen by the running item: an install folder that is missing or read-only, an
// `Installation` of 259 characters, broken and oversized digit images, a huge Days.txt.
// Each case runs the item under a script that paints, saves a mark in the editor and taps
// the options corner, and checks that the item keeps running and what became of the files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Child.h"
#include "Device.h"
#include "CaseNames.h"

namespace {

using namespace kb::test;

namespace fs = std::filesystem;

std::string RegEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out;
}

std::string SetInstallation(const std::string& devicePath) {
    return kb::test::RegText(kb::test::kSettingsKey,
                             {"\"Installation\"=\"" + RegEscaped(devicePath) + "\""});
}

// Paints, waits past a reload, saves a mark for tomorrow (15 March) and taps the options
// corner.
std::string EditorScript() {
    const Point tomorrow = DayCellPoint(2024, 3, 15);
    std::ostringstream s;
    s << "wait 2s\nstats\n"
      << "hold " << tomorrow.x << " " << tomorrow.y << " 2\ntype bad input\ncommand 161\nwait 2s\n"
      << "tap 110 10\nwait 12s\nstats\nquit\n";
    return s.str();
}

size_t Count(const std::string& text, const std::string& needle) {
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

class BadInputItem : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(InstallDevice(root(), "", error)) << error;
        WriteFile(root() + "/editor.txt", EditorScript());
    }
    const std::string& root() const { return dir.path(); }
    RunResult RunItem(bool unprivileged = false) {
        return RunProcess({TodayHost(), "run", "--root", root(), "--headless", "--clock",
                           "2024-03-14 10:00:00", "--script", root() + "/editor.txt"},
                          "", unprivileged);
    }
    TempDir dir{"bad"};
};

TEST_F(BadInputItem, MissingInstallFolderIsNeitherReadNorCreated) {
    std::string error;
    ASSERT_TRUE(ImportReg(root(), SetInstallation("\\Nowhere\\Korbintal"), error)) << error;
    RunResult r = RunItem();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(fs::exists(root() + "/Nowhere")) << "the item made the missing folder";
    EXPECT_EQ(Count(r.out, "process start path=\"\\\\Nowhere\\\\Korbintal\\\\Options.exe\""), 1u)
        << r.out;
    EXPECT_EQ(Count(r.out, "stats "), 2u);
    // Nothing could be written, so the status says the changes were not saved.
    EXPECT_EQ(Count(r.out, "Изменения не сохранены"), 1u) << r.out;
    EXPECT_EQ(Count(r.out, "Событие сохранено"), 0u) << r.out;
}

TEST_F(BadInputItem, ReadOnlyInstallFolderKeepsDaysFileWhole) {
    const std::string before = "20.03.2024 keep me\n25.12.0000 yearly\n";
    WriteFile(DaysFile(root()), before);
    OpenToEveryone(root());
    ASSERT_EQ(chmod(InstallFolder(root()).c_str(), 0555), 0);
    RunResult r = RunItem(/*unprivileged=*/true);
    chmod(InstallFolder(root()).c_str(), 0777);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::string after;
    ASSERT_TRUE(ReadFile(DaysFile(root()), after));
    EXPECT_EQ(after, before);
    EXPECT_EQ(Count(r.out, "Изменения не сохранены"), 1u) << r.out;
}

TEST_F(BadInputItem, ReminderThatCannotBeSavedAwayIsRaisedOnce) {
    // The mark is due at 10:00 on its day; the folder refuses the write that would drop its
    // line, so every reload reads it back. A minute holds six reloads. Two equal marks are
    // two reminders, each raised once.
    const std::string before = "14.03.2024 remind me once\n14.03.2024 remind me once\n";
    WriteFile(DaysFile(root()), before);
    WriteFile(root() + "/editor.txt", "wait 1m\n" + EditorScript());
    OpenToEveryone(root());
    ASSERT_EQ(chmod(InstallFolder(root()).c_str(), 0555), 0);
    RunResult r = RunItem(/*unprivileged=*/true);
    chmod(InstallFolder(root()).c_str(), 0777);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Count(r.out, "remind me once"), 2u) << r.out;
    // The editor's Ok after it saved nothing either, and says so.
    EXPECT_EQ(Count(r.out, "Изменения не сохранены"), 1u) << r.out;
    EXPECT_EQ(Count(r.out, "Событие сохранено"), 0u) << r.out;
    std::string after;
    ASSERT_TRUE(ReadFile(DaysFile(root()), after));
    EXPECT_EQ(after, before);
}

// A Days.txt past the size bound (here 3 GiB, sparse, so it costs no storage) is not read:
// the item runs on without its marks, and the editor's Ok saves nothing over the file and
// says so. A count of characters once overflowed at 2 GiB and crashed the item.
TEST_F(BadInputItem, DaysFileOverTheBoundIsLeftWholeAndTheItemRunsOn) {
    WriteFile(DaysFile(root()), "20.03.2024 keep me\n");
    const off_t size = off_t(3) << 30;
    ASSERT_EQ(truncate(DaysFile(root()).c_str(), size), 0);
    RunResult r = RunItem();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Count(r.out, "stats "), 2u) << r.out;
    EXPECT_EQ(Count(r.out, "Изменения не сохранены"), 1u) << r.out;
    EXPECT_EQ(fs::file_size(DaysFile(root())), uintmax_t(size));
    std::ifstream in(DaysFile(root()), std::ios::binary);
    std::string head(19, '\0');
    in.read(head.data(), 19);
    EXPECT_EQ(head, "20.03.2024 keep me\n");
}

// Links planted in the install folder lead nowhere: the editor's save neither writes
// through a Days.txt.new that points out of the device (the name the save once used) nor
// turns Days.txt into a link.
TEST_F(BadInputItem, LinkAsTheNewDaysFileIsPassedBy) {
    TempDir outside("outside");
    const std::string target = outside.path() + "/victim.txt";
    WriteFile(target, "outside, untouched\n");
    fs::create_symlink(target, DaysFile(root()) + ".new");
    RunResult r = RunItem();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Count(r.out, "Событие сохранено"), 1u) << r.out;
    std::string victim;
    ASSERT_TRUE(ReadFile(target, victim));
    EXPECT_EQ(victim, "outside, untouched\n");
    EXPECT_FALSE(fs::is_symlink(DaysFile(root())));
    EXPECT_TRUE(fs::is_symlink(DaysFile(root()) + ".new"));
    std::string days;
    ASSERT_TRUE(ReadFile(DaysFile(root()), days));
    EXPECT_NE(days.find("15.03.2024 bad input"), std::string::npos) << days;
}

TEST_F(BadInputItem, InstallationOf259CharactersBuildsNoPathThatDoesNotFit) {
    // Folders of 85, 85 and 84 characters, \\k and the separators: 259 characters in all, so that
    // "\Days.txt", "\Options.exe" and "\Digit0.bmp" cannot be added within 260.
    std::string device, folder = root();
    for (int k = 0; k < 3; ++k) {
        std::string name(k < 2 ? 85 : 84, char('a' + k));
        device += "\\" + name;
        folder += "/" + name;
    }
    device += "\\k";
    folder += "/k";
    ASSERT_EQ(device.size(), 259u);
    fs::create_directories(folder);
    const std::string marks = "20.03.2024 never read\n";
    WriteFile(folder + "/Days.txt", marks);
    std::string error;
    ASSERT_TRUE(ImportReg(root(), SetInstallation(device), error)) << error;
    RunResult r = RunItem();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::string after;
    ASSERT_TRUE(ReadFile(folder + "/Days.txt", after));
    EXPECT_EQ(after, marks);
    EXPECT_EQ(Count(r.out, "process start"), 0u) << "a path that does not fit was used:\n" << r.out;
}

// A BMP image of w x h at 24 bits a pixel, all white (white digits are drawn; black is
// transparent).
std::string WhiteBmp(int w, int h) {
    const int stride = (w * 3 + 3) / 4 * 4;
    const uint32_t dataSize = uint32_t(stride) * uint32_t(h);
    std::string b = "BM";
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) b += char((v >> (8 * i)) & 0xFF);
    };
    auto put16 = [&](uint16_t v) {
        b += char(v & 0xFF);
        b += char(v >> 8);
    };
    put32(54 + dataSize);
    put32(0);
    put32(54);
    put32(40);
    put32(uint32_t(w));
    put32(uint32_t(h));
    put16(1);
    put16(24);
    put32(0);
    put32(dataSize);
    put32(2835);
    put32(2835);
    put32(0);
    put32(0);
    b += std::string(dataSize, char(0xFF));
    return b;
}

struct DigitCase {
    const char* name;
    std::string bytes;  // what Digit1.bmp becomes
    bool used;          // the item keeps it as a bitmap (one GDI object more than without)
};

using kb::test::PrintTo;

class BadDigitImage : public ::testing::TestWithParam<DigitCase> {};

// The "stats" lines of a run of the item with Digit1.bmp replaced by bytes.
RunResult RunWithDigitOne(const TempDir& dir, const std::string& bytes) {
    std::string error;
    EXPECT_TRUE(InstallDevice(dir.path(), "", error)) << error;
    WriteFile(InstallFolder(dir.path()) + "/Digit1.bmp", bytes);
    // 11:11 shows the image four times; two minutes (some fifty paints) later the counts
    // must be as they were.
    WriteFile(dir.path() + "/s.txt",
              "wait 1m\nstats\nwait 2m\nstats\nshot " + dir.path() + "/shot.png\nquit\n");
    return RunProcess({TodayHost(), "run", "--root", dir.path(), "--headless", "--clock",
                       "2024-03-14 11:11:00", "--script", dir.path() + "/s.txt"});
}

long GdiObjects(const std::string& statsLine) {
    size_t at = statsLine.find("gdi_objects=");
    return at == std::string::npos ? -1 : std::strtol(statsLine.c_str() + at + 12, nullptr, 10);
}

// The object count of a run with the installed Digit1.bmp, for comparison.
long GdiObjectsWithTheInstalledImage() {
    static long count = [] {
        TempDir dir("digit-good");
        std::string error;
        EXPECT_TRUE(InstallDevice(dir.path(), "", error)) << error;
        WriteFile(dir.path() + "/s.txt", "wait 1m\nstats\nquit\n");
        RunResult r = RunProcess({TodayHost(), "run", "--root", dir.path(), "--headless", "--clock",
                                  "2024-03-14 11:11:00", "--script", dir.path() + "/s.txt"});
        for (const std::string& line : Lines(r.out))
            if (line.rfind("stats ", 0) == 0) return GdiObjects(line);
        return -1L;
    }();
    return count;
}

TEST_P(BadDigitImage, IsUsedOnlyWhenReadWholeAndWithinTheBound) {
    TempDir dir("digit");
    RunResult r = RunWithDigitOne(dir, GetParam().bytes);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    long objects = -1;
    for (const std::string& line : Lines(r.out))
        if (line.rfind("stats ", 0) == 0) objects = GdiObjects(line);
    const long installed = GdiObjectsWithTheInstalledImage();
    ASSERT_GT(installed, 0);
    EXPECT_EQ(objects, GetParam().used ? installed : installed - 1);
}

TEST_P(BadDigitImage, ItemPaintsOnWithoutLeaking) {
    TempDir dir("digit");
    std::string error;
    ASSERT_TRUE(InstallDevice(dir.path(), "", error)) << error;
    WriteFile(InstallFolder(dir.path()) + "/Digit1.bmp", GetParam().bytes);
    // 11:11 shows the image four times; two minutes (some fifty paints) later the counts
    // must be as they were.
    WriteFile(dir.path() + "/s.txt",
              "wait 1m\nstats\nwait 2m\nstats\nshot " + dir.path() + "/shot.png\nquit\n");
    RunResult r = RunProcess({TodayHost(), "run", "--root", dir.path(), "--headless", "--clock",
                              "2024-03-14 11:11:00", "--script", dir.path() + "/s.txt"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> stats;
    std::vector<long> paints;
    for (const std::string& line : Lines(r.out)) {
        if (line.rfind("stats ", 0) != 0) continue;
        stats.push_back(line.substr(line.find(" gdi_objects")));
        paints.push_back(std::strtol(line.c_str() + line.find("paints=") + 7, nullptr, 10));
    }
    ASSERT_EQ(stats.size(), 2u) << r.out;
    EXPECT_EQ(stats[0], stats[1]);
    std::printf("[ observed ] %s: %ld paints in a run of %.2f s;%s\n", GetParam().name, paints[1],
                r.seconds, stats[1].c_str());
}

std::vector<DigitCase> DigitCases() {
    const std::string good = WhiteBmp(20, 33);
    std::string claimsHuge = good.substr(0, 200);
    // Width and height of 60000 in a file of 200 bytes.
    for (int at : {18, 22}) {
        claimsHuge[size_t(at)] = char(0x60);
        claimsHuge[size_t(at) + 1] = char(0xEA);
        claimsHuge[size_t(at) + 2] = 0;
        claimsHuge[size_t(at) + 3] = 0;
    }
    return {
        {"truncated_to_half", good.substr(0, good.size() / 2), false},
        {"header_only", good.substr(0, 54), false},
        {"claims_60000_square", claimsHuge, false},
        {"largest_used_256_square", WhiteBmp(256, 256), true},
        {"oversized_257_wide", WhiteBmp(257, 33), false},
        {"oversized_1000_square", WhiteBmp(1000, 1000), false},
        {"oversized_4096_by_4000", WhiteBmp(4096, 4000), false},
        {"empty_file", "", false},
    };
}

INSTANTIATE_TEST_SUITE_P(Digit1, BadDigitImage, ::testing::ValuesIn(DigitCases()),
                         kb::test::CaseName());

}  // namespace

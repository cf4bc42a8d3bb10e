// todayhost and the device's registry file from outside: a registry that is not one (the
// run, the export and the import refuse it and say why), a Today screen that starts while
// another program holds the registry's write lock, and registry.db alone as a backup.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>

#include "HostDevice.h"
#include "CaseNames.h"

namespace fs = std::filesystem;

namespace {

using namespace kb::test;

const char kRegHeader[] = "Windows Registry Editor Version 5.00\n\n";

struct BadFile {
    const char* name;
    void (*make)(const std::string& path);
};

using kb::test::PrintTo;

void Garbage(const std::string& path) {
    std::string bytes(8192, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 131 + 7);
    kb::test::WriteFile(path, bytes);
}

void CutInHalf(const std::string& path) {
    std::string bytes = kb::test::ReadFile(path);
    kb::test::WriteFile(path, bytes.substr(0, bytes.size() / 2));
}

void Folder(const std::string& path) {
    fs::remove(path);
    fs::create_directories(path);
}

void Fifo(const std::string& path) {
    fs::remove(path);
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
}

class BadRegistry : public testing::TestWithParam<BadFile> {};

TEST_P(BadRegistry, RunExportAndImportSayWhatIsWrongAndFail) {
    // A device whose registry holds a large value, so that the file has many pages.
    std::string padding = "\"Padding\"=hex:aa";
    for (int i = 1; i < 40000; ++i) padding += ",aa";
    HostDeviceOptions options;
    options.regLines = {padding};
    HostDevice device(options);
    const std::string db = device.root() + "/registry.db";
    ASSERT_GT(fs::file_size(db), 40000u);
    GetParam().make(db);

    kb::test::HostRun run = device.Run("wait 1s\nquit\n");
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find(db), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("testitem init"), std::string::npos) << "the item was started";

    kb::test::HostRun exported = kb::test::Run({"reg", "export", "-", "--root", device.root()});
    EXPECT_EQ(exported.exitCode, 1) << exported.err;
    EXPECT_NE(exported.err.find(db), std::string::npos) << exported.err;
    EXPECT_TRUE(exported.out.empty()) << exported.out;

    kb::test::HostRun imported =
        kb::test::Run({"reg", "import", "-", "--root", device.root()},
                      std::string(kRegHeader) + "[HKEY_LOCAL_MACHINE\\X]\n\"A\"=dword:1\n");
    EXPECT_EQ(imported.exitCode, 1) << imported.err;
    EXPECT_NE(imported.err.find(db), std::string::npos) << imported.err;
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadRegistry,
    testing::ValuesIn(std::vector<BadFile>{
        {"Garbage", Garbage}, {"CutInHalf", CutInHalf}, {"Folder", Folder}, {"Fifo", Fifo}}),
    kb::test::CaseName());

TEST(HostRegistry, TheTodayScreenStartsWhileAnotherProgramWrites) {
    HostDevice device;
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2((device.root() + "/registry.db").c_str(), &other,
                              SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    // The write lock held, with a change not yet committed, as during a long import; the
    // change is larger than the other's page cache, so it is written out before the commit.
    ASSERT_EQ(sqlite3_exec(other,
                           "BEGIN IMMEDIATE; DELETE FROM vals; INSERT INTO vals(key, name, "
                           "folded, type, data) VALUES(1, 'big', 'big', 3, zeroblob(20000000));",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    kb::test::HostRun run = device.Run("wait 1s\nquit\n");
    sqlite3_exec(other, "ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close_v2(other);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("testitem init"), std::string::npos) << run.out << run.err;
}

// registry.db copied on its own (as a backup takes it) into a device of its own.
std::string ExportOfACopy(const std::string& root) {
    kb::test::TempDir copy("kb-regcopy");
    kb::test::WriteFile(copy / "device.ini", kb::test::ReadFile(root + "/device.ini"));
    fs::copy_file(root + "/registry.db", copy / "registry.db");
    kb::test::HostRun r = kb::test::Run({"reg", "export", "-", "--root", copy.path()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

TEST(HostRegistry, TheDatabaseFileAloneHoldsEveryValue) {
    HostDevice device;  // its item key was imported
    EXPECT_NE(ExportOfACopy(device.root()).find("\"DLL\"=\"\\\\Windows\\\\testitem.dll\""),
              std::string::npos);

    kb::test::TempDir dir("kb-reginstall");
    ASSERT_EQ(kb::test::Run({"install", "--root", dir.path()}).exitCode, 0);
    const std::string installed = ExportOfACopy(dir.path());
    EXPECT_NE(installed.find("\"Installation\"=\"\\\\Program Files\\\\Korbintal\""),
              std::string::npos)
        << installed;
    EXPECT_NE(installed.find("\"ColorToday\"=\"255 000 000\""), std::string::npos) << installed;
}

}  // namespace

// The registry beside other writers and readers, its database file on its own, and files
// that are not a registry: reads beside a writer, bounded writes that fail and say so, the
// journal folded back at close, read-only files, damaged files, and enumeration.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ScratchDevice.h"
#include "ValueBytes.h"
#include "Settings.h"
#include "registry/ReadBatch.h"
#include "registry/RegText.h"
#include "registry/RegistryStore.h"
#include "regsave.h"
#include "winreg.h"
#include "CaseNames.h"

namespace fs = std::filesystem;
using kb::test::ScratchDevice;
using kb::test::SetValue;
using kb::test::Utf16Bytes;

namespace {

const WCHAR kPath[] = TEXT("Software\\Ostravel\\Korbintal");

// The settings the installer writes, with a clock path of the user's own.
void InstallSettings() {
    SetValue(kPath, TEXT("Clock"), REG_SZ, Utf16Bytes(u"\\My\\clock.exe"));
    SetValue(kPath, TEXT("ColorToday"), REG_SZ, Utf16Bytes(u"018 052 255"));
    SetValue(kPath, TEXT("Seconds"), REG_DWORD, std::string("\x01\0\0\0", 4));
}

// A second connection to the device's database, as another process has it.
class OtherConnection {
public:
    explicit OtherConnection(const std::string& path) {
        sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr);
    }
    ~OtherConnection() { sqlite3_close_v2(db_); }
    bool Exec(const char* sql) {
        return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    }

private:
    sqlite3* db_ = nullptr;
};

TEST(RegistryBesideAWriter, ReadsGoOnAndWritesFailAfterTheWait) {
    ScratchDevice device;
    InstallSettings();
    // This process opens the registry afresh while the other writes, as a program does
    // that starts during a long import.
    ce::registry::CloseConnection();
    OtherConnection other(ce::registry::DatabasePath());
    // The other holds the write lock with a change of its own not yet committed, as a long
    // `reg import` does.
    ASSERT_TRUE(other.Exec("BEGIN IMMEDIATE;"));
    // A change larger than the other's page cache, which it must write out before it
    // commits: with a rollback journal that would lock every reader out.
    ASSERT_TRUE(other.Exec("UPDATE vals SET data = zeroblob(20000000) WHERE name = 'Seconds';"));

    ItemSettings settings = {};
    EXPECT_EQ(ReadSettings(settings, false), SettingsDone);
    EXPECT_EQ(std::u16string(settings.Clock), u"\\My\\clock.exe");
    EXPECT_EQ(settings.ColorToday.Blue, 255);
    EXPECT_EQ(settings.Seconds, 1);  // the committed value, not the other's change

    // Writes wait for the lock a bounded time, then fail and say so.
    HKEY key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPath, 0, 0, &key), ERROR_SUCCESS);
    const BYTE zero[4] = {0, 0, 0, 0};
    EXPECT_EQ(RegSetValueExW(key, TEXT("UserDays"), 0, REG_DWORD, zero, 4), ERROR_CANTWRITE);
    RegCloseKey(key);
    settings.Seconds = 0;
    EXPECT_EQ(WriteSettings(settings), SettingsFailed);

    ASSERT_TRUE(other.Exec("ROLLBACK;"));
    ItemSettings after = {};
    EXPECT_EQ(ReadSettings(after, false), SettingsDone);
    EXPECT_EQ(after.Seconds, 1);
    EXPECT_EQ(WriteSettings(settings), SettingsDone);
}

DWORD QuerySeconds(HKEY key) {
    DWORD value = 0, size = sizeof value;
    EXPECT_EQ(RegQueryValueExW(key, TEXT("Seconds"), nullptr, nullptr,
                               reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    return value;
}

// The reads of one turn share one snapshot and what it found; another process's commit is
// seen from the next turn on, and this process's own writes at once. The second turn finds
// the files unwritten and begins with what the first found, without a transaction.
TEST(RegistryReadTurn, SeesOtherWritersNextTurnAndItsOwnWritesAtOnce) {
    ScratchDevice device;
    InstallSettings();
    OtherConnection other(ce::registry::DatabasePath());
    HKEY key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPath, 0, 0, &key), ERROR_SUCCESS);
    EXPECT_EQ(QuerySeconds(key), 1u);
    RegCloseKey(key);

    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPath, 0, 0, &key), ERROR_SUCCESS);
    EXPECT_EQ(QuerySeconds(key), 1u);
    // A value the first turn did not read comes from the database.
    WCHAR color[32] = {};
    DWORD size = sizeof color;
    EXPECT_EQ(RegQueryValueExW(key, TEXT("ColorToday"), nullptr, nullptr,
                               reinterpret_cast<BYTE*>(color), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(color), u"018 052 255");
    ASSERT_TRUE(other.Exec("UPDATE vals SET data = x'02000000' WHERE name = 'Seconds';"));
    EXPECT_EQ(QuerySeconds(key), 1u);  // the same turn
    RegCloseKey(key);

    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPath, 0, 0, &key), ERROR_SUCCESS);
    EXPECT_EQ(QuerySeconds(key), 2u);
    const BYTE three[4] = {3, 0, 0, 0};
    ASSERT_EQ(RegSetValueExW(key, TEXT("Seconds"), 0, REG_DWORD, three, 4), ERROR_SUCCESS);
    EXPECT_EQ(QuerySeconds(key), 3u);
    ASSERT_EQ(RegDeleteValueW(key, TEXT("Seconds")), ERROR_SUCCESS);
    size = 0;
    EXPECT_EQ(RegQueryValueExW(key, TEXT("Seconds"), nullptr, nullptr, nullptr, &size),
              ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);

    // A key that another process deleted is gone from the next turn on.
    ASSERT_TRUE(
        other.Exec("DELETE FROM vals WHERE key IN (SELECT id FROM keys WHERE "
                   "name = 'Korbintal'); DELETE FROM keys WHERE name = 'Korbintal';"));
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPath, 0, 0, &key), ERROR_FILE_NOT_FOUND);
    SetValue(kPath, TEXT("Seconds"), REG_DWORD, std::string("\x04\0\0\0", 4));
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPath, 0, 0, &key), ERROR_SUCCESS);
    EXPECT_EQ(QuerySeconds(key), 4u);
    RegCloseKey(key);
}

TEST(RegistryLockedForReading, ReportsAFailureNotAMissingKey) {
    ScratchDevice device;
    InstallSettings();
    ce::registry::CloseConnection();
    OtherConnection other(ce::registry::DatabasePath());
    // A connection in exclusive locking mode that has written keeps every reader out, so
    // this process cannot even open the registry.
    ASSERT_TRUE(other.Exec("PRAGMA locking_mode=EXCLUSIVE;"));
    ASSERT_TRUE(other.Exec("BEGIN IMMEDIATE;"));
    ASSERT_TRUE(other.Exec("UPDATE vals SET data = x'00' WHERE name = 'Seconds';"));
    ASSERT_TRUE(other.Exec("COMMIT;"));

    HKEY key = nullptr;
    LONG r = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPath, 0, 0, &key);
    EXPECT_NE(r, ERROR_SUCCESS);
    EXPECT_NE(r, ERROR_FILE_NOT_FOUND);
    ItemSettings settings = {};
    settings.Seconds = 7;
    EXPECT_EQ(ReadSettings(settings, false), SettingsFailed);
    EXPECT_EQ(settings.Seconds, 7);
}

// ---- The database file alone ---------------------------------------------------------

TEST(RegistryFile, HoldsEveryValueAfterTheConnectionCloses) {
    ScratchDevice device;
    InstallSettings();
    ce::registry::CloseConnection();
    const std::string copy = device.Root() + "/copy";
    fs::create_directories(copy);
    fs::copy_file(ce::registry::DatabasePath(), copy + "/registry.db");
    EXPECT_FALSE(fs::exists(copy + "/registry.db-wal"));

    ce::InitDevice(copy);
    ItemSettings settings = {};
    EXPECT_EQ(ReadSettings(settings, false), SettingsDone);
    EXPECT_EQ(std::u16string(settings.Clock), u"\\My\\clock.exe");
    EXPECT_EQ(settings.Seconds, 1);
}

TEST(RegistryFile, ImportIsInTheDatabaseFileAtOnce) {
    ScratchDevice device;
    std::string error;
    ASSERT_TRUE(ce::registry::ImportRegText(
        "Windows Registry Editor Version 5.00\n\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Ostravel\\Korbintal]\n\"Seconds\"=dword:00000001\n",
        error))
        << error;
    // The connection stays open; the copy is taken as a backup would take it.
    std::error_code ec;
    const auto walSize = fs::file_size(ce::registry::DatabasePath() + "-wal", ec);
    EXPECT_TRUE(ec || walSize == 0) << walSize;
    const std::string copy = device.Root() + "/copy";
    fs::create_directories(copy);
    fs::copy_file(ce::registry::DatabasePath(), copy + "/registry.db");
    ce::InitDevice(copy);
    ItemSettings settings = {};
    EXPECT_EQ(ReadSettings(settings, false), SettingsDone);
    EXPECT_EQ(settings.Seconds, 1);
}

// ---- The file replaced, saves ---------------------------------------------------------

DWORD QueryNumber(const WCHAR* name) {
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPath, 0, 0, &key) != ERROR_SUCCESS) return 0xFFFFFFFF;
    DWORD value = 0, size = sizeof value;
    if (RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) !=
        ERROR_SUCCESS)
        value = 0xFFFFFFFF;
    RegCloseKey(key);
    return value;
}

// A number value of the settings key as a file holds it, read by a connection of its own;
// 0xFFFFFFFF when it is not there.
DWORD NumberInFile(const std::string& path, const char* name) {
    sqlite3* db = nullptr;
    DWORD value = 0xFFFFFFFF;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "SELECT data FROM vals WHERE name = ?1;", -1, &s, nullptr);
        sqlite3_bind_text(s, 1, name, -1, SQLITE_STATIC);
        if (sqlite3_step(s) == SQLITE_ROW && sqlite3_column_bytes(s, 0) == 4)
            std::memcpy(&value, sqlite3_column_blob(s, 0), 4);
        sqlite3_finalize(s);
    }
    sqlite3_close_v2(db);
    return value;
}

void SetNumber(const WCHAR* name, DWORD value) {
    SetValue(kPath, name, REG_DWORD, std::string(reinterpret_cast<const char*>(&value), 4));
}

// A backup put back with mv while the program has the registry open: from its next turn
// the program reads the file that is at the path now, and writes go there, never into the
// file that was replaced. A key opened before names a key of the file that went.
TEST(RegistryFileReplaced, TheFileAtThePathIsReadAndWrittenFromTheNextTurn) {
    ScratchDevice device;
    SetNumber(TEXT("Seconds"), 1);
    ce::registry::Checkpoint();
    const std::string path = ce::registry::DatabasePath();
    fs::copy_file(path, device.Root() + "/backup.db");
    SetNumber(TEXT("Seconds"), 2);
    ce::registry::Checkpoint();
    EXPECT_EQ(QueryNumber(TEXT("Seconds")), 2u);
    HKEY before;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPath, 0, 0, &before), ERROR_SUCCESS);
    ce::registry::EndReadBatch();  // the turn ends with the key still open
    // The file open is kept under another name, to see that it is never written again.
    ASSERT_EQ(link(path.c_str(), (device.Root() + "/replaced.db").c_str()), 0);
    ASSERT_EQ(rename((device.Root() + "/backup.db").c_str(), path.c_str()), 0);

    EXPECT_EQ(QueryNumber(TEXT("Seconds")), 1u);
    SetNumber(TEXT("UserDays"), 7);
    EXPECT_EQ(QueryNumber(TEXT("UserDays")), 7u);
    const BYTE three[4] = {3, 0, 0, 0};
    EXPECT_EQ(RegSetValueExW(before, TEXT("Seconds"), 0, REG_DWORD, three, 4), ERROR_KEY_DELETED);
    RegCloseKey(before);
    ce::registry::CloseConnection();
    EXPECT_EQ(NumberInFile(path, "UserDays"), 7u);
    EXPECT_EQ(NumberInFile(path, "Seconds"), 1u);
    EXPECT_EQ(NumberInFile(device.Root() + "/replaced.db", "UserDays"), 0xFFFFFFFFu);
    EXPECT_EQ(NumberInFile(device.Root() + "/replaced.db", "Seconds"), 2u);
}

// A save is stored whole or not at all.
struct SaveCase {
    const char* name;
    bool commit;
    bool failAWrite;     // one write of the save fails (a value larger than SQLite takes)
    bool replaceBefore;  // another file is put at the path before the save ends
    LONG ended;          // what RegEndSave gives
    bool stored;
};

using kb::test::PrintTo;

class RegistrySave : public testing::TestWithParam<SaveCase> {};

TEST_P(RegistrySave, StoresEveryWriteOrNone) {
    const SaveCase& c = GetParam();
    ScratchDevice device;
    SetNumber(TEXT("Seconds"), 1);
    SetNumber(TEXT("UserDays"), 1);
    ce::registry::Checkpoint();
    const std::string path = ce::registry::DatabasePath();
    // The file that may take the registry's place holds Seconds 9.
    const std::string other = device.Root() + "/other.db";
    fs::copy_file(path, other);
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(other.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "UPDATE vals SET data = x'09000000' WHERE name = 'Seconds';",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close_v2(db);
    }
    ASSERT_EQ(RegBeginSave(), ERROR_SUCCESS);
    EXPECT_EQ(RegBeginSave(), ERROR_BUSY);
    HKEY key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPath, 0, 0, &key), ERROR_SUCCESS);
    const BYTE two[4] = {2, 0, 0, 0};
    EXPECT_EQ(RegSetValueExW(key, TEXT("Seconds"), 0, REG_DWORD, two, 4), ERROR_SUCCESS);
    // Reads inside the save see its writes.
    EXPECT_EQ(QueryNumber(TEXT("Seconds")), 2u);
    if (c.failAWrite) {
        sqlite3_limit(ce::registry::Connection(), SQLITE_LIMIT_LENGTH, 100);
        const std::string big(200, 'x');
        EXPECT_EQ(RegSetValueExW(key, TEXT("Big"), 0, REG_BINARY,
                                 reinterpret_cast<const BYTE*>(big.data()), DWORD(big.size())),
                  ERROR_CANTWRITE);
        sqlite3_limit(ce::registry::Connection(), SQLITE_LIMIT_LENGTH, 1000000000);
    }
    EXPECT_EQ(RegSetValueExW(key, TEXT("UserDays"), 0, REG_DWORD, two, 4), ERROR_SUCCESS);
    RegCloseKey(key);
    if (c.replaceBefore) {
        ASSERT_EQ(rename(other.c_str(), path.c_str()), 0);
    }
    EXPECT_EQ(RegEndSave(c.commit), c.ended);
    EXPECT_EQ(RegEndSave(TRUE), ERROR_INVALID_FUNCTION);
    // What is read from now on is the file at the path.
    const DWORD seconds = c.stored ? 2 : c.replaceBefore ? 9 : 1;
    EXPECT_EQ(QueryNumber(TEXT("Seconds")), seconds);
    ce::registry::CloseConnection();
    EXPECT_EQ(NumberInFile(path, "Seconds"), seconds);
    EXPECT_EQ(NumberInFile(path, "UserDays"), c.stored ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, RegistrySave,
                         testing::ValuesIn(std::vector<SaveCase>{
                             {"Committed", true, false, false, ERROR_SUCCESS, true},
                             {"Dropped", false, false, false, ERROR_SUCCESS, false},
                             {"AWriteFailed", true, true, false, ERROR_CANTWRITE, false},
                             {"FileReplacedBeforeTheCommit", true, false, true, ERROR_CANTWRITE,
                              false},
                         }),
                         kb::test::CaseName());

// ---- Read-only files -----------------------------------------------------------------

// Runs check in a child process that cannot write registry.db (as root: the user nobody,
// whom permissions bind); the child's exit code is 0 when every check held.
int WithoutWriteAccess(const ScratchDevice& device, bool folderWritable, int (*check)()) {
    ce::registry::CloseConnection();
    const fs::perms readAndEnter = fs::perms::owner_read | fs::perms::owner_exec |
                                   fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(device.Root(), folderWritable ? fs::perms::all : readAndEnter);
    fs::permissions(ce::registry::DatabasePath(),
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    pid_t pid = fork();
    if (pid == 0) {
        constexpr uid_t kNobody = 65534;
        if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(125);
        _exit(check());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    fs::permissions(device.Root(), fs::perms::owner_all);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class ReadOnlyRegistry : public testing::TestWithParam<bool> {};

// A read-only registry.db, in a folder that may be written (its journal can be made beside
// it) or not (a read-only medium).
TEST_P(ReadOnlyRegistry, IsReadAndRefusesWrites) {
    ScratchDevice device;
    InstallSettings();
    EXPECT_EQ(WithoutWriteAccess(
                  device, GetParam(),
                  [] {
                      ItemSettings s = {};
                      if (ReadSettings(s, false) != SettingsDone) return 1;
                      if (s.Seconds != 1) return 2;
                      HKEY key;
                      if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPath, 0, 0, &key)) return 3;
                      const BYTE zero[4] = {};
                      if (RegSetValueExW(key, TEXT("Seconds"), 0, REG_DWORD, zero, 4) !=
                          ERROR_ACCESS_DENIED)
                          return 4;
                      std::string text, error;
                      if (!ce::registry::ExportRegText(text, error)) return 5;
                      if (text.find("\"Seconds\"=dword:00000001") == std::string::npos) return 6;
                      if (ce::registry::ImportRegText("Windows Registry Editor Version 5.00\n\n"
                                                      "[HKEY_LOCAL_MACHINE\\X]\n\"A\"=dword:1\n",
                                                      error) ||
                          error.empty())
                          return 7;
                      return 0;
                  }),
              0);
}

INSTANTIATE_TEST_SUITE_P(Folders, ReadOnlyRegistry, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "InAWritableFolder"
                                                           : "InAReadOnlyFolder");
                         });

// ---- Files that are not a registry ---------------------------------------------------

struct BadFileCase {
    const char* label;
    void (*make)(const std::string& path);
    const char* said;  // part of the error
};

void Garbage(const std::string& path) {
    std::string bytes(8192, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 131 + 7);
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

// A registry of several pages (one large value), cut in half.
void Truncated(const std::string& path) {
    SetValue(kPath, TEXT("Large"), REG_BINARY, std::string(20000, 'x'));
    ce::registry::CloseConnection();
    ASSERT_EQ(truncate(path.c_str(), off_t(fs::file_size(path) / 2)), 0);
}

void Folder(const std::string& path) {
    fs::create_directories(path);
}

void Fifo(const std::string& path) {
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
}

const BadFileCase kBadFiles[] = {
    {"Garbage", Garbage, "damaged or not a database"},
    {"CutInHalf", Truncated, "damaged or not a database"},
    {"Folder", Folder, "not a regular file"},
    {"Fifo", Fifo, "not a regular file"},
};

class BadRegistryFile : public testing::TestWithParam<BadFileCase> {};

TEST_P(BadRegistryFile, IsRefusedWithAClearError) {
    const BadFileCase& c = GetParam();
    ScratchDevice device;
    InstallSettings();
    const std::string path = ce::registry::DatabasePath();
    if (c.make != Truncated) {
        ce::registry::CloseConnection();
        fs::remove(path);
    }
    c.make(path);
    std::string error;
    EXPECT_FALSE(ce::registry::CheckOpen(error));
    EXPECT_NE(error.find(c.said), std::string::npos) << error;
    EXPECT_NE(error.find(path), std::string::npos) << error;
    HKEY key = nullptr;
    LONG r = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPath, 0, 0, &key);
    EXPECT_EQ(r, ERROR_CANTOPEN);
    ItemSettings settings = {};
    EXPECT_EQ(ReadSettings(settings, false), SettingsFailed);
    std::string text;
    EXPECT_FALSE(ce::registry::ExportRegText(text, error));
    EXPECT_FALSE(ce::registry::ImportRegText("Windows Registry Editor Version 5.00\n", error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Cases, BadRegistryFile, testing::ValuesIn(kBadFiles),
                         [](const testing::TestParamInfo<BadFileCase>& info) {
                             return std::string(info.param.label);
                         });

// ---- Large values --------------------------------------------------------------------

TEST(LargeValue, ASizeQueryOrASmallBufferFetchesNoneOfIt) {
    ScratchDevice device;
    const std::string large(16 << 20, 'c');
    SetValue(kPath, TEXT("Clock"), REG_SZ, large);
    HKEY key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPath, 0, 0, &key), ERROR_SUCCESS);
    BYTE buffer[520];
    DWORD size = sizeof buffer, type = 0;
    sqlite3_int64 before = sqlite3_memory_used();
    ASSERT_GT(before, 0) << "SQLite keeps no memory statistics here";
    sqlite3_memory_highwater(1);
    EXPECT_EQ(RegQueryValueExW(key, TEXT("Clock"), nullptr, &type, buffer, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, large.size());
    size = 0;
    EXPECT_EQ(RegQueryValueExW(key, TEXT("Clock"), nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, large.size());
    // What SQLite held at its peak: its page cache and statements, not the 16 MB.
    EXPECT_LT(sqlite3_memory_highwater(0) - before, sqlite3_int64(4 << 20));
    // A buffer that takes it gets it whole.
    std::string whole(large.size(), '\0');
    size = DWORD(whole.size());
    EXPECT_EQ(RegQueryValueExW(key, TEXT("Clock"), nullptr, &type,
                               reinterpret_cast<BYTE*>(whole.data()), &size),
              ERROR_SUCCESS);
    EXPECT_TRUE(whole == large);
    RegCloseKey(key);
}

// ---- Deep trees ----------------------------------------------------------------------

// A chain of keys "k" under HKEY_CURRENT_USER, made through the store (as an older registry
// or another tool could hold it): past what the calls and the import allow.
int64_t MakeChain(size_t depth) {
    sqlite3* db = ce::registry::Connection();
    ce::registry::Transaction t(db);
    int64_t id = ce::registry::RootId(db, 1);
    for (size_t i = 0; i < depth; ++i)
        if (ce::registry::CreateChild(db, id, u"k", id, nullptr) != ce::registry::Status::Ok)
            return 0;
    return t.Commit() ? id : 0;
}

struct WalkResult {
    bool exported = false;
    size_t keyLines = 0;
    bool deleted = false;
};

void* WalkAndDelete(void* arg) {
    auto* result = static_cast<WalkResult*>(arg);
    std::string text, error;
    result->exported = ce::registry::ExportRegText(text, error);
    for (size_t at = text.find("\n[HKEY_CURRENT_USER"); at != std::string::npos;
         at = text.find("\n[HKEY_CURRENT_USER", at + 1))
        ++result->keyLines;
    sqlite3* db = ce::registry::Connection();
    int64_t top = 0;
    result->deleted = ce::registry::FindChild(db, ce::registry::RootId(db, 1), u"k", top) ==
                          ce::registry::Status::Ok &&
                      ce::registry::DeleteKeyTree(db, top) == ce::registry::Status::Ok;
    return nullptr;
}

TEST(DeepTree, IsExportedAndDeletedOnASmallStack) {
    ScratchDevice device;
    constexpr size_t kDepth = 5000;
    ASSERT_NE(MakeChain(kDepth), 0);
    // 256 KiB of stack: a walk that recursed once a level would run out of it long before
    // 5000 levels.
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256 << 10);
    WalkResult result;
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, WalkAndDelete, &result), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_TRUE(result.exported);
    EXPECT_EQ(result.keyLines, kDepth);
    EXPECT_TRUE(result.deleted);
    HKEY key;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, TEXT("k"), 0, 0, &key), ERROR_FILE_NOT_FOUND);
}

TEST(DeepTree, CreateStopsAtTheBound) {
    ScratchDevice device;
    std::u16string path;
    for (size_t i = 0; i < ce::registry::MaxKeyDepth; ++i) path += i ? u"\\k" : u"k";
    HKEY key;
    ASSERT_EQ(
        RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, 0, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    HKEY deeper;
    EXPECT_EQ(RegCreateKeyExW(key, TEXT("one-more"), 0, nullptr, 0, 0, nullptr, &deeper, nullptr),
              ERROR_INVALID_PARAMETER);
    RegCloseKey(key);
}

// ---- Enumeration ---------------------------------------------------------------------

TEST(Enumerate, KeysInNameOrderValuesInTheOrderMade) {
    ScratchDevice device;
    for (const WCHAR* sub : {TEXT("Items\\beta"), TEXT("Items\\Alpha"), TEXT("Items\\gamma")})
        SetValue(sub, TEXT("DLL"), REG_SZ, Utf16Bytes(u"x"));
    SetValue(TEXT("Items"), TEXT("Zed"), REG_DWORD, std::string("\x02\0\0\0", 4));
    SetValue(TEXT("Items"), TEXT("Abc"), REG_BINARY, std::string("\x01\x02\x03", 3));
    HKEY items;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, TEXT("Items"), 0, 0, &items), ERROR_SUCCESS);

    std::vector<std::u16string> keys;
    for (DWORD i = 0;; ++i) {
        WCHAR name[32];
        DWORD length = 32;
        LONG r = RegEnumKeyExW(items, i, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (r == ERROR_NO_MORE_ITEMS) break;
        ASSERT_EQ(r, ERROR_SUCCESS);
        ASSERT_EQ(length, std::u16string(name).size());
        keys.push_back(name);
    }
    EXPECT_EQ(keys, (std::vector<std::u16string>{u"Alpha", u"beta", u"gamma"}));
    WCHAR small[5];
    DWORD length = 5;  // "Alpha" and its terminator need 6
    EXPECT_EQ(RegEnumKeyExW(items, 0, small, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_MORE_DATA);

    WCHAR name[32];
    DWORD nameLength = 32, type = 0, size = 0;
    BYTE data[8];
    ASSERT_EQ(RegEnumValueW(items, 0, name, &nameLength, nullptr, &type, nullptr, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(name), u"Zed");
    EXPECT_EQ(type, DWORD(REG_DWORD));
    EXPECT_EQ(size, 4u);
    nameLength = 32;
    size = 2;
    EXPECT_EQ(RegEnumValueW(items, 1, name, &nameLength, nullptr, &type, data, &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, 3u);
    nameLength = 32;
    size = sizeof data;
    ASSERT_EQ(RegEnumValueW(items, 1, name, &nameLength, nullptr, &type, data, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(name), u"Abc");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), "\x01\x02\x03");
    nameLength = 32;
    EXPECT_EQ(RegEnumValueW(items, 2, name, &nameLength, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    RegCloseKey(items);
}

}  // namespace

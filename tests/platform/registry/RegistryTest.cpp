// Tests of the registry API: keys, values, sizes, types and bytes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "ScratchDevice.h"
#include "registry/RegText.h"
#include "winreg.h"

namespace {

using namespace kb::test;

// Runs the registry calls against a scratch device and checks what comes back. The fixture creates
// one key before each test and closes it afterwards; most tests write raw bytes through Set, then
// read them with RegQueryValueExW, whose size argument is both the room offered and the size
// reported. Further devices made inside a test show that keys and handles belong to one device.
// The last test forks, so that two processes write and read one value at the same time.
const WCHAR kPath[] = TEXT("Software\\Ostravel\\Korbintal");

class Registry : public testing::Test {
protected:
    void SetUp() override {
        DWORD disposition = 0;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kPath, 0, nullptr, 0, 0, nullptr, &key_,
                                  &disposition),
                  ERROR_SUCCESS);
        // A newly created key shows that no values of an earlier test are left on this device.
        EXPECT_EQ(disposition, DWORD(REG_CREATED_NEW_KEY));
    }
    void TearDown() override { RegCloseKey(key_); }
    // The byte count is passed as it is, without adding a terminator, so a test decides whether a
    // text value ends in a zero. A failed assertion leaves only Set; the calling test goes on.
    void Set(const WCHAR* name, DWORD type, const std::string& bytes) {
        ASSERT_EQ(RegSetValueExW(key_, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                                 DWORD(bytes.size())),
                  ERROR_SUCCESS);
    }

    // Built with the fixture before SetUp and destroyed after TearDown, so the key is opened and
    // closed while its device exists.
    ScratchDevice device_;
    HKEY key_ = nullptr;
};

TEST_F(Registry, KeysAndValueNamesIgnoreCase) {
    // The explicit length 2 keeps the terminator, since a std::string made from the bare literal
    // would stop at the zero.
    Set(TEXT("ColorWend"), REG_SZ, std::string("a\0", 2));
    HKEY other;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, TEXT("SOFTWARE\\ostravel\\KORBINTAL"), 0, nullptr,
                              0, 0, nullptr, &other, &disposition),
              ERROR_SUCCESS);
    // Every part of the path differs in case from kPath, so opening rather than creating shows
    // that the whole path ignores case.
    EXPECT_EQ(disposition, DWORD(REG_OPENED_EXISTING_KEY));
    BYTE data[8];
    DWORD size = sizeof data;
    DWORD type = 0;
    EXPECT_EQ(RegQueryValueExW(other, TEXT("colorwend"), nullptr, &type, data, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, DWORD(REG_SZ));
    EXPECT_EQ(size, 2u);
    // Setting under another spelling replaces the value and keeps the first spelling.
    ASSERT_EQ(RegSetValueExW(other, TEXT("COLORWEND"), 0, REG_BINARY, data, 1), ERROR_SUCCESS);
    RegCloseKey(other);
    // The byte set last is data[0], still the 'a' that the query copied, hence hex:61. The key
    // likewise shows the spelling it was created with.
    const std::string text = ce::registry::ExportRegText();
    EXPECT_NE(
        text.find("[HKEY_LOCAL_MACHINE\\Software\\Ostravel\\Korbintal]\n\"ColorWend\"=hex:61\n"),
        std::string::npos)
        << text;
}

struct QueryCase {
    const char* label;
    bool withData;
    // Goes into the size argument before the call, as the room claimed for the data.
    DWORD offered;
    LONG result;
    // The full size of the value, expected even when the call fails, so that a caller can allocate
    // and ask again.
    DWORD reportedSize;
    bool copied;
};

// The stored value has six bytes, so 5 is the largest offer that must fail and 6 the smallest that
// must succeed. Without a data pointer the offer does not matter.
const QueryCase kQueryCases[] = {
    {"SizeOnly", false, 0, ERROR_SUCCESS, 6, false},
    {"SizeOnlyWhateverOffered", false, 2, ERROR_SUCCESS, 6, false},
    {"OneByteShort", true, 5, ERROR_MORE_DATA, 6, false},
    {"NoRoomAtAll", true, 0, ERROR_MORE_DATA, 6, false},
    {"Exact", true, 6, ERROR_SUCCESS, 6, true},
    {"Larger", true, 100, ERROR_SUCCESS, 6, true},
};

class QuerySize : public Registry, public testing::WithParamInterface<QueryCase> {};

TEST_P(QuerySize, CopiesAllOrNothing) {
    const QueryCase& c = GetParam();
    // The length 6 keeps the zeros inside the literal; without it the string would end after the
    // first byte.
    Set(TEXT("Value"), REG_BINARY, std::string("\x01\0\x02\0\x03\xFF", 6));
    BYTE buffer[128];
    // The value holds no 0xEE, so each byte that the call writes shows up against this filling.
    memset(buffer, 0xEE, sizeof buffer);
    DWORD size = c.offered;
    DWORD type = 0;
    EXPECT_EQ(
        RegQueryValueExW(key_, TEXT("Value"), nullptr, &type, c.withData ? buffer : nullptr, &size),
        c.result);
    EXPECT_EQ(size, c.reportedSize);
    EXPECT_EQ(type, DWORD(REG_BINARY));
    if (c.copied) {
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 6),
                  std::string("\x01\0\x02\0\x03\xFF", 6));
        // With 100 bytes offered only six may be written; the seventh keeps its filling.
        EXPECT_EQ(buffer[6], 0xEE);
    } else {
        // The refused calls must not leave even a partial copy: with 5 bytes offered, the first
        // five stay 0xEE too.
        for (BYTE b : buffer) ASSERT_EQ(b, 0xEE);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, QuerySize, testing::ValuesIn(kQueryCases),
                         [](const testing::TestParamInfo<QueryCase>& info) {
                             return std::string(info.param.label);
                         });

TEST_F(Registry, ValuesKeepTypeAndExactBytes) {
    const std::string withNuls("\0a\0\0b", 5);
    Set(TEXT("Nuls"), 7, withNuls);
    // A value of no bytes still exists: its query succeeds with size 0 instead of reporting a
    // missing value.
    Set(TEXT("Empty"), REG_SZ, "");
    // The empty name is the key's default value, which the query below reaches with a null name.
    Set(TEXT(""), REG_DWORD, std::string("\x05\0\0\0", 4));
    char buffer[16];
    DWORD size = sizeof buffer, type = 0;
    ASSERT_EQ(RegQueryValueExW(key_, TEXT("Nuls"), nullptr, &type, reinterpret_cast<BYTE*>(buffer),
                               &size),
              ERROR_SUCCESS);
    EXPECT_EQ(std::string(buffer, size), withNuls);
    EXPECT_EQ(type, 7u);
    // The call before has replaced size with the value's length, so the room must be stated anew
    // each time. After the empty value it is 0, and the four bytes read last would not fit.
    size = sizeof buffer;
    ASSERT_EQ(RegQueryValueExW(key_, TEXT("Empty"), nullptr, &type, reinterpret_cast<BYTE*>(buffer),
                               &size),
              ERROR_SUCCESS);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(type, DWORD(REG_SZ));
    size = sizeof buffer;
    ASSERT_EQ(
        RegQueryValueExW(key_, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size),
        ERROR_SUCCESS);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(buffer[0], 5);
}

TEST_F(Registry, FailuresAreReported) {
    HKEY missing = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, TEXT("Software\\Nobody"), 0, 0, &missing),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(missing, nullptr);
    DWORD size = 4;
    BYTE data[4];
    EXPECT_EQ(RegQueryValueExW(key_, TEXT("Nothing"), nullptr, nullptr, data, &size),
              ERROR_FILE_NOT_FOUND);
    // The value is missing as well, so this also fixes which error wins: data without a size is a
    // bad parameter before any name is looked up.
    EXPECT_EQ(RegQueryValueExW(key_, TEXT("Nothing"), nullptr, nullptr, data, nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegDeleteValueW(key_, TEXT("Nothing")), ERROR_FILE_NOT_FOUND);
    Set(TEXT("Gone"), REG_DWORD, std::string(4, '\0'));
    EXPECT_EQ(RegDeleteValueW(key_, TEXT("GONE")), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExW(key_, TEXT("Gone"), nullptr, nullptr, nullptr, &size),
              ERROR_FILE_NOT_FOUND);

    HKEY closed;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPath, 0, 0, &closed), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(closed), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(closed), ERROR_INVALID_HANDLE);
    // A handle of one device is no handle on another.
    {
        ScratchDevice other;
        // The value was deleted above, yet the expected error concerns the handle: the handle is
        // checked before the name.
        EXPECT_EQ(RegQueryValueExW(key_, TEXT("Gone"), nullptr, nullptr, nullptr, &size),
                  ERROR_INVALID_HANDLE);
    }
}

TEST_F(Registry, EachDeviceHasItsOwnDatabase) {
    Set(TEXT("Here"), REG_DWORD, std::string(4, '\1'));
    EXPECT_TRUE(device_.Exists("registry.db"));
    // From here on the calls go to the newer device, where the path was never created.
    ScratchDevice other;
    HKEY key;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPath, 0, 0, &key), ERROR_FILE_NOT_FOUND);
}

// Two processes set and read one value at once, each writing whole values of two
// different sizes and types; every read must be one of them, whole.
TEST_F(Registry, TwoProcessesNeverSeeTornValues) {
    const std::string small(700, 'a');
    const std::string large(3000, 'b');
    Set(TEXT("Shared"), REG_BINARY, small);
    // Counts failed calls as well as mixed values, so one pass can add two: a failed write, then a
    // bad read.
    auto run = [&](int seed) -> int {
        int torn = 0;
        // Larger than both values, so a whole value cannot fail for lack of room.
        std::string buffer(4096, '\0');
        for (int i = 0; i < 2000; ++i) {
            // Picks the large value in one pass of three. Seed 1 does so at i = 2, 5, 8 and seed 2
            // at i = 1, 4, 7, so the processes favour different values.
            bool pickLarge = ((i * 7 + seed) % 3) == 0;
            const std::string& v = pickLarge ? large : small;
            if (RegSetValueExW(key_, TEXT("Shared"), 0, pickLarge ? REG_SZ : REG_BINARY,
                               reinterpret_cast<const BYTE*>(v.data()),
                               DWORD(v.size())) != ERROR_SUCCESS)
                ++torn;
            DWORD size = DWORD(buffer.size()), type = 0;
            if (RegQueryValueExW(key_, TEXT("Shared"), nullptr, &type,
                                 reinterpret_cast<BYTE*>(buffer.data()), &size) != ERROR_SUCCESS) {
                ++torn;
                continue;
            }
            std::string got = buffer.substr(0, size);
            // The type is compared together with the bytes, so the bytes of one write with the
            // type of another count as torn.
            bool whole = (got == small && type == REG_BINARY) || (got == large && type == REG_SZ);
            if (!whole) ++torn;
        }
        return torn;
    };
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // _exit keeps the child from running the fixture's teardown and the remaining tests. An exit
    // status holds eight bits, so 256 failures would read as 0; the cap of 100 prevents that.
    if (child == 0) _exit(std::min(run(1), 100));
    // The parent does its share before waiting; waiting first would run the two loops one after
    // the other.
    int parentTorn = run(2);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "torn or failed operations in the child";
    EXPECT_EQ(parentTorn, 0);
}

}  // namespace

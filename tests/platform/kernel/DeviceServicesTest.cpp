// The device services the core stands on: code pages, wide strings and formats, device
// paths and files.
#include <gtest/gtest.h>
#include <iconv.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <thread>

#include "ScratchDevice.h"
#include "TestText.h"
#include "ce_crt.h"
#include "windows.h"

namespace {

using namespace kb::test;

// The first call has no output buffer and so only measures; the second fills a string of that
// size. The length is passed explicitly, so no terminator is converted or counted. An empty text,
// or a call that fails with 0, comes back as an empty string without a second call.
std::string Narrow(UINT codePage, const std::u16string& text) {
    int n = WideCharToMultiByte(codePage, 0, text.data(), int(text.size()), nullptr, 0, nullptr,
                                nullptr);
    std::string out(size_t(n), '\0');
    if (n > 0)
        WideCharToMultiByte(codePage, 0, text.data(), int(text.size()), out.data(), n, nullptr,
                            nullptr);
    return out;
}

// The mirror of Narrow, with the same measure-then-fill pair. Both calls must get the same flags,
// or the measured size need not match what is written. With the default flags of 0 a bad byte is
// replaced rather than refused.
std::u16string Wide(UINT codePage, const std::string& bytes, DWORD flags = 0) {
    int n = MultiByteToWideChar(codePage, flags, bytes.data(), int(bytes.size()), nullptr, 0);
    std::u16string out(size_t(n), u'\0');
    if (n > 0) MultiByteToWideChar(codePage, flags, bytes.data(), int(bytes.size()), out.data(), n);
    return out;
}

// Code page 1251 against the system's own converter, byte by byte: the hand-written table
// must agree everywhere the code page defines a character.
TEST(CodePage, Cp1251TableAgreesWithIconv) {
    // Naming the byte order keeps iconv from writing a byte order mark, so on a little-endian
    // machine out[0] is the character itself.
    iconv_t cd = iconv_open("UTF-16LE", "CP1251");
    if (cd == iconv_t(-1)) GTEST_SKIP() << "no CP1251 converter on this machine";
    // Byte 0 is left out. Bytes from 128 up do not fit a signed char as numbers, but the casts
    // keep their bit pattern, which is what both converters read.
    for (int b = 1; b < 256; ++b) {
        char in[1] = {char(b)};
        char16_t out[2] = {0, 0};
        char* inp = in;
        size_t inLeft = 1;
        char* outp = reinterpret_cast<char*>(out);
        size_t outLeft = sizeof out;
        // This puts the converter back in its initial state, so a byte refused in one round cannot
        // affect the next. The pointers and counts above are set anew in each round because iconv
        // advances them.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
        std::u16string ours = Wide(1251, std::string(1, char(b)));
        ASSERT_EQ(ours.size(), 1u) << b;
        // iconv refuses a byte that the code page leaves undefined. Such a byte must decode to
        // U+FFFD, and the way back is checked only for defined bytes, since U+FFFD does not lead
        // back to the byte it replaced.
        if (r == size_t(-1)) {
            EXPECT_EQ(ours[0], 0xFFFD) << "byte " << b;
        } else {
            EXPECT_EQ(ours[0], out[0]) << "byte " << b;
            EXPECT_EQ(Narrow(1251, ours), std::string(1, char(b))) << "byte " << b;
        }
    }
    iconv_close(cd);
}

// The label becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores.
struct DecodeCase {
    const char* label;
    UINT codePage;
    std::string bytes;
    std::u16string text;
};

// One U+FFFD stands for the longest run of bytes that could still begin a valid sequence. E2 82
// before z is such a run and gives one. C0 can begin nothing, so C0 AF gives two, and A0 may not
// follow ED, so ED A0 80 gives three. The letter after a hex escape must not be a hex digit, or it
// would be read as part of the escape; z is not one.
const DecodeCase kDecodeCases[] = {
    {"Utf8Cyrillic", CP_UTF8, "\xD0\x9F\xD0\xBD", u"Пн"},
    {"Utf8Astral", CP_UTF8, "\xF0\x9F\x98\x80", u"\U0001F600"},
    {"Utf8BadByteAlone", CP_UTF8, "a\xFFz", u"a\uFFFDz"},
    {"Utf8CutSequenceThenAscii", CP_UTF8, "\xE2\x82z", u"\uFFFDz"},
    {"Utf8Overlong", CP_UTF8, "\xC0\xAFz", u"\uFFFD\uFFFDz"},
    {"Utf8Surrogate", CP_UTF8, "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
    {"Cp1251Cyrillic", 1251, "\xCF\xED\xB8\xA8", u"ПнёЁ"},
    {"Cp1251Undefined98", 1251, "a\x98z", u"a\uFFFDz"},
    {"Cp1251Punctuation", 1251, "\x85\xB9\x88", u"…№€"},
};

class Decode : public testing::TestWithParam<DecodeCase> {};

TEST_P(Decode, ReplacesOnlyTheBadCharacters) {
    const DecodeCase& c = GetParam();
    // Both sides are turned into UTF-8 so that a failure prints readable text.
    EXPECT_EQ(Utf8(Wide(c.codePage, c.bytes)), Utf8(c.text));
}

INSTANTIATE_TEST_SUITE_P(Cases, Decode, testing::ValuesIn(kDecodeCases),
                         [](const testing::TestParamInfo<DecodeCase>& info) {
                             return std::string(info.param.label);
                         });

TEST(CodePage, StrictDecodingFailsOnABadByte) {
    WCHAR out[8];
    // Clearing the error first means that a value left by an earlier call cannot satisfy the check
    // below.
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\xFF", 2, out, 8), 0);
    EXPECT_EQ(GetLastError(), 1113u);
    EXPECT_EQ(MultiByteToWideChar(1251, MB_ERR_INVALID_CHARS, "a\x98", 2, out, 8), 0);
}

TEST(CodePage, BufferTooSmallAndTerminatedInput) {
    // The array starts with non-zero values so that the zero found in out[2] later must have been
    // written by the call with -1: two letters and the terminator exactly fill the three places.
    WCHAR out[3] = {'x', 'x', 'x'};
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abcd", 4, out, 3), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    // -1: the terminator is converted and counted.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "ab", -1, out, 3), 3);
    EXPECT_EQ(out[2], 0);
    char bytes[2];
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"abc", 3, bytes, 2, nullptr, nullptr), 0);
    // With no buffer the call only measures: two letters and the terminator make 3.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"ab", -1, nullptr, 0, nullptr, nullptr), 3);
}

TEST(CodePage, UnencodableCharactersBecomeTheDefault) {
    BOOL used = FALSE;
    char out[16];
    // The input is 5 units: one for the Cyrillic letter, one for the accented letter, a surrogate
    // pair, and z. The output is 4 bytes, because the pair is one character and gives one question
    // mark, not two.
    int n = WideCharToMultiByte(1251, 0, u"Я\u00E9\U0001F600z", 5, out, 16, nullptr, &used);
    EXPECT_EQ(std::string(out, size_t(n)), "\xDF??z");
    EXPECT_TRUE(used);
    n = WideCharToMultiByte(1251, 0, u"\u00E9", 1, out, 16, "#", &used);
    EXPECT_EQ(std::string(out, size_t(n)), "#");
    // The flag is still TRUE from the calls before, so the FALSE expected below shows that the
    // call resets it and does not merely set it on a loss.
    n = WideCharToMultiByte(CP_UTF8, 0, u"Я", 1, out, 16, nullptr, &used);
    EXPECT_EQ(std::string(out, size_t(n)), "\xD0\xAF");
    EXPECT_FALSE(used);
}

TEST(CodePage, DeviceCodePageFollowsTheDevice) {
    {
        // The device is what gives CP_ACP and the C conversion calls their code page. Each block
        // has its own device, so the first is gone before the second is made.
        ScratchDevice device({.codePage = ce::CodePage::Cp1251});
        EXPECT_EQ(Narrow(CP_ACP, u"Пн"), "\xCF\xED");
        WCHAR back[8];
        // The count leaves out the terminator, which is still written because the buffer has room;
        // the next line relies on it to find the end.
        EXPECT_EQ(mbstowcs(back, "\xCF\xED", 8), 2u);
        EXPECT_EQ(Utf8(back), "Пн");
        EXPECT_EQ(wcstombs(nullptr, u"Пн", 0), 2u);
        // The C call fails on a character the code page lacks, where WideCharToMultiByte would put
        // in the default character.
        EXPECT_EQ(wcstombs(nullptr, u"\u00E9", 0), size_t(-1));
    }
    {
        ScratchDevice device({.codePage = ce::CodePage::Utf8});
        EXPECT_EQ(Narrow(CP_ACP, u"Пн"), "\xD0\x9F\xD0\xBD");
        char out[8];
        // Whole characters only: the second does not fit in 3 bytes.
        EXPECT_EQ(wcstombs(out, u"Пн", 3), 2u);
        // The string is built from the returned count, as a terminator after the two bytes is not
        // checked here.
        EXPECT_EQ(std::string(out, 2), "\xD0\x9F");
        EXPECT_EQ(mbstowcs(static_cast<WCHAR*>(nullptr), "\xD0\x9F\xD0\xBD", 0), 2u);
        // A lead byte with nothing after it is an error here, not a replacement character.
        EXPECT_EQ(mbstowcs(static_cast<WCHAR*>(nullptr), "\xD0", 0), size_t(-1));
    }
}

// The output is already formatted when a case is built, so the loop over the table only compares.
struct FormatCase {
    const char* label;
    std::u16string expected;
    std::u16string produced;
};

// A lambda called on the spot gives each case its own buffer and lets the arguments keep their own
// types on the way into the variadic call. The buffer has room for the 1023 characters wsprintfW
// may write plus the terminator. The text is copied into the FormatCase before the buffer goes
// away.
#define FORMAT_CASE(label, expected, ...)        \
    [] {                                         \
        WCHAR out[1024];                         \
        int n = wsprintfW(out, __VA_ARGS__);     \
        EXPECT_EQ(n, lstrlenW(out)) << label;    \
        return FormatCase{label, expected, out}; \
    }()

TEST(Strings, WsprintfFormats) {
    // The width counts the sign, so -5 with %04d is -005. Precision adds zeros before the width
    // adds spaces: 7 with %5.3d becomes 007 and then two spaces and 007. The values for %ld and
    // %li are passed as plain 32-bit ints, so reading a 64-bit long there would be wrong.
    const FormatCase cases[] = {
        FORMAT_CASE("day month year", u"09.05.2009 x\n", u"%02d.%02d.%04d %s\n", 9, 5, 2009, u"x"),
        FORMAT_CASE("negative zero padded", u"-005", u"%04d", -5),
        FORMAT_CASE("wide year", u"12345", u"%04d", 12345),
        FORMAT_CASE("left", u"ab   |", u"%-5s|", u"ab"),
        FORMAT_CASE("right", u"   ab|", u"%5s|", u"ab"),
        FORMAT_CASE("precision", u"ab", u"%.2s", u"abcdef"),
        FORMAT_CASE("hex", u"ff FF 0x1f", u"%x %X %#x", 255, 255, 31),
        FORMAT_CASE("unsigned", u"4294967295", u"%u", 0xFFFFFFFFu),
        FORMAT_CASE("int min", u"-2147483648", u"%d", int(0x80000000u)),
        FORMAT_CASE("char and percent", u"Я%", u"%c%%", u'Я'),
        FORMAT_CASE("long is 32 bits", u"7 -1", u"%ld %li", 7, -1),
        FORMAT_CASE("narrow string", u"abc", u"%S", "abc"),
        FORMAT_CASE("null string", u"(null)", u"%s", static_cast<const WCHAR*>(nullptr)),
        FORMAT_CASE("precision of numbers", u"  007", u"%5.3d", 7),
        FORMAT_CASE("html", u"<b>16 march 2024</b><br/>", u"<b>%d %s %d</b><br/>", 16, u"march",
                    2024),
    };
    for (const FormatCase& c : cases) EXPECT_EQ(Utf8(c.produced), Utf8(c.expected)) << c.label;
}

TEST(Strings, WsprintfStopsAt1023Characters) {
    std::u16string big(3000, u'z');
    WCHAR out[1100];
    // Two markers around the limit: the terminator must replace the one at 1023, and the one at
    // 1024 must stay. The source has 3000 characters and the array 1100 places, so without the
    // limit the call would write past its end.
    out[1023] = 'q';
    out[1024] = 'q';
    EXPECT_EQ(wsprintfW(out, u"%s", big.c_str()), 1023);
    EXPECT_EQ(out[1023], 0);
    EXPECT_EQ(out[1024], 'q');
}

TEST(Strings, CopyCompareAndLength) {
    WCHAR buffer[8];
    // The count of 5 includes the terminator, so four letters are copied.
    lstrcpynW(buffer, u"abcdefghij", 5);
    EXPECT_EQ(Utf8(buffer), "abcd");
    lstrcpyW(buffer, u"ab");
    lstrcatW(buffer, u"cd");
    EXPECT_EQ(Utf8(buffer), "abcd");
    EXPECT_EQ(lstrlenW(buffer), 4);
    EXPECT_EQ(lstrlenW(nullptr), 0);
    EXPECT_LT(lstrcmpW(u"abc", u"abd"), 0);
    EXPECT_GT(lstrcmpW(u"abc", u"ab"), 0);
    EXPECT_EQ(lstrcmpW(u"abc", u"abc"), 0);
    EXPECT_EQ(lstrcmpiW(u"KorBintal", u"korbintal"), 0);
    // Case folding has to cover Cyrillic as well as ASCII letters.
    EXPECT_EQ(lstrcmpiW(u"ЯНВАРЬ", u"январь"), 0);
    EXPECT_NE(lstrcmpiW(u"abc", u"abd"), 0);
}

// The relative part is appended to the device's root, so it is empty for the root itself. It is
// not read when the path does not map.
struct MapCase {
    const char* label;
    std::u16string device;
    bool maps;
    std::string relative;  // under the root
};

// Dots are resolved from left to right. In the inner case the path goes a, a/b, back to a, then
// a/c. In the later escape it goes a, root, then above the root, which is refused even though a
// name follows.
const MapCase kMapCases[] = {
    {"Backslashes", u"\\Program Files\\Korbintal\\Days.txt", true,
     "/Program Files/Korbintal/Days.txt"},
    {"Slashes", u"/a/b", true, "/a/b"},
    {"RelativeToRoot", u"a\\b", true, "/a/b"},
    {"Root", u"\\", true, ""},
    {"DotsInside", u"\\a\\.\\b\\..\\c", true, "/a/c"},
    {"LeavesTheRoot", u"\\..\\etc\\passwd", false, ""},
    {"LeavesTheRootLater", u"\\a\\..\\..\\x", false, ""},
    {"DoubledSeparators", u"\\\\a\\\\b", true, "/a/b"},
};

class MapPath : public testing::TestWithParam<MapCase> {};

TEST_P(MapPath, StaysUnderTheRoot) {
    const MapCase& c = GetParam();
    ScratchDevice device;
    std::string linuxPath;
    // The test makes none of these files, so a name that does not exist must map too.
    EXPECT_EQ(ce::MapDevicePath(c.device.c_str(), linuxPath), c.maps);
    if (c.maps) {
        EXPECT_EQ(linuxPath, device.Root() + c.relative);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MapPath, testing::ValuesIn(kMapCases),
                         [](const testing::TestParamInfo<MapCase>& info) {
                             return std::string(info.param.label);
                         });

TEST(Files, CaseOfAnExistingNameDoesNotMatter) {
    ScratchDevice device;
    device.WriteFile("Program Files/Korbintal/Days.txt", "x");
    std::string linuxPath;
    ASSERT_TRUE(ce::MapDevicePath(u"\\program files\\KORBINTAL\\days.TXT", linuxPath));
    // The mapped path has the letters as stored on disk, not as asked for, because Linux file
    // names are case-sensitive.
    EXPECT_EQ(linuxPath, device.Path("Program Files/Korbintal/Days.txt"));
    FILE* f = _wfopen(u"\\PROGRAM FILES\\korbintal\\DAYS.txt", u"r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(fgetc(f), 'x');
    fclose(f);
}

TEST(Files, OpenMoveDeleteAndAttributes) {
    ScratchDevice device;
    EXPECT_EQ(_wfopen(u"\\missing.txt", u"r"), nullptr);
    EXPECT_EQ(_wfopen(u"\\..\\outside.txt", u"w"), nullptr);
    EXPECT_TRUE(CreateDirectoryW(u"\\Folder", nullptr));
    EXPECT_FALSE(CreateDirectoryW(u"\\Folder", nullptr));
    EXPECT_EQ(GetFileAttributesW(u"\\Folder"), DWORD(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(_wfopen(u"\\Folder", u"r"), nullptr);

    FILE* f = _wfopen(u"\\Folder\\a.txt", u"w");
    ASSERT_NE(f, nullptr);
    fputs("line\n", f);  // text mode asked for, bytes kept as written
    fclose(f);
    EXPECT_EQ(device.ReadFile("Folder/a.txt"), "line\n");
    EXPECT_EQ(GetFileAttributesW(u"\\Folder\\a.txt"), DWORD(FILE_ATTRIBUTE_NORMAL));

    device.WriteFile("Folder/b.txt", "old");
    // MoveFileW never replaces; DeleteAndRenameFile only replaces.
    EXPECT_FALSE(MoveFileW(u"\\Folder\\a.txt", u"\\Folder\\b.txt"));
    // The file to be replaced does not exist, so the call fails and must leave a.txt in place for
    // the next one.
    EXPECT_FALSE(DeleteAndRenameFile(u"\\Folder\\c.txt", u"\\Folder\\a.txt"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    // The name to be replaced comes first and the source second, the reverse of MoveFileW.
    // Afterwards b.txt holds the text of a.txt, and a.txt is gone.
    EXPECT_TRUE(DeleteAndRenameFile(u"\\Folder\\b.txt", u"\\Folder\\a.txt"));
    EXPECT_EQ(device.ReadFile("Folder/b.txt"), "line\n");
    EXPECT_FALSE(device.Exists("Folder/a.txt"));
    EXPECT_TRUE(MoveFileW(u"\\Folder\\b.txt", u"\\Folder\\c.txt"));
    EXPECT_EQ(device.ReadFile("Folder/c.txt"), "line\n");
    // A folder in the way is never replaced.
    EXPECT_FALSE(DeleteAndRenameFile(u"\\Folder", u"\\Folder\\c.txt"));
    // This works only if the refused call above left c.txt alone, and it puts the file back under
    // the name the deletions below use.
    EXPECT_TRUE(MoveFileW(u"\\Folder\\c.txt", u"\\Folder\\b.txt"));

    EXPECT_FALSE(DeleteFileW(u"\\Folder"));
    EXPECT_TRUE(DeleteFileW(u"\\Folder\\b.txt"));
    EXPECT_FALSE(DeleteFileW(u"\\Folder\\b.txt"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(GetFileAttributesW(u"\\Folder\\b.txt"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    // A missing folder on the way gives another error than a missing file in an existing folder.
    EXPECT_EQ(GetFileAttributesW(u"\\Nowhere\\b.txt"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
}

// Both kinds of sharing are allowed, so a second handle to the same file can open while the first
// is held. OPEN_ALWAYS creates the file on the first call and opens it on later ones.
HANDLE OpenForLocking(LPCWSTR path, DWORD access = GENERIC_READ | GENERIC_WRITE) {
    return CreateFileW(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Locks belong to the handle: a second handle of the same process is kept out until the
// first unlocks or closes, and a waiting lock is granted then.
TEST(Files, ByteRangeLocksExcludeOtherHandlesUntilUnlockOrClose) {
    ScratchDevice device;
    HANDLE first = OpenForLocking(u"\\lock");
    HANDLE second = OpenForLocking(u"\\lock");
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    ASSERT_NE(second, INVALID_HANDLE_VALUE);
    // The record carries the start of the range, here offset 0; the length is passed to the lock
    // call as a low and a high half.
    OVERLAPPED at{};
    ASSERT_TRUE(LockFileEx(first, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at));
    EXPECT_FALSE(
        LockFileEx(second, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_LOCK_VIOLATION));
    // Past the locked byte, and past the file's end, another range is free.
    OVERLAPPED further{};
    further.Offset = 1;
    EXPECT_TRUE(
        LockFileEx(second, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 9, 0, &further));
    EXPECT_TRUE(UnlockFileEx(second, 0, 9, 0, &further));

    // Without the fail-immediately flag this lock waits for the first handle's unlock. The thread
    // may reach the call before or after that unlock, and the test holds either way.
    std::thread waiter(
        [&] { EXPECT_TRUE(LockFileEx(second, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at)); });
    EXPECT_TRUE(UnlockFileEx(first, 0, 1, 0, &at));
    // Joining first makes sure the second handle has the lock before the first one is refused, and
    // that the thread is done with the shared record.
    waiter.join();
    EXPECT_FALSE(
        LockFileEx(first, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at));
    // The second handle still holds its lock here; closing it releases the range, which the next
    // call then gets.
    EXPECT_TRUE(CloseHandle(second));
    EXPECT_TRUE(
        LockFileEx(first, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at));
    EXPECT_TRUE(CloseHandle(first));
}

TEST(Files, ByteRangeLockRefusals) {
    ScratchDevice device;
    HANDLE file = OpenForLocking(u"\\lock");
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    OVERLAPPED at{};
    // A range never locked, a missing overlapped record, an empty range.
    EXPECT_FALSE(UnlockFileEx(file, 0, 1, 0, &at));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_LOCKED));
    EXPECT_FALSE(LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 0, 0, &at));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    // A handle's own locks do not overlap (waiting for itself would never end).
    ASSERT_TRUE(LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 4, 0, &at));
    OVERLAPPED inside{};
    // Byte 2 lies within the locked range of bytes 0 to 3.
    inside.Offset = 2;
    EXPECT_FALSE(LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &inside));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_LOCK_VIOLATION));
    // Only the range as it was locked is unlocked.
    EXPECT_FALSE(UnlockFileEx(file, 0, 1, 0, &inside));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_LOCKED));
    EXPECT_TRUE(UnlockFileEx(file, 0, 4, 0, &at));
    CloseHandle(file);
    // An exclusive lock needs a handle that may write; a shared one does not.
    HANDLE reader = OpenForLocking(u"\\lock", GENERIC_READ);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(LockFileEx(reader, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    // Flags of 0 ask for a shared lock, which the read-only handle may take.
    EXPECT_TRUE(LockFileEx(reader, 0, 0, 1, 0, &at));
    CloseHandle(reader);
    EXPECT_FALSE(LockFileEx(reader, 0, 0, 1, 0, &at));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST(Files, FindFirstFileMatchesTheLastPartWithoutRegardToCase) {
    ScratchDevice device;
    // The star must match 12 as well as 7.1, dots included. The plain Days.txt lacks the ending,
    // and the last file has something after it, so neither may be found.
    device.WriteFile("Folder/Days.txt.12.new", "12345");
    device.WriteFile("Folder/days.TXT.7.1.NEW", "");
    device.WriteFile("Folder/Days.txt", "");
    device.WriteFile("Folder/Days.txt.new.old", "");
    ASSERT_TRUE(CreateDirectoryW(u"\\Folder\\Days.txt.9.new", nullptr));
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(u"\\folder\\Days.txt.*.new", &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    // Folder order is not fixed, so the results are collected in a map and compared as a whole.
    std::map<std::string, std::pair<DWORD, DWORD>> names;
    // FindFirstFileW has already filled in the first match, so the body runs before the first
    // FindNextFileW.
    do {
        names[Utf8(found.cFileName)] = {found.dwFileAttributes, found.nFileSizeLow};
    } while (FindNextFileW(search, &found));
    // FALSE alone would not tell the end of the list from a failure. The error is read before
    // another call can change it.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(search));
    EXPECT_FALSE(FindClose(search));
    // The folder is reported with size 0, whatever size Linux gives for it.
    const std::map<std::string, std::pair<DWORD, DWORD>> expected = {
        {"Days.txt.12.new", {FILE_ATTRIBUTE_NORMAL, 5}},
        {"days.TXT.7.1.NEW", {FILE_ATTRIBUTE_NORMAL, 0}},
        {"Days.txt.9.new", {FILE_ATTRIBUTE_DIRECTORY, 0}}};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(FindFirstFileW(u"\\Folder\\*.bak", &found), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(FindFirstFileW(u"\\Nowhere\\*", &found), INVALID_HANDLE_VALUE);
}

TEST(Processes, OpenProcessTellsARunningProcessFromAnEndedOne) {
    HANDLE self = OpenProcess(0, FALSE, GetCurrentProcessId());
    ASSERT_NE(self, nullptr);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(self, &code));
    EXPECT_EQ(code, DWORD(STILL_ACTIVE));
    EXPECT_TRUE(CloseHandle(self));

    // Ended but not yet reaped: its exit code; reaped: no such process.
    pid_t child = fork();
    // _exit ends the forked copy at once, without running exit handlers or flushing output buffers
    // inherited from the test program.
    if (child == 0) _exit(7);
    siginfo_t info{};
    // WNOWAIT waits for the child to end but leaves it unreaped, so its process id is still taken
    // during the next call.
    ASSERT_EQ(waitid(P_PID, id_t(child), &info, WEXITED | WNOWAIT), 0);
    HANDLE ended = OpenProcess(0, FALSE, DWORD(child));
    // An unreaped child still has an entry in the process table, so merely asking whether the id
    // exists would find it. The call must refuse it just as it does after the reaping below.
    EXPECT_EQ(ended, nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(OpenProcess(0, FALSE, DWORD(child)), nullptr);
}

TEST(Device, IniGivesScreenAndCodePage) {
    ScratchDevice device;
    ce::DeviceConfig config;
    config.screenWidth = 480;
    config.screenHeight = 640;
    config.codePage = ce::CodePage::Cp1251;
    // The ini file has to be written before InitDevice, which reads the settings from the root
    // folder.
    ASSERT_TRUE(ce::WriteDeviceIni(device.Root(), config));
    ASSERT_TRUE(ce::InitDevice(device.Root()));
    EXPECT_EQ(ce::Device().screenWidth, 480);
    EXPECT_EQ(ce::Device().screenHeight, 640);
    EXPECT_EQ(ce::Device().codePage, ce::CodePage::Cp1251);
    EXPECT_FALSE(ce::InitDevice(device.Root() + "/missing"));
    // A failed InitDevice leaves the device set up before it in force.
    EXPECT_EQ(ce::Device().root, device.Root());
}

}  // namespace

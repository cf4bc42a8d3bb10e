// Device files beneath the root: a symbolic link that leads out of the device is never
// followed, by the open call itself nor by the file calls built on it; a FIFO is refused at
// once instead of blocking the process.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "ScratchDevice.h"
#include "aygshell.h"
#include "ce_crt.h"
#include "kernel/Beneath.h"
#include "windows.h"
#include "CaseNames.h"

namespace {

namespace fs = std::filesystem;
using ce::kernel::BeneathMethod;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A device whose root holds links that lead out of it, one that stays inside, and a FIFO.
class LinkedDevice : public testing::Test {
protected:
    LinkedDevice() {
        outside_ = device_.Root() + "-outside";
        fs::create_directories(outside_);
        { std::ofstream(outside_ + "/secret.txt") << "outside\n"; }
        device_.WriteFile("Folder/inside.txt", "inside\n");
        fs::create_symlink(outside_ + "/secret.txt", device_.Path("Folder/out.txt"));
        fs::create_symlink("../../" + fs::path(outside_).filename().string() + "/secret.txt",
                           device_.Path("Folder/relative-out.txt"));
        fs::create_symlink(outside_, device_.Path("OutFolder"));
        fs::create_symlink("inside.txt", device_.Path("Folder/in.txt"));
        mkfifo(device_.Path("Folder/fifo").c_str(), 0600);
    }
    ~LinkedDevice() override {
        std::error_code ignored;
        fs::remove_all(outside_, ignored);
    }
    int Root() const { return open(device_.Root().c_str(), O_PATH | O_DIRECTORY); }

    kb::test::ScratchDevice device_;
    std::string outside_;
};

struct OpenCase {
    const char* name;
    const char* relative;
    int flags;
    bool opens;
};

const OpenCase kOpenCases[] = {
    {"RegularFile", "Folder/inside.txt", O_RDONLY, true},
    {"LinkToAFileOutside", "Folder/out.txt", O_RDONLY, false},
    {"RelativeLinkOutside", "Folder/relative-out.txt", O_RDONLY, false},
    {"LinkedFolderOutside", "OutFolder/secret.txt", O_RDONLY, false},
    {"WriteThroughALinkOutside", "Folder/out.txt", O_WRONLY | O_TRUNC, false},
    {"CreateInALinkedFolder", "OutFolder/new.txt", O_WRONLY | O_CREAT, false},
    {"DotDot", "Folder/../../x", O_RDONLY, false},
};

TEST_F(LinkedDevice, NoMethodLeavesTheRoot) {
    for (BeneathMethod method : {BeneathMethod::Automatic, BeneathMethod::Walk}) {
        for (const OpenCase& c : kOpenCases) {
            int root = Root();
            int fd = ce::kernel::OpenBeneath(root, c.relative, c.flags, 0644, method);
            EXPECT_EQ(fd >= 0, c.opens) << c.name << " walk=" << (method == BeneathMethod::Walk);
            if (fd >= 0) close(fd);
            close(root);
        }
    }
    EXPECT_EQ(ReadAll(outside_ + "/secret.txt"), "outside\n");
    EXPECT_FALSE(fs::exists(outside_ + "/new.txt"));
}

TEST_F(LinkedDevice, LinkThatStaysInsideIsFollowedWhereTheKernelChecksIt) {
    int root = Root();
    int fd = ce::kernel::OpenBeneath(root, "Folder/in.txt", O_RDONLY, 0);
    if (fd < 0 && errno == ELOOP) {
        // Only the walk without openat2 refuses every link.
        close(root);
        GTEST_SKIP() << "no openat2 here: every link is refused";
    }
    ASSERT_GE(fd, 0);
    char text[7] = {};
    EXPECT_EQ(read(fd, text, 6), 6);
    EXPECT_STREQ(text, "inside");
    close(fd);
    close(root);
}

TEST_F(LinkedDevice, FileCallsRefuseLinksOutOfTheRoot) {
    EXPECT_EQ(_wfopen(u"\\Folder\\out.txt", u"r"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_EQ(_wfopen(u"\\Folder\\out.txt", u"w"), nullptr);
    EXPECT_EQ(_wfopen(u"\\OutFolder\\secret.txt", u"r+"), nullptr);
    EXPECT_EQ(_wfopen(u"\\OutFolder\\made.txt", u"w"), nullptr);
    EXPECT_EQ(
        CreateFileW(u"\\OutFolder\\made.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr),
        INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetFileAttributesW(u"\\OutFolder\\secret.txt"), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(DeleteFileW(u"\\OutFolder\\secret.txt"));
    EXPECT_FALSE(CreateDirectoryW(u"\\OutFolder\\made", nullptr));
    EXPECT_FALSE(MoveFileW(u"\\Folder\\inside.txt", u"\\OutFolder\\moved.txt"));
    EXPECT_FALSE(MoveFileW(u"\\OutFolder\\secret.txt", u"\\Folder\\taken.txt"));

    EXPECT_EQ(ReadAll(outside_ + "/secret.txt"), "outside\n");
    for (const char* made : {"made.txt", "made", "moved.txt"})
        EXPECT_FALSE(fs::exists(outside_ + "/" + made)) << made;
    EXPECT_EQ(device_.ReadFile("Folder/inside.txt"), "inside\n");
    EXPECT_FALSE(device_.Exists("Folder/taken.txt"));
    // The link itself is a name in the root: deleting it removes the link, not its target.
    EXPECT_TRUE(DeleteFileW(u"\\Folder\\out.txt"));
    EXPECT_EQ(ReadAll(outside_ + "/secret.txt"), "outside\n");
}

TEST_F(LinkedDevice, FifoIsRefusedWithoutBlocking) {
    // Without O_NONBLOCK each of these opens would wait for a writer or a reader forever.
    EXPECT_EQ(_wfopen(u"\\Folder\\fifo", u"r"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_EQ(_wfopen(u"\\Folder\\fifo", u"w"), nullptr);
    EXPECT_EQ(_wfopen(u"\\Folder\\fifo", u"r+"), nullptr);
    EXPECT_EQ(CreateFileW(u"\\Folder\\fifo", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(SHLoadDIBitmap(u"\\Folder\\fifo"), nullptr);
    // A file that opens is back in blocking mode for its reader.
    FILE* f = _wfopen(u"\\Folder\\inside.txt", u"r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(fcntl(fileno(f), F_GETFL) & O_NONBLOCK, 0);
    fclose(f);
}

TEST(DevicePaths, NulInsideAPathDoesNotMap) {
    kb::test::ScratchDevice device;
    std::string linuxPath;
    EXPECT_FALSE(ce::MapDevicePathUtf8(std::string("\\a.txt\0.bak", 11), linuxPath));
    EXPECT_TRUE(ce::MapDevicePathUtf8("\\a.txt", linuxPath));
}

TEST(DevicePaths, ARootRemovedAndMadeAgainIsTheOneOpened) {
    // The layer holds the root folder open between calls; a root that was replaced under
    // the same path must still be where files are read and made.
    kb::test::ScratchDevice device;
    device.WriteFile("a.txt", "one");
    FILE* f = _wfopen(u"\\a.txt", u"r");
    ASSERT_NE(f, nullptr);
    fclose(f);
    for (const char* text : {"two", "three"}) {
        fs::remove_all(device.Root());
        device.WriteFile("a.txt", text);
        f = _wfopen(u"\\a.txt", u"r");
        ASSERT_NE(f, nullptr) << text;
        char got[8] = {};
        EXPECT_EQ(fread(got, 1, sizeof got - 1, f), strlen(text));
        EXPECT_STREQ(got, text);
        fclose(f);
    }
    fs::remove_all(device.Root());
    fs::create_directories(device.Root());
    f = _wfopen(u"\\made.txt", u"w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    EXPECT_TRUE(device.Exists("made.txt"));
    // A file that is missing from the root it has now is still missing.
    EXPECT_EQ(_wfopen(u"\\a.txt", u"r"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

// The root moved away and a copy put at its path while the program runs (`mv dev dev.old;
// cp -a dev.old dev`): the folder held still has every file, so an open beneath it
// succeeds; each call must take the folder that is at the root's path now.
struct MovedRootCase {
    const char* name;
    // Changes a.txt through the layer; the device holds a.txt ("old") and b.txt.
    bool (*change)();
    // What a.txt and b.txt hold afterwards in the root the call used ("" for missing).
    const char* a;
    const char* b;
};

using kb::test::PrintTo;

const MovedRootCase kMovedRootCases[] = {
    {"OpenForWriting",
     [] {
         FILE* f = _wfopen(u"\\a.txt", u"w");
         if (!f) return false;
         fputs("new", f);
         return fclose(f) == 0;
     },
     "new", "b"},
    {"CreateFile",
     [] {
         HANDLE h = CreateFileW(u"\\a.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
         if (h == INVALID_HANDLE_VALUE) return false;
         DWORD wrote = 0;
         const bool ok = WriteFile(h, "new", 3, &wrote, nullptr) && wrote == 3;
         return CloseHandle(h) && ok;
     },
     "new", "b"},
    {"Delete", [] { return DeleteFileW(u"\\a.txt") != FALSE; }, "", "b"},
    {"ReplaceByRename", [] { return DeleteAndRenameFile(u"\\a.txt", u"\\b.txt") != FALSE; }, "b",
     ""},
};

class MovedRoot : public testing::TestWithParam<MovedRootCase> {};

TEST_P(MovedRoot, TheCallUsesTheFolderNowAtThePath) {
    kb::test::ScratchDevice device;
    device.WriteFile("a.txt", "old");
    device.WriteFile("b.txt", "b");
    // A read first, so that the layer holds the root.
    FILE* f = _wfopen(u"\\a.txt", u"r");
    ASSERT_NE(f, nullptr);
    fclose(f);
    const std::string old = device.Root() + ".old";
    fs::rename(device.Root(), old);
    fs::copy(old, device.Root(), fs::copy_options::recursive);
    ASSERT_TRUE(GetParam().change());
    auto content = [](const std::string& path) {
        return fs::exists(path) ? ReadAll(path) : std::string();
    };
    EXPECT_EQ(content(device.Path("a.txt")), GetParam().a);
    EXPECT_EQ(content(device.Path("b.txt")), GetParam().b);
    // The folder moved away is left as it was.
    EXPECT_EQ(content(old + "/a.txt"), "old");
    EXPECT_EQ(content(old + "/b.txt"), "b");
    std::error_code ignored;
    fs::remove_all(old, ignored);
}

INSTANTIATE_TEST_SUITE_P(Calls, MovedRoot, testing::ValuesIn(kMovedRootCases),
                         kb::test::CaseName());

TEST(FileHandles, CreateNewWritesReadsAndRefusesAnExistingName) {
    kb::test::ScratchDevice device;
    HANDLE h = CreateFileW(u"\\new.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(h, "abc", 3, &written, nullptr));
    EXPECT_EQ(written, 3u);
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_EQ(CreateFileW(u"\\new.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));
    EXPECT_EQ(device.ReadFile("new.txt"), "abc");
    h = CreateFileW(u"\\new.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    char text[8] = {};
    DWORD read = 0;
    EXPECT_TRUE(ReadFile(h, text, sizeof text, &read, nullptr));
    EXPECT_EQ(read, 3u);
    EXPECT_STREQ(text, "abc");
    EXPECT_FALSE(WriteFile(h, "x", 1, &written, nullptr));
    CloseHandle(h);
    EXPECT_EQ(CreateFileW(u"\\missing.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

}  // namespace

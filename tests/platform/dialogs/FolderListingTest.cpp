// What the open-file dialog lists of a device folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Files.h"
#include "dialogs/FileFilter.h"
#include "dialogs/FolderListing.h"
#include "kernel/Device.h"
#include "kernel/EventLog.h"

namespace fs = std::filesystem;

namespace {

// Builds a throwaway device tree on disk, makes it the device root, and checks what ListFolder and
// IsDeviceFolder answer for paths inside and outside it. SetUp fills the tree and switches the
// root before each test; TearDown puts the earlier root back, since that setting outlives the
// fixture. Names flattens the entries to strings with folders in square brackets, so one
// comparison covers order, kind and name.
class FolderListing : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(root_ / "Windows" / "Sub");
        // Sorted by character code, "Sub" would come before "apps", so the expected order [apps],
        // [Sub] shows that case is ignored.
        fs::create_directories(root_ / "Windows" / "apps");
        for (const char* name : {"z.exe", "Y.EXE", "notes.txt", "link.lnk"})
            std::ofstream(root_ / "Windows" / name) << "x";
        // The emulator's own files at the root of the device.
        for (const char* name : {"device.ini", "registry.db", "registry.db-wal", "top.exe"})
            std::ofstream(root_ / name) << "x";
        savedRoot_ = ce::Device().root;
        ASSERT_TRUE(ce::InitDevice(root_.string()));
    }
    void TearDown() override { ce::Device().root = savedRoot_; }

    static std::vector<std::string> Names(const std::vector<ce::dialogs::FolderEntry>& entries) {
        std::vector<std::string> out;
        for (const auto& e : entries)
            out.push_back((e.folder ? "[" : "") + ce::Utf8FromWide(e.name.c_str()) +
                          (e.folder ? "]" : ""));
        return out;
    }

    kb::test::TempDir temp_{"kb-listing"};
    // Initialised from temp_, so it must stay declared after it.
    const fs::path root_ = temp_.path();
    std::string savedRoot_;
};

TEST_F(FolderListing, FoldersFirstThenMatchingFilesEachByNameWithoutCase) {
    // Label and pattern alternate, each ended by a zero; the literal's own terminator adds the
    // second zero that closes the list.
    std::vector<ce::dialogs::FileFilter> filters =
        ce::dialogs::ParseFilterList(u"Applications\0*.exe\0Links\0*.lnk\0");
    std::vector<ce::dialogs::FolderEntry> entries;
    ASSERT_TRUE(ce::dialogs::ListFolder(u"\\Windows", &filters[0], entries));
    EXPECT_EQ(Names(entries), (std::vector<std::string>{"[apps]", "[Sub]", "Y.EXE", "z.exe"}));
    // The vector still holds the first listing here, so the result also shows that a call replaces
    // old entries instead of appending.
    ASSERT_TRUE(ce::dialogs::ListFolder(u"\\Windows", &filters[1], entries));
    EXPECT_EQ(Names(entries), (std::vector<std::string>{"[apps]", "[Sub]", "link.lnk"}));
}

TEST_F(FolderListing, TheRootHidesTheEmulatorsFiles) {
    std::vector<ce::dialogs::FolderEntry> entries;
    ASSERT_TRUE(ce::dialogs::ListFolder(u"\\", nullptr, entries));
    EXPECT_EQ(Names(entries), (std::vector<std::string>{"[Windows]", "top.exe"}));
}

TEST_F(FolderListing, FoldersOutsideTheDeviceOrMissingAreNotListed) {
    // Starts with an entry in place to show that a failed listing empties the vector.
    std::vector<ce::dialogs::FolderEntry> entries{{u"stale", false}};
    EXPECT_FALSE(ce::dialogs::ListFolder(u"\\..", nullptr, entries));
    EXPECT_TRUE(entries.empty());
    // One step down and two up ends above the root, although the path starts inside it.
    EXPECT_FALSE(ce::dialogs::ListFolder(u"\\Windows\\..\\..", nullptr, entries));
    EXPECT_FALSE(ce::dialogs::ListFolder(u"\\Missing", nullptr, entries));
    EXPECT_FALSE(ce::dialogs::ListFolder(u"\\Windows\\z.exe", nullptr, entries));
    EXPECT_TRUE(ce::dialogs::IsDeviceFolder(u"\\Windows\\Sub"));
    EXPECT_FALSE(ce::dialogs::IsDeviceFolder(u"\\Windows\\z.exe"));
}

TEST_F(FolderListing, AFolderLinkedOutOfTheDeviceIsNotListed) {
    // A sibling whose path begins with the root's own text, so comparing plain string prefixes
    // would take it for a folder inside the device. It lies beside the temporary folder, hence the
    // removal at the end.
    const fs::path outside = root_.string() + "-outside";
    fs::create_directories(outside / "private");
    std::ofstream(outside / "secret.exe") << "x";
    fs::create_directory_symlink(outside, root_ / "Windows" / "Out");
    std::vector<ce::dialogs::FolderEntry> entries;
    EXPECT_FALSE(ce::dialogs::ListFolder(u"\\Windows\\Out", nullptr, entries));
    EXPECT_TRUE(entries.empty());
    EXPECT_FALSE(ce::dialogs::IsDeviceFolder(u"\\Windows\\Out"));
    fs::remove_all(outside);
}

}  // namespace

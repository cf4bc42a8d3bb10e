// The loader checks that a file is a module of ours from its bytes, before dlopen would run
// any of its code, and loads modules only from beneath the device root.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ScratchDevice.h"
#include "kernel/Module.h"
#include "kernel/ModuleFile.h"
#include "windows.h"
#include "CaseNames.h"

namespace {

namespace fs = std::filesystem;

// Puts the bytes of a good module, or of something else, at one path under a scratch device root
// and asks LoadLibraryW for it by its device path. The foreign library's constructor leaves a mark
// file when it runs, so a refusal counts as early enough just when that file is absent afterwards.
// The last two tests skip the loader and hand an open descriptor to IsDeviceModuleFile, which
// gives its reason through a string.
std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class ModuleLoads : public testing::Test {
protected:
    ModuleLoads() {
        // The mark lies beside the root, not in it. device_ is declared before mark_, so the root
        // is known by the time this runs.
        mark_ = device_.Root() + "-constructor-ran";
        setenv("KB_FOREIGN_MARK", mark_.c_str(), 1);
        fs::create_directories(device_.Path("Windows"));
    }
    ~ModuleLoads() override {
        unsetenv("KB_FOREIGN_MARK");
        // Removing a file that is not there is no error, so this also suits tests in which no
        // constructor ran.
        fs::remove(mark_);
    }
    void Place(const std::string& bytes, const char* name = "Windows/clock.exe") {
        device_.WriteFile(name, bytes);
    }

    kb::test::ScratchDevice device_;
    std::string mark_;
};

TEST_F(ModuleLoads, OurModuleLoads) {
    Place(Bytes(KB_TEST_MODULE));
    HMODULE m = LoadLibraryW(u"\\Windows\\clock.exe");
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(FreeLibrary(m));
}

struct RefusedCase {
    const char* name;
    // A function, not a string: the images are read when a case runs, not while the table is
    // initialized.
    std::string (*bytes)();
};

const RefusedCase kRefused[] = {
    {"ForeignSharedObject", [] { return Bytes(KB_FOREIGN_LIBRARY); }},
    {"ModuleCutInHalf",
     [] {
         std::string b = Bytes(KB_TEST_MODULE);
         return b.substr(0, b.size() / 2);
     }},
    {"ModuleCutInsideItsHeader", [] { return Bytes(KB_TEST_MODULE).substr(0, 40); }},
    {"DescriptorMagicChanged",
     [] {
         // One byte differs from a module that loads and the size stays the same, so a refusal can
         // come from the changed magic alone.
         std::string b = Bytes(KB_TEST_MODULE);
         const std::string magic("CEEM", 4);
         size_t at = b.find(magic);
         if (at != std::string::npos) b[at] = 'X';
         return b;
     }},
    {"TextFile", [] { return std::string("MZ this is no module\n"); }},
    {"EmptyFile", [] { return std::string(); }},
};

TEST_F(ModuleLoads, FileThatIsNoModuleOfOursIsRefusedBeforeAnyOfItRuns) {
    for (const RefusedCase& c : kRefused) {
        Place(c.bytes());
        EXPECT_EQ(LoadLibraryW(u"\\Windows\\clock.exe"), nullptr) << c.name;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_FORMAT)) << c.name;
        EXPECT_FALSE(fs::exists(mark_)) << c.name << ": its constructor ran";
        // Clears the path, so that the next case starts without this one's file.
        fs::remove(device_.Path("Windows/clock.exe"));
    }
}

// Another process changes the file after its bytes were checked and before they are loaded:
// it puts another file at the path, or writes other bytes into the same file. What is
// loaded is what was checked.
struct SwapCase {
    const char* name;
    void (*swap)(const std::string& path);
};

using kb::test::PrintTo;

const SwapCase kSwaps[] = {
    {"AnotherFilePutAtThePath",
     [](const std::string& path) {
         const std::string other = path + ".other";
         std::ofstream(other, std::ios::binary) << Bytes(KB_FOREIGN_LIBRARY);
         fs::rename(other, path);
     }},
    {"OtherBytesWrittenIntoTheFile",
     [](const std::string& path) {
         std::ofstream(path, std::ios::binary | std::ios::trunc) << Bytes(KB_FOREIGN_LIBRARY);
     }},
};

class SwappedModule : public ModuleLoads, public testing::WithParamInterface<SwapCase> {
protected:
    static inline void (*swap_)(const std::string&) = nullptr;
    static void Swap(const std::string& path) {
        if (swap_) swap_(path);
        swap_ = nullptr;  // once
    }
    void TearDown() override { ce::kernel::SetModuleCheckedHook(nullptr); }
};

TEST_P(SwappedModule, AfterTheCheckLoadsTheCheckedBytes) {
    Place(Bytes(KB_TEST_MODULE));
    swap_ = GetParam().swap;
    ce::kernel::SetModuleCheckedHook(Swap);
    HMODULE m = LoadLibraryW(u"\\Windows\\clock.exe");
    ce::kernel::SetModuleCheckedHook(nullptr);
    EXPECT_EQ(swap_, nullptr) << "the file was not changed between the check and the load";
    EXPECT_FALSE(fs::exists(mark_)) << "the other file's constructor ran";
    ASSERT_NE(m, nullptr);
    EXPECT_NE(ce::kernel::FindModule(m), nullptr);
    EXPECT_TRUE(FreeLibrary(m));
}

INSTANTIATE_TEST_SUITE_P(ModuleLoads, SwappedModule, testing::ValuesIn(kSwaps),
                         kb::test::CaseName());

// A module is copied whole before it is checked, so a file past the bound is refused from
// its size, even when it begins with a module.
TEST_F(ModuleLoads, FileLargerThanAnyModuleIsRefused) {
    Place(Bytes(KB_TEST_MODULE));
    fs::resize_file(device_.Path("Windows/clock.exe"), (uintmax_t(256) << 20) + 1);
    EXPECT_EQ(LoadLibraryW(u"\\Windows\\clock.exe"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_FORMAT));
}

// Two modules loaded one after the other, the first freed before the second is loaded, are
// two modules: the second is not taken for the first.
TEST_F(ModuleLoads, ModulesLoadedInTurnAreEachTheirOwn) {
    Place(Bytes(KB_TEST_MODULE), "Windows/first.dll");
    Place(Bytes(KB_TEST_PROGRAM), "Windows/second.exe");
    for (int round = 0; round < 2; ++round) {
        HMODULE first = LoadLibraryW(u"\\Windows\\first.dll");
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(ce::kernel::FindModule(first)->descriptor->kind, CeModuleDll);
        EXPECT_TRUE(FreeLibrary(first));
        HMODULE second = LoadLibraryW(u"\\Windows\\second.exe");
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(ce::kernel::FindModule(second)->descriptor->kind, CeModuleExe);
        EXPECT_TRUE(FreeLibrary(second));
    }
}

TEST_F(ModuleLoads, LinkToAModuleOutsideTheRootIsNotLoaded) {
    // The target is the same module that loads when copied under the root, so what is refused here
    // is its place, not its content.
    fs::create_symlink(KB_TEST_MODULE, device_.Path("Windows/clock.exe"));
    fs::create_symlink(KB_FOREIGN_LIBRARY, device_.Path("Windows/foreign.dll"));
    EXPECT_EQ(LoadLibraryW(u"\\Windows\\clock.exe"), nullptr);
    EXPECT_EQ(LoadLibraryW(u"\\Windows\\foreign.dll"), nullptr);
    EXPECT_FALSE(fs::exists(mark_));
}

TEST(ModuleFile, DescriptorIsReadFromTheFile) {
    std::string why;
    int fd = open(KB_TEST_MODULE, O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(ce::kernel::IsDeviceModuleFile(fd, why)) << why;
    close(fd);
    fd = open(KB_FOREIGN_LIBRARY, O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(ce::kernel::IsDeviceModuleFile(fd, why));
    EXPECT_EQ(why, "no module descriptor");
    close(fd);
}

// Hand-made images of a few hundred bytes (the module_file fuzz seeds): the check follows
// the ELF tables, not anything our own toolchain happens to lay out.
TEST(ModuleFile, HandMadeImages) {
    struct Case {
        const char* file;
        bool module;
    };
    for (const Case& c : {Case{"minimal_module.so", true}, Case{"wrong_magic.so", false},
                          Case{"header_only.so", false}}) {
        const std::string path = std::string(KB_MODULE_SEEDS) + "/" + c.file;
        int fd = open(path.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0) << path;
        std::string why;
        EXPECT_EQ(ce::kernel::IsDeviceModuleFile(fd, why), c.module) << c.file << ": " << why;
        close(fd);
    }
}

}  // namespace

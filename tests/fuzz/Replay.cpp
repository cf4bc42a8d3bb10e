// Replay - runs one fuzz target's entry function on every file of its seed corpus and of its
// saved crashes, one test per file, in the ordinary builds (g++ and the sanitizer build).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

extern "C" int KbFuzzOne(const uint8_t* data, size_t size);

namespace {

struct InputFile {
    std::string path;
    std::string name;  // folder and file, as a test name
};

std::vector<InputFile> Inputs() {
    std::vector<InputFile> files;
    std::stringstream dirs(KB_FUZZ_DIRS);
    for (std::string dir; std::getline(dirs, dir, '|');) {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
            if (!entry.is_regular_file()) continue;
            std::string name = entry.path().parent_path().parent_path().filename().string() + "_" +
                               entry.path().filename().string();
            for (char& c : name)
                if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
            files.push_back({entry.path().string(), name});
        }
    }
    std::sort(files.begin(), files.end(),
              [](const InputFile& a, const InputFile& b) { return a.name < b.name; });
    return files;
}

void PrintTo(const InputFile& f, std::ostream* os) {
    *os << f.path;
}

class Replay : public ::testing::TestWithParam<InputFile> {};

TEST_P(Replay, RunsCleanly) {
    std::ifstream in(GetParam().path, std::ios::binary);
    ASSERT_TRUE(in) << GetParam().path;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    // The target aborts on a broken property; returning is the pass.
    EXPECT_EQ(KbFuzzOne(bytes.data(), bytes.size()), 0);
}

INSTANTIATE_TEST_SUITE_P(Inputs, Replay, ::testing::ValuesIn(Inputs()),
                         [](const ::testing::TestParamInfo<InputFile>& info) {
                             return info.param.name;
                         });

}  // namespace

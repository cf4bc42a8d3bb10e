// The BMP reader on the BMP Suite: good files match their reference pictures exactly (the
// 16-bit ones within one level a channel), questionable files load or are refused, broken
// files are refused or give a picture of the stated size; none crashes or reads past its
// bytes (run under the sanitizer build to see the latter).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gdi/BmpReader.h"
#include "gdi/Png.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty vector, not an error, so the caller's decode is
// where it shows.
std::vector<uint8_t> ReadBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> Names(const char* folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(fs::path(KB_BMPSUITE_DIR) / folder))
        if (e.path().extension() == ".bmp") names.push_back(e.path().stem().string());
    // The order of a directory listing is unspecified; sorting keeps the order of the tests the
    // same from run to run.
    std::sort(names.begin(), names.end());
    return names;
}

// GoogleTest takes only letters, digits and underscores in these names, so "a-b" becomes "a_b".
// Names that differ only in the replaced characters would collide, and the names in a suite must
// be unique.
std::string TestName(const testing::TestParamInfo<std::string>& info) {
    std::string n = info.param;
    for (char& c : n)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
}

// Run-length compression and OS/2 headers are beyond the reader; it refuses them.
bool MayBeRefused(const std::string& name) {
    return name.find("rle") != std::string::npos || name.find("os2") != std::string::npos;
}

class Good : public testing::TestWithParam<std::string> {};

TEST_P(Good, MatchesItsReference) {
    const std::string& name = GetParam();
    const auto bytes = ReadBytes(fs::path(KB_BMPSUITE_DIR) / "g" / (name + ".bmp"));
    ce::gfx::Surface picture;
    const bool ok = ce::gfx::DecodeBmp(bytes.data(), bytes.size(), picture);
    if (!ok) {
        // A refusal is allowed by name only. A file with such a name that does load goes on to the
        // full comparison below.
        EXPECT_TRUE(MayBeRefused(name)) << name << " must load";
        EXPECT_EQ(picture.width, 0);
        return;
    }
    ce::gfx::Surface ref;
    ASSERT_TRUE(ce::gfx::ReadPng(std::string(KB_BMPSUITE_DIR) + "/ref/" + name + ".png", ref));
    ASSERT_EQ(picture.width, ref.width);
    ASSERT_EQ(picture.height, ref.height);
    // rfind with position 0 tests the start of the name. The one level allows for two ways of
    // widening a short channel: a 5-bit 3 is 25 when 3 x 255 / 31 is rounded, but 24 when its bits
    // are repeated.
    const int tolerance = name.rfind("rgb16", 0) == 0 ? 1 : 0;
    for (int y = 0; y < ref.height; ++y)
        for (int x = 0; x < ref.width; ++x) {
            const uint32_t a = picture.at(x, y), e = ref.at(x, y);
            // Channels are compared one by one, since a difference of one level in red would be
            // 0x10000 in the whole value. The top byte is left out.
            for (int shift : {16, 8, 0}) {
                const int da = int((a >> shift) & 0xFF), de = int((e >> shift) & 0xFF);
                ASSERT_LE(std::abs(da - de), tolerance)
                    << name << " first mismatch at (" << x << ", " << y << "): expected "
                    << std::hex << e << ", actual " << a;
            }
        }
}

INSTANTIATE_TEST_SUITE_P(BmpSuite, Good, testing::ValuesIn(Names("g")), TestName);

class Questionable : public testing::TestWithParam<std::string> {};

TEST_P(Questionable, LoadsConsistentlyOrIsRefused) {
    const auto bytes = ReadBytes(fs::path(KB_BMPSUITE_DIR) / "q" / (GetParam() + ".bmp"));
    ce::gfx::Surface picture;
    if (ce::gfx::DecodeBmp(bytes.data(), bytes.size(), picture)) {
        EXPECT_GT(picture.width, 0);
        EXPECT_GT(picture.height, 0);
        // The factors are widened before the product, so a large picture does not overflow int.
        EXPECT_EQ(picture.pixels.size(), size_t(picture.width) * size_t(picture.height));
    } else {
        EXPECT_TRUE(picture.pixels.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(BmpSuite, Questionable, testing::ValuesIn(Names("q")), TestName);

class Broken : public testing::TestWithParam<std::string> {};

// A broken file gives nothing, or a picture of exactly the size its header states.
TEST_P(Broken, IsRefusedOrGivesThePictureOfTheStatedSize) {
    const auto bytes = ReadBytes(fs::path(KB_BMPSUITE_DIR) / "b" / (GetParam() + ".bmp"));
    ce::gfx::Surface picture;
    if (!ce::gfx::DecodeBmp(bytes.data(), bytes.size(), picture)) {
        EXPECT_TRUE(picture.pixels.empty());
        return;
    }
    // The width and height fields end at byte 25, so a file that loaded must have at least 26
    // bytes before they are read here.
    ASSERT_GE(bytes.size(), 26u);
    // The fields are read independently of the reader, low byte first. The last byte is widened to
    // unsigned before its shift, as 0x80 << 24 does not fit a signed int.
    const int32_t w =
        int32_t(bytes[18] | bytes[19] << 8 | bytes[20] << 16 | uint32_t(bytes[21]) << 24);
    const int32_t h =
        int32_t(bytes[22] | bytes[23] << 8 | bytes[24] << 16 | uint32_t(bytes[25]) << 24);
    EXPECT_EQ(picture.width, w);
    // The sign gives only the row order; the picture's height is the size without it.
    EXPECT_EQ(picture.height, h < 0 ? -h : h);
    // At one bit a pixel a byte holds 8 pixels, so 32 a byte leaves a margin of four while still
    // catching a huge picture made from a small file.
    EXPECT_LE(picture.pixels.size(), bytes.size() * 32) << "no more pixels than the bytes can hold";
}

INSTANTIATE_TEST_SUITE_P(BmpSuite, Broken, testing::ValuesIn(Names("b")), TestName);

// Stricter than the Broken cases, which accept a picture of the stated size: for these names a
// refusal is the only right result.
TEST(BmpSuite, HugeClaimsAreRefused) {
    for (const char* name :
         {"reallybig", "badwidth", "badplanes", "badbitcount", "shortfile", "badheadersize"}) {
        const auto bytes =
            ReadBytes(fs::path(KB_BMPSUITE_DIR) / "b" / (std::string(name) + ".bmp"));
        ce::gfx::Surface picture;
        EXPECT_FALSE(ce::gfx::DecodeBmp(bytes.data(), bytes.size(), picture)) << name;
    }
}

}  // namespace

// The BMP reader on files made here: each kind of pixel, both row orders, and the damage
// that readers have been caught by (truncation, overflowing sizes, palettes that overrun,
// offsets past the end). Then SHLoadDIBitmap on device files.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "aygshell.h"
#include "gdi/BmpReader.h"
#include "gdi/GdiInternal.h"
#include "kernel/Device.h"
#include "windows.h"
#include "CaseNames.h"

namespace {

// Builds small BMP files in memory, checks what the decoder makes of them, then loads such files
// through SHLoadDIBitmap. A Bmp describes a file field by field and Bytes serialises it, so a case
// can state values that contradict each other, such as a colour count larger than the palette
// written. DecodesOrRefuses runs the kReads table, which pairs these descriptions with expected
// pixels or a refusal. The ShellLoad tests write files below a temporary device root, which SetUp
// installs before a path is resolved and TearDown replaces with the saved one.
struct Bmp {
    int32_t width = 2, height = 2;
    uint16_t planes = 1, depth = 24;
    uint32_t infoSize = 40, compression = 0, colorsUsed = 0;
    std::vector<uint32_t> masks;    // written after a 40-byte header or inside a larger one
    std::vector<uint32_t> palette;  // 0x00RRGGBB
    std::vector<uint8_t> pixels;    // rows as stored
    int64_t offsetDelta = 0;        // added to the true pixel offset

    // The fields go out as given, with no check, because the refusal cases depend on impossible
    // values. An infoSize of 12 changes only the size field and the computed offset; the 40-byte
    // field layout is still written.
    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> b;
        // Shifting puts the low byte first whatever the byte order of the host, so 0x1234 is
        // stored as 34 12.
        auto u16 = [&](uint32_t v) { b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8)); };
        auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
        const size_t maskBytes = infoSize == 40 ? masks.size() * 4 : 0;
        // Masks add to the offset only behind a 40-byte header; a larger infoSize already includes
        // them. A one-bit image with two colours gives 14 + 40 + 0 + 8 = 62.
        const size_t offset = 14 + infoSize + maskBytes + palette.size() * 4;
        b.push_back('B'), b.push_back('M');
        u32(uint32_t(offset + pixels.size()));
        u32(0);
        u32(uint32_t(int64_t(offset) + offsetDelta));
        // A negative height is stored in two's complement, -2 as 0xFFFFFFFE, which marks rows that
        // run from the top down.
        u32(infoSize), u32(uint32_t(width)), u32(uint32_t(height)), u16(planes), u16(depth);
        u32(compression), u32(uint32_t(pixels.size())), u32(2835), u32(2835), u32(colorsUsed),
            u32(0);
        if (infoSize > 40) {
            // A 124-byte header has (124 - 40) / 4 = 21 more words: the masks come first and the
            // rest are zero.
            for (size_t i = 0; i < (infoSize - 40) / 4; ++i) u32(i < masks.size() ? masks[i] : 0);
        } else {
            for (uint32_t m : masks) u32(m);
        }
        // Palette entries are stored blue, green, red, zero, so 0x102030 becomes 30 20 10 00.
        for (uint32_t c : palette)
            b.push_back(uint8_t(c)), b.push_back(uint8_t(c >> 8)), b.push_back(uint8_t(c >> 16)),
                b.push_back(0);
        b.insert(b.end(), pixels.begin(), pixels.end());
        return b;
    }
};

struct ReadCase {
    const char* name;
    Bmp bmp;
    bool loads;
    // Surface words, 0x00RRGGBB, whichever row order the file uses; left empty when the file is to
    // be refused.
    std::vector<uint32_t> expected;  // top row first
};

using kb::test::PrintTo;

// A positive height means the first stored row is the bottom one, so the same bytes show red and
// white on top for 2, and blue and green on top for -2.
Bmp Rgb24(int32_t height) {
    Bmp b;
    b.height = height;
    // Two rows of two pixels (blue, green, red order), each padded to 8 bytes.
    b.pixels = {0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0};
    return b;
}

// The Bmp is taken by value, so each case edits its own copy. The edit is a plain function
// pointer, so the lambdas cannot capture.
Bmp With(Bmp b, void (*edit)(Bmp&)) {
    edit(b);
    return b;
}

// Sizes are chosen near the limits. Two 24-bit rows need 8 + 6 = 14 bytes, so 14 load without the
// final padding, while moving the offset by 4 leaves 12 of 16 and is refused. In the overflow case
// the image would take 3 * 2^60 bytes, which is 0 when cut to 32 bits.
const ReadCase kReads[] = {
    {"Rgb24BottomUp", Rgb24(2), true, {0xFF0000, 0xFFFFFF, 0x0000FF, 0x00FF00}},
    {"Rgb24TopDown", Rgb24(-2), true, {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF}},
    {"Rgb24LastRowUnpadded",
     With(Rgb24(2), [](Bmp& b) { b.pixels.resize(14); }),
     true,
     {0xFF0000, 0xFFFFFF, 0x0000FF, 0x00FF00}},
    {"Pal1",
     With(Bmp{},
          [](Bmp& b) {
              // A colour count of 0 stands for the full 2 entries of this depth. The top bit is
              // the leftmost pixel: 0x80 gives indexes 1, 0 for the bottom row and 0x40 gives 0, 1
              // for the top row.
              b.depth = 1, b.palette = {0x102030, 0xA0B0C0},
              b.pixels = {0x80, 0, 0, 0, 0x40, 0, 0, 0};
          }),
     true,
     {0x102030, 0xA0B0C0, 0xA0B0C0, 0x102030}},
    {"Pal4IndexPastThePaletteIsBlack",
     With(Bmp{},
          [](Bmp& b) {
              // The high nibble is the left pixel, so 0x15 is index 1 followed by index 5. Only
              // two entries exist, and index 5 must give black instead of reading the bytes behind
              // the palette.
              b.depth = 4, b.colorsUsed = 2, b.palette = {0x111111, 0x222222},
              b.pixels = {0x15, 0, 0, 0, 0x01, 0, 0, 0};
          }),
     true,
     {0x111111, 0x222222, 0x222222, 0x000000}},
    {"Pal8ColourCountBeyondTheDepthIsCapped",
     With(Bmp{},
          [](Bmp& b) {
              // One bit can address two colours, so the count of 1000 has to be cut to 2. Taken
              // literally it would ask for 4000 bytes of palette, far more than the file holds.
              b.width = 1, b.height = 1, b.depth = 1, b.colorsUsed = 1000,
              b.palette = {0x123456, 0x654321};
              b.pixels = {0x80, 0, 0, 0};
          }),
     true,
     {0x654321}},
    {"Rgb16Default555",
     With(Bmp{},
          [](Bmp& b) {
              // The bytes form 0x7C1F: red 31, green 0, blue 31. The five-bit maximum must widen
              // to 255, not to 248.
              b.width = 1, b.height = 1, b.depth = 16, b.pixels = {0x1F, 0x7C, 0, 0};
          }),
     true,
     {0xFF00FF}},
    {"Rgb16Bitfields565",
     With(Bmp{},
          [](Bmp& b) {
              b.width = 2, b.height = 1, b.depth = 16, b.compression = 3,
              b.masks = {0xF800, 0x07E0, 0x001F};
              // The words are 0x07E0 and 0xF800, all six green bits and then all five red bits,
              // and both widen to 255.
              b.pixels = {0xE0, 0x07, 0x00, 0xF8};
          }),
     true,
     {0x00FF00, 0xFF0000}},
    {"Rgb32MasksInAV5Header",
     With(Bmp{},
          [](Bmp& b) {
              b.width = 1, b.height = 1, b.depth = 32, b.infoSize = 124, b.compression = 3;
              // Ten bits for each colour, so the reader must scale down as well as up: the pixel
              // 0x000003FF has blue 1023, which becomes 255.
              b.masks = {0x3FF00000, 0x000FFC00, 0x000003FF};
              b.pixels = {0xFF, 0x03, 0x00, 0x00};
          }),
     true,
     {0x0000FF}},
    {"Rgb32Plain",
     With(Bmp{},
          [](Bmp& b) {
              // The bytes are blue, green, red and one that is ignored, so the 4 does not reach
              // the result.
              b.width = 1, b.height = 1, b.depth = 32, b.pixels = {1, 2, 3, 4};
          }),
     true,
     {0x030201}},
    {"Pal2",
     With(Bmp{},
          [](Bmp& b) {
              // 0x1B is 00 01 10 11 in binary, which uses each of the four entries once from left
              // to right.
              b.width = 4, b.height = 1, b.depth = 2, b.palette = {0, 0x555555, 0xAAAAAA, 0xFFFFFF},
              b.pixels = {0x1B, 0, 0, 0};
          }),
     true,
     {0, 0x555555, 0xAAAAAA, 0xFFFFFF}},
    {"NonContiguousMaskRefused",
     With(Bmp{},
          [](Bmp& b) {
              // The ones of the red mask lie in two runs, bits 12 to 15 and bits 20 to 23, so one
              // shift and one width cannot describe it.
              b.width = 1, b.height = 1, b.depth = 32, b.compression = 3,
              b.masks = {0xF0F000, 0xFF00, 0xFF}, b.pixels = {0, 0, 0, 0};
          }),
     false,
     {}},
    {"TwoPlanesRefused", With(Rgb24(2), [](Bmp& b) { b.planes = 2; }), false, {}},
    {"OS2HeaderRefused", With(Rgb24(2), [](Bmp& b) { b.infoSize = 12; }), false, {}},
    {"RleRefused", With(Rgb24(2), [](Bmp& b) { b.depth = 8, b.compression = 1; }), false, {}},
    {"BitfieldsOn24BitsRefused",
     With(Rgb24(2),
          [](Bmp& b) {
              b.compression = 3, b.masks = {0xFF0000, 0xFF00, 0xFF};
          }),
     false,
     {}},
    {"ZeroWidthRefused", With(Rgb24(2), [](Bmp& b) { b.width = 0; }), false, {}},
    {"NegativeWidthRefused", With(Rgb24(2), [](Bmp& b) { b.width = -2; }), false, {}},
    {"ZeroHeightRefused", With(Rgb24(2), [](Bmp& b) { b.height = 0; }), false, {}},
    {"MostNegativeHeightRefused", With(Rgb24(2), [](Bmp& b) { b.height = INT32_MIN; }), false, {}},
    {"SizeThatOverflowsRefused",
     With(Rgb24(2), [](Bmp& b) { b.width = 0x40000000, b.height = 0x40000000; }),
     false,
     {}},
    {"TallerThanTheDataRefused",
     With(Rgb24(2), [](Bmp& b) { b.width = 1, b.height = 1000000; }),
     false,
     {}},
    {"PaletteOverrunningTheFileRefused",
     With(Bmp{},
          [](Bmp& b) {
              // 200 colours would take 800 bytes, but only 8 bytes of palette follow the headers.
              b.depth = 8, b.colorsUsed = 200, b.palette = {0, 0};
          }),
     false,
     {}},
    {"PixelOffsetPastTheEndRefused",
     With(Rgb24(2), [](Bmp& b) { b.offsetDelta = 1000; }),
     false,
     {}},
    {"PixelOffsetIntoTheRowsRefusedWhenShort",
     With(Rgb24(2), [](Bmp& b) { b.offsetDelta = 4; }),
     false,
     {}},
    {"SixtyFourBitsRefused", With(Rgb24(2), [](Bmp& b) { b.depth = 64; }), false, {}},
};

class ReadCases : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadCases, DecodesOrRefuses) {
    const ReadCase& c = GetParam();
    const auto bytes = c.bmp.Bytes();
    ce::gfx::Surface picture;
    ASSERT_EQ(ce::gfx::DecodeBmp(bytes.data(), bytes.size(), picture), c.loads);
    if (!c.loads) {
        // A refusal must also leave the surface without pixels, so a caller cannot take a
        // half-decoded picture for a result.
        EXPECT_TRUE(picture.pixels.empty());
        return;
    }
    // One-bit files too become colour surfaces, with their palette already applied.
    EXPECT_FALSE(picture.monochrome);
    EXPECT_EQ(picture.pixels, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Bmp, ReadCases, testing::ValuesIn(kReads), kb::test::CaseName());

// Every shortened copy of a good file is refused, except one missing only the last row's
// padding; the reader never looks past the bytes it was given (a heap copy of exactly that
// length makes an over-read visible to the sanitizer).
TEST(Bmp, EveryTruncationIsRefused) {
    Bmp b;
    // Three one-byte pixels are padded to four, so the file has 14 + 40 + 12 + 12 = 78 bytes and
    // ends in one byte of padding.
    b.depth = 8, b.width = 3, b.height = 3, b.colorsUsed = 3,
    b.palette = {0x010101, 0x020202, 0x030303};
    b.pixels = {0, 1, 2, 0, 1, 2, 0, 0, 2, 1, 0, 0};
    const auto whole = b.Bytes();
    for (size_t n = 0; n < whole.size(); ++n) {
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(n));
        ce::gfx::Surface picture;
        const bool ok = ce::gfx::DecodeBmp(cut.data(), cut.size(), picture);
        // Only the 77-byte copy may load. Its size fields still tell of the full length, so the
        // reader has to judge by the length it was passed.
        EXPECT_EQ(ok, n >= whole.size() - 1) << n << " bytes";
    }
}

class ShellLoad : public testing::Test {
protected:
    // The process id in the name keeps test processes that run at the same time out of each
    // other's files.
    void SetUp() override {
        root_ =
            std::filesystem::temp_directory_path() / ("bmp_tests_" + std::to_string(::getpid()));
        std::filesystem::create_directories(root_ / "Program Files");
        savedRoot_ = ce::Device().root;
        ce::Device().root = root_.string();
    }
    void TearDown() override {
        ce::Device().root = savedRoot_;
        std::filesystem::remove_all(root_);
    }
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        // The stream is a temporary, closed at the end of the statement, so the file is complete
        // before a test loads it.
        std::ofstream(root_ / "Program Files" / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    std::filesystem::path root_;
    std::string savedRoot_;
};

TEST_F(ShellLoad, GivesAColorBitmapOfTheFile) {
    Write("Two.bmp", Rgb24(2).Bytes());
    // Counted before the load, so that the checks below see only what this test creates.
    const int objects = ce::gdi::LiveObjectCount();
    HBITMAP b = SHLoadDIBitmap(TEXT("\\Program Files\\Two.bmp"));
    ASSERT_NE(b, nullptr);
    BITMAP bm{};
    ASSERT_EQ(GetObjectW(b, sizeof bm, &bm), int(sizeof bm));
    EXPECT_EQ(bm.bmWidth, 2);
    EXPECT_EQ(bm.bmHeight, 2);
    EXPECT_EQ(bm.bmBitsPixel, 32);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, b);
    // The file's first stored row is blue and green, and it must appear at the bottom, y = 1.
    EXPECT_EQ(GetPixel(dc, 0, 1), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(dc, 1, 1), RGB(0, 255, 0));
    SelectObject(dc, old);
    DeleteDC(dc);
    // The context is gone by now, so the one object left over is the bitmap, which the caller has
    // to delete.
    EXPECT_EQ(ce::gdi::LiveObjectCount(), objects + 1);
    EXPECT_TRUE(DeleteObject(b));
    EXPECT_EQ(ce::gdi::LiveObjectCount(), objects);
}

TEST_F(ShellLoad, RefusesWhatIsNoPicture) {
    Write("Text.bmp", {'n', 'o', 't', ' ', 'a', ' ', 'b', 'm', 'p'});
    Write("Empty.bmp", {});
    const int objects = ce::gdi::LiveObjectCount();
    // Besides bad contents, the list has a missing file, a path that climbs above the root and a
    // directory.
    for (const WCHAR* path :
         {TEXT("\\Program Files\\Text.bmp"), TEXT("\\Program Files\\Empty.bmp"),
          TEXT("\\Program Files\\Missing.bmp"), TEXT("\\..\\etc\\passwd"), TEXT("\\Program Files")})
        EXPECT_EQ(SHLoadDIBitmap(path), nullptr);
    EXPECT_EQ(SHLoadDIBitmap(nullptr), nullptr);
    // A refused load must not leave a bitmap behind.
    EXPECT_EQ(ce::gdi::LiveObjectCount(), objects);
}

}  // namespace

// BmpReader - the BMP file header, the information header, the palette or the masks, then
// the rows.
#include "gdi/BmpReader.h"

#include <bit>
#include <limits>

namespace ce::gfx {

namespace {

// Turns a BMP held in memory into a Surface of 0x00RRGGBB words. DecodeBmp lets each header field
// limit what may be read next: masks, then palette, then rows. U16 and U32 read the little-endian
// fields, and Channel reduces a mask to a shift and a maximum so that 16-bit and 32-bit pixels
// share one conversion. Each refusal comes before the surface is resized, so the row loop does not
// compare against size again.
constexpr uint32_t kBiRgb = 0, kBiBitfields = 3, kBiAlphaBitfields = 6;
constexpr size_t kFileHeader = 14;

uint16_t U16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
uint32_t U32(const uint8_t* p) {
    // Each byte is widened before its shift: p[3] << 24 done as int would run into the sign bit
    // for bytes from 0x80 up.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// One channel of a bit-field pixel: where it lies and how to scale it to eight bits.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t max = 0;  // the largest value of the field; 0 for an absent channel

    // Derives shift and max from the mask: 0x07E0 gives shift 5 and max 63. A zero mask succeeds
    // as an absent channel, which Eight turns into 0.
    static bool Make(uint32_t mask, Channel& c) {
        c = Channel{};
        if (mask == 0) return true;
        c.mask = mask;
        c.shift = std::countr_zero(mask);
        const uint32_t field = mask >> c.shift;
        // A run of ones plus one shares no bit with the run: 0x3F & 0x40 is 0, while 0x05 & 0x06
        // leaves 4 and is refused. A full 32-bit field wraps to 0 and passes.
        if ((field & (field + 1)) != 0) return false;  // the bits must be contiguous
        c.max = field;
        return true;
    }
    uint32_t Eight(uint32_t pixel) const {
        if (!max) return 0;
        const uint64_t v = (pixel & mask) >> shift;
        // Adding max / 2 rounds to nearest: 16 in a 5-bit field gives (4080 + 15) / 31 = 132. The
        // product is 64-bit because a wide field times 255 overflows 32 bits.
        return uint32_t((v * 255 + max / 2) / max);
    }
};

}  // namespace

bool DecodeBmp(const uint8_t* data, size_t size, Surface& out) {
    out = Surface();
    // Eighteen bytes cover the file header and the information header's own size field, which is
    // read next.
    if (!data || size < kFileHeader + 4 || data[0] != 'B' || data[1] != 'M') return false;
    const uint32_t pixelOffset = U32(data + 10);
    const uint8_t* info = data + kFileHeader;
    const uint32_t infoSize = U32(info);
    if (infoSize != 40 && infoSize != 52 && infoSize != 56 && infoSize != 108 && infoSize != 124)
        return false;
    if (size < kFileHeader + infoSize) return false;

    const int32_t width = int32_t(U32(info + 4));
    const int32_t rawHeight = int32_t(U32(info + 8));
    const uint16_t planes = U16(info + 12);
    const uint16_t depth = U16(info + 14);
    const uint32_t compression = U32(info + 16);
    const uint32_t colorsUsed = U32(info + 32);
    if (planes != 1 || width <= 0 || rawHeight == 0 ||
        rawHeight == std::numeric_limits<int32_t>::min())
        return false;
    const bool topDown = rawHeight < 0;
    const int64_t height = topDown ? -int64_t(rawHeight) : int64_t(rawHeight);
    if (int64_t(width) * height > kMaxBmpPixels) return false;

    const bool paletted = depth == 1 || depth == 2 || depth == 4 || depth == 8;
    if (!paletted && depth != 16 && depth != 24 && depth != 32) return false;
    const bool fields = compression == kBiBitfields || compression == kBiAlphaBitfields;
    if (compression != kBiRgb && !(fields && (depth == 16 || depth == 32))) return false;

    // Masks: inside the header from 52 bytes on, else just after a 40-byte header.
    size_t afterHeader = kFileHeader + infoSize;
    uint32_t masks[3];
    if (fields) {
        // Offset 40 serves both layouts, since masks that follow a 40-byte header start where a
        // longer header holds them.
        const uint8_t* m = info + 40;
        if (infoSize == 40) {
            // The fourth mask must be present but is not read, as the surface gets no alpha.
            const size_t count = compression == kBiAlphaBitfields ? 4 : 3;
            if (size < afterHeader + 4 * count) return false;
            afterHeader += 4 * count;
        }
        masks[0] = U32(m);
        masks[1] = U32(m + 4);
        masks[2] = U32(m + 8);
    } else if (depth == 16) {
        masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    } else {
        masks[0] = 0xFF0000, masks[1] = 0x00FF00, masks[2] = 0x0000FF;
    }
    Channel red, green, blue;
    if (!paletted && depth != 24 &&
        (!Channel::Make(masks[0], red) || !Channel::Make(masks[1], green) ||
         !Channel::Make(masks[2], blue)))
        return false;

    // The palette: as many entries as the header says, at most what the depth can index.
    uint32_t palette[256] = {};
    uint32_t paletteSize = 0;
    if (paletted) {
        const uint32_t most = 1u << depth;
        // At depth 4, a count of 0 or 300 becomes 16, so the palette array cannot be overrun.
        paletteSize = colorsUsed == 0 || colorsUsed > most ? most : colorsUsed;
        if (size < afterHeader || (size - afterHeader) / 4 < paletteSize) return false;
        for (uint32_t i = 0; i < paletteSize; ++i) {
            const uint8_t* e = data + afterHeader + 4 * size_t(i);
            palette[i] = uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0];
        }
    }

    // The rows: each padded to four bytes; the last row's padding may be missing.
    const uint64_t rowBits = uint64_t(width) * depth;
    // Five 24-bit pixels take 120 bits, which makes lastRow 15 bytes and stride 16.
    const uint64_t stride = (rowBits + 31) / 32 * 4;
    const uint64_t lastRow = (rowBits + 7) / 8;
    if (pixelOffset >= size) return false;
    const uint64_t available = size - pixelOffset;
    // Dividing avoids a large product: for 3 rows of stride 16 with lastRow 15, 47 bytes give (47
    // - 15) / 16 = 2 and pass, while 46 give 1 and are refused.
    if (available < lastRow || (uint64_t(height) - 1) > (available - lastRow) / stride)
        return false;

    out.Resize(width, int(height), false);
    const uint8_t* pixels = data + pixelOffset;
    for (int64_t row = 0; row < height; ++row) {
        const uint8_t* in = pixels + uint64_t(row) * stride;
        // Bottom-up files store the lowest row first, so file row 0 lands on y = height - 1.
        const int y = int(topDown ? row : height - 1 - row);
        uint32_t* dst = out.scanline(y);
        switch (depth) {
            case 1:
            case 2:
            case 4:
            case 8: {
                const int perByte = 8 / depth;
                const uint32_t valueMask = (1u << depth) - 1;
                for (int x = 0; x < width; ++x) {
                    // The leftmost pixel sits in the highest bits: at depth 4, x = 0 shifts by 4
                    // and x = 1 by 0.
                    const int shift = 8 - depth * (x % perByte + 1);
                    const uint32_t index = (in[x / perByte] >> shift) & valueMask;
                    dst[x] = index < paletteSize ? palette[index] : 0;
                }
                break;
            }
            case 16:
                for (int x = 0; x < width; ++x) {
                    const uint32_t p = U16(in + 2 * x);
                    dst[x] = red.Eight(p) << 16 | green.Eight(p) << 8 | blue.Eight(p);
                }
                break;
            case 24:
                for (int x = 0; x < width; ++x) {
                    const uint8_t* p = in + 3 * x;
                    dst[x] = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
                }
                break;
            case 32:
                for (int x = 0; x < width; ++x) {
                    const uint32_t p = U32(in + 4 * x);
                    dst[x] = red.Eight(p) << 16 | green.Eight(p) << 8 | blue.Eight(p);
                }
                break;
        }
    }
    return true;
}

}  // namespace ce::gfx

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

// What the file and information headers say.
struct Header {
    uint32_t pixelOffset = 0;
    uint32_t infoSize = 0;
    int32_t width = 0;
    int64_t height = 0;
    bool topDown = false;
    uint16_t depth = 0;
    uint32_t compression = 0;
    uint32_t colorsUsed = 0;
    bool paletted = false;
    bool fields = false;  // bit-field masks
};

// The headers, checked: a known information header inside the file, one plane, a picture
// of at most kMaxBmpPixels, a depth and compression that are read here.
bool ReadHeader(const uint8_t* data, size_t size, Header& h) {
    if (!data || size < kFileHeader + 4 || data[0] != 'B' || data[1] != 'M') return false;
    h.pixelOffset = U32(data + 10);
    const uint8_t* info = data + kFileHeader;
    h.infoSize = U32(info);
    if (h.infoSize != 40 && h.infoSize != 52 && h.infoSize != 56 && h.infoSize != 108 &&
        h.infoSize != 124)
        return false;
    if (size < kFileHeader + h.infoSize) return false;

    h.width = int32_t(U32(info + 4));
    const int32_t rawHeight = int32_t(U32(info + 8));
    const uint16_t planes = U16(info + 12);
    h.depth = U16(info + 14);
    h.compression = U32(info + 16);
    h.colorsUsed = U32(info + 32);
    if (planes != 1 || h.width <= 0 || rawHeight == 0 ||
        rawHeight == std::numeric_limits<int32_t>::min())
        return false;
    h.topDown = rawHeight < 0;
    h.height = h.topDown ? -int64_t(rawHeight) : int64_t(rawHeight);
    if (int64_t(h.width) * h.height > kMaxBmpPixels) return false;

    h.paletted = h.depth == 1 || h.depth == 2 || h.depth == 4 || h.depth == 8;
    if (!h.paletted && h.depth != 16 && h.depth != 24 && h.depth != 32) return false;
    h.fields = h.compression == kBiBitfields || h.compression == kBiAlphaBitfields;
    return h.compression == kBiRgb || (h.fields && (h.depth == 16 || h.depth == 32));
}

// The channels of a 16- or 32-bit pixel: the masks inside the header from 52 bytes on, else
// just after a 40-byte header (afterHeader then moves past them), else the defaults.
bool ReadMasks(const uint8_t* data, size_t size, const Header& h, size_t& afterHeader, Channel& red,
               Channel& green, Channel& blue) {
    uint32_t masks[3];
    if (h.fields) {
        const uint8_t* m = data + kFileHeader + 40;
        if (h.infoSize == 40) {
            const size_t count = h.compression == kBiAlphaBitfields ? 4 : 3;
            if (size < afterHeader + 4 * count) return false;
            afterHeader += 4 * count;
        }
        masks[0] = U32(m);
        masks[1] = U32(m + 4);
        masks[2] = U32(m + 8);
    } else if (h.depth == 16) {
        masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    } else {
        masks[0] = 0xFF0000, masks[1] = 0x00FF00, masks[2] = 0x0000FF;
    }
    if (h.paletted || h.depth == 24) return true;
    return Channel::Make(masks[0], red) && Channel::Make(masks[1], green) &&
           Channel::Make(masks[2], blue);
}

// The palette: as many entries as the header says, at most what the depth can index.
bool ReadPalette(const uint8_t* data, size_t size, const Header& h, size_t afterHeader,
                 uint32_t (&palette)[256], uint32_t& paletteSize) {
    paletteSize = 0;
    if (!h.paletted) return true;
    const uint32_t most = 1u << h.depth;
    paletteSize = h.colorsUsed == 0 || h.colorsUsed > most ? most : h.colorsUsed;
    if (size < afterHeader || (size - afterHeader) / 4 < paletteSize) return false;
    for (uint32_t i = 0; i < paletteSize; ++i) {
        const uint8_t* e = data + afterHeader + 4 * size_t(i);
        palette[i] = uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0];
    }
    return true;
}

// The rows' stride (each padded to four bytes); false when the rows are not all in the
// file (the last row's padding may be missing).
bool RowsPresent(size_t size, const Header& h, uint64_t& stride) {
    const uint64_t rowBits = uint64_t(h.width) * h.depth;
    stride = (rowBits + 31) / 32 * 4;
    const uint64_t lastRow = (rowBits + 7) / 8;
    if (h.pixelOffset >= size) return false;
    const uint64_t available = size - h.pixelOffset;
    return available >= lastRow && (uint64_t(h.height) - 1) <= (available - lastRow) / stride;
}

struct Colours {
    uint32_t palette[256] = {};
    uint32_t paletteSize = 0;
    Channel red, green, blue;
};

void DecodeRow(const uint8_t* in, const Header& h, const Colours& c, uint32_t* dst) {
    const int width = h.width;
    switch (h.depth) {
        case 1:
        case 2:
        case 4:
        case 8: {
            const int perByte = 8 / h.depth;
            const uint32_t valueMask = (1u << h.depth) - 1;
            for (int x = 0; x < width; ++x) {
                const int shift = 8 - h.depth * (x % perByte + 1);
                const uint32_t index = (in[x / perByte] >> shift) & valueMask;
                dst[x] = index < c.paletteSize ? c.palette[index] : 0;
            }
            break;
        }
        case 16:
            for (int x = 0; x < width; ++x) {
                const uint32_t p = U16(in + 2 * x);
                dst[x] = c.red.Eight(p) << 16 | c.green.Eight(p) << 8 | c.blue.Eight(p);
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
                dst[x] = c.red.Eight(p) << 16 | c.green.Eight(p) << 8 | c.blue.Eight(p);
            }
            break;
    }
}

}  // namespace

bool DecodeBmp(const uint8_t* data, size_t size, Surface& out) {
    out = Surface();
    Header h;
    if (!ReadHeader(data, size, h)) return false;
    size_t afterHeader = kFileHeader + h.infoSize;
    Colours colours;
    uint64_t stride = 0;
    if (!ReadMasks(data, size, h, afterHeader, colours.red, colours.green, colours.blue) ||
        !ReadPalette(data, size, h, afterHeader, colours.palette, colours.paletteSize) ||
        !RowsPresent(size, h, stride))
        return false;

    out.Resize(h.width, int(h.height), false);
    const uint8_t* pixels = data + h.pixelOffset;
    for (int64_t row = 0; row < h.height; ++row) {
        const int y = int(h.topDown ? row : h.height - 1 - row);
        DecodeRow(pixels + uint64_t(row) * stride, h, colours, out.scanline(y));
    }
    return true;
}

}  // namespace ce::gfx

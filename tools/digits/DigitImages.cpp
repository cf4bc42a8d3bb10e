// DigitImages - see DigitImages.h.
#include "digits/DigitImages.h"

#include <algorithm>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

namespace kb::digits {
namespace {

// Finds a font file, renders ten digits and a colon from it, and encodes the results as BMP bytes.
// DrawDigits tries pixel sizes from the cell height downwards, rendering with RenderGlyph until
// all glyphs fit, then Compose paints each one on a common baseline. The glyphs kept from the
// accepted size are the ones painted, so nothing is rendered twice. The sizes here are for scale 1
// and are multiplied by the scale.
constexpr int kDigitWidth = 20;
constexpr int kSeparatorWidth = 11;
constexpr int kHeight = 33;

struct Coverage {
    int width = 0, height = 0, left = 0, top = 0;  // top: rows above the baseline
    std::vector<uint8_t> alpha;
};

// Renders at the size last set on the face. The pixels are copied out because the face has one
// glyph slot, which the next load overwrites. Source rows are pitch bytes apart, which may be more
// than the width, while the copy is packed tightly.
bool RenderGlyph(FT_Face face, char c, Coverage& out) {
    if (FT_Load_Char(face, FT_ULong(c), FT_LOAD_RENDER) != 0) return false;
    FT_GlyphSlot g = face->glyph;
    out.width = int(g->bitmap.width);
    out.height = int(g->bitmap.rows);
    out.left = g->bitmap_left;
    out.top = g->bitmap_top;
    out.alpha.assign(size_t(out.width) * out.height, 0);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            out.alpha[size_t(y) * out.width + x] = g->bitmap.buffer[y * g->bitmap.pitch + x];
    return true;
}

// Places the glyph's coverage in a cell, centred horizontally, its baseline at `baseline`,
// then paints white where the glyph covers at least half a pixel and the outline grey in
// the `ring` pixels around it.
Image Compose(const Coverage& glyph, int cellWidth, int cellHeight, int baseline, int ring) {
    std::vector<uint8_t> on(size_t(cellWidth) * cellHeight, 0);
    int x0 = (cellWidth - glyph.width) / 2;
    int y0 = baseline - glyph.top;
    for (int y = 0; y < glyph.height; ++y)
        for (int x = 0; x < glyph.width; ++x) {
            int cx = x0 + x, cy = y0 + y;
            // Parts of a glyph outside the cell are dropped, which also keeps the index within the
            // buffer.
            if (cx < 0 || cy < 0 || cx >= cellWidth || cy >= cellHeight) continue;
            if (glyph.alpha[size_t(y) * glyph.width + x] >= 128)
                on[size_t(cy) * cellWidth + cx] = 1;
        }
    Image img;
    img.width = cellWidth;
    img.height = cellHeight;
    img.rgb.assign(size_t(cellWidth) * cellHeight * 3, 0);
    for (int y = 0; y < cellHeight; ++y)
        for (int x = 0; x < cellWidth; ++x) {
            uint8_t level = 0;
            if (on[size_t(y) * cellWidth + x]) {
                level = 255;
            } else {
                // Looks through a square of 2 * ring + 1 pixels a side, so diagonal neighbours
                // count too: 3 x 3 at scale 1, 5 x 5 at scale 2. Both loops stop at the first hit,
                // which works because kOutline is not 0.
                for (int dy = -ring; dy <= ring && !level; ++dy)
                    for (int dx = -ring; dx <= ring && !level; ++dx) {
                        int nx = x + dx, ny = y + dy;
                        if (nx >= 0 && ny >= 0 && nx < cellWidth && ny < cellHeight &&
                            on[size_t(ny) * cellWidth + nx])
                            level = kOutline;
                    }
            }
            uint8_t* p = &img.rgb[(size_t(y) * cellWidth + x) * 3];
            p[0] = p[1] = p[2] = level;
        }
    return img;
}

}  // namespace

DigitSet DrawDigits(const std::string& fontPath, int scale) {
    DigitSet set;
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) {
        set.error = "FreeType cannot start";
        return set;
    }
    FT_Face face = nullptr;
    if (FT_New_Face(lib, fontPath.c_str(), 0, &face) != 0) {
        FT_Done_FreeType(lib);
        set.error = "cannot open the font " + fontPath;
        return set;
    }
    const int ring = scale;
    const int cellH = kHeight * scale, digitW = kDigitWidth * scale, sepW = kSeparatorWidth * scale;
    // The largest pixel size at which every figure and its outline fit its cell.
    Coverage glyphs[11];
    int size = cellH;
    int maxTop = 0, maxBelow = 0;
    for (; size > 4; --size) {
        FT_Set_Pixel_Sizes(face, 0, FT_UInt(size));
        bool fits = true;
        maxTop = 0;
        maxBelow = 0;
        // Stops at the first glyph that fails to load or is too wide. The maxima are then
        // incomplete, but they are not used to accept that size.
        for (int i = 0; i < 11 && fits; ++i) {
            char c = i < 10 ? char('0' + i) : ':';
            if (!RenderGlyph(face, c, glyphs[i])) fits = false;
            int w = i < 10 ? digitW : sepW;
            // Room for the outline on both sides and 2 spare pixels: at scale 1 a digit may be 16
            // wide (16 + 2 + 2 = 20) and the colon 7.
            fits = fits && glyphs[i].width + 2 * ring + 2 <= w;
            maxTop = std::max(maxTop, glyphs[i].top);
            maxBelow = std::max(maxBelow, glyphs[i].height - glyphs[i].top);
        }
        // Tallest rise and deepest drop may come from different glyphs, since all share a
        // baseline. At scale 1 their sum may be at most 29 of 33 rows.
        if (fits && maxTop + maxBelow + 2 * ring + 2 <= cellH) break;
    }
    // Centres the common extent, not each glyph: with 22 rows above and 0 below in a cell of 33,
    // the baseline is 5 + 22 = 27.
    int baseline = (cellH - (maxTop + maxBelow)) / 2 + maxTop;
    for (int i = 0; i < 11; ++i)
        set.images[i] = Compose(glyphs[i], i < 10 ? digitW : sepW, cellH, baseline, ring);
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    // The loop leaves size above 4 only through its break; when no size fits it runs down to 4.
    set.ok = size > 4;
    if (!set.ok) set.error = "the font gives no figures that fit";
    return set;
}

std::vector<uint8_t> EncodeBmp24(const Image& image) {
    // Rounds a row up to a multiple of 4 bytes: 11 pixels take 33 bytes and become 36, while 20
    // pixels take 60 and stay so.
    const uint32_t stride = uint32_t(image.width * 3 + 3) & ~3u;
    const uint32_t dataSize = stride * uint32_t(image.height);
    const uint32_t fileSize = 14 + 40 + dataSize;
    std::vector<uint8_t> out;
    // BMP fields are little-endian, so the low byte goes first whatever the host's byte order.
    auto u16 = [&](uint32_t v) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    };
    auto u32 = [&](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    out.push_back('B');
    out.push_back('M');
    u32(fileSize);
    u32(0);
    u32(14 + 40);
    u32(40);
    u32(uint32_t(image.width));
    u32(uint32_t(image.height));  // positive: bottom-up
    u16(1);
    u16(24);
    u32(0);  // BI_RGB
    u32(dataSize);
    u32(2835);
    u32(2835);
    u32(0);
    u32(0);
    for (int y = image.height - 1; y >= 0; --y) {
        size_t rowStart = out.size();
        for (int x = 0; x < image.width; ++x) {
            const uint8_t* p = &image.rgb[(size_t(y) * image.width + x) * 3];
            // BMP stores a pixel as blue, green, red, the reverse of Image.
            out.push_back(p[2]);
            out.push_back(p[1]);
            out.push_back(p[0]);
        }
        while (out.size() - rowStart < stride) out.push_back(0);
    }
    return out;
}

std::string FindDigitFont() {
    std::string found;
    if (!FcInit()) return found;
    // Tried in order, and the first that yields a file wins. fontconfig answers with its closest
    // match, so the result may be another family than the one asked for.
    for (const char* pattern :
         {"DejaVu Sans:style=Bold", "DejaVu Sans:bold", "DejaVu Sans", "sans-serif:bold"}) {
        FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(pattern));
        FcConfigSubstitute(nullptr, pat, FcMatchPattern);
        FcDefaultSubstitute(pat);
        FcResult result;
        FcPattern* match = FcFontMatch(nullptr, pat, &result);
        FcChar8* file = nullptr;
        // The file name belongs to match, so it is copied before the pattern is destroyed.
        if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
            found = reinterpret_cast<const char*>(file);
        if (match) FcPatternDestroy(match);
        FcPatternDestroy(pat);
        if (!found.empty()) break;
    }
    FcFini();
    return found;
}

}  // namespace kb::digits

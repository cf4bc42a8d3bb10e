// FontEngine - fontconfig lookup, FreeType faces and the glyph caches.
#include "gdi/FontEngine.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <tuple>

#include "kernel/Device.h"

namespace ce::gdi {

struct FontFace {
    std::string file;
    bool isBold = false;  // the file itself is a bold face
    FT_Face face = nullptr;
    long activeWidth = -1, activeHeight = -1;  // the char size last set on `face`
    int unitsPerEm = 2048;
    int ascender = 1901;  // design units: the face's ascent in a line (OS/2 usWinAscent)
    int descender = 483;  // design units, positive (OS/2 usWinDescent)
    int avgCharWidth = 1038;
};

namespace {

constexpr int kFaceHeightLimit = 512;  // pixels; larger requests are clamped

struct Engine {
    FT_Library library = nullptr;
    std::map<bool, std::unique_ptr<FontFace>> faces;  // by bold
    std::map<std::tuple<bool, long, long, int, int, bool>, std::unique_ptr<FontInstance>> instances;
    long rasterised = 0;
};

// Never destroyed: text may still be drawn while the process exits.
Engine& E() {
    static Engine* engine = new Engine;
    return *engine;
}

// Finds the font file for a weight. gotBold tells what was actually matched, since fontconfig may
// answer a bold request with a lighter face; RealiseFont then asks for emboldening.
std::string FindFaceFile(bool bold, bool& gotBold) {
    gotBold = false;
    std::string result;
    if (FcInit()) {
        FcPattern* pattern = FcNameParse(
            reinterpret_cast<const FcChar8*>(bold ? "DejaVu Sans:bold" : "DejaVu Sans:style=Book"));
        if (pattern) {
            // A second family on the pattern gives fontconfig a generic choice when the first is
            // not installed.
            FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
            FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
            FcDefaultSubstitute(pattern);
            FcResult res;
            FcPattern* match = FcFontMatch(nullptr, pattern, &res);
            if (match) {
                FcChar8* file = nullptr;
                // The string belongs to match, so it is copied before the pattern is destroyed.
                if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
                    result = reinterpret_cast<const char*>(file);
                int weight = 0;
                if (FcPatternGetInteger(match, FC_WEIGHT, 0, &weight) == FcResultMatch)
                    gotBold = weight >= FC_WEIGHT_DEMIBOLD;
                FcPatternDestroy(match);
            }
            FcPatternDestroy(pattern);
        }
        // Only the file name is kept, so fontconfig's caches can go at once.
        FcFini();
    }
    if (result.empty()) {
        result = bold ? "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
                      : "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
        gotBold = bold;
    }
    return result;
}

FontFace* FaceFor(bool bold) {
    Engine& e = E();
    auto it = e.faces.find(bold);
    if (it != e.faces.end()) return it->second.get();
    auto face = std::make_unique<FontFace>();
    if (!e.library && FT_Init_FreeType(&e.library) != 0) e.library = nullptr;
    if (e.library) {
        face->file = FindFaceFile(bold, face->isBold);
        if (FT_New_Face(e.library, face->file.c_str(), 0, &face->face) != 0) {
            face->face = nullptr;
        } else {
            FT_Face f = face->face;
            FT_Select_Charmap(f, FT_ENCODING_UNICODE);
            face->unitsPerEm = std::max<int>(1, f->units_per_EM);
            auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
            // A line holds the face's Windows ascent and descent where it has them.
            int asc = f->ascender, desc = -f->descender;
            if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
                asc = os2->usWinAscent;
                desc = os2->usWinDescent;
            }
            if (asc > 0 && desc >= 0) {
                face->ascender = asc;
                face->descender = desc;
            }
            face->avgCharWidth =
                os2 && os2->xAvgCharWidth > 0 ? os2->xAvgCharWidth : face->unitsPerEm / 2;
        }
    }
    FontFace* raw = face.get();
    e.faces.emplace(bold, std::move(face));
    return raw;
}

// Sets the face to the instance's square size and its horizontal scale (an outline
// transform, applied after hinting).
bool ActivateSize(FontInstance& inst) {
    FontFace* ff = inst.face;
    if (!ff || !ff->face) return false;
    if (ff->activeWidth != inst.scaleX16 || ff->activeHeight != inst.ppem) {
        if (FT_Set_Pixel_Sizes(ff->face, FT_UInt(inst.ppem), FT_UInt(inst.ppem)) != 0) return false;
        FT_Matrix m{FT_Fixed(inst.scaleX16), 0, 0, 0x10000};
        FT_Set_Transform(ff->face, inst.scaleX16 == 0x10000 ? nullptr : &m, nullptr);
        ff->activeWidth = inst.scaleX16;
        ff->activeHeight = inst.ppem;
    }
    return true;
}

// A hinted advance in whole pixels, times the instance's horizontal scale, rounded up.
int ScaledAdvance(const FontInstance& inst, long hinted26) {
    const long px = (hinted26 + 32) >> 6;
    if (inst.avgWidth == inst.naturalAvgWidth) return int(px);
    return int((px * inst.avgWidth + inst.naturalAvgWidth - 1) / inst.naturalAvgWidth);
}

void Rasterise(FontInstance& inst, char32_t cp, Glyph& g) {
    g.loaded = true;
    ++E().rasterised;
    g.advance = g.penAdvance = inst.avgWidth;
    if (!ActivateSize(inst)) return;
    FT_Face f = inst.face->face;
    // The measure: the outline hinted at the square size. The pixels and the pen's advance:
    // the outline hinted for monochrome.
    if (FT_Load_Char(f, cp, FT_LOAD_DEFAULT) != 0) return;
    g.advance = g.penAdvance = ScaledAdvance(inst, f->glyph->metrics.horiAdvance);
    if (FT_Load_Char(f, cp, FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO) != 0) return;
    FT_GlyphSlot slot = f->glyph;
    g.penAdvance = ScaledAdvance(inst, slot->metrics.horiAdvance);
    if (inst.emboldened && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        // About one pixel of extra stroke, on the right side: keep the left edge in place.
        const FT_Pos strength = 64;
        FT_Outline_Embolden(&slot->outline, strength);
        FT_Outline_Translate(&slot->outline, strength / 2, 0);
        g.advance += 1;
        g.penAdvance += 1;
    }
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) return;
    const FT_Bitmap& bm = slot->bitmap;
    g.left = int16_t(slot->bitmap_left);
    g.top = int16_t(slot->bitmap_top);
    g.width = int16_t(bm.width);
    g.height = int16_t(bm.rows);
    const bool masked = g.width <= Glyph::kMaskedWidth;
    g.at = uint32_t(masked ? inst.ink.size() : inst.wideInk.size());
    if (masked)
        inst.ink.resize(inst.ink.size() + size_t(g.height), 0);
    else
        inst.wideInk.resize(inst.wideInk.size() + size_t(g.width) * size_t(g.height), 0);
    for (int y = 0; y < g.height; ++y) {
        const unsigned char* row = bm.buffer + y * bm.pitch;
        for (int x = 0; x < g.width; ++x) {
            const bool ink = bm.pixel_mode == FT_PIXEL_MODE_MONO
                                 ? (row[x >> 3] >> (7 - (x & 7))) & 1
                                 : row[x] >= 128;
            if (!ink) continue;
            if (masked)
                inst.ink[g.at + size_t(y)] |= uint64_t(1) << x;
            else
                inst.wideInk[g.at + size_t(y) * size_t(g.width) + size_t(x)] = 1;
        }
    }
}

}  // namespace

LOGFONTW SystemLogFontFor(int screenWidth) {
    LOGFONTW lf{};
    lf.lfHeight = screenWidth > 320 ? 26 : 13;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = 0;
    lf.lfPitchAndFamily = 0x20;  // variable pitch, sans-serif
    const char16_t name[] = u"DejaVu Sans";
    // std::end of the array lies past its terminator, so the copied name is terminated.
    std::copy(std::begin(name), std::end(name), lf.lfFaceName);
    return lf;
}

const LOGFONTW& SystemLogFont() {
    static const LOGFONTW lf = SystemLogFontFor(ce::Device().screenWidth);
    return lf;
}

// The returned reference outlasts later calls: low gets its full size once, and unordered_map
// keeps its elements in place when it grows.
const Glyph& FontInstance::GlyphOf(char32_t cp) {
    Glyph* g;
    if (cp < kLowGlyphs) {
        if (low.empty()) low.resize(kLowGlyphs);
        g = &low[cp];
    } else {
        g = &high[cp];
    }
    if (!g->loaded) Rasterise(*this, cp, *g);
    return *g;
}

FontInstance* RealiseFont(const LOGFONTW& lfIn) {
    const bool bold = lfIn.lfWeight >= 600;
    FontFace* face = FaceFor(bold);
    const double upem = face->unitsPerEm;
    const double cellUnits = std::max(1, face->ascender + face->descender);

    long height = lfIn.lfHeight;
    if (height == 0) height = SystemLogFont().lfHeight;
    const bool cell = height > 0;
    height = std::min<long>(std::labs(height), kFaceHeightLimit);
    const long width = std::min<long>(std::labs(long(lfIn.lfWidth)), kFaceHeightLimit);

    auto key = std::make_tuple(bold, height, width, 0, 0, cell);
    Engine& e = E();
    auto it = e.instances.find(key);
    if (it != e.instances.end()) return it->second.get();

    auto inst = std::make_unique<FontInstance>();
    inst->face = face;
    inst->emboldened = bold && !face->isBold;
    // The size in pixels per em: a cell height asks for the em that gives that cell, a
    // character height is the em itself; the line then holds the face's ascent and
    // descent at that em, each rounded.
    const long ppem = std::max(1L, cell ? std::lround(double(height) * upem / cellUnits) : height);
    inst->ppem = ppem;
    inst->ascent = int(std::lround(double(ppem) * face->ascender / upem));
    inst->descent = int(std::lround(double(ppem) * face->descender / upem));
    // The average character width is the face's at that em; a width asked for scales the
    // glyphs horizontally by asked / natural average.
    inst->naturalAvgWidth = std::max(1, int(std::lround(double(ppem) * face->avgCharWidth / upem)));
    inst->avgWidth = width > 0 ? int(width) : inst->naturalAvgWidth;
    inst->scaleX16 = long((int64_t(inst->avgWidth) << 16) / inst->naturalAvgWidth);
    FontInstance* raw = inst.get();
    e.instances.emplace(key, std::move(inst));
    return raw;
}

long RasterisedGlyphCount() {
    return E().rasterised;
}

}  // namespace ce::gdi

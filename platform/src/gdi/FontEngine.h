// FontEngine - fonts for the layer's text: a sans-serif face found through fontconfig
// (DejaVu Sans, which has Latin and Cyrillic), sized from a LOGFONTW and rendered by
// FreeType in monochrome with hinting, so that every text pixel is exactly the text colour.
//
// Sizing rules: lfHeight > 0 is the cell height: the em is the one whose Windows ascent
// plus descent give that height, rounded to whole pixels; lfHeight < 0 is the character
// (em) height; 0 is the system font's height. The line is the ascent plus the descent at
// that em, each rounded (so a cell height may come out a pixel off, as the face's
// proportions round). lfWidth != 0 is the average character width: the glyphs are hinted at
// the square em and then scaled horizontally by lfWidth / the face's average width at that
// em (OS/2 xAvgCharWidth, rounded), each advance rounded up; 0 keeps the face's
// proportions. lfWeight >= 600 is bold (the bold face where one is found, else an
// emboldened outline).
//
// Fonts and glyphs are cached for the life of the process: RealiseFont gives the same
// instance for the same size, and a glyph is rasterised once per instance, so drawing a
// text again only copies cached bits and allocates nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "wingdi.h"

namespace ce::gdi {

// The system font: a cell height of 13 on screens up to 320 pixels wide, 26 on wider ones.
LOGFONTW SystemLogFontFor(int screenWidth);
// The system font of the process's device (its screen width read on the first call).
const LOGFONTW& SystemLogFont();

// One rasterised glyph; (left, top) is the top-left of its pixels relative to the pen
// position on the baseline (top upwards). Its pixels live in its instance's stores, from
// `at` on: a glyph at most kMaskedWidth wide has `height` words in `ink`, one a row with bit
// x set for ink at x, so that drawing visits only its ink; a wider one has width x height
// bytes in `wideInk`, 1 for ink. A glyph is 32 bytes and an instance's pixels lie end to end
// in rasterising order, so a text touches few cache lines and pages of them.
//
// A glyph has two advances: `advance`, the one text is measured with (the outline's advance
// hinted at the square size), and `penAdvance`, the one the pen moves by as it is drawn
// (the advance of the outline hinted for monochrome, which the pixels come from). Win32
// under Wine measures and draws so with the same face file, and the layer follows it, so
// that both the sizes and the pixels of a text are Wine's; the two differ by a pixel for
// some glyphs at some sizes (a drawn text may end up to a pixel in every few glyphs short of
// its measure).
struct Glyph {
    static constexpr int kMaskedWidth = 64;
    bool loaded = false;
    int16_t left = 0;
    int16_t top = 0;
    int16_t width = 0;
    int16_t height = 0;
    int advance = 0;
    int penAdvance = 0;
    uint32_t at = 0;
};

struct FontFace;

// One face at one size.
struct FontInstance {
    int ascent = 0;    // pixels above the baseline in a line
    int descent = 0;   // pixels below it
    int avgWidth = 0;  // the average character width
    int height() const { return ascent + descent; }

    // The glyph of a code point, rasterised on first use.
    const Glyph& GlyphOf(char32_t codePoint);
    // Its rows of ink (masked glyphs) or its bytes (wider ones). Valid until the next
    // glyph of this instance is rasterised.
    const uint64_t* RowsOf(const Glyph& g) const { return ink.data() + g.at; }
    const uint8_t* BytesOf(const Glyph& g) const { return wideInk.data() + g.at; }

    // Internal state.
    FontFace* face = nullptr;
    bool emboldened = false;
    long ppem = 1;            // the square size the glyphs are hinted at, pixels per em
    long scaleX16 = 0x10000;  // the horizontal scale after hinting, 16.16
    int naturalAvgWidth = 1;  // the face's average character width at ppem
    std::vector<Glyph> low;   // code points below kLowGlyphs, indexed directly
    std::unordered_map<char32_t, Glyph> high;
    std::vector<uint64_t> ink;                     // the masked glyphs' rows, end to end
    std::vector<uint8_t> wideInk;                  // the wider glyphs' bytes, end to end
    static constexpr char32_t kLowGlyphs = 0x500;  // Latin, Greek and Cyrillic
};

// The instance for a logical font (never null; a missing face gives an instance whose
// glyphs are empty boxes of the average width).
FontInstance* RealiseFont(const LOGFONTW& lf);

// The number of glyphs rasterised so far (a repaint of the same text must not raise it).
long RasterisedGlyphCount();

}  // namespace ce::gdi

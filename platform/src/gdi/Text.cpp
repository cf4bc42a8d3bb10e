// Text - DrawTextW, ExtTextOutW and GetTextExtentPoint32W over the cached glyphs of the
// context's font.
//
// A text is first decoded from UTF-16 into a reusable buffer of code points (with the
// underline marks that '&' prefixes ask for), then laid out line by line and drawn glyph
// by glyph. Control characters take no room and draw nothing. Nothing here allocates once
// the buffers have grown to the longest text seen.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "gdi/FontEngine.h"
#include "gdi/HandleTable.h"
#include "gdi/HiResText.h"
#include "gdi/Painter.h"
#include "windows.h"

namespace ce::gdi {

namespace {

struct Char {
    char32_t cp;
    bool underline;
};

FontInstance& FontOfDc(const DcObject& dc) {
    FontObject* f = FontOf(dc.font);
    if (!f) f = FontOf(SystemFont(dc.unit));
    if (f->logfont.lfHeight == 0 && dc.unit > 1) {
        // The default height is the system font's of the screen the context draws for.
        LOGFONTW lf = f->logfont;
        lf.lfHeight = FontOf(SystemFont(dc.unit))->logfont.lfHeight;
        return *RealiseFont(lf);
    }
    if (!f->instance) f->instance = RealiseFont(f->logfont);
    return *f->instance;
}

size_t Length(LPCWSTR s, int c) {
    if (!s) return 0;
    if (c >= 0) return size_t(c);
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

// UTF-16 to code points; with `prefix`, "&x" marks x to be underlined and "&&" is "&".
void Decode(LPCWSTR s, size_t n, bool prefix, std::vector<Char>& out) {
    out.clear();
    bool underlineNext = false;
    for (size_t i = 0; i < n; ++i) {
        char32_t cp = s[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (char32_t(s[i + 1]) - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = 0xFFFD;
        }
        if (prefix && cp == u'&' && !underlineNext) {
            if (i + 1 < n && s[i + 1] == u'&') {
                out.push_back({u'&', false});
                ++i;
            } else {
                underlineNext = true;
            }
            continue;
        }
        out.push_back({cp, underlineNext && cp >= 0x20});
        underlineNext = false;
    }
}

int Advance(FontInstance& font, char32_t cp) {
    return cp < 0x20 ? 0 : font.GlyphOf(cp).advance;
}

int Width(FontInstance& font, const Char* c, size_t n) {
    int w = 0;
    for (size_t i = 0; i < n; ++i) w += Advance(font, c[i].cp);
    return w;
}

// Draws glyphs with the pen starting at (x, top of the line) in surface coordinates, only
// inside clip; dx, when given, are the advances to use.
void DrawRun(gfx::Surface& s, const RECT& clip, FontInstance& font, const Char* c, size_t n, long x,
             long top, uint32_t color, const INT* dx) {
    const long baseline = top + font.ascent;
    for (size_t i = 0; i < n; ++i) {
        const char32_t cp = c[i].cp;
        const Glyph* g = cp >= 0x20 ? &font.GlyphOf(cp) : nullptr;
        const int advance = dx ? dx[i] : g ? g->penAdvance : 0;
        if (g) {
            const long gx = x + g->left, gy = baseline - g->top;
            const long y0 = std::max<long>(gy, clip.top),
                       y1 = std::min<long>(gy + g->height, clip.bottom);
            const long x0 = std::max<long>(gx, clip.left),
                       x1 = std::min<long>(gx + g->width, clip.right);
            if (x0 < x1 && g->width <= Glyph::kMaskedWidth) {
                // Only the ink inside the clip's columns: bits x0 - gx .. x1 - gx of each row.
                const int from = int(x0 - gx), to = int(x1 - gx);
                const uint64_t keep = (to >= 64 ? ~uint64_t(0) : (uint64_t(1) << to) - 1) &
                                      ~((uint64_t(1) << from) - 1);
                const uint64_t* rows = font.RowsOf(*g);
                for (long y = y0; y < y1; ++y) {
                    uint32_t* row = s.scanline(int(y));
                    for (uint64_t ink = rows[size_t(y - gy)] & keep; ink; ink &= ink - 1)
                        row[gx + __builtin_ctzll(ink)] = color;
                }
            } else if (x0 < x1) {
                for (long y = y0; y < y1; ++y) {
                    const uint8_t* bits = font.BytesOf(*g) + size_t(y - gy) * size_t(g->width);
                    uint32_t* row = s.scanline(int(y));
                    for (long xx = x0; xx < x1; ++xx)
                        row[xx] = bits[xx - gx] ? color : row[xx];  // a select, not a branch
                }
            }
            if (c[i].underline) {
                const long uy = baseline + 1;
                if (uy >= clip.top && uy < clip.bottom) {
                    const long u0 = std::max<long>(x, clip.left),
                               u1 = std::min<long>(x + advance, clip.right);
                    if (u0 < u1) FillSpan(s, int(uy), int(u0), int(u1), color);
                }
            }
        }
        x += advance;
    }
}

RECT Intersect(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    if (r.left >= r.right || r.top >= r.bottom) r = RECT{0, 0, 0, 0};
    return r;
}

struct Line {
    size_t begin, end;
    int width;
};

// Splits the text into lines: at line ends unless single-line, and, with word breaks, at
// the last space that keeps a line within maxWidth (a word longer than that stands alone).
void SplitLines(FontInstance& font, const std::vector<Char>& text, bool single, bool wrap,
                long maxWidth, std::vector<Line>& lines) {
    lines.clear();
    size_t begin = 0;
    const size_t n = text.size();
    while (true) {
        size_t end = begin;
        if (single) {
            end = n;
        } else {
            while (end < n && text[end].cp != u'\n' && text[end].cp != u'\r') ++end;
        }
        // Within [begin, end): wrap at spaces.
        size_t lineBegin = begin;
        while (true) {
            size_t cut = end;
            if (wrap) {
                int w = 0;
                size_t lastSpace = SIZE_MAX;
                for (size_t i = lineBegin; i < end; ++i) {
                    if (text[i].cp == u' ') lastSpace = i;
                    w += Advance(font, text[i].cp);
                    if (w > maxWidth && i > lineBegin) {
                        cut = lastSpace != SIZE_MAX && lastSpace > lineBegin ? lastSpace : i;
                        break;
                    }
                }
            }
            size_t visibleEnd = cut;
            if (cut < end)
                while (visibleEnd > lineBegin && text[visibleEnd - 1].cp == u' ') --visibleEnd;
            lines.push_back({lineBegin, visibleEnd,
                             Width(font, text.data() + lineBegin, visibleEnd - lineBegin)});
            if (cut >= end) break;
            lineBegin = cut;
            while (lineBegin < end && text[lineBegin].cp == u' ') ++lineBegin;
            if (lineBegin >= end) break;
        }
        if (end >= n) break;
        // One line end: "\r\n" counts as one.
        begin = end + ((text[end].cp == u'\r' && end + 1 < n && text[end + 1].cp == u'\n') ? 2 : 1);
        if (begin >= n) break;  // a final line end opens no new line
    }
}

// DT_END_ELLIPSIS: every line wider than maxWidth keeps the most characters that leave room
// for "..." after them, and ends in it (only "..." as much as fits when nothing else does).
// The lines are moved into `out`; text is left as it was.
void EndWithEllipsis(FontInstance& font, const std::vector<Char>& text, long maxWidth,
                     std::vector<Line>& lines, std::vector<Char>& out) {
    out.clear();
    const Char dot{u'.', false};
    const int dots = 3 * Advance(font, dot.cp);
    for (Line& l : lines) {
        const size_t begin = out.size();
        if (l.width <= maxWidth) {
            out.insert(out.end(), text.begin() + long(l.begin), text.begin() + long(l.end));
        } else {
            int w = 0;
            size_t keep = l.begin;
            while (keep < l.end && w + Advance(font, text[keep].cp) + dots <= maxWidth)
                w += Advance(font, text[keep++].cp);
            out.insert(out.end(), text.begin() + long(l.begin), text.begin() + long(keep));
            for (int i = 0; i < 3; ++i) out.push_back(dot);
        }
        l.begin = begin;
        l.end = out.size();
        l.width = Width(font, out.data() + begin, l.end - begin);
    }
}

// The text log: where KB_TEXT_LOG names a file, every DrawTextW that draws appends
// `text LEFT TOP RIGHT BOTTOM WIDTH HEIGHT`, the box its lines take inside its clip (device
// coordinates) and the size of the surface it draws on; the Win32 stand-in writes the same
// line for the same call, and the side-by-side check compares pixels there with that
// knowledge. The variable is read once.
void LogTextBox(const gfx::Surface& s, const RECT& box) {
    static FILE* log = [] {
        const char* path = std::getenv("KB_TEXT_LOG");
        return path && *path ? std::fopen(path, "ab") : nullptr;
    }();
    if (!log || box.left >= box.right || box.top >= box.bottom) return;
    std::fprintf(log, "text %ld %ld %ld %ld %d %d\n", long(box.left), long(box.top),
                 long(box.right), long(box.bottom), s.width, s.height);
    std::fflush(log);
}

}  // namespace

}  // namespace ce::gdi

using namespace ce::gdi;
namespace gfx = ce::gfx;

int WINAPI DrawTextW(HDC hdc, LPCWSTR lpchText, int cchText, LPRECT lprc, UINT format) {
    DcObject* dc = DcOf(hdc);
    if (!dc || !lprc || !dc->target) return 0;
    FontInstance& font = FontOfDc(*dc);
    thread_local std::vector<Char> text;
    thread_local std::vector<Line> lines;
    Decode(lpchText, Length(lpchText, cchText), !(format & DT_NOPREFIX), text);
    const bool single = format & DT_SINGLELINE;
    const RECT rc = *lprc;
    // An empty text is one empty line: it measures, and returns, one line's height.
    SplitLines(font, text, single, (format & DT_WORDBREAK) != 0, long(rc.right) - rc.left, lines);
    thread_local std::vector<Char> cut;
    const std::vector<Char>* shown = &text;
    if ((format & DT_END_ELLIPSIS) && !(format & DT_CALCRECT)) {
        EndWithEllipsis(font, text, long(rc.right) - rc.left, lines, cut);
        shown = &cut;
    }

    const int lineHeight = font.height();
    const int total = lineHeight * int(lines.size());
    long top = rc.top;
    if (single && (format & DT_VCENTER))
        top = rc.top + (long(rc.bottom) - rc.top - lineHeight) / 2;
    else if (single && (format & DT_BOTTOM))
        top = long(rc.bottom) - lineHeight;

    if (format & DT_CALCRECT) {
        int widest = 0;
        for (const Line& l : lines) widest = std::max(widest, l.width);
        lprc->right = LONG(rc.left + widest);
        lprc->bottom = LONG(rc.top + total);
        return total;
    }

    gfx::Surface& s = *dc->target;
    RECT clip = ClipOf(*dc);
    if (!(format & DT_NOCLIP)) {
        const RECT box{LONG(rc.left + dc->origin.x), LONG(rc.top + dc->origin.y),
                       LONG(rc.right + dc->origin.x), LONG(rc.bottom + dc->origin.y)};
        clip = Intersect(clip, box);
    }
    const uint32_t color = PixelFor(s, dc->textColor);
    const uint32_t background = PixelFor(s, dc->bkColor);
    // A program in the 96-dpi emulation gets its text at the real resolution too.
    const bool sharp = DrawsHiResText(*dc);
    if (sharp) BeginHiResText(*dc, clip);
    RECT drawn{0, 0, 0, 0};
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line& l = lines[i];
        long x = rc.left;
        if (format & DT_CENTER)
            x = rc.left + (long(rc.right) - rc.left - l.width) / 2;
        else if (format & DT_RIGHT)
            x = long(rc.right) - l.width;
        const long lineTop = top + long(i) * lineHeight + dc->origin.y;
        x += dc->origin.x;
        if (dc->bkMode == OPAQUE) {
            const RECT cell = Intersect(
                clip, RECT{LONG(x), LONG(lineTop), LONG(x + l.width), LONG(lineTop + lineHeight)});
            if (cell.left < cell.right) FillDeviceRect(s, cell, background);
        }
        DrawRun(s, clip, font, shown->data() + l.begin, l.end - l.begin, x, lineTop, color,
                nullptr);
        const RECT line = Intersect(
            clip, RECT{LONG(x), LONG(lineTop), LONG(x + l.width), LONG(lineTop + lineHeight)});
        if (line.left < line.right) {
            if (drawn.left >= drawn.right) {
                drawn = line;
            } else {
                drawn =
                    RECT{std::min(drawn.left, line.left), std::min(drawn.top, line.top),
                         std::max(drawn.right, line.right), std::max(drawn.bottom, line.bottom)};
            }
        }
    }
    if (sharp) EndHiResText(*dc, clip, lpchText, cchText, rc, format);
    LogTextBox(s, drawn);
    if (single && (format & (DT_VCENTER | DT_BOTTOM))) return int(top - rc.top) + total;
    return total;
}

BOOL WINAPI GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, LPSIZE psizl) {
    DcObject* dc = DcOf(hdc);
    if (!dc || !psizl || c < 0 || (c > 0 && !lpString)) return FALSE;
    FontInstance& font = FontOfDc(*dc);
    thread_local std::vector<Char> text;
    Decode(lpString, size_t(c), false, text);
    psizl->cx = Width(font, text.data(), text.size());
    psizl->cy = font.height();
    return TRUE;
}

BOOL WINAPI ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* lprect, LPCWSTR lpString,
                        UINT c, const INT* lpDx) {
    DcObject* dc = DcOf(hdc);
    if (!dc || !dc->target || (c > 0 && !lpString)) return FALSE;
    FontInstance& font = FontOfDc(*dc);
    gfx::Surface& s = *dc->target;
    thread_local std::vector<Char> text;
    Decode(lpString, c, false, text);
    // A surrogate pair takes one place in lpDx per UTF-16 unit; the decoded text has fewer
    // characters then, so the explicit advances are used only when they line up one to one.
    const INT* dx = (lpDx && text.size() == c) ? lpDx : nullptr;
    RECT d;
    if (lprect && (options & ETO_OPAQUE) &&
        DeviceRect(*dc, lprect->left, lprect->top, lprect->right, lprect->bottom, d))
        FillDeviceRect(s, d, PixelFor(s, dc->bkColor));
    RECT clip = ClipOf(*dc);
    if (lprect && (options & ETO_CLIPPED)) {
        if (!DeviceRect(*dc, lprect->left, lprect->top, lprect->right, lprect->bottom, d))
            return TRUE;
        clip = d;
    }
    const long px = long(x) + dc->origin.x, py = long(y) + dc->origin.y;
    if (dc->bkMode == OPAQUE && !(lprect && (options & ETO_OPAQUE))) {
        int width = 0;
        for (size_t i = 0; i < text.size(); ++i) width += dx ? dx[i] : Advance(font, text[i].cp);
        const RECT cell =
            Intersect(clip, RECT{LONG(px), LONG(py), LONG(px + width), LONG(py + font.height())});
        if (cell.left < cell.right) FillDeviceRect(s, cell, PixelFor(s, dc->bkColor));
    }
    DrawRun(s, clip, font, text.data(), text.size(), px, py, PixelFor(s, dc->textColor), dx);
    return TRUE;
}

// Shapes - FillRect, Rectangle, Ellipse and single pixels.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

#include "gdi/HandleTable.h"
#include "gdi/Painter.h"
#include "windows.h"

namespace ce::gdi {

namespace {

// Ellipses larger than this are not drawn (far beyond any screen; it bounds the arithmetic).
constexpr long kMaxEllipseSide = 1L << 20;

using Wide = __int128;  // sides up to kMaxEllipseSide: products of four of them need 80 bits

int64_t ISqrt(int64_t v) {
    if (v <= 0) return 0;
    int64_t r = int64_t(std::sqrt(double(v)));
    while (r * r > v) --r;
    while ((r + 1) * (r + 1) <= v) ++r;
    return r;
}

// The thin curve of an ellipse in a box of w x h pixels passes through the centres of the
// outermost pixels: centre ((w - 1) / 2, (h - 1) / 2), radii A = (w - 1) / 2, B = (h - 1) / 2.
// A row or a column takes the pixel of its first half where
// F(x, y) = B²(x - cx)² + A²(y - cy)² - A²B² is nearest to zero, and the mirror of that pixel
// (a tie goes to the pixel nearer the centre in a row, farther from it in a column). Computed
// in doubled coordinates (X = 2x - (w - 1), Y = 2y - (h - 1)), so the result is exact and
// symmetric about both axes.
//
// Not every row and column takes part. Seen in the upper left quarter, the steep side is
// drawn by rows and the flat top by columns: rows are taken from the middle upwards while
// each row's pixel lies at most one column nearer the centre than the previous row's; the
// columns from the centre out to (not including) the last row's column then draw the top.
// Row 0 is always left to the columns. In a narrow box the rows reach the
// centre column before the top: they stop there (after that row when the centre column is
// the middle of an odd width, before a row whose pixel would lie outside the curve when it
// is the left one of the two middle columns of an even width), and the rows above stay
// empty, as Win32 draws them. Boxes two pixels wide or less take every row and column.
class ThinEllipse {
public:
    ThinEllipse(long w, long h) : w_(w), h_(h), half_((w + 1) / 2) {
        const long half = half_;
        columnTop_.reserve(size_t(half + (h + 1) / 2));  // the rows' pixels follow the columns'
        columnTop_.resize(size_t(half));
        for (long x = 0; x < half; ++x)
            columnTop_[size_t(x)] = Nearest(h_, 2 * x - (w_ - 1), h_ - 1, w_ - 1, w_ > 2);
        if (w <= 2) return;
        long previous = -1;  // the column of the previous row's pixel
        firstRow_ = 1;
        for (long y = (h - 1) / 2; y > 0; --y) {
            const long x = RowX(y);
            if (x > previous + 1) {  // the curve turned flat: the columns draw the rest
                firstRow_ = y + 1;
                break;
            }
            previous = x;
            // The centre reached: an even width's rows stop before a pixel outside the curve,
            // an odd width's after the row that reached it.
            if (x == half - 1 && w % 2 == 0 && Value(x, y) > 0) {
                firstRow_ = y + 1;
                break;
            }
            columnTop_.push_back(x);
            if (x == half - 1 && w % 2 == 1) {
                firstRow_ = y;
                break;
            }
        }
        firstColumn_ = previous + 1;
    }

    // The outline pixels of row y in the left half, as at most two runs [x0, x1) in
    // ascending order; the right half holds their mirror images (x -> w - 1 - x). A row the
    // curve does not reach has none.
    struct Runs {
        long x[2][2];
        int count = 0;
    };

    Runs LeftOf(long y) const {
        const long top = y <= (h_ - 1) / 2 ? y : h_ - 1 - y;
        // The columns whose outline pixel lies in this row: columnTop_ falls towards the
        // middle, so they are one run.
        const auto begin = columnTop_.begin() + firstColumn_, end = columnTop_.begin() + half_;
        const auto first = std::partition_point(begin, end, [top](long v) { return v > top; });
        const auto last = std::partition_point(first, end, [top](long v) { return v == top; });
        const long c0 = long(first - columnTop_.begin()), c1 = long(last - columnTop_.begin());
        Runs runs;
        if (top < firstRow_) {
            if (c0 < c1) runs = {{{c0, c1}, {0, 0}}, 1};
            return runs;
        }
        const long rowX = w_ <= 2 ? 0 : columnTop_[size_t(half_ + (h_ - 1) / 2 - top)];
        if (c0 == c1 || (rowX >= c0 - 1 && rowX <= c1)) {
            runs.x[0][0] = c0 == c1 ? rowX : std::min(c0, rowX);
            runs.x[0][1] = c0 == c1 ? rowX + 1 : std::max(c1, rowX + 1);
            runs.count = 1;
        } else {
            const bool rowFirst = rowX < c0;
            runs.x[rowFirst ? 0 : 1][0] = rowX;
            runs.x[rowFirst ? 0 : 1][1] = rowX + 1;
            runs.x[rowFirst ? 1 : 0][0] = c0;
            runs.x[rowFirst ? 1 : 0][1] = c1;
            runs.count = 2;
        }
        return runs;
    }

private:
    long RowX(long y) const { return Nearest(w_, 2 * y - (h_ - 1), w_ - 1, h_ - 1, false); }

    Wide Value(long x, long y) const {
        const Wide A = w_ - 1, B = h_ - 1, X = 2 * x - A, Y = 2 * y - B;
        return B * B * X * X + A * A * Y * Y - A * A * B * B;
    }

    // Along a line of n pixels whose other doubled coordinate is `other`, the pixel of the
    // line's first half nearest the curve; `along` and `across` are the doubled radii
    // along and across the line. A tie goes to the pixel nearer the line's end when
    // `outward`, else to the one nearer its middle.
    static long Nearest(long n, long other, long along, long across, bool outward) {
        if (along == 0 || across == 0) return (n - 1) / 2;
        // Products of four doubled sides up to 2^15 fit in 64 bits.
        if (along < (1L << 15) && across < (1L << 15))
            return NearestIn<int64_t>(n, other, along, across, outward);
        return NearestIn<Wide>(n, other, along, across, outward);
    }

    template <typename T>
    static long NearestIn(long n, long other, long along, long across, bool outward) {
        const long last = (n - 1) / 2;
        const T A2 = T(along) * along, B2 = T(across) * across;
        const T inside = A2 * B2 - A2 * T(other) * other;
        auto F = [&](long i) {
            const T p = 2 * T(i) - (n - 1);
            const T v = B2 * p * p - inside;
            return v < 0 ? -v : v;
        };
        // The crossing lies at doubled position -along * sqrt(1 - (other / across)²); search
        // around it (the estimate in floating point is off by far less than the search's reach).
        const double q = double(other) / double(across);
        const double root = q * q < 1 ? double(along) * std::sqrt(1 - q * q) : 0.0;
        const long guess = long((double(n - 1) - root) / 2);
        long best = std::clamp<long>(guess - 2, 0, last);
        T bestValue = F(best);
        for (long i = best + 1; i <= std::min(last, guess + 2); ++i) {
            const T d = F(i);
            if (d < bestValue || (d == bestValue && !outward)) best = i, bestValue = d;
        }
        return best;
    }

    long w_, h_;
    long half_;  // the columns of the left half
    // The outline's row in each column of the left half, then the column of each row's pixel
    // from the middle up to firstRow_.
    std::vector<long> columnTop_;
    long firstRow_ = 0;     // the rows above it (and their mirrors) take no pixel
    long firstColumn_ = 0;  // the columns left of it take no pixel
};

// A pen wider than one pixel draws the closed path through the thin curve's pixels, taken in
// order around the ellipse, as a line of that width with round ends and joins: a round dot on
// every point of the path (the filled pw x pw ellipse, reaching pw / 2 up and left of the
// point) and, across each step from one point to the next, a band as wide as the pen. A band
// is a polygon with its corners on the pixel grid, filled where a pixel's top left corner
// lies inside it (left and top edges included). Across a straight step it reaches pw / 2 up
// or left and the rest down or right; across a diagonal step it is t = ceil(pw / sqrt 2)
// diagonal pixels wide, the larger half towards growing x. The figure is therefore not
// symmetric left to right, and for an even pen not top to bottom either.
class WideOutline {
public:
    // The pen's pixels inside [x0, x1) x [y0, y1) in box coordinates.
    WideOutline(const ThinEllipse& curve, long w, long h, long pw, long x0, long y0, long x1,
                long y1)
        : w_(w), h_(h), x0_(x0), y0_(y0), x1_(x1), y1_(std::max(y0, y1)) {
        // The path's top right quarter, from the top of the curve to its right end: in this
        // quarter the curve falls to the right, so sorting its pixels orders them along it,
        // and neighbours are at most one pixel apart each way.
        for (long y = 0; 2 * y <= h - 1; ++y) {
            const ThinEllipse::Runs r = curve.LeftOf(y);
            for (int i = 0; i < r.count; ++i)
                for (long x = w - r.x[i][1]; x < w - r.x[i][0]; ++x)
                    if (2 * x >= w - 1) quarter_.push_back({int32_t(x), int32_t(y)});
        }
        std::sort(quarter_.begin(), quarter_.end());
        // Only the rows of a shape that can land in [y0, y1) from a point of the box are kept,
        // so a pen far wider than the image costs no more than the image.
        const long keepTop = y0 - (h - 1), keepBottom = y1_;
        const long lo = -(pw / 2);
        const ThinEllipse round(pw, pw);
        dot_.top = std::max(lo, keepTop);
        for (long r = dot_.top; r < std::min(lo + pw, keepBottom); ++r) {
            const long in = round.LeftOf(r - lo).x[0][0];
            dot_.rows.emplace_back(lo + in, lo + pw - in);
        }
        const long t = ISqrt(int64_t(pw) * pw / 2) + 1;  // ceil(pw / sqrt 2): never exact
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy) {
                if (dx == 0 && dy == 0) continue;
                const long across = dx != 0 && dy != 0 ? t : pw;
                const long nx = -dy, ny = dx;  // across the step
                const bool grows = nx > 0 || (nx == 0 && ny > 0);
                const long a = grows ? across - across / 2 : across / 2, b = across - a;
                const Point corners[4] = {{a * nx, a * ny},
                                          {dx + a * nx, dy + a * ny},
                                          {dx - b * nx, dy - b * ny},
                                          {-b * nx, -b * ny}};
                band_[dx + 1][dy + 1] = FillConvex(corners, keepTop, keepBottom);
            }
        rows_.resize(size_t(y1_ - y0));
        merged_.assign(size_t(y1_ - y0), 0);
        const long n = long(quarter_.size()), count = 4 * n;
        if (n == 0) return;
        Point p = At(0);
        for (long i = 0; i < count; ++i) {
            const Point q = At((i + 1) % count);
            Stamp(dot_, p);
            if (q.x != p.x || q.y != p.y) Stamp(band_[q.x - p.x + 1][q.y - p.y + 1], p);
            p = q;
        }
        for (long y = y0; y < y1_; ++y) Merge(y);
    }

    // The pen's runs [x0, x1) in row y (within [y0, y1)), ascending and apart.
    const std::vector<std::pair<long, long>>& Row(long y) const { return rows_[size_t(y - y0_)]; }

private:
    struct Point {
        long x, y;
    };
    // Rows of pixels relative to a point: row top + i covers columns rows[i].
    struct Shape {
        long top = 0;
        std::vector<std::pair<long, long>> rows;
    };

    static long CeilDiv(long n, long d) {  // d > 0
        return n >= 0 ? (n + d - 1) / d : -((-n) / d);
    }

    // The pixels of a convex polygon whose top left corners lie inside it, left and top
    // edges included, right and bottom edges excluded; only its rows in [keepTop, keepBottom).
    static Shape FillConvex(const Point (&v)[4], long keepTop, long keepBottom) {
        Shape shape;
        long top = v[0].y, bottom = v[0].y;
        for (const Point& c : v) top = std::min(top, c.y), bottom = std::max(bottom, c.y);
        shape.top = std::max(top, keepTop);
        for (long y = shape.top; y < std::min(bottom, keepBottom); ++y) {
            long left = LONG_MAX, right = LONG_MIN;
            for (int i = 0; i < 4; ++i) {
                Point a = v[i], b = v[(i + 1) % 4];
                if (a.y == b.y) continue;
                if (a.y > b.y) std::swap(a, b);
                if (y < a.y || y >= b.y) continue;
                const long x = a.x + CeilDiv((y - a.y) * (b.x - a.x), b.y - a.y);
                left = std::min(left, x), right = std::max(right, x);
            }
            shape.rows.emplace_back(left, std::max(left, right));
        }
        return shape;
    }

    // The i-th point of the closed path: the top right quarter, then its mirror images
    // below it, to the lower left and to the upper left, each taken along the curve.
    Point At(long i) const {
        const long n = long(quarter_.size());
        const long part = i / n, j = i % n;
        const auto& q = quarter_[size_t(part % 2 == 0 ? j : n - 1 - j)];
        const long x = part < 2 ? q.first : w_ - 1 - q.first;
        const long y = part == 1 || part == 2 ? h_ - 1 - q.second : q.second;
        return {x, y};
    }

    void Stamp(const Shape& shape, Point p) {
        const long top = p.y + shape.top, count = long(shape.rows.size());
        for (long r = std::max<long>(0, y0_ - top); r < std::min(count, y1_ - top); ++r) {
            const long a = std::max(x0_, p.x + shape.rows[size_t(r)].first);
            const long b = std::min(x1_, p.x + shape.rows[size_t(r)].second);
            if (a >= b) continue;
            auto& row = rows_[size_t(top + r - y0_)];
            row.emplace_back(a, b);
            // Many stamps cover the same pixels: merge now and then, so a row holds only
            // about as many runs as the pen draws in it.
            if (row.size() >= 2 * merged_[size_t(top + r - y0_)] + 32) Merge(top + r);
        }
    }

    void Merge(long y) {
        auto& row = rows_[size_t(y - y0_)];
        std::sort(row.begin(), row.end());
        size_t n = 0;
        for (const auto& run : row) {
            if (n > 0 && run.first <= row[n - 1].second)
                row[n - 1].second = std::max(row[n - 1].second, run.second);
            else
                row[n++] = run;
        }
        row.resize(n);
        merged_[size_t(y - y0_)] = n;
    }

    long w_, h_, x0_, y0_, x1_, y1_;
    std::vector<std::pair<int32_t, int32_t>> quarter_;  // (x, y), sorted
    Shape dot_;
    Shape band_[3][3];                                      // by step (dx + 1, dy + 1)
    std::vector<std::vector<std::pair<long, long>>> rows_;  // the runs of rows y0 .. y1 - 1
    std::vector<size_t> merged_;                            // each row's size when last merged
};

void Span(gfx::Surface& s, const RECT& clip, long y, long x0, long x1, uint32_t v) {
    if (y < clip.top || y >= clip.bottom) return;
    x0 = std::max<long>(x0, clip.left);
    x1 = std::min<long>(x1, clip.right);
    if (x0 < x1) FillSpan(s, int(y), int(x0), int(x1), v);
}

struct Box {
    long l, t, r, b;
};

Box Normalised(int left, int top, int right, int bottom) {
    Box box{left, top, right, bottom};
    if (box.l > box.r) std::swap(box.l, box.r);
    if (box.t > box.b) std::swap(box.t, box.b);
    return box;
}

// A cosmetic pen (width 0) draws as width 1.
long PenWidth(const PenObject& pen) {
    return std::max(pen.width, 1);
}

}  // namespace

}  // namespace ce::gdi

using namespace ce::gdi;
namespace gfx = ce::gfx;

int WINAPI FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr) {
    DcObject* dc = DcForWriting(hDC);
    BrushObject* brush = BrushOf(hbr);
    if (!dc || !lprc || !brush) return 0;
    if (brush->hollow) return 1;
    RECT d;
    if (!DeviceRect(*dc, lprc->left, lprc->top, lprc->right, lprc->bottom, d)) return 1;
    FillDeviceRect(*dc->target, d, PixelFor(*dc->target, brush->color));
    return 1;
}

// The frame runs through the centres of the box's outermost pixels (columns l .. r - 1,
// rows t .. b - 1). A pen of width pw covers pw pixels across it, from -(pw / 2) to
// pw - 1 - pw / 2 about the line; at the corners it is rounded as a filled pw x pw ellipse.
// The brush fills what lies inside the pen. Without a pen the filled figure is one pixel
// smaller in width and height; a one-pixel box with a one-pixel pen draws nothing.
BOOL WINAPI Rectangle(HDC hdc, int left, int top, int right, int bottom) {
    DcObject* dc = DcOf(hdc);
    if (!dc || !dc->target) return FALSE;
    const Box box = Normalised(left, top, right, bottom);
    const PenObject* pen = PenOf(dc->pen);
    const BrushObject* brush = BrushOf(dc->brush);
    const bool outline = pen && pen->style != PS_NULL;
    const bool fill = brush && !brush->hollow;
    gfx::Surface& s = *dc->target;
    RECT d;
    if (!outline) {
        if (fill && DeviceRect(*dc, box.l, box.t, box.r - 1, box.b - 1, d))
            FillDeviceRect(s, d, PixelFor(s, brush->color));
        return TRUE;
    }
    const long w = box.r - box.l, h = box.b - box.t;
    if (w <= 0 || h <= 0) return TRUE;
    const long pw = PenWidth(*pen);
    if (pw > kMaxEllipseSide) return FALSE;  // its rounded corners are ellipses too
    if (pw == 1 && w == 1 && h == 1) return TRUE;
    const long lo = -(pw / 2), hi = lo + pw;  // the pen's extent about the frame line
    const long lastX = box.l + w - 1, lastY = box.t + h - 1;  // the frame's last pixels
    if (fill && DeviceRect(*dc, box.l + hi, box.t + hi, lastX + lo, lastY + lo, d))
        FillDeviceRect(s, d, PixelFor(s, brush->color));
    const uint32_t v = PixelFor(s, pen->color);
    const long ox = dc->origin.x, oy = dc->origin.y;
    const RECT clip = ClipOf(*dc);
    ThinEllipse corner(pw, pw);
    const long yEnd = std::min(lastY + hi, clip.bottom - oy);
    for (long y = std::max(box.t + lo, clip.top - oy); y < yEnd; ++y) {
        const bool band = y < box.t + hi || y >= lastY + lo;  // crosses a horizontal edge
        if (band) {
            // The corner rows outside the frame line take the rounded corner's row.
            long x0 = box.l + lo, x1 = lastX + hi;
            const long cy = y < box.t ? y - (box.t + lo) : y > lastY ? y - (lastY + lo) : -1;
            if (cy >= 0) {
                const ThinEllipse::Runs r = corner.LeftOf(cy);
                x0 = box.l + lo + r.x[0][0];
                x1 = lastX + hi - r.x[0][0];
            }
            Span(s, clip, oy + y, ox + x0, ox + x1, v);
        } else {
            Span(s, clip, oy + y, ox + box.l + lo, ox + box.l + hi, v);
            Span(s, clip, oy + y, ox + lastX + lo, ox + lastX + hi, v);
        }
    }
    return TRUE;
}

BOOL WINAPI Ellipse(HDC hdc, int left, int top, int right, int bottom) {
    DcObject* dc = DcOf(hdc);
    if (!dc || !dc->target) return FALSE;
    const Box box = Normalised(left, top, right, bottom);
    const long w = box.r - box.l, h = box.b - box.t;
    if (w <= 0 || h <= 0) return TRUE;
    if (w > kMaxEllipseSide || h > kMaxEllipseSide) return FALSE;
    const PenObject* pen = PenOf(dc->pen);
    const BrushObject* brush = BrushOf(dc->brush);
    const bool outline = pen && pen->style != PS_NULL;
    const bool fill = brush && !brush->hollow;
    if (!outline && !fill) return TRUE;
    gfx::Surface& s = *dc->target;
    const uint32_t penValue = outline ? PixelFor(s, pen->color) : 0;
    const uint32_t brushValue = fill ? PixelFor(s, brush->color) : 0;
    const long pw = outline ? PenWidth(*pen) : 0;
    if (pw > kMaxEllipseSide) return FALSE;
    const long ox = box.l + dc->origin.x, oy = box.t + dc->origin.y;
    const RECT clip = ClipOf(*dc);
    const long y0 = std::max<long>(0, clip.top - oy), y1 = std::min<long>(h, clip.bottom - oy);
    if (!outline && (w < 3 || h < 3)) {
        // Too thin to curve: the brush fills the box less its last column and row.
        for (long y = y0; y < std::min(y1, h - 1); ++y)
            Span(s, clip, oy + y, ox, ox + w - 1, brushValue);
        return TRUE;
    }
    if (pw <= 1) {
        if (w == 1 && h == 1) return TRUE;
        // The thin curve, and the brush between its pixels; without a pen the brush also
        // covers the curve's pixels.
        const ThinEllipse curve(w, h);
        for (long y = y0; y < y1; ++y) {
            const ThinEllipse::Runs r = curve.LeftOf(y);
            if (r.count == 0) continue;
            const long outer = r.x[0][0], inner = r.x[r.count - 1][1];
            if (!outline) {
                Span(s, clip, oy + y, ox + outer, ox + w - outer, brushValue);
                continue;
            }
            for (int i = 0; i < r.count; ++i) {
                Span(s, clip, oy + y, ox + r.x[i][0], ox + r.x[i][1], penValue);
                Span(s, clip, oy + y, ox + w - r.x[i][1], ox + w - r.x[i][0], penValue);
            }
            if (fill) {
                if (r.count == 2) {  // a gap between the two runs lies inside the curve
                    const long x0 = r.x[0][1], x1 = r.x[1][0];
                    Span(s, clip, oy + y, ox + x0, ox + x1, brushValue);
                    Span(s, clip, oy + y, ox + w - x1, ox + w - x0, brushValue);
                }
                Span(s, clip, oy + y, ox + inner, ox + w - inner, brushValue);
            }
        }
        return TRUE;
    }
    // A wide pen: its runs in each row, and the brush on the rest of the inside.
    const ThinEllipse curve(w, h);
    const long cx0 = clip.left - ox, cx1 = clip.right - ox;
    const long yBegin = std::max(clip.top - oy, -pw), yEnd = std::min(clip.bottom - oy, h + pw);
    const WideOutline stroke(curve, w, h, pw, cx0, yBegin, cx1, yEnd);
    for (long y = yBegin; y < yEnd; ++y) {
        const std::vector<std::pair<long, long>>& row = stroke.Row(y);
        const ThinEllipse::Runs inside =
            fill && y >= 0 && y < h ? curve.LeftOf(y) : ThinEllipse::Runs{};
        if (inside.count > 0) {
            const long outer = inside.x[0][0];
            long x = outer;
            for (const auto& run : row) {
                if (run.second <= x) continue;
                if (run.first >= w - outer) break;
                Span(s, clip, oy + y, ox + x, ox + run.first, brushValue);
                x = run.second;
            }
            Span(s, clip, oy + y, ox + x, ox + w - outer, brushValue);
        }
        for (const auto& run : row)
            Span(s, clip, oy + y, ox + run.first, ox + run.second, penValue);
    }
    return TRUE;
}

COLORREF WINAPI GetPixel(HDC hdc, int x, int y) {
    DcObject* dc = DcOf(hdc);
    RECT d;
    if (!dc || !DeviceRect(*dc, x, y, long(x) + 1, long(y) + 1, d)) return CLR_INVALID;
    const gfx::Surface& s = *dc->target;
    return ColorOfPixel(s, s.at(d.left, d.top));
}

COLORREF WINAPI SetPixel(HDC hdc, int x, int y, COLORREF color) {
    DcObject* dc = DcOf(hdc);
    RECT d;
    if (!dc || !DeviceRect(*dc, x, y, long(x) + 1, long(y) + 1, d)) return CLR_INVALID;
    gfx::Surface& s = *dc->target;
    const uint32_t v = PixelFor(s, color);
    s.scanline(d.top)[d.left] = v;
    return ColorOfPixel(s, v);
}

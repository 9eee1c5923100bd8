// Tab curves: generation from the random generator and the B-spline rasteriser.
#include "geometry/tab_curves.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "geometry/random.h"
#include "services/state_flags.h"

namespace {

constexpr int kLast = kEdgePointCount - 1;

// A fraction of a length, truncated toward zero.
int Part(double fraction, int length) {
    return int(fraction * length);
}

// The grid never gives a modulus of 0; should a degenerate one slip through, it takes
// the value 0 instead of dividing by zero.
int Mod(int value, int modulus) {
    return modulus > 0 ? value % modulus : 0;
}

// A random offset of a border end: value mod 0.2 A - 0.1 A.
int RandomEnd(int across) {
    return Mod(Rand(), Part(0.2, across)) - Part(0.1, across);
}

// x(t) of one uniform cubic B-spline segment over four control values.
struct Cubic {
    double a, b, c, d;
    Cubic(int q0, int q1, int q2, int q3)
        : a((3.0 * (q1 - q2) + q3 - q0) / 6.0), b((q0 - 2.0 * q1 + q2) / 2.0), c((q2 - q0) / 2.0),
          d((q0 + 4.0 * q1 + q2) / 6.0) {}
    int At(double t) const { return int(((a * t + b) * t + c) * t + d); }
};

int AbsDiff16(int16_t a, int16_t b) {
    return std::abs(int(int16_t(a - b)));
}

// The pixels of a curve, in order, each handed to plot(x, y).
template <typename Plot> void Rasterise(const EdgePoint (&q)[kEdgePointCount], Plot& plot) {
    int f = q[0].x, g = q[0].y; // the last plotted pixel
    int l = f, h = g;           // the last computed pixel
    for (int i = 1; i <= 18; ++i) {
        const Cubic cx(q[i - 1].x, q[i].x, q[i + 1].x, q[i + 2].x);
        const Cubic cy(q[i - 1].y, q[i].y, q[i + 1].y, q[i + 2].y);
        double dt =
            1.0 / (std::max(AbsDiff16(q[i + 1].x, q[i].x), AbsDiff16(q[i + 1].y, q[i].y)) + 2);
        double t = 0;
        while (t < 1 + dt) {
            int x = cx.At(t), y = cy.At(t);
            if (t != 0) {
                // A step that jumped more than a pixel is retaken shorter, and stays short.
                while (std::abs(l - x) > 1 || std::abs(h - y) > 1) {
                    dt /= 2;
                    t -= dt;
                    x = cx.At(t);
                    y = cy.At(t);
                    if (t == 0) break;
                }
            }
            int d = std::abs(f - x) + std::abs(g - y);
            if (d == 1) {
                plot(x, y);
                f = x;
                g = y;
            } else if (d >= 2) { // a diagonal step: plot the pixel between
                f = (f + x) >> 1;
                g = (g + y) >> 1;
                plot(f, g);
            }
            l = x;
            h = y;
            t += dt;
        }
    }
    plot(q[0].x, q[0].y);
    plot(q[kLast].x, q[kLast].y);
    plot((q[kLast].x + f) >> 1, (q[kLast].y + g) >> 1);
}

// A curve's pixels depend on its control points alone, and making a puzzle draws every
// edge six times (three outlines of each of its two pieces). So each thread keeps the
// last pixels of every edge, used again while the edge's points are unchanged.
struct CurvePixels {
    EdgePoint points[kEdgePointCount];
    std::vector<EdgePoint> pixels; // in plotting order, repeats included
};
thread_local std::vector<CurvePixels> curveCache;

const std::vector<EdgePoint>& PixelsOf(int edge) {
    if (curveCache.size() <= size_t(edge)) curveCache.resize(size_t(edge) + 1);
    CurvePixels& cached = curveCache[size_t(edge)];
    const Edge& e = edges[size_t(edge)];
    if (cached.pixels.empty() ||
        !std::equal(std::begin(e.points), std::end(e.points), std::begin(cached.points))) {
        std::copy(std::begin(e.points), std::end(e.points), std::begin(cached.points));
        cached.pixels.clear();
        auto keep = [&](int x, int y) { cached.pixels.push_back({int16_t(x), int16_t(y)}); };
        Rasterise(e.points, keep);
    }
    return cached.pixels;
}

template <typename Plot> void PlotCurve(int edge, Plot& plot) {
    for (const EdgePoint& p : PixelsOf(edge))
        plot(p.x, p.y);
}

struct Measurer {
    int minX = 32000, minY = 32000, maxX = -32000, maxY = -32000;
    void operator()(int x, int y) {
        minX = std::min(minX, x);
        minY = std::min(minY, y);
        maxX = std::max(maxX, x);
        maxY = std::max(maxY, y);
    }
    void StoreInto(Edge& e) const {
        e.minX = int16_t(minX);
        e.minY = int16_t(minY);
        e.maxX = int16_t(maxX);
        e.maxY = int16_t(maxY);
    }
};

void ResetExtent(Edge& e) {
    Measurer().StoreInto(e);
}

bool ExtentIsReset(const Edge& e) {
    const Measurer reset;
    return e.minX == reset.minX && e.minY == reset.minY && e.maxX == reset.maxX &&
           e.maxY == reset.maxY;
}

// Sets pixels of a DC: straight into its rows, or through SetPixel when a window surface
// must hear of each change.
struct PixelWriter {
    explicit PixelWriter(DC& target)
        : dc(target), bitmap(target.sink ? nullptr : target.GetBitmap()) {}
    void Set(int x, int y, uint32_t pixel) {
        if (bitmap) {
            if (unsigned(x) < unsigned(bitmap->Width()) && unsigned(y) < unsigned(bitmap->Height()))
                bitmap->Row(y)[x] = pixel;
        } else if (dc.sink) {
            SetPixel(dc, x, y, ColorFromPixel(pixel));
        }
    }
    DC& dc;
    Bitmap* bitmap;
};

struct RawPlotter {
    PixelWriter out;
    int offsetX, offsetY;
    uint32_t pixel;
    void operator()(int x, int y) { out.Set(offsetX + x, offsetY + y, pixel); }
};

int NeighbourOn(const Piece& p, int side) {
    switch (side) {
    case SideLeft:
        return p.leftNeighbour;
    case SideRight:
        return p.rightNeighbour;
    case SideTop:
        return p.topNeighbour;
    case SideBottom:
        return p.bottomNeighbour;
    default:
        return -1;
    }
}

// Maps edge pixels into a piece's bitmap in its current turn: target = origin + the
// edge point turned with the piece (a matrix of 0 and +-1).
struct PiecePlotter {
    PixelWriter out;
    bool valid = false; // false for a turn that is no multiple of 90 degrees
    int originX = 0, originY = 0, xx = 0, xy = 0, yx = 0, yy = 0;
    uint32_t pixel = 0;
    bool fromPicture = false; // joined side: the picture's own colours
    int pictureX = 0, pictureY = 0;

    PiecePlotter(const Edge& e, DC& dc, int offsetX, int offsetY, ColorRef color, const Piece& p,
                 int side)
        : out(dc), pixel(PixelFromColor(color)) {
        const int a = p.leftExtent, b = p.topExtent, w = p.homeWidth, h = p.homeHeight;
        const bool horizontal = e.orientation == EdgeHorizontal;
        int cx = 0, cy = 0;
        switch (p.rotation) {
        case 0:
            xx = yy = 1;
            cx = (side == SideRight ? w : 0) - a;
            cy = (side == SideBottom ? h : 0) - b;
            break;
        case 180:
        case -180:
            xx = yy = -1;
            cx = (side == SideLeft ? 0 : w) - a;
            cy = (side == SideTop ? 0 : h) - b;
            break;
        case -90: // (Y, -X): horizontal edges lie left or right, vertical ones top or bottom
            xy = 1;
            yx = -1;
            if (horizontal && side == SideRight) {
                cx = w - a;
                cy = h - b;
            } else if (!horizontal && side != SideBottom) {
                cx = -a;
                cy = -b;
            } else {
                cx = -a;
                cy = h - b;
            }
            break;
        case 90: // (-Y, X)
            xy = -1;
            yx = 1;
            if (horizontal) {
                cx = (side == SideRight ? w : 0) - a;
                cy = -b;
            } else {
                cx = w - a;
                cy = (side == SideBottom ? h : 0) - b;
            }
            break;
        default:
            return;
        }
        valid = true;
        originX = cx + offsetX;
        originY = cy + offsetY;
        if (HasFlags(FlagOutlineSolved) && NeighbourOn(p, side) != -1) {
            fromPicture = true;
            pictureX = (e.owner % columns) * cellWidth + (horizontal ? 0 : cellWidth);
            pictureY = (e.owner / columns) * cellHeight + (horizontal ? cellHeight : 0);
        }
    }

    void operator()(int x, int y) {
        if (!valid) return;
        uint32_t value = pixel;
        if (fromPicture) value = PixelFromColor(GetPixel(pictureDC, pictureX + x, pictureY + y));
        out.Set(originX + xx * x + xy * y, originY + yx * x + yy * y, value);
    }
};

} // namespace

int MakeTabCurve(const Piece& owner, int orientation) {
    const bool vertical = orientation == EdgeVertical;
    const int n = owner.index, c = n % columns, r = n / columns;
    const bool lastRow = n + columns >= pieceCount, lastColumn = c == columns - 1;
    const int A = vertical ? cellWidth : cellHeight; // across the line
    const int L = vertical ? (lastRow ? pictureHeight - r * cellHeight - 1 : cellHeight)
                           : (lastColumn ? pictureWidth - c * cellWidth - 1 : cellWidth);
    int16_t a[kEdgePointCount], s[kEdgePointCount]; // across and along the line
    auto set = [&](int k, int across, int along) {
        a[k] = int16_t(across);
        s[k] = int16_t(along);
    };

    // The start end (bottom or right). Inner corners are decided by the bottom end of the
    // vertical edge above them; every other curve ending there copies it.
    int across, along;
    if (vertical) {
        across = Mod(Rand(), Part(0.2, A)) - Part(0.0417, A);
        along =
            lastRow ? L : cellHeight + Part(0.08, cellHeight) - Mod(Rand(), Part(0.16, cellHeight));
    } else if (lastColumn) {
        across = RandomEnd(A);
        along = L;
    } else {
        const EdgePoint e = edges[size_t(owner.rightEdge)].points[0];
        across = e.y - cellHeight;
        along = e.x + cellWidth;
    }
    for (int k = 0; k <= 2; ++k) // three equal points: the spline passes through the end
        set(k, across, along);

    // The far end (top or left).
    if (vertical ? r == 0 : c == 0) {
        across = RandomEnd(A);
        along = 0;
    } else if (vertical) {
        const EdgePoint e = edges[size_t(pieces[size_t(n - columns)].rightEdge)].points[0];
        across = e.x;
        along = e.y - cellHeight;
    } else {
        const EdgePoint e = edges[size_t(pieces[size_t(n - 1)].rightEdge)].points[0];
        across = e.y - cellHeight;
        along = e.x;
    }
    for (int k = kLast - 2; k <= kLast; ++k)
        set(k, across, along);

    // Shoulders.
    set(3, Mod(Rand(), Part(0.15, A)), L - Part(0.1875, L));
    set(17, Mod(Rand(), Part(0.15, A)), Part(0.1875, L));
    // Neck.
    const int rA = Mod(Rand(), Part(0.08, L));
    const int rB = Mod(Rand(), Part(0.08, L));
    set(4, Part(0.1025, A), L - rA - Part(0.3242, L));
    set(16, Part(0.1025, A), Part(0.3242, L) + rB);
    set(5, Part(0.0409, A), L - rA - Part(0.3659, L));
    set(15, Part(0.0409, A), Part(0.3659, L) + rB);
    // Head.
    const int rC = Mod(Rand(), Part(0.1, L));
    const int rD = Mod(Rand(), Part(0.1, L));
    set(8, -Part(0.1342, A), L - rC - Part(0.2409, L));
    set(12, -Part(0.1342, A), Part(0.2409, L) + rD);
    set(9, -Part(0.1959, A), L - rC - Part(0.2825, L));
    set(11, -Part(0.1959, A), Part(0.2825, L) + rD);
    // Flanks: thirds of the straight line from neck to head, in 16 bits.
    const int16_t u = int16_t((a[5] - a[8]) / 3), v = int16_t((s[8] - s[5]) / 3);
    set(7, a[8] + u, s[8] - v);
    set(6, a[8] + 2 * u, s[8] - 2 * v);
    const int16_t u2 = int16_t((a[15] - a[12]) / 3), v2 = int16_t((s[15] - s[12]) / 3);
    set(13, a[12] + u2, s[12] + v2);
    set(14, a[12] + 2 * u2, s[12] + 2 * v2);
    // Crown.
    const int e = Rand();
    set(10, -(Part(0.1567, A) + Mod(e, Part(0.1, A))), (s[9] + s[11]) >> 1);
    // Which of the two pieces gets the knob; the ends keep their offsets.
    if (Rand() <= 16383)
        for (int k = 3; k <= 17; ++k)
            a[k] = int16_t(-a[k]);

    const int number = edgeCount;
    if (size_t(number) >= edges.size()) edges.resize(size_t(number) + 1);
    Edge& edge = edges[size_t(number)];
    for (int k = 0; k < kEdgePointCount; ++k)
        edge.points[k] = vertical ? EdgePoint{a[k], s[k]} : EdgePoint{s[k], a[k]};
    std::copy(std::begin(edge.points), std::end(edge.points), std::begin(edge.basePoints));
    edge.orientation = orientation;
    edge.owner = n;
    MeasureEdgeCurve(number);
    ++edgeCount;
    return number;
}

void ResetEdgeExtent(int edge) {
    Edge& e = edges[size_t(edge)];
    if (!ExtentIsReset(e)) ResetExtent(e);
}

void MeasureEdgeCurve(int edge) {
    Measurer measure;
    PlotCurve(edge, measure);
    measure.StoreInto(edges[size_t(edge)]);
}

void DrawEdgeCurve(int edge, DC* dc, int offsetX, int offsetY, ColorRef color, int mode, int piece,
                   int side, bool raw) {
    Edge& e = edges[size_t(edge)];
    // Pieces cut side by side find their edges reset beforehand: they only read them.
    if (!ExtentIsReset(e)) ResetExtent(e);
    if (!dc) return;
    if (raw) {
        RawPlotter plot{PixelWriter(*dc), offsetX, offsetY, PixelFromColor(color)};
        PlotCurve(edge, plot);
    } else if (mode == CurveMeasure) {
        MeasureEdgeCurve(edge);
    } else {
        PiecePlotter plot(e, *dc, offsetX, offsetY, color, pieces[size_t(piece)], side);
        if (plot.valid) PlotCurve(edge, plot);
    }
}

void PlotEdgePoint(int edge, DC* dc, int offsetX, int offsetY, int x, int y, ColorRef color,
                   int mode, int piece, int side) {
    Edge& e = edges[size_t(edge)];
    if (mode == CurveMeasure) {
        Measurer measure{e.minX, e.minY, e.maxX, e.maxY};
        measure(x, y);
        measure.StoreInto(e);
    } else if (dc) {
        PiecePlotter plot(e, *dc, offsetX, offsetY, color, pieces[size_t(piece)], side);
        plot(x, y);
    }
}

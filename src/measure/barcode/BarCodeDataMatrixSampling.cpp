// DataMatrix read from the image itself: when the module rows of a symbol do
// not come out as rows of runs of their own (modules under about 3 pixels,
// where rows of 2 and 3 lines alternate with grey lines between them, or ink
// spread that differs from row to row), the symbol is found by its solid
// L-shaped finder, its module columns and rows are placed by the timing
// edges along its top and its right side, and every module is sampled at its
// centre.
//
// The finder is looked for as a long ink run with paper below it (the lower
// edge of the bottom finder) whose left end rises as the solid left finder.
// The timing edges alternate one module at a time: the mid-grey crossings of
// a line through the top row give the column boundaries, those of a column
// through the right side the row boundaries, and the centres between them
// are exact whatever the ink spread (it moves both edges of a module alike).
// Each centre is sampled by bilinear interpolation between pixel centres,
// which weighs the module's middle most.
#include "measure/barcode/BarCodeDataMatrix.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kInk = 128;        // pixel values from here up are ink
constexpr int kSolid = 250;      // a pixel wholly inside a dark module
// The shortest bottom finder read: 10 modules of 2 px thinned by 0.4 px.
constexpr int kMinRun = 18;
constexpr int kProbe = 8;        // a run of kMinRun holds two probes in a row
constexpr int kMaxEdges = 32;    // crossings of a track: one per module
constexpr int kMaxSide = 26;     // single data region symbols only

struct SImage {
    unsigned char const* pixels;
    int width;
    int height;

    int At(int x, int y) const { return pixels[static_cast<long>(y) * width + x]; }

    // Bilinear interpolation between pixel centres at (x, y).
    double Sample(double x, double y) const
    {
        double fx = x - 0.5, fy = y - 0.5;
        int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
        double ax = fx - x0, ay = fy - y0;
        int x1 = std::clamp(x0 + 1, 0, width - 1), y1 = std::clamp(y0 + 1, 0, height - 1);
        x0 = std::clamp(x0, 0, width - 1);
        y0 = std::clamp(y0, 0, height - 1);
        double top = (1 - ax) * At(x0, y0) + ax * At(x1, y0);
        double bottom = (1 - ax) * At(x0, y1) + ax * At(x1, y1);
        return (1 - ay) * top + ay * bottom;
    }
};

// The positions where the pixels along a track (a line, or a column when
// vertical) cross mid-grey between from and to, interpolated between pixel
// centres. -1 when there are more than max.
int Crossings(SImage const& im, bool vertical, int fixed, int from, int to, double* out, int max)
{
    int n = 0;
    int previous = vertical ? im.At(fixed, from) : im.At(from, fixed);
    for (int t = from; t < to; ++t) {
        int next = vertical ? im.At(fixed, t + 1) : im.At(t + 1, fixed);
        if ((previous >= kInk) != (next >= kInk)) {
            if (n == max)
                return -1;
            out[n++] = t + 0.5 + (127.5 - previous) / (next - previous);
        }
        previous = next;
    }
    return n;
}

// Mean width of the runs between consecutive edges, every second one from
// first (0: the runs starting at even edges).
double MeanRun(double const* edges, int count, int first)
{
    double sum = 0;
    int n = 0;
    for (int k = first; k + 1 < count; k += 2) {
        sum += edges[k + 1] - edges[k];
        ++n;
    }
    return n > 0 ? sum / n : 0;
}

// Whether every run between consecutive edges is near the mean of its
// colour: timing edges alternate one module at a time.
bool Regular(double const* edges, int count, double dark, double light, bool firstDark)
{
    double pitch = (dark + light) / 2;
    for (int k = 0; k + 1 < count; ++k) {
        bool isDark = (k % 2 == 0) == firstDark;
        double w = edges[k + 1] - edges[k];
        if (std::fabs(w - (isDark ? dark : light)) > 0.25 * pitch + 0.35)
            return false;
    }
    return true;
}

// The outer edge of the ink met going from the paper at `from` towards `to`
// (step +1 or -1) along a track, in pixels: the first pixel with ink holds
// the share of it beyond the edge, when the ink goes on into the next pixel.
// `full` is the value of a pixel of the track wholly inked along it (less
// than 255 when the track runs through the edge of a module). False when the
// track meets no such edge.
bool OuterEdge(SImage const& im, bool vertical, int fixed, int from, int to, int step, double full, double* edge)
{
    auto at = [&](int t) { return vertical ? im.At(fixed, t) : im.At(t, fixed); };
    for (int t = from; t != to; t += step) {
        int v = at(t);
        if (v == 0)
            continue;
        if (at(t + step) < kInk)
            return false;
        double share = std::min(1.0, v / full);
        *edge = step > 0 ? t + 1 - share : t + share;
        return true;
    }
    return false;
}

// The module pitch that fits the edges best: each kind of edge (dark to
// light, light to dark) lies at its own offset plus k pitches; least squares
// over all of them.
double EdgePitch(double const* edges, int count)
{
    double num = 0, den = 0;
    for (int kind = 0; kind < 2; ++kind) {
        double sumK = 0, sumX = 0;
        int n = 0;
        for (int k = kind; k < count; k += 2) {
            sumK += k;
            sumX += edges[k];
            ++n;
        }
        if (n == 0)
            continue;
        double meanK = sumK / n, meanX = sumX / n;
        for (int k = kind; k < count; k += 2) {
            num += (k - meanK) * (edges[k] - meanX);
            den += (k - meanK) * (k - meanK);
        }
    }
    return den > 0 ? num / den : 0;
}

} // namespace

bool CBarCodeDataMatrix::DecodeSampled(CUIBarCode* target)
{
    int w = 0, h = 0;
    unsigned char const* pixels = raw->GetImage(&w, &h);
    if (pixels == nullptr || w < kMinRun + 2 || h < 3)
        return false;
    SImage const im{pixels, w, h};
    // The finder's lower edge has paper below it, so it is never a line
    // followed by an identical one: of each group of identical lines read
    // into rows only the last needs looking at (unless the rows are the
    // one line read alone).
    SBarCodeRow const* rows = raw->GetRows();
    int const rowCount = raw->GetRowCount();
    bool const grouped = rowCount > 1 || (rowCount == 1 && rows[0].lineCount > 1);
    int group = 0;
    for (int y = 1; y + 1 < h; ++y) {
        if (grouped) {
            while (group < rowCount && rows[group].firstLine + rows[group].lineCount <= y)
                ++group;
            if (group < rowCount && y >= rows[group].firstLine && y + 1 < rows[group].firstLine + rows[group].lineCount)
                continue;
        }
        unsigned char const* line = pixels + static_cast<long>(y) * w;
        unsigned char const* below = line + w;
        for (int x = kProbe; x < w; x += kProbe) {
            if (line[x] < kInk || line[x - kProbe] < kInk)
                continue;
            int a = x - kProbe, b = x;
            while (a > 0 && line[a - 1] >= kInk)
                --a;
            while (b < w && line[b] >= kInk)
                ++b;
            x = b;
            // The lower edge of a bottom finder: a long run, paper before,
            // after and below it.
            if (b - a < kMinRun || a < 1 || b >= w)
                continue;
            int quarter = (b - a) / 4;
            if (below[a + quarter] >= kInk || below[(a + b) / 2] >= kInk || below[b - 1 - quarter] >= kInk)
                continue;
            if (SampleSymbol(im.pixels, w, h, a, b, y, target))
                return true;
        }
    }
    return false;
}

bool CBarCodeDataMatrix::SampleSymbol(unsigned char const* pixels, int w, int h, int a, int b, int y,
    CUIBarCode* target)
{
    SImage const im{pixels, w, h};
    int const mid = (a + b) / 2;
    // Tracks wholly inside the finder: the bottom row, the left column.
    int yb = im.At(mid, y) >= kSolid ? y : y - 1;
    if (yb < 1 || im.At(mid, yb) < kInk)
        return false;
    int xl = im.At(a, yb) >= im.At(a + 1, yb) ? a : a + 1;
    int top = yb;
    while (top > 0 && im.At(xl, top - 1) >= kInk)
        --top;
    int const width = b - a, height = y - top + 1;
    // Paper above; squares, or oblongs lying down (8 x 18, 12 x 26).
    if (top < 1 || height * 10 < width * 4 || height * 10 > width * 11)
        return false;

    // The top timing edge: of the lines through the top row, the one that
    // crosses most edges is the one that misses no light module.
    double columns[kMaxEdges], edges[kMaxEdges];
    int columnCount = 0;
    // From a little into the paper on either side: an edge pixel of the
    // finder's last line may be lighter than the same edge higher up.
    int const left = std::max(a - 3, 0), right = std::min(b + 2, w - 1);
    for (int yt = top; yt <= top + 2 && yt < yb; ++yt) {
        int n = Crossings(im, false, yt, left, right, edges, kMaxEdges);
        if (n > columnCount) {
            columnCount = n;
            std::copy(edges, edges + n, columns);
        }
    }
    // The right timing edge likewise, among the columns through the right
    // column of modules.
    double rows[kMaxEdges];
    int rowCount = 0;
    int const above = std::max(top - 2, 0), bottom = std::min(y + 2, h - 1);
    for (int xr = b - 1; xr >= b - 3 && xr > xl; --xr) {
        int n = Crossings(im, true, xr, above, bottom, edges, kMaxEdges);
        if (n > rowCount) {
            rowCount = n;
            std::copy(edges, edges + n, rows);
        }
    }
    // One crossing per module: the left edge and every boundary on top,
    // every boundary and the bottom edge on the right (the top-right module
    // is light and merges with the paper around it).
    int const C = columnCount, R = rowCount;
    if (C < 10 || R < 8 || C % 2 != 0 || R % 2 != 0 || C > kMaxSide || R > kMaxSide || !LookUpSize(R - 2, C - 2))
        return false;

    double const darkColumn = MeanRun(columns, C, 0), lightColumn = MeanRun(columns, C, 1);
    double const darkRow = MeanRun(rows, R, 0), lightRow = MeanRun(rows, R, 1);
    if (!Regular(columns, C, darkColumn, lightColumn, true) || !Regular(rows, R, darkRow, lightRow, true))
        return false;
    double centreX[kMaxEdges], centreY[kMaxEdges];
    for (int c = 0; c + 1 < C; ++c)
        centreX[c] = (columns[c] + columns[c + 1]) / 2;
    centreX[C - 1] = columns[C - 1] + lightColumn / 2;
    centreY[0] = rows[0] - lightRow / 2;
    for (int r = 1; r < R; ++r)
        centreY[r] = (rows[r - 1] + rows[r]) / 2;

    // The symbol's outline from its finder, where a pixel that an edge
    // crosses holds the share of ink exactly: the bottom row's two ends, the
    // left column's top, the bottom row's lower edge.
    double inkLeft = 0, inkRight = 0, inkTop = 0, inkBottom = 0;
    if (!OuterEdge(im, false, yb, left, a + 1, +1, 255, &inkLeft)
        || !OuterEdge(im, false, yb, right, b - 2, -1, 255, &inkRight)
        || !OuterEdge(im, true, xl, above, top + 1, +1, im.At(xl, yb), &inkTop)
        || !OuterEdge(im, true, mid, bottom, y - 1, -1, 255, &inkBottom))
        return false;
    // The pitch between edges of one kind is free of the ink spread; the
    // outline is wider than the modules by the spread.
    double const pitch = EdgePitch(columns, C);
    double const spread = inkRight - inkLeft - C * pitch;

    // A module is dark when its centre samples above the middle between the
    // darkest a light module can look (alone among dark ones, narrowed by
    // the spread) and the lightest a dark one can (alone among light ones).
    // Bilinear interpolation weighs the true image with a tent of one pixel
    // each way: a module of width u keeps u - u^2 / 4 of it along an axis.
    auto kept = [](double u) { return u >= 2 ? 1.0 : u <= 0 ? 0.0 : u - u * u / 4; };
    double const lightKept = kept(pitch - spread), darkKept = kept(pitch + spread);
    double const threshold = 255 * ((1 - lightKept * lightKept) + darkKept * darkKept) / 2;
    auto dark = [&](int r, int c) { return im.Sample(centreX[c], centreY[r]) >= threshold; };

    // The finder and timing modules must read as such.
    int wrong = 0;
    for (int c = 0; c < C; ++c)
        wrong += (dark(R - 1, c) ? 0 : 1) + (dark(0, c) == (c % 2 == 0) ? 0 : 1);
    for (int r = 1; r + 1 < R; ++r)
        wrong += (dark(r, 0) ? 0 : 1) + (dark(r, C - 1) == (r % 2 == 1) ? 0 : 1);
    if (wrong * 8 > R + C)
        return false;

    mappingRows = R - 2;
    mappingColumns = C - 2;
    if (!modules.SetSize(mappingRows * mappingColumns, false))
        return false;
    for (int r = 1; r + 1 < R; ++r)
        for (int c = 1; c + 1 < C; ++c)
            modules[(r - 1) * mappingColumns + (c - 1)] = dark(r, c) ? 1 : 0;
    if (!DecodeSymbol(target))
        return false;

    // Geometry: the reported gain is the correction of a dark module's width
    // (negative when ink spreads); module widths from pairs of modules
    // between edges of one kind.
    double smallest = pitch, largest = pitch;
    for (int k = 1; k + 2 < C; ++k) {
        double u = (columns[k + 2] - columns[k]) / 2;
        smallest = std::min(smallest, u);
        largest = std::max(largest, u);
    }
    target->gain = -spread;
    target->minModule = smallest;
    target->maxModule = largest;
    target->meanModule = pitch;
    target->magnification =
        resolution > 0 ? static_cast<int>(std::trunc(0.5 + pitch / resolution * 7692.307692307692)) : 0;
    extent.left = inkLeft;
    extent.right = inkRight;
    extent.top = static_cast<int>(std::lround(inkTop));
    extent.bottom = static_cast<int>(std::lround(inkBottom));
    haveExtent = true;
    return true;
}

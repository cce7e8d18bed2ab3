/*
 * Classifies pixels by low and high colour channels and measures what they form. FindBlobs uses
 * the strict test, IsInkColour, and floods connected pixels into boxes with areas, which
 * LargestSquares then filters. CommonRun and CommonPhase use the looser HasInk: ForEachLine hands
 * them each row or column, BoundedRuns cuts it into runs, and a histogram over the lines picks the
 * winner, so a few disturbed lines do not sway the result. LabelPicture goes the other way and
 * draws a text for comparison. Nothing is kept between calls but the Qt application that
 * LabelPicture may create.
 */
#include "e2e/ScreenMarks.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <map>

namespace e2e {

namespace {

// A channel is low below this and high above the other; between them it is
// neither, so edge pixels blended half-way count for no ink consistently.
constexpr int kLow = 110;
constexpr int kHigh = 150;

bool Low(int v) { return v < kLow; }
bool High(int v) { return v > kHigh; }

// Processes.h declares another SRun in e2e; including it here would make the name ambiguous in the
// functions below.
struct SRun {
    int start = 0, length = 0;
};

// Runs of the ink in one line, bounded by pixels without it on both sides.
template <class Pixel>
std::vector<SRun> BoundedRuns(int n, Pixel pixel, Ink ink)
{
    std::vector<SRun> runs;
    int i = 0;
    while (i < n) {
        if (!HasInk(pixel(i), ink)) {
            ++i;
            continue;
        }
        int const start = i;
        while (i < n && HasInk(pixel(i), ink))
            ++i;
        // A run touching either end of the line may go on outside the picture, so its length is
        // unknown and it is dropped. With n = 10 and ink at 0-2 and 5-7, only {5, 3} is kept.
        if (start > 0 && i < n)
            runs.push_back({start, i - start});
    }
    return runs;
}

// Calls fn(pixel, n) per line, where pixel(i) reads the i-th of n pixels. The two branches pass
// different lambda types, so fn must be generic. The image must have 32-bit pixels, as its scan
// lines are read as QRgb; callers convert first.
template <class Fn>
void ForEachLine(QImage const& image, bool horizontal, Fn fn)
{
    int const lines = horizontal ? image.height() : image.width();
    int const n = horizontal ? image.width() : image.height();
    for (int line = 0; line < lines; ++line) {
        if (horizontal) {
            QRgb const* row = reinterpret_cast<QRgb const*>(image.constScanLine(line));
            fn([row](int i) { return row[i]; }, n);
        } else {
            fn([&image, line](int i) { return reinterpret_cast<QRgb const*>(image.constScanLine(i))[line]; }, n);
        }
    }
}

} // namespace

char const* InkName(Ink ink)
{
    switch (ink) {
    case Ink::Cyan: return "cyan";
    case Ink::Magenta: return "magenta";
    case Ink::Yellow: return "yellow";
    case Ink::Black: return "black";
    }
    return "?";
}

// Strict test: where cyan and magenta overlap (red and green low, blue high) it matches neither,
// while HasInk reports both.
bool IsInkColour(QRgb p, Ink ink)
{
    int const r = qRed(p), g = qGreen(p), b = qBlue(p);
    switch (ink) {
    case Ink::Cyan: return Low(r) && High(g) && High(b);
    case Ink::Magenta: return Low(g) && High(r) && High(b);
    case Ink::Yellow: return Low(b) && High(r) && High(g);
    case Ink::Black: return Low(r) && Low(g) && Low(b);
    }
    return false;
}

bool HasInk(QRgb p, Ink ink)
{
    int const r = qRed(p), g = qGreen(p), b = qBlue(p);
    switch (ink) {
    case Ink::Cyan: return Low(r) && High(b);
    case Ink::Magenta: return Low(g) && High(b);
    // Either red or green may be lowered by a second ink, so yellow under magenta (red) or under
    // cyan (green) still counts.
    case Ink::Yellow: return Low(b) && High(std::max(r, g));
    case Ink::Black: return Low(r) && Low(g) && Low(b);
    }
    return false;
}

std::vector<SBlob> FindBlobs(QImage const& source, Ink ink)
{
    QImage const image = source.convertToFormat(QImage::Format_RGB32);
    int const w = image.width(), h = image.height();
    // One byte per pixel: 0 is not the ink, 1 is ink not yet visited, 2 is already claimed by a
    // blob.
    std::vector<uint8_t> mark(size_t(w) * size_t(h), 0);
    for (int y = 0; y < h; ++y) {
        QRgb const* row = reinterpret_cast<QRgb const*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x)
            mark[size_t(y) * size_t(w) + size_t(x)] = IsInkColour(row[x], ink) ? 1 : 0;
    }
    std::vector<SBlob> blobs;
    std::vector<int> stack;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            size_t const at = size_t(y) * size_t(w) + size_t(x);
            if (mark[at] != 1)
                continue;
            // The area starts at 0 because the seed pixel is counted when it is popped, like its
            // neighbours.
            SBlob b{x, y, x, y, 0};
            mark[at] = 2;
            stack.assign(1, int(at));
            while (!stack.empty()) {
                int const i = stack.back();
                stack.pop_back();
                // Undoes y * w + x: with w = 100, index 305 is x 5, y 3.
                int const px = i % w, py = i / w;
                ++b.area;
                b.left = std::min(b.left, px);
                b.right = std::max(b.right, px);
                b.top = std::min(b.top, py);
                b.bottom = std::max(b.bottom, py);
                int const next[4][2] = {{px - 1, py}, {px + 1, py}, {px, py - 1}, {px, py + 1}};
                for (auto const& n : next) {
                    if (n[0] < 0 || n[1] < 0 || n[0] >= w || n[1] >= h)
                        continue;
                    size_t const j = size_t(n[1]) * size_t(w) + size_t(n[0]);
                    if (mark[j] == 1) {
                        // Marked when pushed, not when popped; otherwise a pixel reached from two
                        // neighbours would be stacked twice and counted twice in the area.
                        mark[j] = 2;
                        stack.push_back(int(j));
                    }
                }
            }
            blobs.push_back(b);
        }
    return blobs;
}

std::vector<SBlob> LargestSquares(std::vector<SBlob> const& blobs)
{
    std::vector<SBlob> squares;
    for (SBlob const& b : blobs)
        if (b.Width() >= 4 && std::abs(b.Width() - b.Height()) <= 2 &&
            double(b.area) >= 0.9 * double(b.Width()) * double(b.Height()))
            squares.push_back(b);
    long largest = 0;
    for (SBlob const& b : squares)
        largest = std::max(largest, b.area);
    // With a largest area of 400, a square of 200 stays and one of 199 goes. A copy at 70 % scale
    // has about 49 % of the area, so it goes too.
    std::erase_if(squares, [largest](SBlob const& b) { return 2 * b.area < largest; });
    return squares;
}

SRuns CommonRun(QImage const& source, Ink ink, bool horizontal, int minLength)
{
    QImage const image = source.convertToFormat(QImage::Format_RGB32);
    std::map<int, int> lengths;
    ForEachLine(image, horizontal, [&](auto pixel, int n) {
        for (SRun const& r : BoundedRuns(n, pixel, ink))
            if (r.length >= minLength)
                ++lengths[r.length];
    });
    SRuns best;
    // The map runs from short to long and only a higher count replaces the best, so a tie goes to
    // the shorter length. With no run long enough the result stays {0, 0}.
    for (auto const& [length, count] : lengths)
        if (count > best.count)
            best = {length, count};
    return best;
}

int CommonPhase(QImage const& source, Ink ink, Ink other, bool horizontal, int period)
{
    QImage const image = source.convertToFormat(QImage::Format_RGB32);
    std::map<int, int> phases;
    // Start of the first run within one pixel of the period, passing over slivers and merged
    // squares. Bounded runs start at 1 or later, so -1 can stand for none.
    auto const firstRun = [period](std::vector<SRun> const& runs) {
        for (SRun const& r : runs)
            if (std::abs(r.length - period) <= 1)
                return r.start;
        return -1;
    };
    ForEachLine(image, horizontal, [&](auto pixel, int n) {
        int const a = firstRun(BoundedRuns(n, pixel, ink));
        int const b = firstRun(BoundedRuns(n, pixel, other));
        // The remainder of a negative difference is negative in C++, so the period is added and
        // the remainder taken again: for period 8, a = 21 and b = 4, -17 gives -1, then 7. The
        // period must be positive.
        if (a >= 0 && b >= 0)
            ++phases[((b - a) % period + period) % period];
    });
    // On a tie the smallest phase wins.
    int best = -1, count = 0;
    for (auto const& [phase, n] : phases)
        if (n > count) {
            best = phase;
            count = n;
        }
    return best;
}

QImage LabelPicture(std::string const& text, QSize size)
{
    // The font needs an application: an offscreen one, made once, so that
    // it never talks to the display the program is on.
    if (QCoreApplication::instance() == nullptr) {
        // Static because QGuiApplication keeps references to argc and argv for as long as it
        // lives, and it is never deleted here.
        static int argc = 3;
        static char arg0[] = "walk", arg1[] = "-platform", arg2[] = "offscreen";
        static char* argv[] = {arg0, arg1, arg2, nullptr};
        new QGuiApplication(argc, argv);
    }
    QImage image(size, QImage::Format_RGB32);
    // 96 dots per inch is 96 / 0.0254, about 3780 per metre; a font sized in points gets its pixel
    // size from this.
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    image.fill(Qt::white);
    {
        // The painter ends with this block, before the image is returned.
        QPainter p(&image);
        p.setFont(QGuiApplication::font());
        p.setPen(Qt::black);
        p.drawText(QRect(QPoint(0, 0), size), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                   QString::fromStdString(text));
    }
    return image;
}

} // namespace e2e

// The navigator's reduction: a 4096 x 4096 overview scaled into a 256 x 256
// thumbnail (ReduceBitMap, what CNavgView::UIReduceNavg runs), beside Qt's
// nearest scaler on the same words (QImage::scaled with the fast
// transformation), and the other way, 256 x 256 enlarged to 1024 x 1024.
// Side by side in one run, interleaved; prints ms per call (min and median
// of the repeats) and the ratios.
#include "raster/BitMap.h"
#include "views/NavgView.h"

#include "BenchTiming.h"

#include <QImage>

#include <cstdio>
#include <vector>

namespace {

struct SCase {
    char const* what;
    int sw, sh, dw, dh;
    int calls; // per timed run
};

void Run(SCase const& c)
{
    CBitMap source, destination;
    if (!source.Allocate(c.sw, c.sh, 4) || !destination.Allocate(c.dw, c.dh, 4)) {
        std::printf("%s: no memory\n", c.what);
        return;
    }
    uint32_t seed = 1;
    for (size_t i = 0; i < size_t(c.sw) * size_t(c.sh); ++i) {
        seed = seed * 1664525u + 1013904223u;
        source.Words()[i] = seed >> 8;
    }
    QImage const wrapped(reinterpret_cast<uchar const*>(source.Words()), c.sw, c.sh, c.sw * 4, QImage::Format_RGB32);

    // The same work: one source pixel per destination pixel. The pictures
    // differ where they reduce: Qt samples each pixel's centre, the
    // reduction (like the canvas's scaled copy) its top-left corner.
    ReduceBitMap(source, destination);
    QImage const qt = wrapped.scaled(c.dw, c.dh, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    int differences = 0;
    for (int y = 0; y < c.dh; ++y)
        for (int x = 0; x < c.dw; ++x)
            differences += (qt.pixel(x, y) & 0xFFFFFF) != destination.Words()[size_t(y) * c.dw + x];

    std::vector<double> ours, theirs, ratios;
    uint32_t sink = 0;
    for (int r = 0; r < 15; ++r) {
        double t0 = qvbench::WallSeconds();
        for (int i = 0; i < c.calls; ++i) {
            ReduceBitMap(source, destination);
            sink += destination.Words()[i % (c.dw * c.dh)];
        }
        double const a = (qvbench::WallSeconds() - t0) * 1000.0 / c.calls;
        t0 = qvbench::WallSeconds();
        for (int i = 0; i < c.calls; ++i) {
            QImage const scaled = wrapped.scaled(c.dw, c.dh, Qt::IgnoreAspectRatio, Qt::FastTransformation);
            sink += scaled.pixel(i % c.dw, 0);
        }
        double const b = (qvbench::WallSeconds() - t0) * 1000.0 / c.calls;
        ours.push_back(a);
        theirs.push_back(b);
        ratios.push_back(a / b);
    }
    qvbench::SStats const o = qvbench::Stats(ours), q = qvbench::Stats(theirs), k = qvbench::Stats(ratios);
    std::printf("%s: ReduceBitMap %.4f ms (median %.4f), QImage::scaled fast %.4f ms (median %.4f); "
                "ratio min %.2f median %.2f; pixels unlike Qt's: %d (%u)\n",
                c.what, o.min, o.median, q.min, q.median, k.min, k.median, differences, sink & 1u);
}

} // namespace

int main()
{
    Run(SCase{"4096 x 4096 -> 256 x 256", 4096, 4096, 256, 256, 200});
    Run(SCase{"256 x 256 -> 1024 x 1024", 256, 256, 1024, 1024, 50});
    Run(SCase{"3000 x 2000 -> 250 x 167", 3000, 2000, 250, 167, 200});
    return 0;
}

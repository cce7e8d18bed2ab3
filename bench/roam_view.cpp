// The page view's full repaint of a 1920 x 1200 frame from warm tiles, on
// the roam manager's benchmark page (RoamBenchPage.h): at 1:1 and at the
// fitting level (factor 32), the view's repaint (the core's Draw: the
// tiles, GetAreaTiles, copied onto the canvas by UIDrawRoam, plus the
// surround) beside GetAreaTiles alone over the same visible rectangle, each
// round timing both in turn. GetAreaTiles of warm tiles only hands back the
// kept tiles, so the floor the repaint is measured against is GetAreaTiles
// with a plain row copy of each tile's visible part into a frame-sized image. Then a 64-pixel scroll at 1:1: the area the
// Draw calls cover and its time. Wall-clock milliseconds, min and median;
// QV_ROAM_VIEW_ROUNDS sets the rounds (default 9). Runs offscreen.
#include "support/TestPageBuffer.cpp"

#include "BenchTiming.h"
#include "RoamBenchPage.h"
#include "views/RoamView.h"

#include <QApplication>
#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using qvbench::SStats;
using qvbench::Stats;
using qvbench::WallSeconds;

// The view, adding up the area its Draw calls cover.
class CMeasuredView : public CRoamView {
public:
    using CRoamView::CRoamView;
    long long covered = 0;

protected:
    void CoreDraw(int left, int top, int right, int bottom) override
    {
        covered += (long long)(right - left) * (bottom - top);
        CRoamView::CoreDraw(left, top, right, bottom);
    }
};

// Every tile of the visible part of the image; false on an error or pending
// result. With a store, the store is made white and each tile's visible
// rows are copied into it (the plain floor of a repaint, which also erases
// the frame past the image's end).
bool VisibleTiles(CRoamManager& roam, CRoamView& view, QImage* store = nullptr)
{
    QPoint const s = view.GetScrollPosition();
    QSize const image = view.GetImageSize(), frame = view.GetFrameSize();
    int const right = std::min(s.x() + frame.width(), image.width()) - 1;
    int const bottom = std::min(s.y() + frame.height(), image.height()) - 1;
    CBitMap* tiles[kTilesPerRequest + 1];
    int done = 0, result = kTilesMore;
    if (store != nullptr)
        store->fill(Qt::white);
    while (result == kTilesMore) {
        result = roam.GetAreaTiles(s.x(), s.y(), right, bottom, tiles, nullptr, &done);
        if (store == nullptr)
            continue;
        for (int k = 0; k < kTilesPerRequest && tiles[k] != nullptr; ++k) {
            CBitMap const& t = *tiles[k];
            QRect const shown = QRect(t.OriginX(), t.OriginY(), t.Width(), t.Height()) &
                                QRect(s.x(), s.y(), right - s.x() + 1, bottom - s.y() + 1);
            for (int y = shown.top(); y <= shown.bottom(); ++y)
                std::memcpy(store->scanLine(y - s.y()) + size_t(shown.left() - s.x()) * 4,
                            t.Words() + size_t(y - t.OriginY()) * size_t(t.Width()) + size_t(shown.left() - t.OriginX()),
                            size_t(shown.width()) * 4);
        }
    }
    return result == kTilesComplete;
}

// Pixels of the view's store that show the pending or error fills.
long long Unfinished(CRoamView const& view)
{
    QImage const& image = view.GetCanvas().Image();
    long long n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            QRgb const p = image.pixel(x, y) & 0xFFFFFF;
            n += p == 0xFF8000 || p == 0xFF0000 ? 1 : 0;
        }
    return n;
}

double Repaint(CMeasuredView& view)
{
    double const t0 = WallSeconds();
    view.UIRefreshView();
    view.UpdateNow();
    return WallSeconds() - t0;
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    int rounds = 9;
    if (char const* r = std::getenv("QV_ROAM_VIEW_ROUNDS"))
        rounds = std::max(1, std::atoi(r));
    auto owned = std::make_unique<qvbench::SBench>();
    CRoamManager& roam = owned->roam;
    CMeasuredView view;
    view.resize(qvbench::kViewWidth, qvbench::kViewHeight);
    view.Attach(&roam, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1, 1, 0.0f, 2, 0, 0);
    std::printf("page %d x %d, %d separations; frame %d x %d; %d rounds; ms min / median\n", qvbench::kWidth,
                qvbench::kHeight, qvbench::kSeparations, qvbench::kViewWidth, qvbench::kViewHeight, rounds);
    std::printf("  level  image            repaint            tiles + plain copy   ratio(min)  ratio(median)   "
                "GetAreaTiles alone\n");
    QImage plain(qvbench::kViewWidth, qvbench::kViewHeight, QImage::Format_RGB32);

    struct SLevel {
        char const* name;
        int level;
    };
    int const oneToOne = roam.ZoomInLevels();
    for (SLevel const l : {SLevel{"1:1", oneToOne}, SLevel{"fit", oneToOne + 5}}) {
        if (!roam.SetDownSampleLevel(l.level, false, false, true, true)) {
            std::printf("  %s: the level does not open\n", l.name);
            return 1;
        }
        view.UpdateView(1 | 128, 0, 0);
        view.UpdateNow();
        if (!VisibleTiles(roam, view)) {
            std::printf("  %s: the tiles fail\n", l.name);
            return 1;
        }
        Repaint(view); // warm: every tile kept
        if (long long n = Unfinished(view); n != 0) {
            std::printf("  %s: %lld pixels not drawn from tiles\n", l.name, n);
            return 1;
        }
        std::vector<double> repaint, copied, tiles;
        for (int i = 0; i < rounds; ++i) {
            repaint.push_back(Repaint(view));
            double t0 = WallSeconds();
            VisibleTiles(roam, view, &plain);
            copied.push_back(WallSeconds() - t0);
            t0 = WallSeconds();
            VisibleTiles(roam, view);
            tiles.push_back(WallSeconds() - t0);
        }
        SStats const r = Stats(repaint), c = Stats(copied), t = Stats(tiles);
        QSize const image = view.GetImageSize();
        std::printf("  %-5s  %6d x %-6d  %7.2f / %7.2f   %7.2f / %7.2f      %6.2f      %6.2f         %.4f / %.4f\n",
                    l.name, image.width(), image.height(), r.min * 1e3, r.median * 1e3, c.min * 1e3, c.median * 1e3,
                    r.min / c.min, r.median / c.median, t.min * 1e3, t.median * 1e3);
    }

    // ---- A 64-pixel scroll at 1:1 ----
    roam.SetDownSampleLevel(oneToOne, false, false, true, true);
    view.UpdateView(1 | 128, 0, 0);
    view.UpdateNow();
    view.UIScrollImageTo(0, 0, true);
    std::vector<double> scrolls, full;
    long long area = 0;
    for (int i = 0; i < rounds; ++i) {
        // Left and right in turn over warm tiles.
        int const x = (i % 2 == 0) ? 64 : 0;
        view.covered = 0;
        double const t0 = WallSeconds();
        view.UIScrollImageTo(x, 0, true);
        scrolls.push_back(WallSeconds() - t0);
        area = view.covered;
        full.push_back(Repaint(view));
    }
    SStats const s = Stats(scrolls), f = Stats(full);
    std::printf("\n64-pixel scroll at 1:1: Draw covers %lld pixels (%d x %d strip: %d); %.2f / %.2f ms, full "
                "repaint %.2f / %.2f ms, ratio (median) %.2f\n",
                area, 64, qvbench::kViewHeight, 64 * qvbench::kViewHeight, s.min * 1e3, s.median * 1e3, f.min * 1e3,
                f.median * 1e3, s.median / f.median);
    view.Detach();
    return 0;
}

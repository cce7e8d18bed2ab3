// The page view's hot path: filling a 1920 x 1200 canvas from 256 x 256 tiles
// of packed 0x00RRGGBB words, at 1:1 (40 tiles, the edge ones cut) and at
// 400 % (4 tiles of 1024 x 1024, cut). Side by side in one run, interleaved:
// Canvas::CopyBits, QPainter::drawImage of the same words wrapped as RGB32
// images (the floor: Qt's own blitter and nearest scaler), and a plain
// per-pixel loop with a division per pixel. Prints ms per frame (min and
// median of the repeats) and the ratios.
#include "platform/ui/Canvas.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kW = 1920;
constexpr int kH = 1200;
constexpr int kTile = 256;

struct Tile {
    std::vector<uint32_t> words;
    QImage image; // wraps words
};

double Ms(std::function<void()> const& f)
{
    auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

struct Stats {
    std::vector<double> runs;
    double Min() const { return *std::min_element(runs.begin(), runs.end()); }
    double Median() const
    {
        std::vector<double> s = runs;
        std::sort(s.begin(), s.end());
        return s[s.size() / 2];
    }
};

} // namespace

int main()
{
    std::vector<Tile> tiles(40);
    uint32_t seed = 1;
    for (auto& t : tiles) {
        t.words.resize(std::size_t(kTile) * kTile);
        for (auto& w : t.words) {
            seed = seed * 1664525u + 1013904223u;
            w = seed >> 8;
        }
        t.image = QImage(reinterpret_cast<uchar const*>(t.words.data()), kTile, kTile, kTile * 4, QImage::Format_RGB32);
    }
    fw::Canvas canvas(QSize(kW, kH));
    QImage target(kW, kH, QImage::Format_RGB32);
    std::vector<uint32_t> plain(std::size_t(kW) * kH);

    auto place = [](int i, int scale) { // tile i's destination at the scale
        int side = kTile * scale;
        int perRow = scale == 1 ? 8 : 2;
        return QRect((i % perRow) * side, (i / perRow) * side, side, side);
    };
    auto count = [](int scale) { return scale == 1 ? 40 : 4; };

    auto copyBits = [&](int scale) {
        canvas.Focus();
        for (int i = 0; i < count(scale); ++i)
            canvas.CopyBits(tiles[std::size_t(i)].words.data(), kTile, kTile, QRect(0, 0, kTile, kTile), place(i, scale));
        canvas.Release();
    };
    auto drawImage = [&](int scale) {
        QPainter p(&target);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        for (int i = 0; i < count(scale); ++i)
            p.drawImage(place(i, scale), tiles[std::size_t(i)].image);
    };
    auto loop = [&](int scale) {
        for (int i = 0; i < count(scale); ++i) {
            QRect d = place(i, scale) & QRect(0, 0, kW, kH);
            QRect full = place(i, scale);
            uint32_t const* src = tiles[std::size_t(i)].words.data();
            for (int y = d.top(); y <= d.bottom(); ++y)
                for (int x = d.left(); x <= d.right(); ++x) {
                    int sx = (x - full.left()) * kTile / full.width();
                    int sy = (y - full.top()) * kTile / full.height();
                    plain[std::size_t(y) * kW + x] = src[std::size_t(sy) * kTile + sx] | 0xFF000000u;
                }
        }
    };

    for (int scale : {1, 4}) {
        Stats a, b, c;
        for (int rep = 0; rep < 30; ++rep) {
            a.runs.push_back(Ms([&] { copyBits(scale); }));
            b.runs.push_back(Ms([&] { drawImage(scale); }));
            c.runs.push_back(Ms([&] { loop(scale); }));
        }
        std::printf("scale %d%%: ms per frame (min / median)\n", scale * 100);
        std::printf("  CopyBits          %7.3f / %7.3f\n", a.Min(), a.Median());
        std::printf("  QPainter drawImage %7.3f / %7.3f\n", b.Min(), b.Median());
        std::printf("  per-pixel loop    %7.3f / %7.3f\n", c.Min(), c.Median());
        std::printf("  CopyBits / drawImage: %.2f (min) %.2f (median); CopyBits / loop: %.2f (min) %.2f (median)\n",
                    a.Min() / b.Min(), a.Median() / b.Median(), a.Min() / c.Min(), a.Median() / c.Median());
    }
    return 0;
}

/*
 * Builds a cell's tone curve by switching one pixel at a time in the given order and updating a
 * running coverage total. Each step takes the changed pixel's neighbourhood out of the total, sets
 * the pixel in the model and adds the neighbourhood back, so no step rescans the cell. The
 * positive sense works up from 0, the other down from 1.
 */
#include "reduction/Calibrate.h"

#include "reduction/Allocation.h"

#include <algorithm>

namespace {

// Adding 0.5 before the truncation rounds a non-negative v to nearest: 0.1236 becomes 124.1, then
// 0.124.
float Q3(double v) { return float(0.001 * double(int(0.5 + 1000.0 * v))); }

} // namespace

CCalibrate::~CCalibrate() { qvreduce::Release(curve); }

bool CCalibrate::Calibrate(CLaserDotModel* model, int w, int h, uint16_t const* orderX, uint16_t const* orderY,
                           bool positiveSense)
{
    if (model == nullptr || orderX == nullptr || orderY == nullptr || w <= 0 || h <= 0 ||
        int64_t(w) * h > (int64_t(1) << 24))
        return false;
    width = w;
    height = h;
    const int n = w * h;
    for (int i = 0; i < n; ++i)
        if (orderX[i] >= w || orderY[i] >= h)
            return false;
    if (!model->SetGrid(w, h, nullptr))
        return false;
    qvreduce::Release(curve);
    curve = static_cast<float*>(qvreduce::Allocate(uint64_t(n + 1) * sizeof(float)));
    if (curve == nullptr) {
        size = 0;
        return false;
    }
    size = n;
    model->NormaliseToCell(double(n));
    const int reach = model->Reach();

    // The block of pixels a change can affect, columns outer and rows inner. A
    // cell narrower than the block would meet some pixels twice at the wrapped
    // edges; each is visited once so the running total stays exact.
    struct Pos {
        int x, y;
        bool operator==(Pos const&) const = default;
    };
    // Room for a 5 x 5 block, so reach must not exceed 2.
    Pos cells[25];
    int count = 0;
    auto makeBlock = [&](int x, int y) {
        count = 0;
        for (int bx = x - reach; bx <= x + reach; ++bx)
            for (int by = y - reach; by <= y + reach; ++by) {
                // A negative remainder stays negative in C++, hence the added w: with w = 8, bx =
                // -1 gives 7.
                const Pos p{((bx % w) + w) % w, ((by % h) + h) % h};
                if (std::find(cells, cells + count, p) == cells + count)
                    cells[count++] = p;
            }
    };

    if (positiveSense) {
        curve[0] = 0;
        double sum = 0;
        for (int i = 0; i < n; ++i) {
            makeBlock(orderX[i], orderY[i]);
            for (int c = 0; c < count; ++c)
                sum -= model->CachedCoverage(cells[c].x, cells[c].y);
            model->SetPixel(orderX[i], orderY[i], 1);
            for (int c = 0; c < count; ++c)
                sum += model->PixelCoverage(cells[c].x, cells[c].y);
            // Only the stored entry is rounded; sum stays unrounded, so rounding errors do not
            // build up.
            curve[i + 1] = Q3(sum);
        }
    } else {
        curve[n] = 1;
        double d = 1;
        for (int i = n - 1; i >= 0; --i) {
            makeBlock(orderX[i], orderY[i]);
            for (int c = 0; c < count; ++c)
                d += model->CachedCoverage(cells[c].x, cells[c].y);
            model->SetPixel(orderX[i], orderY[i], 0);
            for (int c = 0; c < count; ++c)
                d -= model->PixelCoverage(cells[c].x, cells[c].y);
            // With pixel i off, the first i remain on, hence entry i.
            curve[i] = Q3(d);
        }
    }
    return true;
}

// Per-pixel references of clean, crop and knock-out, written from the
// operations' rules one pixel at a time (no word tricks, nothing shared with
// the kernels), over rasters of stored lines (support/OperationFixtures.h).
#pragma once

#include "support/OperationFixtures.h"

#include <vector>

namespace qvtest {

// The clean as the operator sees the page. The view inverts the rows of a
// 1-bit RGB page (inv 1); in the view, ink is the bit XOR M with M =
// (ImageNegate equals imageType) XOR inv, and outside the stored line, above
// the first line and below the last the view reads 0. An ink pixel stays
// only with an ink pixel among its four (or eight) neighbours. The result
// goes back to the stored sense.
inline SRaster ViewCleanReference(SRaster const& r, bool negate, bool imageType, bool rgb, bool eight)
{
    int const inv = rgb ? 1 : 0;
    int const m = (negate == imageType ? 1 : 0) ^ inv;
    int64_t const pixels = r.LinePixels();
    auto view = [&](int64_t x, int64_t y) -> int {
        if (x < 0 || x >= pixels || y < 0 || y >= r.height)
            return 0;
        return r.Get(x, y) ^ inv;
    };
    auto ink = [&](int64_t x, int64_t y) { return view(x, y) ^ m; };
    SRaster out = r;
    for (int64_t y = 0; y < r.height; ++y)
        for (int64_t x = 0; x < pixels; ++x) {
            int around = ink(x - 1, y) | ink(x + 1, y) | ink(x, y - 1) | ink(x, y + 1);
            if (eight)
                around |= ink(x - 1, y - 1) | ink(x + 1, y - 1) | ink(x - 1, y + 1) | ink(x + 1, y + 1);
            int const seen = (ink(x, y) & around) ^ m;
            out.Set(x, y, seen ^ inv);
        }
    return out;
}

// The crop's size: the rectangle is closed, so where the page goes on past
// its right (bottom) edge the width (height) is one more.
inline int ClosedCropSize(int origin, int size, int page) { return origin + size + 1 <= page ? size + 1 : size; }

// The closed rectangle's pixels; every stored bit or byte after a line's
// last pixel 0.
inline SRaster ClosedCropReference(SRaster const& r, int left, int top, int width, int height)
{
    int const w = ClosedCropSize(left, width, r.width);
    int const h = ClosedCropSize(top, height, r.height);
    SRaster out(w, h, r.depth, r.packing, r.highByteFirst);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out.Set(x, y, r.Get(left + x, top + y));
    return out;
}

// The knock-out, each page in its own ink sense (1 bits ink, 0 bits where
// its header says negative): a pixel inked in every input stays in all; one
// inked in some stays only in the first of `order` (indices into in) that
// has it; the others are cleared. Every stored bit, pad included.
inline std::vector<SRaster> KnockoutReference(std::vector<SRaster> const& in, std::vector<bool> const& negate,
                                              std::vector<int> const& order)
{
    std::vector<SRaster> out = in;
    int const n = int(in.size());
    for (int64_t y = 0; y < in[0].height; ++y)
        for (int64_t x = 0; x < in[0].LinePixels(); ++x) {
            auto ink = [&](int k) { return in[size_t(k)].Get(x, y) ^ (negate[size_t(k)] ? 1 : 0); };
            bool every = true;
            for (int k = 0; k < n; ++k)
                every = every && ink(k) == 1;
            int first = -1;
            for (int k : order)
                if (first < 0 && ink(k) == 1)
                    first = k;
            for (int k = 0; k < n; ++k) {
                int const keeps = every || k == first ? 1 : 0;
                out[size_t(k)].Set(x, y, keeps ^ (negate[size_t(k)] ? 1 : 0));
            }
        }
    return out;
}

} // namespace qvtest

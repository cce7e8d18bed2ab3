#include "measure/barcode/BarCodePharmacode.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>

int CBarCodePharmacode::BarWidth(int n)
{
    innerCount = n;
    return 0;
}

bool CBarCodePharmacode::CheckGuards()
{
    int const n = innerCount;
    if (n < 1 || n + 1 >= elementCount || !IsPaper(0))
        return false;
    int widest = 0;
    for (int i = 1; i <= n; i += 2)
        widest = std::max(widest, GetBar(i));
    return GetBar(0) >= widest && GetBar(n + 1) >= widest;
}

bool CBarCodePharmacode::DecodeSymbol(CUIBarCode* result)
{
    int n = innerCount;
    if (n < 5 || n > 31)
        return false;
    int bars[16];
    int b = 0;
    int largest = 0, smallest = 0;
    for (int i = 1; i <= n; i += 2) {
        int m = GetModules(i);
        bars[b] = m;
        largest = b == 0 ? m : std::max(largest, m);
        smallest = b == 0 ? m : std::min(smallest, m);
        ++b;
    }
    // A wide bar is about three narrow ones.
    int t1 = largest / 3;
    int t2 = smallest / 5;
    if (t1 < smallest - t2 || t1 > smallest + t2)
        return false;
    for (int i = 2; i < n; i += 2) {
        int m = GetModules(i);
        if (m < smallest || m > largest)
            return false;
    }
    if (!RunsTallEnough())
        return false;
    double threshold = smallest + 0.5 * (largest - smallest);
    int value = 0, reverseValue = 0;
    for (int k = 0; k < b; ++k) {
        bool wide = bars[k] == largest || (bars[k] != smallest && bars[k] > threshold);
        int weight = wide ? 2 : 1;
        value += weight << (b - 1 - k);
        reverseValue += weight << k;
    }
    result->SetSymbolInt(0, value);
    result->SetSymbolInt(4, reverseValue);
    result->type = kBarCodePharmacode;
    return true;
}

bool CBarCodePharmacode::RunsTallEnough() const
{
    int width = 0, height = 0;
    unsigned char const* image = raw->GetImage(&width, &height);
    SBarCodeRow const& r = raw->GetRows()[row];
    int const n = innerCount;
    // At most 16 bars: 31 inner elements and the two quiet zones.
    constexpr int kMaxSamples = 33;
    if (image == nullptr || n + 2 > elementCount || n + 2 > kMaxSamples)
        return false;
    // Where to look along the line: the middle of every bar and space, and
    // the quiet zones next to the symbol as far in as its widest bar. In
    // 1/255 pixel from the start of the row in the current direction.
    long long line = 0, start = 0;
    for (int k = 0; k < r.runCount; ++k) {
        if (k <= elementOffset)
            start += r.widths[k];
        line += r.widths[k];
    }
    int narrowest = GetBar(1), widest = 0;
    for (int i = 1; i <= n; i += 2) {
        narrowest = std::min(narrowest, GetBar(i));
        widest = std::max(widest, GetBar(i));
    }
    long long at[kMaxSamples];
    long long x = start;
    at[0] = x - std::min(GetBar(0), widest) / 2;
    for (int i = 1; i <= n; ++i) {
        at[i] = x + GetBar(i) / 2;
        x += GetBar(i);
    }
    at[n + 1] = x + std::min(GetBar(n + 1), widest) / 2;
    int column[kMaxSamples];
    for (int i = 0; i <= n + 1; ++i) {
        long long p = raw->IsReversed() ? line - 1 - at[i] : at[i];
        column[i] = std::clamp(static_cast<int>(p / 255), 0, width - 1);
    }

    // The row's own line is the reference: a line of the symbol shows the
    // same level at every sample, a grey edge pixel give or take.
    int const needed = (kMinHeightInNarrowBars * narrowest + 254) / 255;
    auto pixel = [&](int px, int py) { return static_cast<int>(image[static_cast<std::size_t>(py) * width + px]); };
    int const y0 = std::clamp(r.firstLine, 0, height - 1);
    auto same = [&](int y) {
        for (int i = 0; i <= n + 1; ++i)
            if (std::abs(pixel(column[i], y) - pixel(column[i], y0)) > 96)
                return false;
        return true;
    };
    int lines = 1;
    for (int y = y0 - 1; y >= 0 && lines < needed && same(y); --y)
        ++lines;
    for (int y = y0 + 1; y < height && lines < needed && same(y); ++y)
        ++lines;
    return lines >= needed;
}

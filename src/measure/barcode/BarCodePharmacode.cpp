#include "measure/barcode/BarCodePharmacode.h"

#include <algorithm>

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

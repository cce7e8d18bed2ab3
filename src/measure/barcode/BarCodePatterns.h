// Pattern codes of narrow/wide symbologies, computed from the published
// element patterns rather than typed in as numbers.
#pragma once

// The code that CBarCode::ReadPattern yields for a character whose elements
// are written as 'n' (narrow, one module) and 'w' (wide, `wide` modules),
// first element first: the module string as a binary number, the first
// element's modules as 1s. -1 for a pattern of more than 30 modules.
constexpr int BarCodePatternCode(char const* elements, int wide)
{
    unsigned code = 0;
    int modules = 0;
    for (int k = 0; elements[k] != 0; ++k) {
        int m = elements[k] == 'w' ? wide : 1;
        modules += m;
        if (modules > 30)
            return -1;
        for (int b = 0; b < m; ++b)
            code = (code << 1) | ((k & 1) == 0 ? 1u : 0u);
    }
    return static_cast<int>(code);
}

// The content of a barcode result as one string, whatever the layout of its
// type: what the tests, the sweep and the benchmarks compare with the data
// a symbol was made from.
#pragma once

#include "measure/barcode/BarCodeCodabar.h"
#include "measure/barcode/BarCodePharmacode.h"
#include "measure/barcode/BarCodeResult.h"

#include <string>

namespace qvtest {

// The decoded content of a result as one string: the digits for the digits
// layout (the check digit read last), the text for the text layout, the
// sixteen digits for ITF-16, the eight-digit UPC-E number, the MSI digits
// without their check digits, Codabar's start character, text and stop
// character, the Pharmacode value.
inline std::string ResultContent(CUIBarCode const& r)
{
    std::string s;
    auto digits = [&](int n) {
        for (int i = 0; i < n; ++i)
            s += static_cast<char>('0' + r.GetDigit(i));
        s += static_cast<char>('0' + r.checkRead);
    };
    switch (r.type) {
    case kBarCodeEAN13:
    case kBarCodeUPCA:
    case kBarCodeJAN:
    case kBarCodeISBN:
        digits(12);
        break;
    case kBarCodeEAN8:
        digits(7);
        break;
    case kBarCodeITF14:
        digits(13);
        break;
    case kBarCodeUPCE: {
        // Number system, the five digits from the manufacturer and product
        // fields, the sixth digit, the check digit.
        std::string d;
        int m = r.GetDigit(2), p = r.GetDigit(8);
        for (int i = 0; i < m; ++i)
            d += static_cast<char>('0' + r.GetDigit(3 + i));
        for (int i = 0; i < p; ++i)
            d += static_cast<char>('0' + r.GetDigit(9 + i));
        d.resize(5);
        s = std::string(1, static_cast<char>('0' + r.GetDigit(1))) + d + static_cast<char>('0' + r.GetDigit(0))
            + static_cast<char>('0' + r.checkRead);
        break;
    }
    case kBarCodeITF16:
        for (int i = 0; i < 15; ++i)
            s += static_cast<char>('0' + r.GetSymbolData()[i]);
        s += static_cast<char>('0' + r.checkRead);
        break;
    case kBarCodeMSI:
        // The digits are held as values.
        for (int i = 0; i < r.GetTextLength() && i < kBarCodeMaxTextLength; ++i)
            s += static_cast<char>('0' + r.GetText()[i]);
        break;
    case kBarCodeCodabar:
        s = CBarCodeCodabar::GetStartChar(r);
        s.append(CBarCodeCodabar::GetText(r), static_cast<std::size_t>(CBarCodeCodabar::GetTextLength(r)));
        s += CBarCodeCodabar::GetStopChar(r);
        break;
    case kBarCodePharmacode:
        s = std::to_string(CBarCodePharmacode::GetValue(r));
        break;
    default:
        s.assign(r.GetText(), static_cast<std::size_t>(r.GetTextLength()));
        break;
    }
    return s;
}

} // namespace qvtest

// The 2 of 5 family: Interleaved 2 of 5 and Standard (industrial) 2 of 5 of
// any even or any length, with an optional trailing mod-10 check digit, and
// the fixed 16-digit interleaved symbol ITF-16. Wide elements may be 2 to 3
// narrow ones: narrow and wide are told apart against the symbol's own
// widths (CBarCode::ClassifyNarrowWide), bars and spaces each on their own,
// so bar gain does not move the boundary.
//
// Interleaved and Standard 2 of 5 use the text layout; checkRead and
// checkComputed hold the check digit when the last digit is a valid one, else
// both -1 and the last digit is data.
// ITF-16 keeps its 15 data digits as values in bytes 0 to 14 of symbolData, the
// 16th digit in checkRead and the computed check digit in checkComputed.
#pragma once

#include "measure/barcode/BarCode.h"

// Mod-10 check digit of the 2 of 5 family: weight 3 on the first data digit
// and on every second one after it.
int TwoOfFiveCheckDigit(int const* digits, int count);

class CBarCodeInt25 : public CBarCode {
public:
    explicit CBarCodeInt25(CBarCodeRaw* raw) : CBarCode(raw) {}

    int BarWidth(int innerElements) override;
    bool CheckGuards() override;
    bool DecodeSymbol(CUIBarCode* result) override;
    int ReadDigit(int start) const;

private:
    int innerCount = 0;
    int dataDigits = 0;
};

class CBarCodeStd25 : public CBarCode {
public:
    explicit CBarCodeStd25(CBarCodeRaw* raw) : CBarCode(raw) {}

    int BarWidth(int innerElements) override;
    bool CheckGuards() override;
    bool DecodeSymbol(CUIBarCode* result) override;
    // Reads only the five bars start, start + 2, ...; wide bars are 3 modules.
    int ReadDigit(int start) const;

private:
    int innerCount = 0;
    int dataDigits = 0;
};

class CBarCodeITF16 : public CBarCode {
public:
    explicit CBarCodeITF16(CBarCodeRaw* raw) : CBarCode(raw) {}

    int GetNBars() override { return 87; }
    int GetNWidth() override { return 119; }
    bool CheckGuards() override;
    bool DecodeSymbol(CUIBarCode* result) override;
    int ReadDigit(int start) const;
};

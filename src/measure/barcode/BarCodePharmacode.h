// Laetus Pharmacode: 3 to 16 narrow and wide bars read as a binary number.
// Having no guard pattern, it needs its quiet zones: paper at least as wide
// as its widest bar on each side, so the bars of another symbol do not read
// as one (the barcode manager also drops a Pharmacode that lies inside a
// symbol another decoder read).
// symbolData holds value (int, the first bar the most significant) and
// reverseValue (int at byte 4, the first bar the least significant, as for a
// symbol read upside down).
#pragma once

#include "measure/barcode/BarCode.h"

class CBarCodePharmacode : public CBarCode {
public:
    explicit CBarCodePharmacode(CBarCodeRaw* raw) : CBarCode(raw) {}

    int BarWidth(int innerElements) override;
    // The quiet zones.
    bool CheckGuards() override;
    bool DecodeSymbol(CUIBarCode* result) override;

    static int GetValue(CUIBarCode const& result) { return result.GetSymbolInt(0); }
    static int GetReverseValue(CUIBarCode const& result) { return result.GetSymbolInt(4); }

private:
    int innerCount = 0;
};

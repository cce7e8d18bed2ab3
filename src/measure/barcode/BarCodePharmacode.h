// Laetus Pharmacode: 3 to 16 narrow and wide bars read as a binary number.
// Having no guard pattern, it needs its quiet zones: paper at least as wide
// as its widest bar on each side, so the bars of another symbol do not read
// as one (the barcode manager also drops a Pharmacode that lies inside a
// symbol another decoder read). Its bars must also run the height a
// Pharmacode has, the same bars and spaces on every image line of it: the
// module rows of a matrix symbol are as short as their modules are wide and
// change from row to row.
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

    // The shortest symbol read, in widths of its narrowest bar.
    static constexpr int kMinHeightInNarrowBars = 4;

private:
    // Whether the window's bars, spaces and quiet zones stand the same on
    // enough consecutive image lines around the row.
    bool RunsTallEnough() const;

    int innerCount = 0;
};

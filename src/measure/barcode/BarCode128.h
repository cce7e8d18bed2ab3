// Code 128 of any length: start A/B/C, code changes, SHIFT, FNC4 extension,
// symbol check character and stop pattern. The decoded characters are kept as
// working characters (FNC1 as kBarCodeFNC1) for the GS1 and HIBC interpreters,
// and as UTF-8 text (FNC1 left out) in the text layout; type kBarCode128.
#pragma once

#include "measure/barcode/BarCode.h"

class CBarCodeCD128 : public CBarCode {
public:
    explicit CBarCodeCD128(CBarCodeRaw* raw) : CBarCode(raw) {}

    int BarWidth(int innerElements) override;
    bool CheckGuards() override;
    bool DecodeSymbol(CUIBarCode* result) override;

    // Decoded character codes of ReadCharacter: ASCII 0 to 127 as themselves,
    // set C digit pairs as kDigitPair + 0..99, functions as below.
    enum {
        kDigitPair = 1000,
        kFNC1 = 2000,
        kFNC2,
        kFNC3,
        kFNC4,
        kCodeA,
        kCodeB,
        kCodeC,
        kShift,
        kStartA,
        kStartB,
        kStartC,
        kStop,
    };

    // The start character's set (0 = A, 1 = B, 2 = C) or -1.
    int ReadStart() const;
    // Reads the character at start, stores its value at values[index] when
    // index >= 0, and returns its decoded code in the current set; -1 when the
    // pattern is no Code 128 character.
    int ReadCharacter(int start, int index);
    int ComputeCheck() const;

    // The symbol value (0 to 106) of a pattern code, -1 for none.
    static int ValueOfPattern(int code);

    static constexpr int kMaxValues = 252;

private:
    int DecodeValue(int value, int set) const;

    int innerElements = 0;
    int startSet = 0;
    int currentSet = 0;
    bool shiftPending = false;
    bool fnc4Pending = false;
    bool fnc4Latched = false;
    int valueCount = 0;
    int values[kMaxValues] = {};
};

// Codabar: start and stop characters "A" to "D" around the data characters
// "0" to "9", "-", "$", ":", "/", "." and "+", printed with a wide-to-narrow
// ratio of 2 to 3. Narrow and wide are told apart against the symbol's own
// bars and spaces (CBarCode::ClassifyNarrowWide), so bar gain does not move
// the boundary; the ratio measured picks the table of 2 or of 3. No check
// character.
//
// The result's symbolData holds startChar (1 byte), stopChar (1 byte),
// textLength (int at byte 2) and the data text from byte 6, zero-terminated.
#pragma once

#include "measure/barcode/BarCode.h"

constexpr int kCodabarStartOffset = 0;
constexpr int kCodabarStopOffset = 1;
constexpr int kCodabarLengthOffset = 2;
constexpr int kCodabarTextOffset = 6;

class CBarCodeCodabar : public CBarCode {
public:
    explicit CBarCodeCodabar(CBarCodeRaw* raw) : CBarCode(raw) {}

    int BarWidth(int innerElements) override;
    bool CheckGuards() override;
    bool DecodeSymbol(CUIBarCode* result) override;

    // The character of the seven elements at start read with wide elements of
    // 2 (or 3) modules, or -1.
    int ReadCharWide2(int start) const;
    int ReadCharWide3(int start) const;
    bool WideIsThree() const { return wideIsThree; }

    // The layout's fields.
    static char GetStartChar(CUIBarCode const& result);
    static char GetStopChar(CUIBarCode const& result);
    static int GetTextLength(CUIBarCode const& result);
    static char const* GetText(CUIBarCode const& result);

private:
    int ReadChar(int start, int wide) const;
    // Reads the start and stop characters with wide elements of `wide`
    // modules; sets wideIsThree when they read.
    bool ReadGuards(int wide);

    char startChar = 0;
    char stopChar = 0;
    int innerCount = 0;
    bool wideIsThree = false;
};

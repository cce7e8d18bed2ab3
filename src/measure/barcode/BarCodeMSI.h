// MSI: binary-coded decimal digits between a start and a stop guard, with up
// to two trailing check digits of four kinds (modulo 10, modulo 10 Luhn,
// modulo 11 with weights 2 to 7 or 2 to 9). The text layout holds the digits
// as values 0 to 9, not as characters.
#pragma once

#include "measure/barcode/BarCode.h"

class CBarCodeMSI : public CBarCode {
public:
    explicit CBarCodeMSI(CBarCodeRaw* raw) : CBarCode(raw) {}

    int BarWidth(int innerElements) override;
    bool CheckGuards() override;
    bool DecodeSymbol(CUIBarCode* result) override;

    // The digit of the eight elements at start, or -1.
    int ReadDigit(int start) const;

    // Check digits over the first count digits (values 0 to 9).
    static int CheckMod10(unsigned char const* digits, int count);
    static int CheckMod10Luhn(unsigned char const* digits, int count);
    static int CheckMod11Weights7(unsigned char const* digits, int count);
    static int CheckMod11Weights9(unsigned char const* digits, int count);

private:
    int innerCount = 0;
    int digitCount = 0;
};

// The fixed-length retail and trade-item symbologies: EAN-13 and its readings
// as UPC-A, JAN and ISBN, EAN-8, UPC-E and ITF-14. Results use the digits
// layout of CUIBarCode; the last digit of the symbol is checkRead, the check
// digit computed from the data checkComputed (a mismatch is still reported).
#pragma once

#include "measure/barcode/BarCode.h"

class CBarCodeEAN13 : public CBarCode {
public:
    explicit CBarCodeEAN13(CBarCodeRaw* raw) : CBarCode(raw) {}

    int GetNBars() override { return 59; }
    int GetNWidth() override { return 95; }
    bool CheckGuards() override;
    bool DecodeSymbol(CUIBarCode* result) override;

    // Character kinds of ReadDigit.
    enum { kRightHand = 0, kLeftOdd = 1, kLeftEven = 2 };
    // The digit of the four elements from start read as that kind, or -1.
    int ReadDigit(int start, int kind) const;
    static int RightHandEncoding(int code);

    // GS1 modulo-10 check digit of count digits, weight 3 on the last one.
    static int CheckDigit(int const* digits, int count);

protected:
    // Reads the EAN-13 digits into result (type left to the caller).
    bool DecodeEAN13(CUIBarCode* result);
};

class CBarCodeUPCA : public CBarCodeEAN13 {
public:
    explicit CBarCodeUPCA(CBarCodeRaw* raw) : CBarCodeEAN13(raw) {}
    bool DecodeSymbol(CUIBarCode* result) override;
};

class CBarCodeJAN : public CBarCodeEAN13 {
public:
    explicit CBarCodeJAN(CBarCodeRaw* raw) : CBarCodeEAN13(raw) {}
    bool DecodeSymbol(CUIBarCode* result) override;
};

class CBarCodeISBN : public CBarCodeEAN13 {
public:
    explicit CBarCodeISBN(CBarCodeRaw* raw) : CBarCodeEAN13(raw) {}
    bool DecodeSymbol(CUIBarCode* result) override;
};

class CBarCodeEAN08 : public CBarCodeEAN13 {
public:
    explicit CBarCodeEAN08(CBarCodeRaw* raw) : CBarCodeEAN13(raw) {}
    int GetNBars() override { return 43; }
    int GetNWidth() override { return 67; }
    bool CheckGuards() override;
    bool DecodeSymbol(CUIBarCode* result) override;
};

// UPC-E digits layout: entry 0 the sixth encoded digit, 1 the number system,
// 2 the manufacturer digit count m, 3 .. 2 + m those digits, 8 the product
// digit count p, 9 .. 8 + p those digits.
class CBarCodeUPCE6 : public CBarCodeEAN13 {
public:
    explicit CBarCodeUPCE6(CBarCodeRaw* raw) : CBarCodeEAN13(raw) {}
    int GetNBars() override { return 33; }
    int GetNWidth() override { return 51; }
    bool CheckGuards() override;
    bool DecodeSymbol(CUIBarCode* result) override;
};

class CBarCodeITF14 : public CBarCode {
public:
    explicit CBarCodeITF14(CBarCodeRaw* raw) : CBarCode(raw) {}
    int GetNBars() override { return 77; }
    int GetNWidth() override { return 105; }
    bool CheckGuards() override;
    bool DecodeSymbol(CUIBarCode* result) override;
    // One Interleaved 2 of 5 digit from the five elements start, start + 2, ...
    int ReadDigit(int start) const;
};

// The digit of an Interleaved 2 of 5 pattern code (narrow 1, wide 2 modules),
// -1 for no digit. Shared by the interleaved decoders.
int Interleaved25Digit(int code);

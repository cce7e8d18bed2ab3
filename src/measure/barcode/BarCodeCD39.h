// Code 39 ("Code 3 of 9") with its optional modulo-43 check character, and the
// two pharmaceutical codes built on its characters: Code 32 (Italy, six
// characters holding a 9-digit number in base 32) and PZN (Germany, "-",
// digits and a modulo-11 check digit).
//
// The symbol's own reading is the plain Code 39 text: full ASCII pairs would
// alter ordinary texts ("+A" becoming "a") and hide HIBC data, whose flag
// character is "+". The check character is the symbol value of the last
// character against the sum of the symbol values before it. When the full
// ASCII reading differs and the text is no HIBC text, that reading is kept
// beside it as the pair "Full ASCII".
//
// Symbols are read with wide elements of 2 modules, or of 3 when the guards
// only read so (ISO/IEC 16388 allows any ratio from 2:1 to 3:1).
//
// Code 32 and PZN results use a two-text layout of symbolData: prefixLength
// (int), prefixText (12 bytes), numberLength (int), numberText.
#pragma once

#include "measure/barcode/BarCode.h"

// Byte offsets of the two-text layout of Code 32 and PZN.
constexpr int kBarCodePrefixLengthOffset = 0;
constexpr int kBarCodePrefixTextOffset = 4;
constexpr int kBarCodePrefixTextSize = 12;
constexpr int kBarCodeNumberLengthOffset = 16;
constexpr int kBarCodeNumberTextOffset = 20;

// The name of the pair that carries a differing full ASCII reading.
constexpr char const* kBarCodeFullASCIIName = "Full ASCII";

class CBarCodeCD39 : public CBarCode {
public:
    explicit CBarCodeCD39(CBarCodeRaw* raw) : CBarCode(raw) {}

    int BarWidth(int innerElements) override;
    bool CheckGuards() override;
    bool DecodeSymbol(CUIBarCode* result) override;
    // Reads the symbol characters into the result's text (with their values
    // in charValues); with fullASCII, shift pairs become the characters they
    // stand for. False when a character cannot be read or there are too many.
    virtual bool DecodeChars(CUIBarCode* result, bool fullASCII);

    // The value 0 to 42 of the character (with its gap) at start, or -1.
    int ReadChar(int start) const;
    // The sum of the first count character values, modulo 43.
    int CheckValue(int count) const;

    // The character a two-character full ASCII pair yields (control
    // characters and DEL as "*"); false when the pair is not in the table.
    static bool FullASCIIChar(char const* pair, char* out);
    // Rewrites text (and values, when not null, one per character) in place
    // with the full ASCII pairs resolved; returns the new length.
    static int ApplyFullASCII(char* text, int* values, int length);
    // The Code 39 character of a value 0 to 42, or 0.
    static char CharOfValue(int value);

    static constexpr int kMaxChars = 252;

protected:
    bool GuardsMatch() const;
    // Puts the 3:1 measure into the result when the symbol was read so.
    void UseGeometry(CUIBarCode* result) const;

    int charValues[kMaxChars] = {};
    int innerCount = 0;
    int symbolCount = 0;
    // Modules of a wide element: 2, or 3 when the guards only read so.
    int wide = 2;
    struct {
        int count, width, gain;
    } measured2 = {};
    CUIBarCode geometry3;
};

class CBarCodeCD32 : public CBarCodeCD39 {
public:
    explicit CBarCodeCD32(CBarCodeRaw* raw) : CBarCodeCD39(raw) {}
    bool DecodeSymbol(CUIBarCode* result) override;
    // The check digit of the eight digits (characters '0' to '9').
    static int CheckDigit(char const* digits);
};

class CBarCodePZN : public CBarCodeCD39 {
public:
    explicit CBarCodePZN(CBarCodeRaw* raw) : CBarCodeCD39(raw) {}
    bool DecodeSymbol(CUIBarCode* result) override;
    // The modulo-11 check digit of the number held in the result (10 when the
    // number has none).
    static int CheckDigit(CUIBarCode const* result);
};

// Accessors of the two-text layout.
char const* GetBarCodePrefixText(CUIBarCode const& result);
char const* GetBarCodeNumberText(CUIBarCode const& result);

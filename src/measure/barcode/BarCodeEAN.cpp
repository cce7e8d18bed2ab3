/*
 * Turns the element widths of a scanned symbol into the digits of the fixed-length retail codes.
 * CheckGuards tests the fixed guard elements, and DecodeSymbol reads each character as a bit
 * pattern and looks it up in a table of ten codes, where the index found is the digit. Elements
 * are numbered from 1, so the offsets in the decoders follow from the guard and character sizes.
 * The EAN-13 readings share DecodeEAN13 and differ in the leading digits they accept. Digits go
 * into the result only once the whole symbol has been read.
 */
#include "measure/barcode/BarCodeEAN.h"

#include <initializer_list>

namespace {

// Right-hand (set C) patterns of digits 0 to 9, bars as 1s. A left-hand odd
// (set A) character starts with a space, so ReadPattern, which writes the first
// element as 1s, gives exactly these codes for it as well.
int const kRightHandCodes[10] = {
    0b1110010, 0b1100110, 0b1101100, 0b1000010, 0b1011100,
    0b1001110, 0b1010000, 0b1000100, 0b1001000, 0b1110100,
};

// Left-hand even (set B) patterns, complemented as ReadPattern reads them.
int const kLeftEvenCodes[10] = {
    0b1011000, 0b1001100, 0b1100100, 0b1011110, 0b1100010,
    0b1000110, 0b1111010, 0b1101110, 0b1110110, 0b1101000,
};

// Parities of the six left-hand characters of EAN-13 (1 = odd, first
// character most significant), indexed by the implied leading digit.
int const kEAN13Parity[10] = {
    0b111111, 0b110100, 0b110010, 0b110001, 0b101100,
    0b100110, 0b100011, 0b101010, 0b101001, 0b100101,
};

// UPC-E parities of number system 0 by check digit; number system 1 uses the
// complements.
int const kUPCEParity[10] = {
    0b000111, 0b001011, 0b001101, 0b001110, 0b010011,
    0b011001, 0b011100, 0b010101, 0b010110, 0b011010,
};

// Interleaved 2 of 5 codes (narrow 1, wide 2 modules) of digits 0 to 9.
int const kInterleaved[10] = {89, 107, 75, 101, 91, 109, 77, 83, 105, 73};

// The index is the answer: a digit for the character tables, the leading or check digit for the
// parity tables. -1 means no entry matches.
int Lookup(int const* table, int code)
{
    for (int d = 0; d < 10; ++d)
        if (table[d] == code)
            return d;
    return -1;
}

bool AllModules(CBarCode const& bc, std::initializer_list<int> elements, int modules)
{
    for (int e : elements)
        if (!bc.IsModules(e, modules))
            return false;
    return true;
}

} // namespace

int Interleaved25Digit(int code)
{
    return code < 0 ? -1 : Lookup(kInterleaved, code);
}

// ---------------------------------------------------------------------------
// EAN-13 family

int CBarCodeEAN13::RightHandEncoding(int code)
{
    return code < 0 ? -1 : Lookup(kRightHandCodes, code);
}

// Odd and right-hand characters share one table because a set A pattern is the complement of set
// C: digit 0 is 0001101 on the left and is read as 1110010. Only set B needs its own table.
int CBarCodeEAN13::ReadDigit(int start, int kind) const
{
    int code = ReadPattern(start, 1, 4, 4, 7);
    if (code < 0)
        return -1;
    if (kind == kLeftEven)
        return Lookup(kLeftEvenCodes, code);
    return RightHandEncoding(code);
}

// Weights alternate 3, 1, 3 from the last digit backwards, so the same code serves 7, 12 and 13
// digits. For 400638133393 the sum is 89 and the check digit 1; a sum ending in 0 gives 0, not 10.
int CBarCodeEAN13::CheckDigit(int const* digits, int count)
{
    int s = 0;
    for (int i = 0; i < count; ++i)
        s += digits[i] * ((count - 1 - i) % 2 == 0 ? 3 : 1);
    return s % 10 == 0 ? 0 : 10 - s % 10;
}

// Elements 1 to 3 and 57 to 59 are the outer guards, 28 to 32 the middle one. Between them lie six
// characters of four elements on each side, at 4 to 27 and 33 to 56.
bool CBarCodeEAN13::CheckGuards()
{
    return AllModules(*this, {1, 2, 3, 28, 29, 30, 31, 32, 57, 58, 59}, 1);
}

bool CBarCodeEAN13::DecodeEAN13(CUIBarCode* result)
{
    int digits[12];
    int d = ReadDigit(4, kLeftOdd);
    if (d < 0)
        return false;
    digits[1] = d;
    // The first left character must be odd, as it is in each entry of kEAN13Parity, so the parity
    // word starts with that bit set.
    int parity = 1;
    for (int k = 0; k < 5; ++k) {
        int start = 8 + 4 * k;
        int bit = 1;
        d = ReadDigit(start, kLeftOdd);
        if (d < 0) {
            // No code is in both the odd and the even table, so a character that fails as odd can
            // be tried as even without ambiguity.
            d = ReadDigit(start, kLeftEven);
            bit = 0;
        }
        if (d < 0)
            return false;
        digits[2 + k] = d;
        parity = (parity << 1) | bit;
    }
    // The leading digit has no bars of its own; it is implied by the parities. Parity 110100 gives
    // 1, and a pattern outside the ten entries rejects the symbol.
    digits[0] = Lookup(kEAN13Parity, parity);
    if (digits[0] < 0)
        return false;
    for (int k = 0; k < 5; ++k) {
        d = ReadDigit(33 + 4 * k, kRightHand);
        if (d < 0)
            return false;
        digits[7 + k] = d;
    }
    int check = ReadDigit(53, kRightHand);
    if (check < 0)
        return false;
    for (int i = 0; i < 12; ++i)
        result->SetDigit(i, digits[i]);
    result->checkRead = check;
    result->checkComputed = CheckDigit(digits, 12);
    return true;
}

bool CBarCodeEAN13::DecodeSymbol(CUIBarCode* result)
{
    if (!DecodeEAN13(result))
        return false;
    result->type = kBarCodeEAN13;
    return true;
}

// Leading digit 0 means that all six left characters were odd. For another leading digit this
// returns false with the digits already written but the type not set.
bool CBarCodeUPCA::DecodeSymbol(CUIBarCode* result)
{
    if (!DecodeEAN13(result) || result->GetDigit(0) != 0)
        return false;
    result->type = kBarCodeUPCA;
    return true;
}

bool CBarCodeJAN::DecodeSymbol(CUIBarCode* result)
{
    if (!DecodeEAN13(result) || result->GetDigit(0) != 4 || result->GetDigit(1) != 9)
        return false;
    result->type = kBarCodeJAN;
    return true;
}

bool CBarCodeISBN::DecodeSymbol(CUIBarCode* result)
{
    if (!DecodeEAN13(result) || result->GetDigit(0) != 9 || result->GetDigit(1) != 7
        || result->GetDigit(2) != 8)
        return false;
    result->type = kBarCodeISBN;
    return true;
}

// ---------------------------------------------------------------------------
// EAN-8

bool CBarCodeEAN08::CheckGuards()
{
    return AllModules(*this, {1, 2, 3, 20, 21, 22, 23, 24, 41, 42, 43}, 1);
}

// Four left characters start at elements 4 to 16 and four right ones at 25 to 37, the last being
// the check digit. There is no implied digit, so the left side is read as odd only.
bool CBarCodeEAN08::DecodeSymbol(CUIBarCode* result)
{
    int digits[7];
    for (int k = 0; k < 4; ++k) {
        digits[k] = ReadDigit(4 + 4 * k, kLeftOdd);
        if (digits[k] < 0)
            return false;
    }
    for (int k = 0; k < 3; ++k) {
        digits[4 + k] = ReadDigit(25 + 4 * k, kRightHand);
        if (digits[4 + k] < 0)
            return false;
    }
    int check = ReadDigit(37, kRightHand);
    if (check < 0)
        return false;
    for (int i = 0; i < 7; ++i)
        result->SetDigit(i, digits[i]);
    result->checkRead = check;
    result->checkComputed = CheckDigit(digits, 7);
    result->type = kBarCodeEAN8;
    return true;
}

// ---------------------------------------------------------------------------
// UPC-E

bool CBarCodeUPCE6::CheckGuards()
{
    return AllModules(*this, {1, 2, 3, 28, 29, 30, 31, 32, 33}, 1);
}

bool CBarCodeUPCE6::DecodeSymbol(CUIBarCode* result)
{
    int d[6];
    int parity = 0;
    for (int k = 0; k < 6; ++k) {
        int start = 4 + 4 * k;
        int bit = 1;
        d[k] = ReadDigit(start, kLeftOdd);
        if (d[k] < 0) {
            d[k] = ReadDigit(start, kLeftEven);
            bit = 0;
        }
        if (d[k] < 0)
            return false;
        parity = (parity << 1) | bit;
    }
    int numberSystem = 0;
    int check = Lookup(kUPCEParity, parity);
    // Table entries start with a 0 bit and their complements with a 1, so a parity word can match
    // only one number system. For example 111000 fails, is flipped to 000111 and gives system 1,
    // check digit 0.
    if (check < 0) {
        numberSystem = 1;
        check = Lookup(kUPCEParity, parity ^ 0b111111);
    }
    if (check < 0)
        return false;

    int m, p;
    // The sixth digit tells how the first five split into manufacturer and product digits, and
    // where the dropped zeros belong.
    if (d[5] <= 2) {
        m = 2;
        p = 3;
    } else if (d[5] == 3) {
        m = 3;
        p = 2;
    } else if (d[5] == 4) {
        m = 4;
        p = 1;
    } else {
        m = 5;
        p = 1;
    }
    // The product digits are the last p of the first five encoded digits,
    // except for a sixth digit of 5 to 9, which is itself the product digit.
    int const* product = m == 5 ? &d[5] : &d[m];

    // The twelve-digit UPC-A number that the UPC-E symbol stands for.
    int expanded[12] = {0};
    // Entry 0 stays 0, the manufacturer fills 2 to 6 and the product is right-aligned up to 11.
    // Digits 425261 in system 0 expand to 004210000526, whose check digit is 4.
    expanded[1] = numberSystem;
    for (int i = 0; i < m; ++i)
        expanded[2 + i] = d[i];
    if (d[5] <= 2)
        expanded[4] = d[5];
    for (int i = 0; i < p; ++i)
        expanded[12 - p + i] = product[i];

    // m and p vary, so unused entries are cleared before the layout is filled.
    for (int i = 0; i < kBarCodeMaxDigits; ++i)
        result->SetDigit(i, 0);
    result->SetDigit(0, d[5]);
    result->SetDigit(1, numberSystem);
    result->SetDigit(2, m);
    for (int i = 0; i < m; ++i)
        result->SetDigit(3 + i, d[i]);
    result->SetDigit(8, p);
    for (int i = 0; i < p; ++i)
        result->SetDigit(9 + i, product[i]);
    result->checkRead = check;
    result->checkComputed = CheckDigit(expanded, 12);
    result->type = kBarCodeUPCE;
    return true;
}

// ---------------------------------------------------------------------------
// ITF-14

int CBarCodeITF14::ReadDigit(int start) const
{
    return Interleaved25Digit(ReadPattern(start, 2, 5, 2, 7));
}

bool CBarCodeITF14::CheckGuards()
{
    // Wide elements of 2 to 3 narrow ones, told apart by the symbol's widths.
    return CheckGuardsNarrowWide(2, true, [this] { return AllModules(*this, {1, 2, 3, 4, 76, 77}, 1) && IsModules(75, 2); });
}

bool CBarCodeITF14::DecodeSymbol(CUIBarCode* result)
{
    int digits[14];
    for (int k = 0; k < 7; ++k) {
        // A pair shares ten elements: the first digit is in the bars from 5 + 10k, the second in
        // the spaces from 6 + 10k. The last pair ends at element 74, just before the stop pattern.
        digits[2 * k] = ReadDigit(5 + 10 * k);
        digits[2 * k + 1] = ReadDigit(6 + 10 * k);
        if (digits[2 * k] < 0 || digits[2 * k + 1] < 0)
            return false;
    }
    for (int i = 0; i < 13; ++i)
        result->SetDigit(i, digits[i]);
    result->checkRead = digits[13];
    result->checkComputed = CBarCodeEAN13::CheckDigit(digits, 13);
    result->type = kBarCodeITF14;
    return true;
}

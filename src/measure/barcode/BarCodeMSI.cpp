/*
 * Decodes a symbol of eight-element digits between a start and a stop pattern and takes off up to
 * two trailing check digits. BarWidth must run first, as it derives the counts that CheckGuards
 * and DecodeSymbol use. DecodeSymbol looks up each digit in the code table, then tests the end of
 * the text against modulo 10 and modulo 11 rules; a text without a matching check digit is still
 * accepted.
 */
#include "measure/barcode/BarCodeMSI.h"

#include "foundation/Memory.h"

namespace {

int const kDigitCodes[10] = {2340, 2342, 2356, 2358, 2468, 2470, 2484, 2486, 3364, 3366};

int DigitSum(int x)
{
    int s = 0;
    for (; x > 0; x /= 10)
        s += x % 10;
    return s;
}

int Mod10Of(int s)
{
    return s % 10 == 0 ? 0 : 10 - s % 10;
}

// Weights run from the last digit leftwards, 2 to maxWeight and then from 2 again: 1, 2, 3 gives
// 3*2 + 2*3 + 1*4 = 16, remainder 5, result 6. A result of 10 matches no digit.
int Mod11(unsigned char const* d, int count, int maxWeight)
{
    int s = 0;
    int w = 2;
    for (int i = count - 1; i >= 0; --i) {
        s += w * d[i];
        w = w == maxWeight ? 2 : w + 1;
    }
    return (11 - s % 11) % 11;
}

} // namespace

int CBarCodeMSI::CheckMod10(unsigned char const* d, int m)
{
    // The doubled digits are those ending with the last data digit; the
    // digit sum of the doubled number is the sum of their digit sums.
    int s = 0;
    for (int i = m - 1; i >= 0; i -= 2)
        s += DigitSum(2 * d[i]);
    for (int i = m - 2; i >= 0; i -= 2)
        s += d[i];
    return Mod10Of(s);
}

// Doubles the odd indexes counted from the left, so it departs from CheckMod10 when m is odd: 1,
// 2, 3 gives 2 here and 0 there.
int CBarCodeMSI::CheckMod10Luhn(unsigned char const* d, int m)
{
    int s = 0;
    for (int i = 0; i < m; ++i)
        s += (i % 2 == 0) ? d[i] : DigitSum(2 * d[i]);
    return Mod10Of(s);
}

int CBarCodeMSI::CheckMod11Weights7(unsigned char const* d, int m)
{
    return Mod11(d, m, 7);
}

int CBarCodeMSI::CheckMod11Weights9(unsigned char const* d, int m)
{
    return Mod11(d, m, 9);
}

int CBarCodeMSI::ReadDigit(int start) const
{
    int code = ReadPattern(start, 1, 8, 2, 12);
    for (int d = 0; d < 10; ++d)
        if (kDigitCodes[d] == code)
            return d;
    return -1;
}

int CBarCodeMSI::BarWidth(int n)
{
    // Start and stop take 2 and 3 elements: 21 elements make 2 digits and 31 modules.
    if (n <= 4 || (n - 5) % 8 != 0)
        return -1;
    innerCount = n;
    int digits = (n - 5) / 8;
    if (digits == 0)
        return -1;
    digitCount = digits;
    // Every module of the window, the start (3) and the stop (4) included:
    // the digits alone would leave the module estimate too wide to read a
    // short symbol.
    return 12 * digits + 7;
}

bool CBarCodeMSI::CheckGuards()
{
    return ReadPattern(1, 1, 2, 2, 3) == 6 && ReadPattern(innerCount - 2, 1, 3, 2, 4) == 9;
}

bool CBarCodeMSI::DecodeSymbol(CUIBarCode* result)
{
    if (digitCount <= 0 || digitCount > kBarCodeMaxTextLength)
        return false;
    unsigned char* text = reinterpret_cast<unsigned char*>(result->GetText());
    for (int i = 0; i < digitCount; ++i) {
        int d = ReadDigit(3 + 8 * i);
        if (d < 0)
            return false;
        // Stored as a value from 0 to 9, not as a character, since the check functions calculate
        // with it.
        text[i] = static_cast<unsigned char>(d);
    }
    FillMemory(text + digitCount, kBarCodeTextSize - digitCount, 0);
    int length = digitCount;
    // -1 marks an absent check digit, because 0 is a possible one.
    result->checkRead = result->checkComputed = -1;
    result->secondCheckRead = result->secondCheckComputed = -1;

    int last = text[length - 1];
    int m = length - 1;
    // A second check digit is looked for only after a modulo 10 match.
    if (last == CheckMod10(text, m) || last == CheckMod10Luhn(text, m)) {
        result->checkRead = result->checkComputed = last;
        text[--length] = 0;
        if (length >= 1) {
            int second = text[length - 1];
            int k = length - 1;
            if (second == CheckMod10(text, k) || second == CheckMod10Luhn(text, k)
                || second == CheckMod11Weights7(text, k) || second == CheckMod11Weights9(text, k)) {
                result->secondCheckRead = result->secondCheckComputed = second;
                text[--length] = 0;
            }
        }
    } else if (last == CheckMod11Weights7(text, m) || last == CheckMod11Weights9(text, m)) {
        result->checkRead = result->checkComputed = last;
        text[--length] = 0;
    }
    result->SetTextLength(length);
    result->type = kBarCodeMSI;
    return true;
}

#include "measure/barcode/BarCode25.h"

#include "measure/barcode/BarCodeEAN.h"

namespace {

// Standard 2 of 5 codes (wide bar 3 modules, bars only) of digits 0 to 9.
int const kStandard[10] = {369, 471, 279, 453, 375, 477, 285, 327, 465, 273};

// The element where digit i of an interleaved symbol starts: pairs of digits
// share ten elements, the first digit in the bars, the second in the spaces.
inline int InterleavedStart(int i)
{
    return 5 + 10 * (i / 2) + (i % 2);
}

// Writes the digits of a variable-length 2 of 5 symbol into the text layout.
// The last digit is the check digit when it is a valid one (both check fields
// then hold it, else both -1); otherwise it is data. False when the text
// would leave no room for its terminator.
bool StoreDigits(CUIBarCode* result, int const* digits, int dataDigits)
{
    int last = digits[dataDigits];
    bool isCheck = last == TwoOfFiveCheckDigit(digits, dataDigits);
    int length = dataDigits + (isCheck ? 0 : 1);
    if (length > kBarCodeMaxTextLength)
        return false;
    char* text = result->GetText();
    for (int i = 0; i < length; ++i)
        text[i] = static_cast<char>('0' + digits[i]);
    text[length] = 0;
    result->SetTextLength(length);
    result->checkRead = result->checkComputed = isCheck ? last : -1;
    return true;
}

// The window of a variable-length 2 of 5 symbol of n inner elements: guard
// elements, then elementsPerDigit for every digit. Sets the inner count and
// the data digit count (all digits but the last) and returns the module
// count of the window, guards included: counting the digits alone would make
// the module estimate too wide by the guards' share (a third of a two-digit
// symbol) and lose short symbols and thinly printed wide bars. -1 for an
// impossible window or one whose text would not fit the result.
int DigitWindow(int n, int guardElements, int guardModules, int elementsPerDigit, int modulesPerDigit,
    int* innerCount, int* dataDigits)
{
    if (n < guardElements || (n - guardElements) % elementsPerDigit != 0)
        return -1;
    *innerCount = n;
    int digits = (n - guardElements) / elementsPerDigit;
    if (digits == 0)
        return -1;
    *dataDigits = digits - 1;
    if (*dataDigits <= 0 || *dataDigits > kBarCodeMaxTextLength)
        return -1;
    return guardModules + modulesPerDigit * digits;
}

} // namespace

int TwoOfFiveCheckDigit(int const* digits, int count)
{
    int s = 0;
    for (int i = 0; i < count; ++i)
        s += digits[i] * (i % 2 == 0 ? 3 : 1);
    return s % 10 == 0 ? 0 : 10 - s % 10;
}

// ---------------------------------------------------------------------------
// Interleaved 2 of 5

int CBarCodeInt25::ReadDigit(int start) const
{
    return Interleaved25Digit(ReadPattern(start, 2, 5, 2, 7));
}

int CBarCodeInt25::BarWidth(int n)
{
    // Four start and three stop elements of 4 and 4 modules; five elements
    // and 7 modules a digit.
    return DigitWindow(n, 7, 8, 5, 7, &innerCount, &dataDigits);
}

bool CBarCodeInt25::CheckGuards()
{
    // Printers use wide elements of 2 to 3 narrow ones (most of them 3):
    // narrow and wide are told apart against the symbol's own widths.
    return CheckGuardsNarrowWide(2, true, [this] {
        return IsModules(1, 1) && IsModules(2, 1) && IsModules(3, 1) && IsModules(4, 1)
            && IsModules(innerCount - 2, 2) && IsModules(innerCount - 1, 1) && IsModules(innerCount, 1);
    });
}

bool CBarCodeInt25::DecodeSymbol(CUIBarCode* result)
{
    if (dataDigits < 0 || dataDigits > kBarCodeMaxTextLength)
        return false;
    int digits[kBarCodeMaxTextLength + 1];
    for (int i = 0; i <= dataDigits; ++i) {
        digits[i] = ReadDigit(InterleavedStart(i));
        if (digits[i] < 0)
            return false;
    }
    if (!StoreDigits(result, digits, dataDigits))
        return false;
    result->type = kBarCodeInt25;
    return true;
}

// ---------------------------------------------------------------------------
// Standard 2 of 5

int CBarCodeStd25::ReadDigit(int start) const
{
    int code = ReadPattern(start, 2, 5, 3, 9);
    if (code < 0)
        return -1;
    for (int d = 0; d < 10; ++d)
        if (kStandard[d] == code)
            return d;
    return -1;
}

int CBarCodeStd25::BarWidth(int n)
{
    // Six start and five stop elements of 10 and 9 modules; ten elements a
    // digit (five bars and the narrow spaces after them): nine bar modules and
    // five space modules.
    return DigitWindow(n, 11, 19, 10, 14, &innerCount, &dataDigits);
}

bool CBarCodeStd25::CheckGuards()
{
    static int const kStart[6] = {3, 1, 3, 1, 1, 1};
    static int const kStop[5] = {3, 1, 1, 1, 3};
    // Only the bars carry data; every space is narrow.
    return CheckGuardsNarrowWide(3, false, [this] {
        for (int k = 0; k < 6; ++k)
            if (!IsModules(1 + k, kStart[k]))
                return false;
        for (int k = 0; k < 5; ++k)
            if (!IsModules(innerCount - 4 + k, kStop[k]))
                return false;
        return true;
    });
}

bool CBarCodeStd25::DecodeSymbol(CUIBarCode* result)
{
    if (dataDigits < 0 || dataDigits > kBarCodeMaxTextLength)
        return false;
    int digits[kBarCodeMaxTextLength + 1];
    for (int i = 0; i <= dataDigits; ++i) {
        digits[i] = ReadDigit(7 + 10 * i);
        if (digits[i] < 0)
            return false;
    }
    // A last digit that is no valid check digit is data, as in the
    // interleaved symbols: symbols are printed without a check digit too.
    if (!StoreDigits(result, digits, dataDigits))
        return false;
    result->type = kBarCodeStd25;
    return true;
}

// ---------------------------------------------------------------------------
// ITF-16

int CBarCodeITF16::ReadDigit(int start) const
{
    return Interleaved25Digit(ReadPattern(start, 2, 5, 2, 7));
}

bool CBarCodeITF16::CheckGuards()
{
    return CheckGuardsNarrowWide(2, true, [this] {
        return IsModules(1, 1) && IsModules(2, 1) && IsModules(3, 1) && IsModules(4, 1) && IsModules(85, 2)
            && IsModules(86, 1) && IsModules(87, 1);
    });
}

bool CBarCodeITF16::DecodeSymbol(CUIBarCode* result)
{
    int digits[16];
    for (int i = 0; i < 16; ++i) {
        digits[i] = ReadDigit(InterleavedStart(i));
        if (digits[i] < 0)
            return false;
    }
    unsigned char* data = result->GetSymbolData();
    for (int i = 0; i < 15; ++i)
        data[i] = static_cast<unsigned char>(digits[i]);
    result->checkRead = digits[15];
    result->checkComputed = TwoOfFiveCheckDigit(digits, 15);
    result->type = kBarCodeITF16;
    return true;
}

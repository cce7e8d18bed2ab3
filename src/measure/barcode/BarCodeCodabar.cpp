#include "measure/barcode/BarCodeCodabar.h"

#include "measure/barcode/BarCodePatterns.h"
#include "foundation/Memory.h"

#include <cstring>

namespace {

char const kCharacters[] = "0123456789-$:/.+ABCD";
constexpr int kCharacterCount = 20;

// Bar, space, bar, space, bar, space, bar. "+" has the published pattern
// with three wide elements.
char const* const kPatterns[kCharacterCount] = {
    "nnnnnww", "nnnnwwn", "nnnwnnw", "wwnnnnn", "nnwnnwn", "wnnnnwn", "nwnnnnw",
    "nwnnwnn", "nwwnnnn", "wnnwnnn", "nnnwwnn", "nnwwnnn", "wnnnwnw", "wnwnnnw",
    "wnwnwnn", "nnwnwnw", "nnwwnwn", "nwnwnnw", "nnnwnww", "nnnwwwn",
};

struct SCodabarCodes {
    int wide2[kCharacterCount] = {};
    int wide3[kCharacterCount] = {};
    SCodabarCodes()
    {
        for (int i = 0; i < kCharacterCount; ++i) {
            wide2[i] = BarCodePatternCode(kPatterns[i], 2);
            wide3[i] = BarCodePatternCode(kPatterns[i], 3);
        }
    }
};

SCodabarCodes const& Codes()
{
    static SCodabarCodes const codes;
    return codes;
}

bool IsStartStop(int c)
{
    return c >= 'A' && c <= 'D';
}

} // namespace

int CBarCodeCodabar::ReadChar(int start, int wide) const
{
    // Two wide elements (digits, "-", "$"), then five (kept for symbols that
    // print "+" with five), then three.
    int const totals2[3] = {9, 12, 10};
    int const totals3[3] = {11, 17, 13};
    int const* totals = wide == 2 ? totals2 : totals3;
    int code = -1;
    for (int t = 0; t < 3 && code < 0; ++t)
        code = ReadPattern(start, 1, 7, wide, totals[t]);
    if (code < 0)
        return -1;
    int const* table = wide == 2 ? Codes().wide2 : Codes().wide3;
    for (int i = 0; i < kCharacterCount; ++i)
        if (table[i] == code)
            return kCharacters[i];
    return -1;
}

int CBarCodeCodabar::ReadCharWide2(int start) const
{
    return ReadChar(start, 2);
}

int CBarCodeCodabar::ReadCharWide3(int start) const
{
    return ReadChar(start, 3);
}

int CBarCodeCodabar::BarWidth(int n)
{
    innerCount = n;
    return 0;
}

bool CBarCodeCodabar::ReadGuards(int wide)
{
    int start = ReadChar(1, wide);
    startChar = static_cast<char>(start);
    if (!IsStartStop(start))
        return false;
    int stop = ReadChar(innerCount - 6, wide);
    stopChar = static_cast<char>(stop);
    if (!IsStartStop(stop))
        return false;
    wideIsThree = wide == 3;
    return true;
}

bool CBarCodeCodabar::CheckGuards()
{
    // Narrow and wide told apart against the symbol's own bars and spaces,
    // so a bar gain of a third of a module either way reads; the ratio
    // measured picks the table. Only a window of whole characters (seven
    // elements and a gap each, the stop without one) is worth it.
    if (innerCount % 8 == 7 && ClassifyNarrowWide(2, true)) {
        wideModules = NarrowWideRatio() >= 2.5 ? 3 : 2;
        if (ReadGuards(wideModules))
            return true;
    }
    EndNarrowWide();
    // The module reading: the start character decides the ratio when it
    // reads at 2, else both guards must read at 3.
    int start = ReadCharWide2(1);
    startChar = static_cast<char>(start);
    if (IsStartStop(start)) {
        int stop = ReadCharWide2(innerCount - 6);
        stopChar = static_cast<char>(stop);
        wideIsThree = false;
        return IsStartStop(stop);
    }
    return ReadGuards(3);
}

bool CBarCodeCodabar::DecodeSymbol(CUIBarCode* result)
{
    unsigned char* data = result->GetSymbolData();
    data[kCodabarStartOffset] = static_cast<unsigned char>(startChar);
    data[kCodabarStopOffset] = static_cast<unsigned char>(stopChar);
    int n = innerCount;
    if (n < 15 || n > 259)
        return false;
    char* text = reinterpret_cast<char*>(data + kCodabarTextOffset);
    int const capacity = kBarCodeSymbolDataSize - kCodabarTextOffset - 1;
    int count = 0;
    for (int i = 0; 9 + 8 * i < n - 6; ++i) {
        int c = wideIsThree ? ReadCharWide3(9 + 8 * i) : ReadCharWide2(9 + 8 * i);
        if (c < 0 || count >= capacity)
            return false;
        text[count++] = static_cast<char>(c);
    }
    FillMemory(text + count, kBarCodeSymbolDataSize - kCodabarTextOffset - count, 0);
    result->SetSymbolInt(kCodabarLengthOffset, count);
    result->type = kBarCodeCodabar;
    return true;
}

char CBarCodeCodabar::GetStartChar(CUIBarCode const& result)
{
    return static_cast<char>(result.GetSymbolData()[kCodabarStartOffset]);
}

char CBarCodeCodabar::GetStopChar(CUIBarCode const& result)
{
    return static_cast<char>(result.GetSymbolData()[kCodabarStopOffset]);
}

int CBarCodeCodabar::GetTextLength(CUIBarCode const& result)
{
    int n = 0;
    std::memcpy(&n, result.GetSymbolData() + kCodabarLengthOffset, sizeof n);
    return n;
}

char const* CBarCodeCodabar::GetText(CUIBarCode const& result)
{
    return reinterpret_cast<char const*>(result.GetSymbolData() + kCodabarTextOffset);
}

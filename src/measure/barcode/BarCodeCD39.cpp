#include "measure/barcode/BarCodeCD39.h"

#include "measure/barcode/BarCodePatterns.h"
#include "foundation/Memory.h"
#include "foundation/Strings.h"

namespace {

// The 43 data characters in value order, then the start/stop character.
char const kCharacters[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";

// The nine elements of each character in value order (bar first).
char const* const kPatterns[43] = {
    "nnnwwnwnn", "wnnwnnnnw", "nnwwnnnnw", "wnwwnnnnn", "nnnwwnnnw", "wnnwwnnnn", "nnwwwnnnn",
    "nnnwnnwnw", "wnnwnnwnn", "nnwwnnwnn", "wnnnnwnnw", "nnwnnwnnw", "wnwnnwnnn", "nnnnwwnnw",
    "wnnnwwnnn", "nnwnwwnnn", "nnnnnwwnw", "wnnnnwwnn", "nnwnnwwnn", "nnnnwwwnn", "wnnnnnnww",
    "nnwnnnnww", "wnwnnnnwn", "nnnnwnnww", "wnnnwnnwn", "nnwnwnnwn", "nnnnnnwww", "wnnnnnwwn",
    "nnwnnnwwn", "nnnnwnwwn", "wwnnnnnnw", "nwwnnnnnw", "wwwnnnnnn", "nwnnwnnnw", "wwnnwnnnn",
    "nwwnwnnnn", "nwnnnnwnw", "wwnnnnwnn", "nwwnnnwnn", "nwnwnwnnn", "nwnwnnnwn", "nwnnnwnwn",
    "nnnwnwnwn",
};
char const kStartStop[] = "nwnnwnwnn";

// The code of a character's nine elements followed by its narrow gap.
int CodeWithGap(char const* pattern, int wide)
{
    char buffer[11];
    for (int k = 0; k < 9; ++k)
        buffer[k] = pattern[k];
    buffer[9] = 'n';
    buffer[10] = 0;
    return BarCodePatternCode(buffer, wide);
}

// Codes of the characters with wide elements of 2 modules (13 in all with the
// gap) and of 3 (16 in all).
struct SCode39Codes {
    int withGap[2][43] = {};
    int start[2] = {}; // "*" with its gap
    int stop[2] = {};  // "*" alone
    SCode39Codes()
    {
        for (int w = 0; w < 2; ++w) {
            for (int v = 0; v < 43; ++v)
                withGap[w][v] = CodeWithGap(kPatterns[v], 2 + w);
            start[w] = CodeWithGap(kStartStop, 2 + w);
            stop[w] = BarCodePatternCode(kStartStop, 2 + w);
        }
    }
};

SCode39Codes const& Codes()
{
    static SCode39Codes const codes;
    return codes;
}

struct SFullASCIIPair {
    char pair[3];
    char yields;
};

// Control characters and DEL are shown as "*".
SFullASCIIPair const kFullASCII[] = {
    {"%U", '*'}, {"$A", '*'}, {"$B", '*'}, {"$C", '*'}, {"$D", '*'}, {"$E", '*'}, {"$F", '*'},
    {"$G", '*'}, {"$H", '*'}, {"$I", '*'}, {"$J", '*'}, {"$K", '*'}, {"$L", '*'}, {"$M", '*'},
    {"$N", '*'}, {"$O", '*'}, {"$P", '*'}, {"$Q", '*'}, {"$R", '*'}, {"$S", '*'}, {"$T", '*'},
    {"$U", '*'}, {"$V", '*'}, {"$W", '*'}, {"$X", '*'}, {"$Y", '*'}, {"$Z", '*'}, {"%A", '*'},
    {"%B", '*'}, {"%C", '*'}, {"%D", '*'}, {"%E", '*'}, {"/A", '!'}, {"/B", '"'}, {"/C", '#'},
    {"/D", '$'}, {"/E", '%'}, {"/F", '&'}, {"/G", '\''}, {"/H", '('}, {"/I", ')'}, {"/J", '*'},
    {"/K", '+'}, {"/L", ','}, {"/O", '/'}, {"/Z", ':'}, {"%F", ';'}, {"%G", '<'}, {"%H", '='},
    {"%I", '>'}, {"%J", '?'}, {"%V", '@'}, {"%K", '['}, {"%L", '\\'}, {"%M", ']'}, {"%N", '^'},
    {"%O", '_'}, {"%W", '`'}, {"+A", 'a'}, {"+B", 'b'}, {"+C", 'c'}, {"+D", 'd'}, {"+E", 'e'},
    {"+F", 'f'}, {"+G", 'g'}, {"+H", 'h'}, {"+I", 'i'}, {"+J", 'j'}, {"+K", 'k'}, {"+L", 'l'},
    {"+M", 'm'}, {"+N", 'n'}, {"+O", 'o'}, {"+P", 'p'}, {"+Q", 'q'}, {"+R", 'r'}, {"+S", 's'},
    {"+T", 't'}, {"+U", 'u'}, {"+V", 'v'}, {"+W", 'w'}, {"+X", 'x'}, {"+Y", 'y'}, {"+Z", 'z'},
    {"%P", '{'}, {"%Q", '|'}, {"%R", '}'}, {"%S", '~'}, {"%T", '*'}, {"%X", '*'}, {"%Y", '*'},
    {"%Z", '*'},
};

bool IsShift(char c)
{
    return c == '$' || c == '%' || c == '+' || c == '/';
}

// Writes text into the two-text layout at offset, terminated, with its length.
void SetLayoutText(CUIBarCode* result, int lengthOffset, int textOffset, int capacity, char const* text,
    int length)
{
    unsigned char* data = result->GetSymbolData();
    FillMemory(data + textOffset, capacity, 0);
    MoveMemory(data + textOffset, text, length);
    result->SetSymbolInt(lengthOffset, length);
}

constexpr int kTwoTextNumberSize = kBarCodeSymbolDataSize - kBarCodeNumberTextOffset;

} // namespace

char const* GetBarCodePrefixText(CUIBarCode const& result)
{
    return reinterpret_cast<char const*>(result.GetSymbolData() + kBarCodePrefixTextOffset);
}

char const* GetBarCodeNumberText(CUIBarCode const& result)
{
    return reinterpret_cast<char const*>(result.GetSymbolData() + kBarCodeNumberTextOffset);
}

// ---------------------------------------------------------------------------
// Code 39

char CBarCodeCD39::CharOfValue(int value)
{
    return value >= 0 && value < 43 ? kCharacters[value] : 0;
}

int CBarCodeCD39::ReadChar(int start) const
{
    int code = ReadPattern(start, 1, 10, wide, 6 + 3 * wide + 1);
    if (code < 0)
        return -1;
    int const* table = Codes().withGap[wide - 2];
    for (int v = 0; v < 43; ++v)
        if (table[v] == code)
            return v;
    return -1;
}

int CBarCodeCD39::BarWidth(int n)
{
    if (n <= 18 || (n - 19) % 10 != 0)
        return -1;
    innerCount = n;
    int chars = (n - 19) / 10;
    if (chars <= 0)
        return -1;
    symbolCount = chars;
    wide = 2;
    // Every module of the window: the start character and its gap (13), the
    // characters with theirs (13 each) and the stop character (12). Counting
    // the data characters alone would make the module estimate too wide for
    // the short symbols to read at all.
    return 13 * chars + 25;
}

bool CBarCodeCD39::GuardsMatch() const
{
    SCode39Codes const& codes = Codes();
    int total = 6 + 3 * wide;
    return ReadPattern(1, 1, 10, wide, total + 1) == codes.start[wide - 2]
        && ReadPattern(innerCount - 8, 1, 9, wide, total) == codes.stop[wide - 2];
}

bool CBarCodeCD39::CheckGuards()
{
    // The reversed attempt of a window starts again from the 2:1 measure.
    if (wide == 3) {
        moduleCount = measured2.count;
        moduleWidth = measured2.width;
        barWidthGain = measured2.gain;
        wide = 2;
    }
    measured2 = {moduleCount, moduleWidth, barWidthGain};
    if (GuardsMatch())
        return true;
    // Printed with wide elements three times the narrow ones: 16 modules a
    // character with its gap, 15 for the start and the stop.
    wide = 3;
    moduleCount = 16 * symbolCount + 31;
    moduleWidth = totalWidth / moduleCount;
    if (moduleWidth < kMinModuleWidth)
        return false;
    FitBarWidthGain(&geometry3);
    moduleWidth = static_cast<int>((static_cast<long long>(totalWidth) - barWidthGain) / moduleCount);
    if (moduleWidth < kMinModuleWidth)
        return false;
    FitBarWidthGain(&geometry3);
    return GuardsMatch();
}

bool CBarCodeCD39::FullASCIIChar(char const* pair, char* out)
{
    for (SFullASCIIPair const& entry : kFullASCII)
        if (CompareStrings(entry.pair, pair) == 0) {
            *out = entry.yields;
            return true;
        }
    return false;
}

int CBarCodeCD39::ApplyFullASCII(char* text, int* values, int length)
{
    int out = 0;
    for (int i = 0; i < length; ++i) {
        char c = text[i];
        int v = values != nullptr ? values[i] : 0;
        if (IsShift(c) && i + 1 < length) {
            char pair[3] = {c, text[i + 1], 0};
            char yields;
            if (FullASCIIChar(pair, &yields)) {
                // The pair keeps the value of its second character.
                c = yields;
                ++i;
                if (values != nullptr)
                    v = values[i];
            }
        }
        text[out] = c;
        if (values != nullptr)
            values[out] = v;
        ++out;
    }
    if (out < length)
        text[out] = 0;
    return out;
}

void CBarCodeCD39::UseGeometry(CUIBarCode* result) const
{
    // The window was measured for 2:1 before the guards showed 3:1.
    if (wide != 3)
        return;
    result->gain = geometry3.gain;
    result->minModule = geometry3.minModule;
    result->maxModule = geometry3.maxModule;
    result->meanModule = geometry3.meanModule;
    result->magnification = geometry3.magnification;
}

bool CBarCodeCD39::DecodeChars(CUIBarCode* result, bool fullASCII)
{
    if (symbolCount <= 0 || symbolCount > kMaxChars - 1)
        return false;
    char* text = result->GetText();
    for (int j = 0; j < symbolCount; ++j) {
        int v = ReadChar(11 + 10 * j);
        if (v < 0)
            return false;
        text[j] = kCharacters[v];
        charValues[j] = v;
    }
    int length = symbolCount;
    if (fullASCII)
        length = ApplyFullASCII(text, charValues, length);
    FillMemory(text + length, kBarCodeTextSize - length, 0);
    result->SetTextLength(length);
    return true;
}

int CBarCodeCD39::CheckValue(int count) const
{
    int sum = 0;
    for (int i = 0; i < count && i < kMaxChars; ++i)
        sum += charValues[i];
    return sum % 43;
}

bool CBarCodeCD39::DecodeSymbol(CUIBarCode* result)
{
    if (!DecodeChars(result, false))
        return false;
    char* text = result->GetText();
    int a = result->GetTextLength();
    UseGeometry(result);
    result->checkRead = result->checkComputed = -1;
    if (a > 0 && charValues[a - 1] == CheckValue(a - 1)) {
        result->checkRead = result->checkComputed = static_cast<unsigned char>(text[a - 1]);
        text[a - 1] = 0;
        result->SetTextLength(--a);
    }
    // The full ASCII reading, offered when it says something else; an HIBC
    // text must stay as it is for the HIBC interpreters.
    result->pairs.RemoveAll();
    if (a > 0 && text[0] != '+') {
        char expanded[kBarCodeTextSize];
        MoveMemory(expanded, text, a);
        int n = ApplyFullASCII(expanded, nullptr, a);
        expanded[n] = 0;
        if (n != a && !result->AddPair(kBarCodeFullASCIIName, expanded))
            return false;
    }
    result->type = kBarCode39;
    return true;
}

// ---------------------------------------------------------------------------
// Code 32

int CBarCodeCD32::CheckDigit(char const* digits)
{
    int s = 0;
    for (int i = 0; i < 4; ++i) {
        int odd = 2 * (digits[2 * i + 1] - '0');
        s += (digits[2 * i] - '0') + (odd > 9 ? odd - 9 : odd);
    }
    return s % 10;
}

bool CBarCodeCD32::DecodeSymbol(CUIBarCode* result)
{
    static char const kAlphabet[] = "0123456789BCDFGHJKLMNPQRSTUVWXYZ";
    if (innerCount != 79 || !DecodeChars(result, false))
        return false;
    UseGeometry(result);
    char const* text = result->GetText();
    long long value = 0;
    for (int k = 0; k < 6; ++k) {
        int index = -1;
        for (int i = 0; i < 32; ++i)
            if (kAlphabet[i] == text[k])
                index = i;
        if (index < 0)
            return false;
        value = value * 32 + index;
    }
    // Nine digits at most: eight of number and the check digit. Six base-32
    // characters reach ten digits, which is no Code 32 number.
    if (value >= 1000000000LL)
        return false;
    int check = static_cast<int>(value % 10);
    long long number = value / 10;
    char digits[9];
    for (int i = 7; i >= 0; --i) {
        digits[i] = static_cast<char>('0' + number % 10);
        number /= 10;
    }
    digits[8] = 0;
    FillMemory(result->GetSymbolData(), kBarCodeSymbolDataSize, 0);
    SetLayoutText(result, kBarCodePrefixLengthOffset, kBarCodePrefixTextOffset, kBarCodePrefixTextSize, "A", 1);
    SetLayoutText(result, kBarCodeNumberLengthOffset, kBarCodeNumberTextOffset, kTwoTextNumberSize, digits, 8);
    result->checkRead = check;
    result->checkComputed = CheckDigit(digits);
    result->type = kBarCode32;
    return true;
}

// ---------------------------------------------------------------------------
// PZN

int CBarCodePZN::CheckDigit(CUIBarCode const* result)
{
    char const* digits = GetBarCodeNumberText(*result);
    int n = result->GetSymbolInt(kBarCodeNumberLengthOffset);
    // The last digit of the number weighs 7, the ones before it 6, 5, ...: the
    // seven-digit number (PZN8, weights 1 to 7) and the six-digit one (PZN7,
    // weights 2 to 7) share the rule, and a leading 0 adds nothing.
    int s = 0;
    for (int i = 0; i < n; ++i)
        s += (digits[i] - '0') * (7 - (n - 1 - i));
    return s % 11;
}

bool CBarCodePZN::DecodeSymbol(CUIBarCode* result)
{
    if (!DecodeChars(result, false))
        return false;
    UseGeometry(result);
    char text[kBarCodeTextSize];
    int length = result->GetTextLength();
    MoveMemory(text, result->GetText(), length);
    if (length < 7 || length > 9 || text[0] != '-')
        return false;
    for (int i = 1; i < length; ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    FillMemory(result->GetSymbolData(), kBarCodeSymbolDataSize, 0);
    SetLayoutText(result, kBarCodePrefixLengthOffset, kBarCodePrefixTextOffset, kBarCodePrefixTextSize, "PZN-", 4);
    SetLayoutText(result, kBarCodeNumberLengthOffset, kBarCodeNumberTextOffset, kTwoTextNumberSize, text + 1,
        length - 2);
    result->checkRead = text[length - 1] - '0';
    int check = CheckDigit(result);
    if (check == 10)
        return false;
    result->checkComputed = check;
    result->type = kBarCodePZN;
    return true;
}

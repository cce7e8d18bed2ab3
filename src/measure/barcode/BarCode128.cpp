/*
 * Turns the measured bars and spaces of a candidate window into Code 128 characters. BarWidth
 * derives the symbol's length from the element count, CheckGuards tests the stop, and DecodeSymbol
 * reads the start, then the data, then the check character. Six elements at a time become an
 * 11-bit code, which is looked up as a symbol value and translated through the code set in force.
 * BarWidth has to run first, because the other steps locate their elements from the counts it
 * stores. The check value read and the one computed are both reported and not compared here.
 */
#include "measure/barcode/BarCode128.h"

namespace {

// Element widths of the symbol values 0 to 106 (bar, space, bar, space, bar,
// space); the stop (106) by its first six elements.
char const* const kPatterns[107] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213",
    "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132",
    "221231", "213212", "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211",
    "212123", "212321", "232121", "111323", "131123", "131321", "112313", "132113", "132311", "211313",
    "231113", "231311", "112133", "112331", "132131", "113123", "113321", "133121", "313121", "211331",
    "231131", "213113", "213311", "213131", "311123", "311321", "331121", "312113", "312311", "332111",
    "314111", "221411", "431111", "111224", "111422", "121124", "121421", "141122", "141221", "112214",
    "112412", "122114", "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111",
    "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311", "113141",
    "114131", "311141", "411131", "211412", "211214", "211232", "233111",
};

// Pattern code (11 modules, first element as 1s) to symbol value.
struct SPatternTable {
    short value[2048];
    SPatternTable()
    {
        // 0 is a real symbol value, so unused codes need -1.
        for (short& v : value)
            v = -1;
        for (int s = 0; s < 107; ++s) {
            int code = 0;
            for (int e = 0; e < 6; ++e) {
                int m = kPatterns[s][e] - '0';
                int bit = (e & 1) == 0 ? 1 : 0;
                for (int k = 0; k < m; ++k)
                    code = (code << 1) | bit;
            }
            // For example "212222" gives the bits 11011001100, so value[1740] = 0.
            value[code] = static_cast<short>(s);
        }
    }
};

// Built on the first call and shared by all readers afterwards.
SPatternTable const& PatternTable()
{
    static SPatternTable const table;
    return table;
}

constexpr int kStartValueA = 103;
constexpr int kStopValue = 106;

} // namespace

int CBarCodeCD128::ValueOfPattern(int code)
{
    // Also turns a negative code from a failed read into -1.
    if (code < 0 || code >= 2048)
        return -1;
    return PatternTable().value[code];
}

int CBarCodeCD128::BarWidth(int n)
{
    // Whole characters of six elements plus the stop's final bar: 25 elements give c = 4,
    // valueCount = 3 and 44 modules.
    if (n <= 0 || (n - 1) % 6 != 0)
        return -1;
    innerElements = n;
    int c = (n - 1) / 6;
    if (c == 0)
        return -1;
    // Counts the start, data and check characters but not the stop.
    valueCount = c - 1;
    if (valueCount <= 0)
        return -1;
    // Start, data and check characters and the stop's first six elements; the
    // stop's final bar is not counted.
    return 11 * c;
}

bool CBarCodeCD128::CheckGuards()
{
    // Includes the final bar that the six-element pattern table omits.
    static int const kStop[7] = {2, 3, 3, 1, 1, 1, 2};
    for (int k = 0; k < 7; ++k)
        if (!IsModules(innerElements - 6 + k, kStop[k]))
            return false;
    return true;
}

int CBarCodeCD128::ReadStart() const
{
    int value = ValueOfPattern(ReadPattern(1, 1, 6, 4, 11));
    if (value < kStartValueA || value > kStartValueA + 2)
        return -1;
    return value - kStartValueA;
}

int CBarCodeCD128::DecodeValue(int v, int set) const
{
    if (v >= kStartValueA && v < kStopValue)
        return kStartA + (v - kStartValueA);
    if (v == kStopValue)
        return kStop;
    // In set C the values 0 to 99 are digit pairs, so only 100 to 102 are left for functions.
    if (set == 2) {
        if (v <= 99)
            return kDigitPair + v;
        return v == 100 ? kCodeB : v == 101 ? kCodeA : kFNC1;
    }
    // Set A puts the control characters last: value 33 is 'A' (65), value 64 is code 0.
    if (set == 0 && v <= 95)
        return v <= 63 ? v + 32 : v - 64;
    if (set == 1 && v <= 95)
        return v + 32;
    switch (v) {
    case 96: return kFNC3;
    case 97: return kFNC2;
    case 98: return kShift;
    case 99: return kCodeC;
    // 100 and 101 switch to the other set; the value that would name the set already in force is
    // FNC4.
    case 100: return set == 0 ? kCodeB : kFNC4;
    case 101: return set == 0 ? kFNC4 : kCodeA;
    default: return kFNC1;
    }
}

int CBarCodeCD128::ReadCharacter(int start, int index)
{
    int v = ValueOfPattern(ReadPattern(start, 1, 6, 4, 11));
    if (v < 0)
        return -1;
    if (index >= 0 && index < kMaxValues)
        values[index] = v;
    int set = currentSet;
    // SHIFT swaps A and B for this one character and leaves currentSet alone; it has no effect in
    // set C.
    if (shiftPending) {
        shiftPending = false;
        if (set == 0 || set == 1)
            set = 1 - set;
    }
    return DecodeValue(v, set);
}

int CBarCodeCD128::ComputeCheck() const
{
    // The start value counts once and data values by position: start B with the single value 33
    // gives 104 + 33 = 137, so 34.
    long long sum = kStartValueA + startSet;
    for (int i = 1; i <= valueCount - 2; ++i)
        sum += static_cast<long long>(i) * values[i];
    return static_cast<int>(sum % 103);
}

bool CBarCodeCD128::DecodeSymbol(CUIBarCode* result)
{
    if (valueCount >= 253 || valueCount > kMaxValues)
        return false;
    int set = ReadStart();
    if (set < 0)
        return false;
    startSet = currentSet = set;
    shiftPending = fnc4Pending = fnc4Latched = false;
    result->charCount = 0;
    int& n = result->charCount;
    int* chars = result->chars;

    // Data begins after the six start elements; slot 0 of values is kept for the check character.
    for (int i = 0; i <= valueCount - 3; ++i) {
        int c = ReadCharacter(7 + 6 * i, i + 1);
        if (c < 0)
            return false;
        switch (c) {
        case kFNC1:
            if (n + 1 > kMaxValues)
                return false;
            chars[n++] = kBarCodeFNC1;
            break;
        case kFNC2:
        case kFNC3:
            break;
        case kFNC4:
            // A second FNC4 before any text character toggles the latch instead of extending one
            // character.
            if (fnc4Pending) {
                fnc4Latched = !fnc4Latched;
                fnc4Pending = false;
            } else {
                fnc4Pending = true;
            }
            break;
        case kCodeA: currentSet = 0; break;
        case kCodeB: currentSet = 1; break;
        case kCodeC: currentSet = 2; break;
        case kShift: shiftPending = true; break;
        case kStartA:
        case kStartB:
        case kStartC:
        case kStop:
            return false;
        default:
            if (c >= kDigitPair) {
                int pair = c - kDigitPair;
                // A digit pair takes two places, so the output can fill up before the symbol ends.
                if (n + 2 > kMaxValues)
                    return false;
                chars[n++] = '0' + pair / 10;
                chars[n++] = '0' + pair % 10;
            } else {
                if (n + 1 > kMaxValues)
                    return false;
                // A single FNC4 inverts the latch for one character: 'A' (65) becomes 193, or
                // stays 65 while latched.
                chars[n++] = fnc4Pending != fnc4Latched ? c + 128 : c;
                fnc4Pending = false;
            }
            break;
        }
    }
    // Only the stored raw value matters here; the decoded code is just tested for failure.
    if (ReadCharacter(6 * valueCount - 5, 0) < 0)
        return false;
    result->checkRead = values[0];
    result->checkComputed = ComputeCheck();
    // The text leaves the FNC1 markers out and counts only what it holds.
    if (!result->SetTextFromChars(chars, n))
        return false;
    result->type = kBarCode128;
    return true;
}

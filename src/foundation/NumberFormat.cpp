/*
 * Turns numbers into text with the locale's decimal point and thousands separator, and reads such
 * text back. A shared table of six patterns is filled once on first use, or again through
 * PrepareLocalNumberFormats, and the public functions pick a pattern from it by number. Output
 * runs through FormatWith; when that refuses a value, the caller falls back to a plain formatter.
 * Input runs through ReadWith, whose result code decides whether the number is taken, the text is
 * rejected, or the plain token reader gets the last word.
 */
#include "foundation/NumberFormat.h"

#include "foundation/Strings.h"
#include "foundation/Tokens.h"
#include "platform/Locale.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>

namespace {

// One prepared pattern: its shape (read from the U.S. notation) and the
// locale's symbols it is shown with.
struct SNumberPattern {
    bool usable = false;
    // For "###,##0" ReadPattern stores 1 here, 6 in maxIntegerDigits, 0 decimals and grouping on.
    int minIntegerDigits = 0; // "0" places before the point
    int maxIntegerDigits = 0; // "#" and "0" places before the point
    int decimals = 0;
    bool grouping = false;
    std::string decimalPoint;
    std::string thousandsSep;
};

// Pattern n sits at index n - 1. Integers have two entries because the first holds six digits and
// the second seven.
const char* const kPatternTexts[6] = {"###,##0", "#,###,##0", "###,##0.0", "###,##0.00", "###,##0.000",
                                      "###,##0.0000"};

SNumberPattern gPatterns[6];
std::once_flag gPrepared;

// Reads a pattern written with the U.S. number parts; false for anything our
// engine does not take (exponents, percent, literals, several forms).
bool ReadPattern(const char* text, SNumberPattern* pattern)
{
    // Where a comma stands is not recorded, just that there is one; FormatWith and ReadWith work
    // with groups of three regardless.
    bool afterPoint = false;
    int zeros = 0, places = 0, decimals = 0;
    bool grouping = false;
    if (*text == '\0')
        return false;
    for (const char* p = text; *p != '\0'; ++p) {
        switch (*p) {
        case '#':
            if (afterPoint || zeros > 0)
                return false; // optional digits only lead
            ++places;
            break;
        case '0':
            if (afterPoint)
                ++decimals;
            else {
                ++zeros;
                ++places;
            }
            break;
        case ',':
            if (afterPoint)
                return false;
            grouping = true;
            break;
        case '.':
            if (afterPoint)
                return false;
            afterPoint = true;
            break;
        default:
            return false;
        }
    }
    if (places == 0)
        return false;
    // The shape is written after the whole text has passed, so a rejected pattern leaves the
    // caller's struct as it was.
    pattern->minIntegerDigits = zeros;
    pattern->maxIntegerDigits = places;
    pattern->decimals = decimals;
    pattern->grouping = grouping;
    return true;
}

// Overwrites all six entries even when the locale's symbols cannot be used. They are then stored
// as not usable, so nothing from an earlier locale stays in force.
void Prepare(const SPlatformLocale& locale)
{
    for (int i = 0; i < 6; ++i) {
        SNumberPattern pattern;
        pattern.decimalPoint = locale.decimalPoint;
        pattern.thousandsSep = locale.thousandsSep;
        // A parts table whose point and separator collide cannot be read back.
        bool partsOK = locale.hasNumberParts && !locale.decimalPoint.empty() &&
                       locale.decimalPoint != locale.thousandsSep;
        pattern.usable = partsOK && ReadPattern(kPatternTexts[i], &pattern);
        gPatterns[i] = pattern;
    }
}

// number runs from 1 to 6 and is not checked. The first call fills the table from the user's
// locale; later calls just index it.
const SNumberPattern& Pattern(int number)
{
    std::call_once(gPrepared, [] {
        SPlatformLocale locale;
        PlatformReadLocale("", &locale);
        Prepare(locale);
    });
    return gPatterns[number - 1];
}

// Formats value with a pattern; false when the pattern is not usable or the
// value does not fit its digit places.
bool FormatWith(int number, double value, char* out)
{
    const SNumberPattern& pattern = Pattern(number);
    if (!pattern.usable || !std::isfinite(value))
        return false;
    // Adds half a unit of the last decimal away from zero, and the cast below cuts off the rest.
    // With two decimals 1234.5 becomes 123450.5, then 123450, which splits into 1234 and 50.
    double scale = std::pow(10.0, pattern.decimals);
    double rounding = 0.5 / scale;
    double y = value >= 0 ? (value + rounding) * scale : (value - rounding) * scale;
    // Keeps the cast to long long within range, since a larger double would make it undefined.
    if (std::fabs(y) >= 9.0e18)
        return false;
    long long v = static_cast<long long>(y);
    // The sign comes from the rounded integer, not from value, so -0.2 without decimals gives "0"
    // and not "-0".
    bool negative = v < 0;
    unsigned long long magnitude = negative ? static_cast<unsigned long long>(-v) : static_cast<unsigned long long>(v);
    unsigned long long divisor = 1;
    for (int i = 0; i < pattern.decimals; ++i)
        divisor *= 10;
    std::string digits = std::to_string(magnitude / divisor);
    if (digits == "0" && pattern.minIntegerDigits == 0)
        digits.clear();
    if (static_cast<int>(digits.size()) > pattern.maxIntegerDigits)
        return false;
    while (static_cast<int>(digits.size()) < pattern.minIntegerDigits)
        digits.insert(digits.begin(), '0');
    std::string text = negative ? "-" : "";
    for (size_t i = 0; i < digits.size(); ++i) {
        // digits.size() - i is the number of digits still to come. For "1234567" it is 6 at i = 1
        // and 3 at i = 4, which gives 1,234,567.
        if (pattern.grouping && i > 0 && (digits.size() - i) % 3 == 0)
            text += pattern.thousandsSep;
        text += digits[i];
    }
    if (pattern.decimals > 0) {
        std::string fraction = std::to_string(magnitude % divisor);
        text += pattern.decimalPoint;
        // The remainder loses its leading zeros as a number, so they are put back: 1234.05 leaves
        // 5, which must read "05".
        text.append(static_cast<size_t>(pattern.decimals) - fraction.size(), '0');
        text += fraction;
    }
    // out must have room for 256 bytes, the terminator included. It is not touched before this
    // check has passed, so after a false result the caller can try another format on the same
    // buffer.
    if (text.size() > 255)
        return false;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

bool StartsWith(const char* p, const std::string& symbol)
{
    // An empty symbol must not match: ReadWith would then advance by zero characters and loop
    // forever. A locale without a thousands separator has such a symbol.
    return !symbol.empty() && std::strncmp(p, symbol.c_str(), symbol.size()) == 0;
}

// Reads text with a pattern; returns a kFormat... result and the number.
int ReadWith(int number, const char* text, double* value)
{
    const SNumberPattern& pattern = Pattern(number);
    if (!pattern.usable)
        return kFormatBadPartsTable;
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    if (*p == '\0')
        return kFormatNotANumber;
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = *p++ == '-';
    std::string integer, fraction;
    bool afterPoint = false, bestGuess = false, separators = false;
    int sinceSeparator = -1; // digits since the last separator, -1 before the first
    while (*p != '\0') {
        if (*p >= '0' && *p <= '9') {
            if (afterPoint) {
                fraction += *p;
            } else {
                integer += *p;
                if (sinceSeparator >= 0)
                    ++sinceSeparator;
            }
            ++p;
        } else if (StartsWith(p, pattern.decimalPoint)) {
            if (afterPoint)
                return kFormatExtraDecimal;
            if (pattern.decimals == 0 && pattern.decimalPoint != pattern.thousandsSep)
                return kFormatExtraDecimal;
            // A group that ends at the point needs three digits too, so "1,23.5" is a best guess
            // while "1,234.5" is not.
            if (sinceSeparator >= 0 && sinceSeparator != 3)
                bestGuess = true;
            afterPoint = true;
            p += pattern.decimalPoint.size();
        } else if (StartsWith(p, pattern.thousandsSep)) {
            if (afterPoint)
                return kFormatExtraSeparator;
            // A separator before any digit, or after a group that is not three digits long, makes
            // the result a guess. The length of the first group is not checked.
            if (integer.empty() || (sinceSeparator >= 0 && sinceSeparator != 3))
                bestGuess = true;
            separators = true;
            sinceSeparator = 0;
            p += pattern.thousandsSep.size();
        } else {
            break;
        }
    }
    while (*p == ' ' || *p == '\t')
        ++p;
    if (integer.empty() && fraction.empty())
        return kFormatNotANumber;
    if (*p != '\0')
        return kFormatSpuriousChars;
    // Checks the last group when no point closed it: "12,34" ends with sinceSeparator at 2.
    if (separators && !afterPoint && sinceSeparator != 3)
        bestGuess = true;
    // Leading zeros take no place of the pattern.
    size_t firstDigit = integer.find_first_not_of('0');
    int significant = firstDigit == std::string::npos ? 0 : static_cast<int>(integer.size() - firstDigit);
    if (significant > pattern.maxIntegerDigits)
        return kFormatOverflow;
    // Surplus decimals are kept in the value, not rounded away; the result code alone reports
    // them.
    if (static_cast<int>(fraction.size()) > pattern.decimals)
        bestGuess = true;
    // Rebuilds the number with a '.' and without separators, because std::from_chars ignores the
    // locale. ".5" becomes "0.5" and "5." becomes "5".
    std::string plain = (integer.empty() ? "0" : integer) + (fraction.empty() ? "" : "." + fraction);
    double parsed = 0;
    auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), parsed);
    if (ec != std::errc() || end != plain.data() + plain.size())
        return kFormatNotANumber;
    *value = negative ? -parsed : parsed;
    return bestGuess ? kFormatBestGuess : kFormatOK;
}

// The plain readers of settings texts; they move a cursor of their own.
bool ReadPlainInteger(char* text, int* value)
{
    // The token readers move the pointer they are given; a local copy keeps the caller's in place.
    char* cursor = text;
    return ReadIntegerToken(&cursor, value);
}

bool ReadPlainReal(char* text, double* value)
{
    char* cursor = text;
    return ReadRealToken(&cursor, value);
}

// With pattern 4, "1.234" in a locale with a decimal point is a best guess: lenient takes 1.234 as
// it stands, while strict leaves the answer to the plain reader. A second decimal point or a text
// without digits is refused outright.
bool ParseLocalDecimal(int number, char* text, double* value, bool lenient)
{
    if (text == nullptr)
        return false;
    double read = 0;
    int result = ReadWith(number, text, &read);
    if (result == kFormatOK || (lenient && result == kFormatBestGuess)) {
        *value = read;
        return true;
    }
    if (result == kFormatExtraDecimal || result == kFormatNotANumber)
        return false;
    // Anything else: the plain reader decides, and its answer is ours.
    return ReadPlainReal(text, value);
}

void FormatLocalDecimal(int number, char* out, double value, void (*fallback)(char*, double))
{
    if (!FormatWith(number, value, out))
        fallback(out, value);
}

} // namespace

void PrepareLocalNumberFormats(const SPlatformLocale* locale)
{
    Pattern(1); // the start-up preparation runs once, before any injection
    if (locale != nullptr) {
        Prepare(*locale);
    } else {
        SPlatformLocale user;
        PlatformReadLocale("", &user);
        Prepare(user);
    }
}

void FormatLocalInteger(char* out, int value)
{
    // Up to 999,999 pattern 1 serves, up to 9,999,999 pattern 2; larger values go to FormatInteger
    // and appear without the locale's grouping.
    if (Pattern(1).usable && Pattern(2).usable &&
        (FormatWith(1, value, out) || FormatWith(2, value, out)))
        return;
    FormatInteger(out, value);
}

void FormatLocalDecimal1(char* out, double value) { FormatLocalDecimal(3, out, value, FormatDecimal1); }
void FormatLocalDecimal2(char* out, double value) { FormatLocalDecimal(4, out, value, FormatDecimal2); }
void FormatLocalDecimal3(char* out, double value) { FormatLocalDecimal(5, out, value, FormatDecimal3); }
void FormatLocalDecimal4(char* out, double value) { FormatLocalDecimal(6, out, value, FormatDecimal4); }

// Shows as few decimals as the value needs, two at most. r is the value in hundredths: 3.001 gives
// 300 and prints as an integer, 2.5 gives 250 and takes one decimal, 2.25 gives 225, whose tenths
// are 22.5, and takes two.
void FormatLocalNumber(char* out, double value)
{
    double r = std::floor(100.0 * value + 0.5);
    double v = r * 0.01;
    // The bound keeps the cast to int defined; larger whole numbers go on to the decimal formats.
    if (v == std::trunc(v) && std::fabs(v) < 2147483648.0) {
        FormatLocalInteger(out, static_cast<int>(v));
        return;
    }
    double tenths = r * 0.1;
    if (tenths != std::trunc(tenths))
        FormatLocalDecimal2(out, v);
    else
        FormatLocalDecimal1(out, v);
}

bool ParseLocalInteger(char* text, int* value)
{
    if (text == nullptr)
        return false;
    if (Pattern(1).usable && Pattern(2).usable) {
        double read = 0;
        int first = ReadWith(1, text, &read);
        // Pattern 2 gets its turn after any result but OK, which lets seven-digit numbers through
        // that overflow pattern 1. A best guess is not accepted for integers.
        int result = first == kFormatOK ? first : ReadWith(2, text, &read);
        if (result == kFormatOK) {
            *value = static_cast<int>(std::trunc(read));
            return true;
        }
        // The verdict of pattern 1 counts here: a decimal point or a missing number ends the
        // attempt, so the plain reader cannot take the leading part of such a text.
        if (first == kFormatExtraDecimal || first == kFormatNotANumber)
            return false;
    }
    return ReadPlainInteger(text, value);
}

bool ParseLocalDecimal1(char* text, double* value) { return ParseLocalDecimal(3, text, value, false); }
bool ParseLocalDecimal2(char* text, double* value) { return ParseLocalDecimal(4, text, value, false); }
bool ParseLocalDecimal2Lenient(char* text, double* value) { return ParseLocalDecimal(4, text, value, true); }

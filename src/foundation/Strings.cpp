/*
 * Copies, cuts, compares and searches zero-terminated byte strings, and turns numbers into text
 * and back. The functions that cut text to a byte limit share CharacterBoundaryLength, which moves
 * a cut back when it would split a UTF-8 character. Decimal texts come from scaling the value to a
 * 64-bit integer and splitting its digits with integer arithmetic. Names with escaped characters
 * go through one scanner that runs first to check and count, then again to write. Buffers belong
 * to the caller, apart from the blocks the duplicating functions allocate.
 */
#include "foundation/Strings.h"

#include "foundation/BKWArray.h"
#include "foundation/Dialogs.h"
#include "foundation/Memory.h"
#include "foundation/Translate.h"

#include <cmath>
#include <cstring>

namespace {

// Bytes of 0x80 and up pass through unchanged, so folding cannot damage a multi-byte character.
inline unsigned char Fold(unsigned char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

inline bool IsContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// Bytes a UTF-8 character takes, from its lead byte; 0 for a byte that cannot
// start one.
inline int SequenceLength(unsigned char c)
{
    if (c < 0x80)
        return 1;
    // C0 and C1 are left out because they could only start overlong forms of ASCII characters; F5
    // and up, further down, would lead past U+10FFFF.
    if (c >= 0xC2 && c <= 0xDF)
        return 2;
    if (c >= 0xE0 && c <= 0xEF)
        return 3;
    if (c >= 0xF0 && c <= 0xF4)
        return 4;
    return 0;
}

// Length of s, but stops looking after max bytes.
int BoundedLength(char const* s, int max)
{
    int n = 0;
    // The count is tested before the byte is read, so a field of max bytes without a terminator is
    // not read past its end.
    while (n < max && s[n] != 0)
        ++n;
    return n;
}

// Declared ahead because DuplicateString calls it before its definition at the end of the file.
void WarnMemoryExhausted();

} // namespace

int StringLength(char const* s)
{
    return static_cast<int>(std::strlen(s));
}

void CopyString(char* dst, char const* src)
{
    // The + 1 takes the terminator along. memmove keeps the result right when src and dst overlap.
    std::memmove(dst, src, std::strlen(src) + 1);
}

void CopyStringN(char* dst, char const* src, int n)
{
    if (n < 1)
        return;
    int len = BoundedLength(src, n);
    if (len < n) {
        std::memmove(dst, src, len + 1);
        return;
    }
    // Here the first n bytes hold no terminator, so src[n] still belongs to the string and may be
    // looked at. With "a" followed by the two bytes of U+00E9 and n = 2, cut is 1 and the second
    // byte of dst becomes 0. With plain "abcd" and n = 2, cut is 2 and no terminator is written.
    int cut = CharacterBoundaryLength(src, n);
    std::memmove(dst, src, cut);
    if (cut < n)
        std::memset(dst + cut, 0, n - cut);
}

void AppendString(char* dst, char const* src)
{
    CopyString(dst + std::strlen(dst), src);
}

void AppendStringN(char* dst, char const* src, int n)
{
    char* end = dst + std::strlen(dst);
    if (n < 1) {
        return;
    }
    int len = BoundedLength(src, n);
    if (len == n)
        len = CharacterBoundaryLength(src, n);
    // At most n bytes plus a terminator land behind the old text, so dst needs room for its old
    // length + n + 1 bytes.
    std::memmove(end, src, len);
    end[len] = 0;
}

int CopyLine(char* dst, char const* src)
{
    int len = StringLength(src);
    std::memmove(dst, src, len);
    // The line feed takes the terminator's place and a new terminator follows, so dst needs the
    // length of src + 2 bytes.
    dst[len] = '\n';
    dst[len + 1] = 0;
    return len + 1;
}

char* DuplicateString(char const* s)
{
    std::size_t len = std::strlen(s);
    char* copy = static_cast<char*>(BKWAllocateBlock(len + 1));
    if (copy == nullptr) {
        WarnMemoryExhausted();
        return nullptr;
    }
    std::memcpy(copy, s, len + 1);
    return copy;
}

char* DuplicateStringN(char const* s, int n)
{
    if (n < 0)
        return nullptr;
    char* copy = static_cast<char*>(BKWAllocateBlock(static_cast<std::size_t>(n) + 1));
    if (copy == nullptr)
        return nullptr;
    int len = BoundedLength(s, n);
    if (len == n)
        len = CharacterBoundaryLength(s, n);
    std::memcpy(copy, s, len);
    // Zero-fills from the cut to the end of the block, which both terminates the copy and leaves
    // no uninitialized bytes: n = 8 with "abc" clears the last 6 of 9 bytes.
    std::memset(copy + len, 0, static_cast<std::size_t>(n) + 1 - len);
    return copy;
}

char* NewStringBuffer(int n)
{
    if (n < 0)
        return nullptr;
    return static_cast<char*>(BKWAllocateBlock(static_cast<std::size_t>(n) + 1));
}

void FreeString(char* s)
{
    BKWFreeBlock(s);
}

void ClearString(char* s, int n)
{
    FillMemory(s, n, 0);
}

void FillString(char* s, int n, char c)
{
    if (n < 1)
        return;
    // n is the size of the buffer, not the number of copies: n = 4 with 'x' gives "xxx".
    std::memset(s, static_cast<unsigned char>(c), n - 1);
    s[n - 1] = 0;
}

void LowerCaseString(unsigned char* s)
{
    for (; *s != 0; ++s)
        if (*s >= 'A' && *s <= 'Z')
            *s = static_cast<unsigned char>(*s - 'A' + 'a');
}

void UpperCaseString(unsigned char* s)
{
    for (; *s != 0; ++s)
        *s = Fold(*s);
}

int CompareStrings(char const* a, char const* b, bool fold, int n)
{
    unsigned char const* p = reinterpret_cast<unsigned char const*>(a);
    unsigned char const* q = reinterpret_cast<unsigned char const*>(b);
    while (*p != 0 && *q != 0) {
        unsigned char x = fold ? Fold(*p) : *p;
        unsigned char y = fold ? Fold(*q) : *q;
        // The signed view puts UTF-8 bytes below ASCII: 0xC3 becomes -61 and so ranks before 'A'
        // (65). Folding comes first and works on the unsigned byte.
        signed char sx = static_cast<signed char>(x);
        signed char sy = static_cast<signed char>(y);
        if (sx < sy)
            return -1;
        if (sx > sy)
            return 1;
        ++p;
        ++q;
        // Counts down only after an equal pair, and returns on reaching 0, so a positive limit
        // cannot turn into the "no limit" value. Strings that differ only after byte n compare
        // equal.
        if (n > 0 && --n == 0)
            return 0;
    }
    if (*p == 0 && *q == 0)
        return 0;
    // The end of a string ranks after every character.
    return *p == 0 ? 1 : -1;
}

int FindText(char const* text, char const* pattern, bool fold)
{
    if (*text == 0 || *pattern == 0)
        return -1;
    for (int start = 0; text[start] != 0; ++start) {
        int k = 0;
        for (; pattern[k] != 0; ++k) {
            unsigned char t = static_cast<unsigned char>(text[start + k]);
            unsigned char p = static_cast<unsigned char>(pattern[k]);
            if (t == 0)
                return -1; // the rest of the text is shorter than the pattern
            if (fold ? Fold(t) != Fold(p) : t != p)
                break;
        }
        // The inner loop ran to the pattern's end, so everything matched. The result is the offset
        // behind the match: ":" in "a:b" gives 2.
        if (pattern[k] == 0)
            return start + k;
    }
    return -1;
}

void ChangeExtension(char* path, char const* ext, bool keep)
{
    int len = StringLength(path);
    if (len == 0)
        return;
    int i = len - 1;
    // Stops at the last point or colon, whichever comes later, so a point in a folder name is not
    // taken for an extension: "A.B:Job" stops at the colon and ext is appended.
    while (i >= 0 && path[i] != '.' && path[i] != ':')
        --i;
    // A name with neither a point nor a colon stays as it is.
    if (i < 0)
        return;
    if (path[i] == ':') {
        AppendString(path, ext);
    } else if (!keep) {
        CopyString(path + i, ext);
    } else {
        std::memmove(path + i, path + i + 1, len - i); // drops the point, keeps the terminator
        AppendString(path, ext);
    }
}

int CharacterBoundaryLength(char const* s, int maxBytes)
{
    if (maxBytes <= 0)
        return 0;
    // Looks one byte beyond the limit to tell a string that just fits from one that must be cut.
    int len = BoundedLength(s, maxBytes + 1);
    if (len <= maxBytes)
        return len;
    unsigned char const* u = reinterpret_cast<unsigned char const*>(s);
    if (!IsContinuation(u[maxBytes]))
        return maxBytes;
    // The byte after the cut continues a character: find its lead byte (at most
    // three steps back) and cut before it when the character runs past the cut.
    for (int back = 1; back <= 3 && maxBytes - back >= 0; ++back) {
        int lead = maxBytes - back;
        if (IsContinuation(u[lead]))
            continue;
        int need = SequenceLength(u[lead]);
        // The character needs more bytes than lie before the cut, so it is dropped whole. For 61
        // C3 A9 and maxBytes 2, the lead C3 is found at back = 1 and needs 2 bytes, which gives 1.
        // If need is not larger, the byte after the cut is a stray continuation and the cut stays
        // at maxBytes.
        if (need > back)
            return lead;
        break;
    }
    return maxBytes; // not valid UTF-8 here: cut bytewise
}

int CopyStringField(char* dst, char const* src, int fieldSize)
{
    if (fieldSize < 1)
        return 0;
    int len = CharacterBoundaryLength(src, fieldSize - 1);
    std::memmove(dst, src, len);
    dst[len] = 0;
    return len;
}

// ---- Number texts -----------------------------------------------------------

namespace {

// Writes the decimal digits of v, most significant first; returns the end.
char* WriteDigits(char* dst, unsigned long long v)
{
    char tmp[24];
    int n = 0;
    // The digits come out lowest first and are then copied in reverse. Testing at the end gives 0
    // its one digit; the largest 64-bit value has 20 digits, which fits tmp.
    do {
        tmp[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (n > 0)
        *dst++ = tmp[--n];
    *dst = 0;
    return dst;
}

char* WriteSigned(char* dst, long long v)
{
    if (v < 0) {
        *dst++ = '-';
        // Negate in unsigned arithmetic so the smallest value converts too.
        return WriteDigits(dst, 0ULL - static_cast<unsigned long long>(v));
    }
    return WriteDigits(dst, static_cast<unsigned long long>(v));
}

// Indexed by the number of decimals, so FormatDecimalN accepts 0 to 6.
constexpr long long kPowersOf10[] = {1, 10, 100, 1000, 10000, 100000, 1000000};

// Truncation toward zero of y to 64 bits, clamped where y lies outside the
// range (a plain conversion would be undefined there); NaN gives 0.
long long TruncateTo64(double y)
{
    if (std::isnan(y))
        return 0;
    // As a double this constant rounds up to 2^63, the first value that no longer fits, so >= is
    // needed.
    if (y >= 9223372036854775807.0)
        return 9223372036854775807LL;
    if (y <= -9223372036854775808.0)
        return static_cast<long long>(-9223372036854775807LL - 1);
    return static_cast<long long>(y);
}

void FormatDecimalN(char* dst, double x, int decimals, bool trim)
{
    // Half a unit of the last decimal, added away from zero before truncation. For 1.26 with one
    // decimal, (1.26 + 0.05) * 10 is about 13.1, v is 13 and the text "1.3".
    double r = 0.5 / static_cast<double>(kPowersOf10[decimals]);
    double scale = static_cast<double>(kPowersOf10[decimals]);
    double y = x >= 0 ? (x + r) * scale : (x - r) * scale;
    // The clamp applies to the scaled value, so with two decimals the largest text is
    // "92233720368547758.07".
    long long v = TruncateTo64(y);
    // Handled apart so that a small negative value gets no sign: -0.04 with one decimal scales to
    // about -0.9 and truncates to 0. NaN ends up here too.
    if (v == 0) {
        if (trim) {
            std::memcpy(dst, "0.0", 4);
            return;
        }
        *dst++ = '0';
        *dst++ = '.';
        for (int i = 0; i < decimals; ++i)
            *dst++ = '0';
        *dst = 0;
        return;
    }
    unsigned long long mag;
    if (v < 0) {
        *dst++ = '-';
        mag = 0ULL - static_cast<unsigned long long>(v);
    } else {
        mag = static_cast<unsigned long long>(v);
    }
    unsigned long long p = static_cast<unsigned long long>(kPowersOf10[decimals]);
    dst = WriteDigits(dst, mag / p);
    *dst++ = '.';
    unsigned long long frac = mag % p;
    // Filled from the back to a fixed width, which keeps leading zeros: a remainder of 5 with two
    // decimals becomes "05".
    for (int i = decimals - 1; i >= 0; --i) {
        dst[i] = static_cast<char>('0' + frac % 10);
        frac /= 10;
    }
    int end = decimals;
    if (trim) {
        while (end > 0 && dst[end - 1] == '0')
            --end;
        if (end == 0)
            --dst; // drop the bare point
    }
    dst[end] = 0;
}

// True with the integer when x is exactly a 32-bit integer.
bool IsInteger32(double x, int* out)
{
    // Written as a negated range test so that NaN fails as well. It must precede the cast, which
    // is undefined for values outside int.
    if (!(x >= -2147483648.0 && x <= 2147483647.0))
        return false;
    int i = static_cast<int>(x);
    if (static_cast<double>(i) != x)
        return false;
    *out = i;
    return true;
}

bool ParseHexDigits(char const* s, int count, unsigned* v)
{
    unsigned value = 0;
    for (int i = 0; i < count; ++i) {
        int d = HexDigitValue(s[i]); // a terminator is not a digit, so reading stops there
        if (d < 0)
            return false;
        value = (value << 4) | static_cast<unsigned>(d);
    }
    *v = value;
    return true;
}

} // namespace

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

void FormatInteger(char* dst, int value)
{
    WriteSigned(dst, value);
}

void FormatInteger64(char* dst, long long value)
{
    WriteSigned(dst, value);
}

void FormatUnsigned64(char* dst, unsigned long long value)
{
    WriteDigits(dst, value);
}

void FormatHex(char* dst, unsigned value)
{
    static char const kDigits[] = "0123456789ABCDEF";
    for (int i = 7; i >= 0; --i) {
        dst[i] = kDigits[value & 0xF];
        value >>= 4;
    }
    dst[8] = 0;
}

void FormatDecimal1(char* dst, double x) { FormatDecimalN(dst, x, 1, false); }
void FormatDecimal2(char* dst, double x) { FormatDecimalN(dst, x, 2, false); }
void FormatDecimal3(char* dst, double x) { FormatDecimalN(dst, x, 3, false); }
void FormatDecimal4(char* dst, double x) { FormatDecimalN(dst, x, 4, false); }
void FormatDecimal6(char* dst, double x, bool trim) { FormatDecimalN(dst, x, 6, trim); }

void FormatNumber(char* dst, double x)
{
    int i;
    // Tries the shortest form first: 7 gives "7", 2.5 gives "2.5" because 25 is an integer, and
    // 2.25 gives "2.25". Whole numbers outside the 32-bit range fail both tests and get two
    // decimals, as in "3000000000.00".
    if (IsInteger32(x, &i))
        FormatInteger(dst, i);
    else if (IsInteger32(x * 10, &i))
        FormatDecimal1(dst, x);
    else
        FormatDecimal2(dst, x);
}

bool ParseHex5(char const* s, int* v)
{
    unsigned value;
    // Five digits fill 20 bits, so the value fits an int and is not negative. Characters after the
    // fifth are not looked at.
    if (!ParseHexDigits(s, 5, &value))
        return false;
    *v = static_cast<int>(value);
    return true;
}

bool ParseHex8(char const* s, unsigned* v)
{
    return ParseHexDigits(s, 8, v);
}

// ---- Escaped 16-bit characters ------------------------------------------------

namespace {

constexpr unsigned char kEscape = 0x7F;

// The values follow the byte order of the alphabet: '-' is 0, '0' to '9' are 1 to 10, 'A' to 'Z'
// 11 to 36, '_' 37 and 'a' to 'z' 38 to 63.
int EscapeDigit(unsigned char c)
{
    if (c == '-')
        return 0;
    if (c >= '0' && c <= '9')
        return c - '0' + 1;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 11;
    if (c == '_')
        return 37;
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 38;
    return -1;
}

// Walks the text once. Returns false on a byte of 0x80 and up, an escape cut
// short or a digit outside the alphabet; else the number of code units and
// escapes found. With units, also writes them (the caller made sure they fit).
bool ScanEscapes(char const* s, int* unitCount, int* escapeCount, short* units)
{
    unsigned char const* p = reinterpret_cast<unsigned char const*>(s);
    int count = 0;
    int escapes = 0;
    while (*p != 0) {
        if (*p >= 0x80)
            return false;
        unsigned value = *p;
        if (*p == kEscape) {
            unsigned code = 0;
            for (int k = 1; k <= 3; ++k) {
                int d = EscapeDigit(p[k]); // a terminator is not a digit: stops here
                if (d < 0)
                    return false;
                code = (code << 6) | static_cast<unsigned>(d);
            }
            // Three digits carry 18 bits, of which the low 16 are kept. DEL followed by "-2d" has
            // the digits 0, 3 and 41, so the unit is 3 * 64 + 41 = 233, or U+00E9.
            value = code & 0xFFFF;
            p += 4;
            ++escapes;
        } else {
            ++p;
        }
        if (units != nullptr)
            units[count] = static_cast<short>(value);
        ++count;
    }
    if (units != nullptr)
        units[count] = 0;
    *unitCount = count;
    *escapeCount = escapes;
    return true;
}

} // namespace

bool HasEscapedCharacters(char const* s)
{
    int count, escapes;
    // The counts are set only when the scan succeeds, so its result must be tested first. A
    // malformed escape anywhere makes the answer false, even after a good one.
    return ScanEscapes(s, &count, &escapes, nullptr) && escapes > 0;
}

bool DecodeEscapedCharacters(char const* s, short* units)
{
    int count, escapes;
    // The first pass writes nothing, so a refused text leaves units untouched. The limit of 255
    // leaves one of the 256 places for the closing 0.
    if (!ScanEscapes(s, &count, &escapes, nullptr) || count > 255)
        return false;
    return ScanEscapes(s, &count, &escapes, units);
}

namespace {

void WarnMemoryExhausted()
{
    CWarningDialog::DisplayWarning(TranslateMessage("Memory exhaustion error"));
}

} // namespace

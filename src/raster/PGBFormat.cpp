/*
 * Finds and reads values in a PGB header text, converts band-table words and builds new header
 * text. Key lookups go through FindPGBTokens; the offset it gives is that of the key itself, so a
 * caller steps past the key before handing a cursor to the number readers, as PGBHeaderVersion
 * does. The free functions keep no state between calls. CPGBText does: each append reserves room
 * first, and one failure is remembered and makes later appends and Release fail, so a caller may
 * check once at the end.
 */
#include "raster/PGBFormat.h"

#include "foundation/Format.h"
#include "foundation/Strings.h"
#include "foundation/Tokens.h"

#include <climits>
#include <cstring>
#include <new>

namespace {

bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == 0; }

// Characters that end a name: white space and the PostScript delimiters.
bool EndsName(char c)
{
    switch (c) {
    case '(': case ')': case '<': case '>': case '[': case ']': case '{': case '}': case '/': case '%':
        return true;
    default:
        return IsWhite(c);
    }
}

// Bytes of the name that starts with the "/" at text[i] (the slash included).
int NameLength(char const* text, int i, int end)
{
    // Starts behind the slash, so the result is at least 1 even for a lone "/" and the scan in
    // FindPGBTokens keeps advancing.
    int j = i + 1;
    while (j < end && !EndsName(text[j]))
        ++j;
    return j - i;
}

// The position after the string literal whose "(" is at text[i] (end when
// it never closes): nested parentheses balance, a backslash escapes the
// next character.
int SkipString(char const* text, int i, int end)
{
    int depth = 0;
    for (; i < end; ++i) {
        char c = text[i];
        // The escaped character is stepped over unseen, so "(a\)b)" ends at its last parenthesis.
        // A backslash at the very end takes i past end, and the last return still gives end.
        if (c == '\\')
            ++i;
        else if (c == '(')
            ++depth;
        else if (c == ')' && --depth == 0)
            return i + 1;
    }
    return end;
}

} // namespace

void FindPGBTokens(char const* text, int from, int end, char const* const* tokens, int count, int* offsets)
{
    constexpr int kMostTokens = 64;
    for (int k = 0; k < count; ++k)
        offsets[k] = -1;
    if (count > kMostTokens || from < 0)
        return;
    int lengths[kMostTokens];
    for (int k = 0; k < count; ++k)
        lengths[k] = StringLength(tokens[k]);
    int pending = count;
    int i = from;
    while (i < end && pending > 0) {
        char c = text[i];
        if (c == '(') {
            i = SkipString(text, i, end);
            continue;
        }
        int step = 1;
        // The whole name is skipped after the comparison, so punctuation tokens are looked for
        // only between names.
        if (c == '/') {
            int n = NameLength(text, i, end);
            for (int k = 0; k < count; ++k)
                if (offsets[k] < 0 && tokens[k][0] == '/' && lengths[k] == n &&
                    std::memcmp(text + i, tokens[k], size_t(n)) == 0) {
                    offsets[k] = i;
                    --pending;
                }
            step = n;
        } else {
            for (int k = 0; k < count; ++k)
                if (offsets[k] < 0 && tokens[k][0] == c && tokens[k][0] != '/' && i + lengths[k] <= end &&
                    std::memcmp(text + i, tokens[k], size_t(lengths[k])) == 0) {
                    offsets[k] = i;
                    --pending;
                }
        }
        i += step;
    }
}

int FindPGBToken(char const* text, int from, int end, char const* token)
{
    int offset = -1;
    FindPGBTokens(text, from, end, &token, 1, &offset);
    return offset;
}

bool ReadPGBInteger(char** cursor, int64_t* value)
{
    // Leading white space is consumed even when the read then fails; on success the cursor stops
    // at the delimiter, not behind it.
    char* p = const_cast<char*>(SkipWhitespace(*cursor));
    *cursor = p;
    bool negative = *p == '-';
    if (negative)
        ++p;
    if (*p < '0' || *p > '9')
        return false;
    // Past 18 digits the value saturates: no header field is that large.
    constexpr int64_t kLimit = 999999999999999999ll;
    int64_t v = 0;
    bool huge = false;
    // The limit is tested before the multiplication: after 18 significant digits v is above
    // 99999999999999999, so a 19th sets huge instead of overflowing. The remaining digits are
    // still consumed to reach the delimiter.
    while (*p >= '0' && *p <= '9') {
        if (v > kLimit / 10)
            huge = true;
        else
            v = v * 10 + (*p - '0');
        ++p;
    }
    if (!IsTokenDelimiter(p))
        return false;
    if (huge)
        v = INT64_MAX;
    *value = negative ? -v : v;
    *cursor = p;
    return true;
}

bool ReadPGBIntegerArray(char** cursor, int64_t* values, int count)
{
    // Works on its own cursor, so a failed read leaves the caller's unmoved, though values may
    // already hold the first integers.
    char* p = const_cast<char*>(SkipWhitespace(*cursor));
    if (*p != '[' || count < 0)
        return false;
    ++p;
    for (int i = 0; i < count; ++i) {
        int64_t v = 0;
        if (!ReadPGBInteger(&p, &v))
            return false;
        if (values != nullptr)
            values[i] = v;
    }
    p = const_cast<char*>(SkipWhitespace(p));
    if (*p != ']')
        return false;
    *cursor = p + 1;
    return true;
}

int PGBHeaderVersion(char const* text, int length)
{
    static char const kKey[] = "/PageHeaderVersion";
    int at = FindPGBToken(text, 0, length, kKey);
    if (at < 0)
        return 0;
    // sizeof counts the terminator, hence the 1 taken off to land just behind the name. The number
    // is read without regard to length, so the text must be terminated.
    char* p = const_cast<char*>(text) + at + sizeof(kKey) - 1;
    int64_t v = 0;
    if (!ReadPGBInteger(&p, &v) || v <= 0 || v > INT_MAX)
        return -1;
    return int(v);
}

bool PGBBandFits(uint64_t offset, uint64_t bytes, bool wideOffsets)
{
    if (bytes > 0x7FFFFFFEu)
        return false;
    if (wideOffsets)
        return offset <= UINT64_MAX - bytes;
    // The offset is tested first so that the subtraction cannot wrap. A band of 0x100 bytes at
    // 0xFFFFFF00 ends exactly at 4 GiB and passes; one of 0x101 bytes does not.
    return offset <= 0x100000000ull && bytes <= 0x100000000ull - offset;
}

uint32_t LoadPGBWord(uint8_t const* p, bool highByteFirst)
{
    if (highByteFirst)
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | uint32_t(p[0]);
}

void StorePGBWord(uint8_t* p, uint32_t value, bool highByteFirst)
{
    if (highByteFirst) {
        p[0] = uint8_t(value >> 24);
        p[1] = uint8_t(value >> 16);
        p[2] = uint8_t(value >> 8);
        p[3] = uint8_t(value);
    } else {
        p[0] = uint8_t(value);
        p[1] = uint8_t(value >> 8);
        p[2] = uint8_t(value >> 16);
        p[3] = uint8_t(value >> 24);
    }
}

uint64_t LoadPGBOffset(uint8_t const* p, bool highByteFirst)
{
    // highByteFirst orders the bytes inside each word, not the two words: 0x100000002 stored high
    // byte first is 00 00 00 02 00 00 00 01.
    return uint64_t(LoadPGBWord(p + 4, highByteFirst)) << 32 | LoadPGBWord(p, highByteFirst);
}

void StorePGBOffset(uint8_t* p, uint64_t value, bool highByteFirst)
{
    StorePGBWord(p, uint32_t(value), highByteFirst);
    StorePGBWord(p + 4, uint32_t(value >> 32), highByteFirst);
}

void ExchangePGBUnitHalves(uint32_t* words, int64_t wordCount)
{
    for (int64_t i = 0; i + 1 < wordCount; i += 2) {
        uint32_t t = words[i];
        words[i] = words[i + 1];
        words[i + 1] = t;
    }
}

int64_t FindPGBBytes(char const* haystack, int64_t n, char const* needle, int m)
{
    if (m <= 0 || n < m)
        return -1;
    void const* at = memmem(haystack, size_t(n), needle, size_t(m));
    return at == nullptr ? -1 : static_cast<char const*>(at) - haystack;
}

// ---- CPGBText ------------------------------------------------------------------------

CPGBText::~CPGBText() { delete[] m_Text; }

// Makes room for more bytes and a terminator, so that after success m_Length + more is a valid
// index. The INT_MAX limit keeps every length within the int that FormatString is given.
bool CPGBText::Reserve(int64_t more)
{
    if (m_Failed)
        return false;
    if (more < 0 || m_Length + more + 1 > INT_MAX) {
        m_Failed = true;
        return false;
    }
    int64_t need = m_Length + more + 1;
    if (need <= m_Capacity)
        return true;
    // Doubling keeps copies rare: a need of 5000 gives 8192. Cutting the last doubling to INT_MAX
    // still suffices, since need was checked against that limit.
    int64_t capacity = m_Capacity < 4096 ? 4096 : m_Capacity;
    while (capacity < need)
        capacity *= 2;
    if (capacity > INT_MAX)
        capacity = INT_MAX;
    char* grown = new (std::nothrow) char[size_t(capacity)];
    if (grown == nullptr) {
        m_Failed = true;
        return false;
    }
    if (m_Length > 0)
        std::memcpy(grown, m_Text, size_t(m_Length));
    grown[m_Length] = 0;
    delete[] m_Text;
    m_Text = grown;
    m_Capacity = capacity;
    return true;
}

bool CPGBText::Append(char const* text, int64_t n)
{
    if (!Reserve(n))
        return false;
    // text must not point into this builder's own block, which Reserve may just have freed.
    if (n > 0)
        std::memcpy(m_Text + m_Length, text, size_t(n));
    m_Length += n;
    m_Text[m_Length] = 0;
    return true;
}

bool CPGBText::Append(char const* text) { return Append(text, StringLength(text)); }

bool CPGBText::AppendLine(char const* text) { return Append(text) && Append("\n", 1); }

bool CPGBText::AppendNumberLine(char const* prefix, int64_t value)
{
    char number[kNumberTextSize];
    FormatInteger64(number, value);
    return Append(prefix) && Append(" ", 1) && AppendLine(number);
}

bool CPGBText::AppendStringLine(char const* prefix, char const* value)
{
    if (value == nullptr)
        value = "";
    // Every byte escapes to at most two, plus the parentheses.
    int64_t room = int64_t(StringLength(prefix)) + 2 * int64_t(StringLength(value)) + 8;
    if (!Reserve(room))
        return false;
    // Unlike in printf, %p takes a string here and writes it in parentheses with escapes. The 8 in
    // room covers the blank, both parentheses, the line feed and the terminator.
    int n = FormatString(m_Text + m_Length, int(room), "%s %p\n", prefix, value);
    m_Length += n;
    return true;
}

bool CPGBText::AppendRealLine(char const* prefix, double value)
{
    int64_t room = int64_t(StringLength(prefix)) + kNumberTextSize + 4;
    if (!Reserve(room))
        return false;
    int n = FormatString(m_Text + m_Length, int(room), "%s %f\n", prefix, value);
    m_Length += n;
    return true;
}

char* CPGBText::Release()
{
    if (m_Failed) {
        delete[] m_Text;
        m_Text = nullptr;
        m_Length = m_Capacity = 0;
        return nullptr;
    }
    // An empty builder gets a block holding just the terminator, so null means failure, not an
    // empty text.
    if (!Reserve(0))
        return nullptr;
    char* text = m_Text;
    m_Text = nullptr;
    m_Length = m_Capacity = 0;
    return text;
}

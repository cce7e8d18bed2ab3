/*
 * Scanners that walk a zero-terminated text with a cursor and take one item per call. The
 * PostScript-style readers share a pattern: skip white space, store that position, scan with a
 * local pointer, and on success move the cursor past the item. The array reader is built on the
 * integer reader. Settings are looked up in two steps, FindIniSection to get past a header and
 * then FindIniKey to get past a key's "=", after which the value can be read at the cursor. Both
 * searches check the syntax of what they pass over, and malformed text ends them with false.
 */
#include "foundation/Tokens.h"

#include <cmath>
#include <cstring>

namespace {

constexpr int kTokenBufferSize = 256;

// Two separate buffers, so a string value and a hexadecimal value can be held at the same time.
char gStringToken[kTokenBufferSize];
char gHexStringToken[kTokenBufferSize];

bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n' || c == 0; }

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // The end of the text gives -1 as well, which lets ReadHexStringToken stop before it reads
    // past the terminator.
    return -1;
}

// White space and comments, repeatedly.
char const* SkipBlanksAndComments(char const* p)
{
    for (;;) {
        // A comment stops at its line end, which the next round takes as white space, so a run of
        // comment lines is passed one per round. The loop ends when a round moves nothing, as
        // happens at the end of the text.
        char const* q = SkipComment(SkipWhitespace(p));
        if (q == p)
            return p;
        p = q;
    }
}

// Length of a name at p: runs to "]" / "=" or white space (per `stop`), false
// when it holds one of `forbidden` or the end of the text.
bool ScanName(char const* p, char stop, char const* forbidden, int* length)
{
    int n = 0;
    // White space ends the name too, so the caller must skip blanks and test for the stop
    // character itself.
    while (p[n] != stop && !IsWhite(p[n])) {
        if (p[n] == 0 || std::strchr(forbidden, p[n]) != nullptr)
            return false;
        ++n;
    }
    *length = n;
    return true;
}

// Passes over one "key = value" pair at p (after blanks and comments): the
// position after the pair; false when malformed or
// when the value runs into the end of the text.
bool ScanPair(char const* p, char const** after)
{
    if (*p == ';' || *p == '=' || *p == ']' || IsWhite(*p) || *p == 0)
        return false;
    int n = 0;
    if (!ScanName(p, '=', "[];", &n))
        return false;
    char const* q = SkipWhitespace(p + n);
    if (*q != '=')
        return false;
    q = SkipWhitespace(q + 1);
    if (*q == 0 || *q == '[' || *q == ']' || *q == '=' || *q == ';')
        return false;
    // The value has at least one character and ends at white space, a header or a comment. In "a =
    // b c" the value is b, and c is then taken for the next key.
    while (!IsWhite(*q) && *q != '[' && *q != ';') {
        if (*q == 0)
            return false; // a value that runs into the end of the text
        if (*q == ']' || *q == '=')
            return false;
        ++q;
    }
    *after = q;
    return true;
}

} // namespace

char const* SkipWhitespace(char const* p)
{
    while (IsWhite(*p))
        ++p;
    return p;
}

bool IsTokenDelimiter(char const* p)
{
    char c = *p;
    return c == 0 || IsWhite(c) || c == '(' || c == '/' || c == '<' || c == '[' || c == ']';
}

char const* SkipComment(char const* p)
{
    if (*p != ';')
        return p;
    while (!IsLineEnd(*p))
        ++p;
    return p;
}

bool ReadStringToken(char** cursor, char** value)
{
    char* p = const_cast<char*>(SkipWhitespace(*cursor));
    *cursor = p;
    if (*p != '(')
        return false;
    ++p;
    // Counts the open inner parentheses. In "(a(b)c)" the ")" after b meets depth 1 and is kept as
    // text; the last one meets depth 0 and ends the string.
    int depth = 0;
    int n = 0;
    // Collected locally, so a failed read leaves the previous call's value in gStringToken intact.
    char out[kTokenBufferSize];
    for (;;) {
        char c = *p;
        if (c == ')' && depth == 0)
            break;
        if (c == 0)
            return false;
        ++p;
        int byte;
        if (c == '\\') {
            char e = *p;
            if (e == 0)
                return false;
            ++p;
            // A backslash before a line end joins the two lines and adds no byte; CR LF counts as
            // one line end.
            if (e == '\r') {
                if (*p == '\n')
                    ++p;
                continue;
            }
            if (e == '\n')
                continue;
            switch (e) {
            case 'b': byte = 0x08; break;
            case 'f': byte = 0x0C; break;
            case 'n': byte = '\n'; break;
            case 'r': byte = '\r'; break;
            case 't': byte = '\t'; break;
            default:
                if (e >= '0' && e <= '7') {
                    byte = e - '0';
                    // Up to two more octal digits follow the first: \101 goes 1, 8, 65 and gives
                    // "A". Three digits can reach 511, so the mask keeps the low eight bits.
                    for (int k = 0; k < 2 && *p >= '0' && *p <= '7'; ++k)
                        byte = byte * 8 + (*p++ - '0');
                    byte &= 0xFF;
                } else {
                    // Escaped parentheses and backslashes land here and stand for themselves. They
                    // bypass the depth count, so an escaped parenthesis needs no partner.
                    byte = static_cast<unsigned char>(e);
                }
            }
        } else {
            if (c == '(')
                ++depth;
            else if (c == ')')
                --depth;
            byte = static_cast<unsigned char>(c);
        }
        out[n++] = static_cast<char>(byte);
        // A 256th byte would leave no room for the terminator.
        if (n == kTokenBufferSize)
            return false;
    }
    *cursor = p + 1;
    std::memcpy(gStringToken, out, static_cast<size_t>(n));
    gStringToken[n] = 0;
    *value = gStringToken;
    return true;
}

bool ReadHexStringToken(char** cursor, char** value)
{
    char* p = const_cast<char*>(SkipWhitespace(*cursor));
    *cursor = p;
    if (*p != '<')
        return false;
    ++p;
    char out[kTokenBufferSize];
    for (int n = 0; n < kTokenBufferSize; ++n) {
        if (*p == '>') {
            *cursor = p + 1;
            std::memcpy(gHexStringToken, out, static_cast<size_t>(n));
            gHexStringToken[n] = 0;
            *value = gHexStringToken;
            return true;
        }
        // Digits must come in pairs without blanks: "<4A6F>" gives two bytes, while "<4A6>" fails
        // because ">" is no low digit.
        int hi = HexValue(p[0]);
        if (hi < 0)
            return false;
        int lo = HexValue(p[1]);
        if (lo < 0)
            return false;
        out[n] = static_cast<char>(hi * 16 + lo);
        p += 2;
    }
    return false;
}

bool ReadBooleanToken(char** cursor, char* flag)
{
    char* p = const_cast<char*>(SkipWhitespace(*cursor));
    *cursor = p;
    // A match means p + 4 is still within the text, at worst on the terminator. The delimiter test
    // turns down longer words such as "trueish".
    if (std::strncmp(p, "true", 4) == 0 && IsTokenDelimiter(p + 4)) {
        *flag = 1;
        *cursor = p + 4;
        return true;
    }
    if (std::strncmp(p, "false", 5) == 0 && IsTokenDelimiter(p + 5)) {
        *flag = 0;
        *cursor = p + 5;
        return true;
    }
    return false;
}

bool ReadIntegerToken(char** cursor, int* value)
{
    char* p = const_cast<char*>(SkipWhitespace(*cursor));
    *cursor = p;
    if (*p == 0)
        return false;
    int sign = 1;
    if (*p == '-') {
        sign = -1;
        ++p;
    }
    unsigned v = 0; // wraps like the 32-bit original, without undefined behaviour
    // Digits are optional: at "]" the loop reads nothing, the delimiter test passes and the result
    // is 0 with the cursor still at "]". ReadIntegerArrayToken relies on this for short arrays.
    while (IsDigit(*p))
        v = v * 10u + static_cast<unsigned>(*p++ - '0');
    // On failure the cursor shows the character that broke the number, the x in "12x".
    if (!IsTokenDelimiter(p)) {
        *cursor = p;
        return false;
    }
    *value = static_cast<int>(sign < 0 ? 0u - v : v);
    *cursor = p;
    return true;
}

bool ReadRealToken(char** cursor, double* value)
{
    char* p = const_cast<char*>(SkipWhitespace(*cursor));
    *cursor = p;
    if (*p == 0)
        return false;
    // Kept apart from the digits, because in "-0.5" the whole part is 0 and could not carry the
    // sign.
    double sign = 1.0;
    if (*p == '-') {
        sign = -1.0;
        ++p;
    }
    bool digits = false;
    unsigned whole = 0;
    while (IsDigit(*p)) {
        whole = whole * 10u + static_cast<unsigned>(*p++ - '0');
        digits = true;
    }
    double v = static_cast<double>(static_cast<int>(whole));
    if (*p == '.') {
        ++p;
        // The fraction digits are gathered as a whole number and divided once: ".75" gives s = 75
        // and d = 100.
        double s = 0.0, d = 1.0;
        while (IsDigit(*p)) {
            s = s * 10.0 + (*p++ - '0');
            d *= 10.0;
            digits = true;
        }
        v += s / d;
    }
    // A digit on either side of the point is enough, so ".5" and "5." pass but "." and "-" fail,
    // unlike in ReadIntegerToken.
    if (!digits)
        return false;
    if (*p == 'e' || *p == 'E') {
        ++p;
        int esign = 1;
        if (*p == '-') {
            esign = -1;
            ++p;
        }
        // Only "-" may precede the exponent digits: "1e5" is read, "1e+5" is refused.
        if (!IsDigit(*p))
            return false;
        unsigned e = 0;
        while (IsDigit(*p)) {
            e = e * 10u + static_cast<unsigned>(*p++ - '0');
            if (e > 100000u)
                e = 100000u; // beyond any double; keeps the count from wrapping
        }
        v *= std::pow(10.0, esign * static_cast<double>(e));
    }
    if (!IsTokenDelimiter(p))
        return false;
    *value = v * sign;
    *cursor = p;
    return true;
}

bool ReadIntegerArrayToken(char** cursor, int* values, int n)
{
    char* p = const_cast<char*>(SkipWhitespace(*cursor));
    *cursor = p;
    if (*p != '[')
        return false;
    p++;
    int tmp[64];
    // Up to 64 integers go through tmp, so a failure midway leaves values unchanged; longer arrays
    // are read straight into values.
    int* out = n <= 64 ? tmp : values;
    for (int i = 0; i < n; ++i) {
        // With n = 4, "[7 8]" gives 7, 8, 0, 0: the last two calls stop at "]" without moving.
        if (!ReadIntegerToken(&p, &out[i])) {
            *cursor = p;
            return false;
        }
    }
    p = const_cast<char*>(SkipWhitespace(p));
    // An array with more than n integers fails here, at the first one left over.
    if (*p != ']') {
        *cursor = p;
        return false;
    }
    if (out == tmp && n > 0)
        std::memcpy(values, tmp, sizeof(int) * static_cast<size_t>(n));
    *cursor = p + 1;
    return true;
}

bool ReadTextLine(char** cursor, char* line, int n)
{
    char* p = const_cast<char*>(SkipWhitespace(*cursor));
    *cursor = p;
    if (*p == 0)
        return false;
    int k = 0;
    while (!IsLineEnd(*p)) {
        if (k == n) {
            *cursor = p;
            return false;
        }
        line[k++] = *p++;
    }
    // A line of exactly n bytes has no room for the terminator, so with n = 4 "abc" fits and
    // "abcd" does not.
    if (k == n) {
        *cursor = p;
        return false;
    }
    line[k] = 0;
    *cursor = const_cast<char*>(SkipWhitespace(p));
    return true;
}

// The cursor must stand before a header, with only blanks and comments between. Started inside a
// section that has keys, the search fails at the first key, so begin from the top of the text. On
// failure the cursor stays put.
bool FindIniSection(unsigned char** cursor, char const* name)
{
    char const* p = reinterpret_cast<char const*>(*cursor);
    size_t nameLength = std::strlen(name);
    for (;;) {
        p = SkipBlanksAndComments(p);
        if (*p != '[')
            return false; // the end of the text, or a key line where a header belongs
        p = SkipWhitespace(p + 1);
        if (std::strncmp(p, name, nameLength) == 0) {
            char const* q = SkipWhitespace(p + nameLength);
            // The name must fill the whole header: a search for "ab" also matches the start of
            // "[abc]", but finds c here and goes on to pass that section over.
            if (*q == ']') {
                *cursor = reinterpret_cast<unsigned char*>(const_cast<char*>(q + 1));
                return true;
            }
        }
        // Another section: its header must be well formed.
        if (*p == 0 || *p == '[' || *p == ']' || *p == '=' || *p == ';' || IsWhite(*p))
            return false;
        int length = 0;
        if (!ScanName(p, ']', "[=;", &length))
            return false;
        char const* q = SkipWhitespace(p + length);
        if (*q != ']')
            return false;
        // Pass over its pairs up to the next header.
        p = q + 1;
        for (;;) {
            p = SkipBlanksAndComments(p);
            if (*p == 0)
                return false;
            if (*p == '[')
                break;
            char const* after;
            if (!ScanPair(p, &after))
                return false;
            p = after;
        }
    }
}

// After a match the cursor stands before the value. Search for each key with a fresh copy of the
// cursor FindIniSection gave, since a search started at a value would take that value for a key.
bool FindIniKey(unsigned char** cursor, char const* key)
{
    char const* p = reinterpret_cast<char const*>(*cursor);
    size_t keyLength = std::strlen(key);
    for (;;) {
        p = SkipBlanksAndComments(p);
        // The next header ends the search, so a key of a later section is not found.
        if (*p == 0 || *p == '[')
            return false;
        if (std::strncmp(p, key, keyLength) == 0) {
            char const* q = SkipWhitespace(p + keyLength);
            if (*q == '=') {
                *cursor = reinterpret_cast<unsigned char*>(const_cast<char*>(q + 1));
                return true;
            }
        }
        char const* after;
        if (!ScanPair(p, &after))
            return false;
        p = after;
    }
}

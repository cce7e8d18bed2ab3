#include "foundation/Format.h"

#include "foundation/BKWArray.h"
#include "foundation/Strings.h"

#include <cstring>

namespace {

// Output into a caller's buffer of known capacity. Once the text no longer
// fits, further output is dropped; Finish cuts back to a character boundary.
class BoundedWriter
{
public:
    BoundedWriter(char* buffer, int capacity) : fBuffer(buffer), fLimit(capacity - 1) {}

    void Put(char c)
    {
        if (fLength < fLimit)
            fBuffer[fLength++] = c;
        else
            fOverflow = true;
    }

    void Put(char const* s)
    {
        while (*s != 0)
            Put(*s++);
    }

    int Finish()
    {
        if (fOverflow) {
            // The byte that did not fit may have been the rest of a character.
            fBuffer[fLength] = 0;
            int len = fLength;
            while (len > 0 && (static_cast<unsigned char>(fBuffer[len - 1]) & 0xC0) == 0x80)
                --len;
            if (len > 0 && static_cast<unsigned char>(fBuffer[len - 1]) >= 0xC0) {
                // A lead byte: keep its character only when it is complete.
                unsigned char lead = static_cast<unsigned char>(fBuffer[len - 1]);
                int need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
                if (fLength - (len - 1) < need)
                    fLength = len - 1;
            }
        }
        fBuffer[fLength] = 0;
        return fLength;
    }

private:
    char* fBuffer;
    int fLimit;
    int fLength = 0;
    bool fOverflow = false;
};

// Marks the "(" of s that open a group which closes. A "(" closes exactly when
// an unmatched ")" follows it, which one right-to-left pass finds.
void MarkClosingGroups(char const* s, int len, unsigned char* closes)
{
    int pending = 0;
    for (int i = len - 1; i >= 0; --i) {
        closes[i] = 0;
        if (s[i] == ')') {
            ++pending;
        } else if (s[i] == '(' && pending > 0) {
            closes[i] = 1;
            --pending;
        }
    }
}

void PutOctalEscape(BoundedWriter& out, char c)
{
    unsigned char const u = static_cast<unsigned char>(c);
    char const escape[] = {'\\', static_cast<char>('0' + (u >> 6)), static_cast<char>('0' + ((u >> 3) & 7)),
                           static_cast<char>('0' + (u & 7)), 0};
    out.Put(escape);
}

// Conversion p: the string as a parenthesised token. Parentheses of a balanced
// group go unescaped; the others get a backslash so the token reader does not
// take them for the token's own.
void PutStringToken(BoundedWriter& out, char const* s)
{
    int len = StringLength(s);
    // The group test is linear with a mark per byte; without memory for the
    // marks it falls back to measuring each group, which is quadratic only on
    // long runs of unclosed "(".
    unsigned char* closes = len > 0 ? static_cast<unsigned char*>(BKWAllocateBlock(len)) : nullptr;
    if (closes != nullptr)
        MarkClosingGroups(s, len, closes);

    out.Put('(');
    int open = 0; // parentheses of the current group still to be written unescaped
    for (int i = 0; i < len; ++i) {
        char c = s[i];
        switch (c) {
        case '\r': out.Put("\\r"); break;
        case '\n': out.Put("\\n"); break;
        case '\t': out.Put("\\t"); break;
        case '\\': out.Put("\\\\"); break;
        case '(':
        case ')':
            if (open == 0 && c == '(') {
                if (closes != nullptr)
                    open = closes[i] ? BalancedGroupLength(s + i) : 0;
                else
                    open = BalancedGroupLength(s + i);
            }
            if (open > 0) {
                --open;
                out.Put(c);
            } else {
                out.Put('\\');
                out.Put(c);
            }
            break;
        default:
            // Control characters go as octal escapes: a channel to a RIP may
            // take one of them (Ctrl-D) for the end of the job.
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                PutOctalEscape(out, c);
            else
                out.Put(c);
        }
    }
    out.Put(')');
    BKWFreeBlock(closes);
}

inline unsigned char FoldLetter(unsigned char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

inline bool Same(unsigned char t, unsigned char p, bool caseSensitive)
{
    return caseSensitive ? t == p : FoldLetter(t) == FoldLetter(p);
}

} // namespace

int FormatStringV(char* buffer, int capacity, char const* format, va_list args)
{
    if (buffer == nullptr || capacity < 1)
        return 0;
    BoundedWriter out(buffer, capacity);
    char number[kNumberTextSize];
    for (char const* f = format; *f != 0; ++f) {
        if (*f != '%') {
            out.Put(*f);
            continue;
        }
        char c = *++f;
        if (c == 0)
            break; // a lone "%" at the end writes nothing
        int width = 0;
        if (c == '0' && f[1] >= '1' && f[1] <= '9') {
            char letter = static_cast<char>(FoldLetter(static_cast<unsigned char>(f[2])));
            if (letter == 'D' || letter == 'I' || letter == 'X') {
                width = f[1] - '0';
                f += 2;
                c = *f;
            }
        }
        switch (FoldLetter(static_cast<unsigned char>(c))) {
        case '%':
            out.Put('%');
            break;
        case 'C':
            out.Put(static_cast<char>(va_arg(args, int)));
            break;
        case 'D':
        case 'I': {
            FormatInteger(number, va_arg(args, int));
            int len = StringLength(number);
            // Zeros go after a minus sign, up to width characters in all.
            char const* digits = number;
            if (*digits == '-') {
                out.Put('-');
                ++digits;
            }
            for (int k = len; k < width; ++k)
                out.Put('0');
            out.Put(digits);
            break;
        }
        case 'X':
            FormatHex(number, va_arg(args, unsigned));
            out.Put(number);
            break;
        case 'F':
            FormatDecimal6(number, va_arg(args, double), true);
            out.Put(number);
            break;
        case 'S': {
            char const* s = va_arg(args, char const*);
            out.Put(s != nullptr ? s : "");
            break;
        }
        case 'P': {
            char const* s = va_arg(args, char const*);
            PutStringToken(out, s != nullptr ? s : "");
            break;
        }
        default:
            break; // unknown conversion: dropped with its percent sign
        }
    }
    return out.Finish();
}

int FormatString(char* buffer, int capacity, char const* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = FormatStringV(buffer, capacity, format, args);
    va_end(args);
    return n;
}

char* MakeNumberedName(char* buffer, int capacity, char const* name, int n)
{
    FormatString(buffer, capacity, "%s (%d)", name, n);
    return buffer;
}

int BalancedGroupLength(char const* text)
{
    int depth = 0;
    int closing = 0;
    for (char const* p = text; *p != 0; ++p) {
        if (*p == '(') {
            ++depth;
        } else if (*p == ')') {
            ++closing;
            if (--depth == 0)
                return 2 * closing;
        }
    }
    return 0;
}

bool MatchWildcard(unsigned char const* text, unsigned char const* pattern, bool caseSensitive)
{
    // Iterative matching with one backtrack point: on a mismatch, the last "*"
    // takes one more character. Only the last "*" ever needs to move, so the
    // work is bounded by text length x pattern length.
    unsigned char const* t = text;
    unsigned char const* p = pattern;
    unsigned char const* starPattern = nullptr; // pattern just after the last "*"
    unsigned char const* starText = nullptr;    // where that "*" run's text began
    while (*t != 0) {
        if (*p == '*') {
            while (*p == '*')
                ++p;
            if (*p == 0)
                return true;
            starPattern = p;
            starText = t;
        } else if (*p != 0 && (*p == '?' || Same(*t, *p, caseSensitive))) {
            ++p;
            ++t;
        } else if (starPattern != nullptr) {
            p = starPattern;
            t = ++starText;
        } else {
            return false;
        }
    }
    while (*p == '*')
        ++p;
    return *p == 0;
}

#include "foundation/TextEncoding.h"

namespace {

void AppendCodePoint(std::string* out, unsigned cp)
{
    if (cp < 0x80) {
        *out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out += static_cast<char>(0xC0 | (cp >> 6));
        *out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out += static_cast<char>(0xE0 | (cp >> 12));
        *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out += static_cast<char>(0xF0 | (cp >> 18));
        *out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decodes one UTF-8 character at *p; false when malformed.
bool NextCodePoint(const unsigned char** p, unsigned* cp)
{
    const unsigned char* s = *p;
    int extra;
    unsigned value;
    if (*s < 0x80) {
        value = *s;
        extra = 0;
    } else if ((*s & 0xE0) == 0xC0) {
        value = *s & 0x1Fu;
        extra = 1;
    } else if ((*s & 0xF0) == 0xE0) {
        value = *s & 0x0Fu;
        extra = 2;
    } else if ((*s & 0xF8) == 0xF0) {
        value = *s & 0x07u;
        extra = 3;
    } else {
        return false;
    }
    ++s;
    for (int i = 0; i < extra; ++i, ++s) {
        if ((*s & 0xC0) != 0x80)
            return false;
        value = (value << 6) | (*s & 0x3Fu);
    }
    static const unsigned kMinimum[4] = {0, 0x80, 0x800, 0x10000};
    if (value < kMinimum[extra] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return false;
    *p = s;
    *cp = value;
    return true;
}

} // namespace

bool UTF16ToUTF8(const uint16_t* units, int count, std::string* out)
{
    for (int i = 0; i < count; ++i) {
        unsigned cp = units[i];
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i + 1 >= count || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF)
                return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[++i] - 0xDC00u);
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return false;
        }
        AppendCodePoint(out, cp);
    }
    return true;
}

bool UTF8ToUTF16(const char* text, uint16_t* units, int maxUnits, int* count)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    int n = 0;
    while (*p != 0) {
        unsigned cp;
        if (!NextCodePoint(&p, &cp))
            return false;
        if (cp >= 0x10000) {
            if (n + 2 > maxUnits)
                return false;
            cp -= 0x10000;
            units[n++] = static_cast<uint16_t>(0xD800 + (cp >> 10));
            units[n++] = static_cast<uint16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            if (n + 1 > maxUnits)
                return false;
            units[n++] = static_cast<uint16_t>(cp);
        }
    }
    *count = n;
    return true;
}

bool IsValidUTF8(const char* text)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    unsigned cp;
    while (*p != 0)
        if (!NextCodePoint(&p, &cp))
            return false;
    return true;
}

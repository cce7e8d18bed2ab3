/*
 * Converts between UTF-8, UTF-16, Mac Roman and ISO-8859-1 by way of single code points. Output in
 * UTF-8 is built by AppendCodePoint, which checks nothing, so its callers must pass valid code
 * points. Input in UTF-8 is decoded twice over under the same rules: NextCodePoint walks
 * zero-terminated text, and DecodeUTF8 works on a counted range in which zero bytes are ordinary
 * characters. The functions that build strings append to what the string already holds.
 */
#include "foundation/TextEncoding.h"

#include <cstddef>

namespace {

void AppendCodePoint(std::string* out, unsigned cp)
{
    // Each length takes the lead byte's marker plus 6 bits per following byte. U+00E9 becomes C3
    // A9, and U+20AC becomes E2 82 AC.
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
    // Works on a copy of the pointer, so *p and *cp change only on success.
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
        // The terminator is not a continuation byte either, so a character cut short at the end of
        // the text fails here before anything behind it is read.
        if ((*s & 0xC0) != 0x80)
            return false;
        value = (value << 6) | (*s & 0x3Fu);
    }
    static const unsigned kMinimum[4] = {0, 0x80, 0x800, 0x10000};
    // The minimum for each length rejects overlong forms: C1 81 would decode to 0x41, below the
    // 0x80 that two bytes must reach.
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
            // Each half carries 10 bits above U+FFFF, and ++i consumes the second half. D83D DE00
            // gives 0x10000 + 0xF400 + 0x200 = U+1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[++i] - 0xDC00u);
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            // A low half without a high half before it. Characters converted before a failure
            // remain in *out.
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
            // Both halves must fit, so a pair is not split at the limit. On failure, units may
            // already hold the earlier characters, while *count is unchanged.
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

bool IsValidUTF8(const char* text, size_t n)
{
    uint32_t cp;
    for (size_t i = 0; i < n;) {
        int length = DecodeUTF8(text + i, n - i, &cp);
        // Must return here: a length of 0 would leave i in place and the loop would not end.
        if (length == 0)
            return false;
        i += static_cast<size_t>(length);
    }
    return true;
}

int DecodeUTF8(const char* text, size_t n, uint32_t* cp)
{
    if (n == 0)
        return 0;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    int extra;
    uint32_t value;
    if (s[0] < 0x80) {
        *cp = s[0];
        return 1;
    } else if ((s[0] & 0xE0) == 0xC0) {
        value = s[0] & 0x1Fu;
        extra = 1;
    } else if ((s[0] & 0xF0) == 0xE0) {
        value = s[0] & 0x0Fu;
        extra = 2;
    } else if ((s[0] & 0xF8) == 0xF0) {
        value = s[0] & 0x07u;
        extra = 3;
    } else {
        return 0;
    }
    // Checked before the following bytes are read, since a counted range may have no terminator to
    // stop at. E2 82 with n = 2 needs two more bytes after the lead and gives 0.
    if (static_cast<size_t>(extra) >= n)
        return 0;
    for (int i = 1; i <= extra; ++i) {
        if ((s[i] & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (s[i] & 0x3Fu);
    }
    static const uint32_t kMinimum[4] = {0, 0x80, 0x800, 0x10000};
    if (value < kMinimum[extra] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    *cp = value;
    return extra + 1;
}

void AppendUTF8(uint32_t cp, std::string* out)
{
    // Keeps out values AppendCodePoint would encode without complaint; U+0000 would put a zero
    // byte into the string.
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return;
    AppendCodePoint(out, cp);
}

uint32_t MacRomanCharacter(unsigned char c)
{
    // Apple's mapping of the upper half (0xDB is the euro sign since Mac OS 8.5).
    static const uint16_t kUpper[128] = {
        0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, // 0x80
        0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,
        0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, // 0x90
        0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,
        0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF, // 0xA0
        0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
        0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211, // 0xB0
        0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8,
        0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, // 0xC0
        0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,
        0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, // 0xD0
        0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
        0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1, // 0xE0
        0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,
        0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC, // 0xF0
        0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
    };
    // The table starts at 0x80, hence the offset: 0x8E reads entry 14, U+00E9. No entry is a
    // surrogate, so the results can go straight to AppendCodePoint.
    return c < 0x80 ? c : kUpper[c - 0x80];
}

void MacRomanToUTF8(const char* text, size_t n, std::string* out)
{
    for (size_t i = 0; i < n; ++i)
        AppendCodePoint(out, MacRomanCharacter(static_cast<unsigned char>(text[i])));
}

void Latin1ToUTF8(const char* text, size_t n, std::string* out)
{
    // An ISO-8859-1 byte equals its code point. The cast to unsigned char matters where char is
    // signed: 0xE9 would otherwise widen to 0xFFFFFFE9 and be written as a four-byte sequence.
    for (size_t i = 0; i < n; ++i)
        AppendCodePoint(out, static_cast<unsigned char>(text[i]));
}

#include "foundation/ScriptText.h"

#include "foundation/TextEncoding.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace {

constexpr char kEscape = 127;
constexpr char kEscapeAlphabet[] = "-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";

// Index of c in the escape alphabet, -1 when it is not one of its characters.
int EscapeDigit(char c)
{
    if (c == '-')
        return 0;
    if (c >= '0' && c <= '9')
        return 1 + (c - '0');
    if (c >= 'A' && c <= 'Z')
        return 11 + (c - 'A');
    if (c == '_')
        return 37;
    if (c >= 'a' && c <= 'z')
        return 38 + (c - 'a');
    return -1;
}

static_assert(sizeof kEscapeAlphabet == 65, "64 characters and the terminator");

// Converts the whole of `in` from one character set to another; false on a
// byte sequence the source set does not have, a character the target set
// does not have, or an incomplete sequence at the end.
bool Convert(char const* from, char const* to, std::string const& in, std::string* out)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    std::string result;
    result.resize(in.size() * 4 + 16);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    size_t done = 0;
    bool flushed = false;
    bool ok = true;
    while (!flushed) {
        char* dst = result.data() + done;
        size_t dstLeft = result.size() - done;
        // Once the input is through, one call with no input ends any shift state.
        bool flushing = srcLeft == 0;
        size_t rc = flushing ? iconv(cd, nullptr, nullptr, &dst, &dstLeft) : iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        done = result.size() - dstLeft;
        if (rc != static_cast<size_t>(-1)) {
            flushed = flushing;
            continue;
        }
        if (errno != E2BIG) { // EILSEQ or EINVAL
            ok = false;
            break;
        }
        result.resize(result.size() * 2);
    }
    iconv_close(cd);
    if (!ok)
        return false;
    result.resize(done);
    *out = std::move(result);
    return true;
}

// UTF-8 text through the script's character set and back: the characters the
// set holds, in UTF-8; false when one is missing from it.
bool ThroughScript(std::string const& utf8, int script, std::string* out)
{
    char const* set = ScriptCharacterSet(script);
    if (set == nullptr)
        return false;
    std::string scripted, back;
    if (!Convert("UTF-8", set, utf8, &scripted) || !Convert(set, "UTF-8", scripted, &back))
        return false;
    *out = std::move(back);
    return true;
}

void AppendUTF8(std::string* out, unsigned cp)
{
    if (cp < 0x80) {
        out->push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// The escaped name decoded into UTF-8; false for a malformed escape, a byte
// outside 7-bit ASCII, a code point of 0 or a surrogate.
bool DecodeEscapedName(char const* text, std::string* out)
{
    std::string decoded;
    for (char const* p = text; *p != 0; ++p) {
        if (static_cast<unsigned char>(*p) > 127)
            return false;
        if (*p != kEscape) {
            decoded.push_back(*p);
            continue;
        }
        unsigned cp = 0;
        for (int k = 1; k <= 3; ++k) {
            int digit = EscapeDigit(p[k]); // the terminator is no digit: never read past it
            if (digit < 0)
                return false;
            cp = (cp << 6) | static_cast<unsigned>(digit);
        }
        if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        AppendUTF8(&decoded, cp);
        p += 3;
    }
    *out = std::move(decoded);
    return true;
}

} // namespace

char const* ScriptCharacterSet(int script)
{
    switch (script) {
        case 0:
            return "MACINTOSH";
        case 1:
            return "CP932";
        case 2:
            return "BIG5";
        case 3:
            return "EUC-KR";
        case 7:
            return "MAC-CYRILLIC";
        case 25:
            return "GB2312";
        case 29:
            return "MAC-CENTRALEUROPE";
        default:
            return nullptr;
    }
}

bool IsEscapedUnicodeName(char const* text)
{
    if (text == nullptr)
        return false;
    bool escaped = false;
    for (char const* p = text; *p != 0; ++p) {
        if (static_cast<unsigned char>(*p) > 127)
            return false;
        if (*p != kEscape)
            continue;
        for (int k = 1; k <= 3; ++k)
            if (EscapeDigit(p[k]) < 0)
                return false;
        escaped = true;
        p += 3;
    }
    return escaped;
}

bool EscapedNameToText(char const* text, int script, std::string* out)
{
    std::string decoded;
    return text != nullptr && DecodeEscapedName(text, &decoded) && ThroughScript(decoded, script, out);
}

bool UTF8ToText(char const* text, int script, std::string* out)
{
    return text != nullptr && IsValidUTF8(text) && ThroughScript(text, script, out);
}

bool ScriptTextToUTF8(char const* text, int script, std::string* out)
{
    char const* set = ScriptCharacterSet(script);
    if (text == nullptr || set == nullptr)
        return false;
    return Convert(set, "UTF-8", text, out);
}

bool UTF8ToScriptText(char const* text, int script, std::string* out)
{
    if (text == nullptr || !IsValidUTF8(text))
        return false;
    bool ascii = true;
    for (char const* p = text; *p != 0 && ascii; ++p)
        ascii = static_cast<unsigned char>(*p) < 128;
    if (ascii) {
        *out = text; // the same bytes in every script's set
        return true;
    }
    char const* set = ScriptCharacterSet(script);
    return set != nullptr && Convert("UTF-8", set, text, out);
}

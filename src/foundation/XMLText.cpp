// Characters and names as XML 1.0 allows them, shared by the reader and the
// writer so that whatever one takes the other writes back the same.
#include "foundation/TextEncoding.h"
#include "foundation/XMLText.h"

#include <cstdint>

namespace {

constexpr uint32_t kReplacement = 0xFFFD;

bool IsXMLChar(uint32_t cp)
{
    if (cp < 0x20)
        return cp == 0x09 || cp == 0x0A || cp == 0x0D;
    return cp != 0xFFFE && cp != 0xFFFF;
}

bool IsNameStart(uint32_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' ||
           (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
           (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) ||
           (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
           (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(uint32_t c)
{
    return IsNameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

} // namespace

bool XMLIsClean(char const* text, std::size_t n)
{
    for (std::size_t i = 0; i < n;) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // ASCII from 0x20 to 0x7F is one byte and allowed as it stands, so such text passes
        // without being decoded.
        if (c >= 0x20 && c < 0x80) {
            ++i;
            continue;
        }
        uint32_t cp;
        int length = DecodeUTF8(text + i, n - i, &cp);
        // The length is tested first, because a failed decode leaves no code point to judge.
        if (length == 0 || !IsXMLChar(cp))
            return false;
        i += static_cast<std::size_t>(length);
    }
    return true;
}

void XMLCleanText(char const* text, std::size_t n, std::string* out)
{
    // One malformed byte puts the whole text through Mac Roman, including sequences that were
    // well-formed UTF-8. A lone 0x8E, for instance, becomes the two bytes of U+00E9. The nested
    // call then still replaces characters XML does not allow.
    if (!IsValidUTF8(text, n)) {
        std::string roman;
        MacRomanToUTF8(text, n, &roman);
        XMLCleanText(roman.data(), roman.size(), out);
        return;
    }
    out->reserve(out->size() + n);
    for (std::size_t i = 0; i < n;) {
        uint32_t cp;
        // The length needs no test here since the whole text has passed IsValidUTF8; a length of 0
        // would keep the loop on the same byte. A control byte grows from one byte to the three of
        // U+FFFD, so the reserve above is only a first estimate.
        int length = DecodeUTF8(text + i, n - i, &cp);
        if (IsXMLChar(cp))
            out->append(text + i, static_cast<std::size_t>(length));
        else
            AppendUTF8(kReplacement, out);
        i += static_cast<std::size_t>(length);
    }
}

bool XMLIsName(char const* name, std::size_t n)
{
    if (n == 0)
        return false;
    for (std::size_t i = 0; i < n;) {
        uint32_t cp;
        int length = DecodeUTF8(name + i, n - i, &cp);
        // The first character has the narrower set: "a-1" is a name, "-a1" is not.
        if (length == 0 || !(i == 0 ? IsNameStart(cp) : IsNameChar(cp)))
            return false;
        i += static_cast<std::size_t>(length);
    }
    return true;
}

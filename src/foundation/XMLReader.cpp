// Lenient XML reader: elements, double-quoted attributes, text before the
// first child element and processing instructions between root elements.
// Comments, document type declarations and CDATA sections make the read fail.
#include "foundation/FileIO.h"
#include "foundation/XML.h"
#include "foundation/XMLText.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

bool IsNameStop(char c)
{
    return c == 0 || XMLIsSpace(c) || c == '/' || c == '<' || c == '>';
}

// Appends the UTF-8 form of a code point; false for values that are no
// character (0, surrogates, beyond U+10FFFF).
bool PutUTF8(unsigned long cp, char*& out)
{
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return false;
    if (cp < 0x80) {
        *out++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out++ = static_cast<char>(0xC0 | (cp >> 6));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (cp >> 12));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (cp >> 18));
        *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return true;
}

// Decodes the reference whose name lies between "&" and ";" (exclusive).
// Every reference is at least as long as what it stands for, so decoding in
// a buffer of the source's size never overflows.
bool DecodeReference(char const* name, std::size_t n, char*& out)
{
    struct Entity {
        char const* name;
        char ch;
    };
    static constexpr Entity kEntities[] = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''},
    };
    for (Entity const& e : kEntities) {
        if (std::strlen(e.name) == n && std::memcmp(e.name, name, n) == 0) {
            *out++ = e.ch;
            return true;
        }
    }
    if (n < 2 || name[0] != '#')
        return false;
    bool hex = name[1] == 'x' || name[1] == 'X';
    std::size_t i = hex ? 2 : 1;
    if (i >= n)
        return false;
    unsigned long cp = 0;
    for (; i < n; ++i) {
        char c = name[i];
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (hex && c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return false;
        cp = cp * (hex ? 16 : 10) + digit;
        if (cp > 0x10FFFF)
            return false;
    }
    return PutUTF8(cp, out);
}

// Longest reference name we look for between "&" and ";" ("#x10FFFF" and
// "#1114111" are the longest valid ones).
constexpr std::size_t kMaxReference = 10;

} // namespace

char* XMLDecodeCopy(char const* text, std::size_t n)
{
    char* copy = static_cast<char*>(BKWAllocateBlock(n + 1));
    if (copy == nullptr)
        return nullptr;
    char* out = copy;
    std::size_t i = 0;
    while (i < n) {
        if (text[i] == '&') {
            std::size_t j = i + 1;
            while (j < n && j - i <= kMaxReference + 1 && text[j] != ';' && text[j] != '&')
                ++j;
            if (j < n && text[j] == ';' && DecodeReference(text + i + 1, j - i - 1, out)) {
                i = j + 1;
                continue;
            }
        }
        *out++ = text[i++];
    }
    *out = 0;
    return copy;
}

bool CXMLValue::ParseValue(char** cursor, char stop)
{
    char* start = *cursor;
    char* p = start;
    while (*p != 0 && *p != stop)
        ++p;
    if (*p == 0)
        return false;
    char* copy = XMLDecodeCopy(start, static_cast<std::size_t>(p - start));
    if (copy == nullptr)
        return false;
    BKWFreeBlock(m_Value);
    m_Value = copy;
    *cursor = p;
    return true;
}

namespace {

// Copies [begin, end) as a name (names are taken as written).
char* CopyName(char const* begin, char const* end)
{
    std::size_t n = static_cast<std::size_t>(end - begin);
    char* copy = static_cast<char*>(BKWAllocateBlock(n + 1));
    if (copy != nullptr) {
        std::memcpy(copy, begin, n);
        copy[n] = 0;
    }
    return copy;
}

template <typename T>
bool StoreName(T* object, char const* begin, char const* end)
{
    char* name = CopyName(begin, end);
    if (name == nullptr)
        return false;
    bool ok = object->SetName(name);
    BKWFreeBlock(name);
    return ok;
}

} // namespace

bool CParamValuePair::Parse(char** cursor)
{
    char* p = *cursor;
    XMLSkipSpace(p);
    if (*p == 0 || *p == '<' || *p == '>')
        return false;
    char* name = p;
    while (*p != 0 && *p != '=' && *p != '<' && *p != '>')
        ++p;
    if (*p != '=')
        return false;
    if (!StoreName(this, name, p))
        return false;
    ++p;
    while (*p != 0 && *p != '"' && *p != '<' && *p != '>')
        ++p;
    if (*p != '"')
        return false;
    ++p;
    if (!ParseValue(&p, '"'))
        return false;
    *cursor = p + 1;
    return true;
}

bool CXMLTag::AtTagStart(char** cursor)
{
    char* p = *cursor;
    XMLSkipSpace(p);
    if (*p != '<') {
        *cursor = p;
        return false;
    }
    ++p;
    XMLSkipSpace(p);
    *cursor = p;
    return !IsNameStop(*p);
}

namespace {

// Skips white space, the character c and the white space after it; false
// (p where c was expected) when c does not follow.
bool Expect(char*& p, char c)
{
    XMLSkipSpace(p);
    if (*p != c)
        return false;
    ++p;
    XMLSkipSpace(p);
    return true;
}

} // namespace

bool CXMLTag::ParseEndTag(char const* name, char** cursor)
{
    char* p = *cursor;
    if (!Expect(p, '<') || !Expect(p, '/'))
        return false;
    char* start = p;
    while (*p != 0 && !XMLIsSpace(*p) && *p != '<' && *p != '>')
        ++p;
    if (*p == 0 || *p == '<' || name == nullptr)
        return false;
    std::size_t n = static_cast<std::size_t>(p - start);
    if (std::strlen(name) != n || std::memcmp(name, start, n) != 0)
        return false;
    XMLSkipSpace(p);
    if (*p != '>')
        return false;
    *cursor = p + 1;
    return true;
}

bool CXMLTag::Parse(char** cursor)
{
    // The walk recurses once per level: refuse what would run the stack dry.
    if (m_Level > kXMLMaxDepth)
        return false;
    char* p = *cursor;
    if (!Expect(p, '<') || *p == 0 || *p == '<' || *p == '>')
        return false;
    if (*p == '/') {
        m_EndTag = 1;
        ++p;
        XMLSkipSpace(p);
        if (*p == 0 || *p == '<' || *p == '>')
            return false;
    }
    char* name = p;
    while (!IsNameStop(*p))
        ++p;
    if (*p == 0 || *p == '<')
        return false;
    if (!StoreName(this, name, p))
        return false;

    if (m_EndTag != 0) {
        XMLSkipSpace(p);
        if (*p != '>')
            return false;
        *cursor = p + 1;
        return true;
    }

    for (;;) {
        XMLSkipSpace(p);
        if (*p == 0 || *p == '<')
            return false;
        if (*p == '/') {
            ++p;
            XMLSkipSpace(p);
            if (*p == 0 || *p == '<')
                return false;
            *cursor = p + 1; // the character after "/" is taken whatever it is
            return true;
        }
        if (*p == '>') {
            ++p;
            break;
        }
        auto* pair = new (std::nothrow) CParamValuePair;
        if (pair == nullptr)
            return false;
        if (!pair->Parse(&p) || m_Params.Add(pair) < 0) {
            delete pair;
            return false;
        }
    }

    XMLSkipSpace(p);
    if (*p != 0 && *p != '<' && *p != '>') {
        if (!ParseValue(&p, '<'))
            return false;
    }
    char* q = p;
    if (ParseEndTag(m_Name, &q)) {
        *cursor = q;
        return true;
    }

    for (;;) {
        XMLSkipSpace(p);
        if (*p == 0 || *p == '>')
            return false;
        auto* child = new (std::nothrow) CXMLTag(m_Level + 1);
        if (child == nullptr)
            return false;
        if (!child->Parse(&p)) {
            delete child;
            return false;
        }
        if (child->IsEndTagOf(this)) {
            delete child;
            *cursor = p;
            return true;
        }
        if (m_Tags.Add(child) < 0) {
            delete child;
            return false;
        }
    }
}

void CXMLFile::SkipDeclaration(char** cursor)
{
    char* p = *cursor;
    XMLSkipSpace(p);
    if (p[0] == '<' && p[1] == '?') {
        char* end = std::strstr(p + 2, "?>");
        p = end != nullptr ? end + 2 : p + std::strlen(p);
        XMLSkipSpace(p);
    }
    *cursor = p;
}

bool CXMLFile::Parse(char* text)
{
    if (text == nullptr)
        return false;
    char* p = text;
    for (;;) {
        // Any number of processing instructions may stand between roots.
        char* before;
        do {
            before = p;
            SkipDeclaration(&p);
        } while (p != before);
        if (*p == 0)
            return true;
        if (*p != '<')
            return false;
        auto* tag = new (std::nothrow) CXMLTag(0);
        if (tag == nullptr)
            return false;
        if (!tag->Parse(&p) || m_Tags.Add(tag) < 0) {
            delete tag;
            return false;
        }
    }
}

bool CXMLFile::ParseBuffer(void const* data, int n)
{
    if (n < 0 || n > kXMLMaxFileSize || (data == nullptr && n > 0))
        return false;
    char* text = static_cast<char*>(BKWAllocateBlock(static_cast<std::size_t>(n) + 1));
    if (text == nullptr)
        return false;
    if (n > 0)
        std::memcpy(text, data, static_cast<std::size_t>(n));
    text[n] = 0;
    bool ok = Parse(text);
    BKWFreeBlock(text);
    return ok;
}

bool CXMLFile::ReadFile(char const* path)
{
    CFileIO file;
    if (path == nullptr || !file.Open(path, 1))
        return false;
    long long size = file.GetSize();
    if (size < 1 || size > kXMLMaxFileSize)
        return false;
    char* text = static_cast<char*>(BKWAllocateBlock(static_cast<std::size_t>(size) + 1));
    if (text == nullptr)
        return false;
    int got = file.Read(text, static_cast<unsigned>(size));
    if (got <= 0) {
        BKWFreeBlock(text);
        return false;
    }
    // A zero byte inside the file ends the text, as it would any C reader.
    text[got] = 0;
    file.Close();
    bool ok = Parse(text);
    BKWFreeBlock(text);
    return ok;
}

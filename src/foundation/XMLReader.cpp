// Lenient XML reader: elements, double-quoted attributes, text before the
// first child element and processing instructions between root elements.
// Comments, document type declarations and CDATA sections make the read fail.
// Names must be XML names, and an element may not carry one attribute twice:
// whatever is read can be written back and read again as the same tree.
#include "foundation/FileIO.h"
#include "foundation/TextEncoding.h"
#include "foundation/XML.h"
#include "foundation/XMLText.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace {

// The members of one list as they are read, handed to the list in one block
// at the end: the list grows by a fixed step and is copied at each step, so
// adding the members of a long list one by one would cost the square of its
// length. Whatever is still held when the batch goes is handed over, so the
// list's owner deletes it as it does the rest.
template <class P>
class CListBatch {
public:
    explicit CListBatch(CBKWList<P>& list)
        : m_List(list)
    {
    }
    ~CListBatch() { Flush(); }
    CListBatch(CListBatch const&) = delete;
    CListBatch& operator=(CListBatch const&) = delete;

    // False, the item not taken, when memory runs out.
    bool Add(P item)
    {
        try {
            m_Items.push_back(item);
        } catch (std::bad_alloc const&) {
            return false;
        }
        return true;
    }
    // False, with the members deleted, when the list cannot take them.
    bool Flush()
    {
        if (m_Items.empty())
            return true;
        bool const taken = m_List.Append(m_Items.data(), static_cast<int>(m_Items.size()));
        if (!taken) {
            for (P item : m_Items)
                delete item;
        }
        m_Items.clear();
        return taken;
    }

private:
    CBKWList<P>& m_List;
    std::vector<P> m_Items;
};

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

namespace {

// Decodes the references of n bytes into out (a buffer of at least n + 1
// bytes); the length written.
std::size_t DecodeReferences(char const* text, std::size_t n, char* out)
{
    char* start = out;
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
    return static_cast<std::size_t>(out - start);
}

char* BlockOf(char const* text, std::size_t n)
{
    char* copy = static_cast<char*>(BKWAllocateBlock(n + 1));
    if (copy != nullptr) {
        std::memcpy(copy, text, n);
        copy[n] = 0;
    }
    return copy;
}

} // namespace

char* XMLDecodeCopy(char const* text, std::size_t n)
{
    // The usual value is clean text without references: one copy.
    if (std::memchr(text, '&', n) == nullptr && XMLIsClean(text, n))
        return BlockOf(text, n);
    try {
        // Clean the bytes as written (their script), decode the references,
        // then clean what the references stood for.
        std::string clean;
        XMLCleanText(text, n, &clean);
        std::string decoded(clean.size() + 1, '\0');
        decoded.resize(DecodeReferences(clean.data(), clean.size(), decoded.data()));
        std::string result;
        XMLCleanText(decoded.data(), decoded.size(), &result);
        return BlockOf(result.data(), result.size());
    } catch (std::bad_alloc const&) {
        return nullptr;
    }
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
    // White space before "=" stays part of the name (and is written back).
    char* end = p;
    while (end > name && XMLIsSpace(end[-1]))
        --end;
    if (!XMLIsName(name, static_cast<std::size_t>(end - name)) || !StoreName(this, name, p))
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
    if (!XMLIsName(start, n))
        return false;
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
    if (!XMLIsName(name, static_cast<std::size_t>(p - name)) || !StoreName(this, name, p))
        return false;

    if (m_EndTag != 0) {
        XMLSkipSpace(p);
        if (*p != '>')
            return false;
        *cursor = p + 1;
        return true;
    }

    // Attribute names as XML compares them (without the white space before
    // "="): one element may not carry a name twice.
    std::unordered_set<std::string_view> seen;
    CListBatch<CParamValuePair*> params(m_Params);
    for (;;) {
        XMLSkipSpace(p);
        if (*p == 0 || *p == '<')
            return false;
        if (*p == '/') {
            ++p;
            XMLSkipSpace(p);
            if (*p == 0 || *p == '<' || !params.Flush())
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
        bool fresh = false;
        if (pair->Parse(&p)) {
            std::string_view attribute = pair->GetName();
            while (!attribute.empty() && XMLIsSpace(attribute.back()))
                attribute.remove_suffix(1);
            try {
                fresh = seen.insert(attribute).second;
            } catch (std::bad_alloc const&) {
                fresh = false;
            }
        }
        if (!fresh || !params.Add(pair)) {
            delete pair;
            return false;
        }
    }
    if (!params.Flush())
        return false;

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

    CListBatch<CXMLTag*> children(m_Tags);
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
            return children.Flush();
        }
        if (!children.Add(child)) {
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

namespace {

enum Encoding_Type { kEncodingUTF8, kEncodingLatin1, kEncodingMacRoman };

bool SameName(std::string_view a, char const* b)
{
    std::size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

// The encoding named by an XML declaration's encoding pseudo-attribute.
bool EncodingNamed(std::string_view name, Encoding_Type* encoding)
{
    static char const* const kUTF8[] = {"UTF-8", "UTF8", "US-ASCII", "ASCII", "ANSI_X3.4-1968"};
    static char const* const kLatin1[] = {"ISO-8859-1", "ISO8859-1", "ISO_8859-1", "ISO-IR-100", "LATIN1",
                                          "LATIN-1", "L1", "CP819", "IBM819"};
    static char const* const kMacRoman[] = {"MACINTOSH", "MACROMAN", "MAC-ROMAN", "X-MAC-ROMAN", "MAC",
                                            "CSMACINTOSH"};
    for (char const* n : kUTF8) {
        if (SameName(name, n))
            return *encoding = kEncodingUTF8, true;
    }
    for (char const* n : kLatin1) {
        if (SameName(name, n))
            return *encoding = kEncodingLatin1, true;
    }
    for (char const* n : kMacRoman) {
        if (SameName(name, n))
            return *encoding = kEncodingMacRoman, true;
    }
    return false;
}

// Finds the script of n bytes of a document: a UTF-8 byte-order mark (whose
// length goes to *skip), else what the XML declaration says, else UTF-8.
// False, with the reason, for a script we cannot read.
bool DocumentEncoding(char const* text, std::size_t n, Encoding_Type* encoding, std::size_t* skip,
                      std::string* error)
{
    *encoding = kEncodingUTF8;
    *skip = 0;
    auto const* b = reinterpret_cast<unsigned char const*>(text);
    if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF)
        *skip = 3;
    else if (n >= 2 && ((b[0] == 0xFE && b[1] == 0xFF) || (b[0] == 0xFF && b[1] == 0xFE))) {
        *error = "The XML file is written in UTF-16, which cannot be read "
                 "(UTF-8, ISO-8859-1 and Mac Roman can).";
        return false;
    }
    std::string_view doc(text + *skip, n - *skip);
    if (doc.size() < 6 || doc.compare(0, 5, "<?xml") != 0 || !XMLIsSpace(doc[5]))
        return true;
    std::string_view declaration = doc.substr(0, doc.find("?>"));
    std::size_t at = declaration.find("encoding");
    if (at == std::string_view::npos)
        return true;
    at += 8;
    while (at < declaration.size() && XMLIsSpace(declaration[at]))
        ++at;
    if (at >= declaration.size() || declaration[at] != '=')
        return true;
    ++at;
    while (at < declaration.size() && XMLIsSpace(declaration[at]))
        ++at;
    if (at >= declaration.size() || (declaration[at] != '"' && declaration[at] != '\''))
        return true;
    char quote = declaration[at++];
    std::size_t end = declaration.find(quote, at);
    if (end == std::string_view::npos)
        return true;
    std::string_view name = declaration.substr(at, end - at);
    if (!EncodingNamed(name, encoding)) {
        std::string shown;
        XMLCleanText(name.data(), std::min<std::size_t>(name.size(), 40), &shown);
        *error = "The XML file is written in the character encoding \"" + shown +
                 "\", which cannot be read (UTF-8, ISO-8859-1 and Mac Roman can).";
        return false;
    }
    return true;
}

} // namespace

bool CXMLFile::Fail(char const* why)
{
    if (m_Error.empty())
        m_Error = why;
    return false;
}

bool CXMLFile::Parse(char* text)
{
    m_Error.clear();
    if (text == nullptr)
        return Fail("The XML file is not well-formed.");
    std::size_t n = std::strlen(text);
    Encoding_Type encoding;
    std::size_t skip;
    try {
        if (!DocumentEncoding(text, n, &encoding, &skip, &m_Error))
            return false;
        if (encoding == kEncodingUTF8)
            return ParseText(text + skip);
        // The other scripts are read as the UTF-8 they stand for.
        std::string converted;
        if (encoding == kEncodingLatin1)
            Latin1ToUTF8(text + skip, n - skip, &converted);
        else
            MacRomanToUTF8(text + skip, n - skip, &converted);
        return ParseText(converted.data());
    } catch (std::bad_alloc const&) {
        return Fail("There is not enough memory to read the XML file.");
    }
}

bool CXMLFile::ParseText(char* text)
{
    char* p = text;
    // Roots read before a failure stay, as the document had them.
    CListBatch<CXMLTag*> roots(m_Tags);
    for (;;) {
        // Any number of processing instructions may stand between roots.
        char* before;
        do {
            before = p;
            SkipDeclaration(&p);
        } while (p != before);
        if (*p == 0) {
            if (!roots.Flush())
                return Fail("There is not enough memory to read the XML file.");
            return true;
        }
        if (*p != '<')
            return Fail("The XML file is not well-formed.");
        auto* tag = new (std::nothrow) CXMLTag(0);
        if (tag == nullptr)
            return Fail("There is not enough memory to read the XML file.");
        if (!tag->Parse(&p) || !roots.Add(tag)) {
            delete tag;
            return Fail("The XML file is not well-formed.");
        }
    }
}

bool CXMLFile::ParseBuffer(void const* data, int n)
{
    m_Error.clear();
    if (n < 0 || n > kXMLMaxFileSize || (data == nullptr && n > 0))
        return Fail("The XML file is larger than 1 MB.");
    // A byte-order mark of UTF-16 holds zero bytes: it is told apart before
    // the text is cut at the first one.
    Encoding_Type encoding;
    std::size_t skip;
    if (n >= 2 && !DocumentEncoding(static_cast<char const*>(data), 2, &encoding, &skip, &m_Error))
        return false;
    char* text = static_cast<char*>(BKWAllocateBlock(static_cast<std::size_t>(n) + 1));
    if (text == nullptr)
        return Fail("There is not enough memory to read the XML file.");
    if (n > 0)
        std::memcpy(text, data, static_cast<std::size_t>(n));
    text[n] = 0;
    bool ok = Parse(text);
    BKWFreeBlock(text);
    return ok;
}

bool CXMLFile::ReadFile(char const* path)
{
    m_Error.clear();
    CFileIO file;
    if (path == nullptr || !file.Open(path, 1))
        return Fail("The XML file cannot be opened.");
    long long size = file.GetSize();
    if (size < 1 || size > kXMLMaxFileSize)
        return Fail(size < 1 ? "The XML file is empty." : "The XML file is larger than 1 MB.");
    char* text = static_cast<char*>(BKWAllocateBlock(static_cast<std::size_t>(size) + 1));
    if (text == nullptr)
        return Fail("There is not enough memory to read the XML file.");
    int got = file.Read(text, static_cast<unsigned>(size));
    if (got <= 0) {
        BKWFreeBlock(text);
        return Fail("The XML file cannot be read.");
    }
    file.Close();
    Encoding_Type encoding;
    std::size_t skip;
    if (got >= 2 && !DocumentEncoding(text, 2, &encoding, &skip, &m_Error)) {
        BKWFreeBlock(text);
        return false;
    }
    // A zero byte inside the file ends the text, as it would any C reader.
    text[got] = 0;
    bool ok = Parse(text);
    BKWFreeBlock(text);
    return ok;
}

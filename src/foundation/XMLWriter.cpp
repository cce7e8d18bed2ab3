// XML writer: the fixed declaration, then one element per line, each line
// begun with CR LF and indented with one tab per level; no final line break.
#include "foundation/FileIO.h"
#include "foundation/Paths.h"
#include "foundation/XML.h"
#include "foundation/XMLText.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <unordered_set>

namespace {

char const kDeclaration[] = "<?xml version='1.0' encoding='UTF-8'?>";

// Reference text for a byte that may not stand as itself, or null. Tab, line
// feed and carriage return as references survive the white-space
// normalisation of attribute values in other readers; the other control
// characters never get here (XMLCleanText replaced them).
char const* EscapeOf(unsigned char c)
{
    switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    case '\'': return "&apos;";
    case '\t': return "&#9;";
    case '\n': return "&#10;";
    case '\r': return "&#13;";
    default: return nullptr;
    }
}

// An attribute's name as XML compares it: the reader keeps the white space
// before "=" as part of the name, which XML does not.
std::string_view AttributeName(char const* name)
{
    std::string_view n = name != nullptr ? name : "";
    while (!n.empty() && XMLIsSpace(n.back()))
        n.remove_suffix(1);
    return n;
}

} // namespace

bool XMLWritable(CXMLTag* tag)
{
    // End tags kept from a lenient read and nameless tags are not written.
    if (tag == nullptr || tag->IsEndTag() || tag->GetName() == nullptr)
        return true;
    if (!XMLIsName(tag->GetName(), std::strlen(tag->GetName())))
        return false;
    CParamValuePairList& params = tag->Params();
    try {
        std::unordered_set<std::string_view> seen;
        for (int i = 0; i < params.GetCount(); ++i) {
            if (params[i] == nullptr)
                continue;
            std::string_view name = AttributeName(params[i]->GetName());
            if (!XMLIsName(name.data(), name.size()) || !seen.insert(name).second)
                return false;
        }
    } catch (std::bad_alloc const&) {
        return false;
    }
    for (int i = 0; i < tag->Tags().GetCount(); ++i) {
        if (!XMLWritable(tag->Tags()[i]))
            return false;
    }
    return true;
}

CXMLSink::CXMLSink(CFileIO* file)
    : m_File(file), m_Buffer(static_cast<char*>(BKWAllocateBlock(kSize)))
{
}

CXMLSink::~CXMLSink()
{
    BKWFreeBlock(m_Buffer);
}

bool CXMLSink::Flush()
{
    if (m_Used > 0 && m_Ok) {
        int written = m_File->Write(m_Buffer, static_cast<unsigned>(m_Used));
        if (written < 0 || static_cast<std::size_t>(written) != m_Used)
            m_Ok = false;
    }
    m_Used = 0;
    return m_Ok;
}

void CXMLSink::Put(char const* text, std::size_t n)
{
    if (!m_Ok || n == 0)
        return;
    if (m_Buffer != nullptr && n <= kSize - m_Used) {
        std::memcpy(m_Buffer + m_Used, text, n);
        m_Used += n;
        return;
    }
    if (!Flush())
        return;
    if (m_Buffer != nullptr && n <= kSize) {
        std::memcpy(m_Buffer, text, n);
        m_Used = n;
        return;
    }
    int written = m_File->Write(text, static_cast<unsigned>(n));
    if (written < 0 || static_cast<std::size_t>(written) != n)
        m_Ok = false;
}

void CXMLSink::Put(char const* text)
{
    Put(text, std::strlen(text));
}

void CXMLSink::PutEscaped(char const* text, bool elementText)
{
    std::size_t n = std::strlen(text);
    std::string clean;
    if (!XMLIsClean(text, n)) {
        try {
            XMLCleanText(text, n, &clean);
        } catch (std::bad_alloc const&) {
            m_Ok = false;
            return;
        }
        text = clean.c_str();
        n = clean.size();
    }
    char const* run = text;
    char const* end = text + n;
    for (char const* p = text; p < end; ++p) {
        char const* escape = EscapeOf(static_cast<unsigned char>(*p));
        if (escape == nullptr && elementText && p == text && *p == ' ')
            escape = "&#32;"; // the reader skips white space before a text
        if (escape == nullptr)
            continue;
        Put(run, static_cast<std::size_t>(p - run));
        Put(escape);
        run = p + 1;
    }
    Put(run, static_cast<std::size_t>(end - run));
}

namespace {

void PutLineStart(CXMLSink& out, int level)
{
    out.Put("\r\n", 2);
    for (int i = 0; i < level; ++i)
        out.PutChar('\t');
}

void PutParam(CXMLSink& out, CParamValuePair* pair)
{
    out.PutChar(' ');
    out.Put(pair->GetName() != nullptr ? pair->GetName() : "");
    out.Put("=\"", 2);
    if (pair->GetValue() != nullptr)
        out.PutEscaped(pair->GetValue());
    out.PutChar('"');
}

void PutTag(CXMLSink& out, CXMLTag* tag)
{
    // End tags kept from a lenient read carry no data and would unbalance
    // the output; nameless tags cannot be written at all.
    if (tag->IsEndTag() || tag->GetName() == nullptr)
        return;
    int level = tag->GetLevel() > 0 ? tag->GetLevel() : 0;
    PutLineStart(out, level);
    out.PutChar('<');
    out.Put(tag->GetName());
    CParamValuePairList& params = tag->Params();
    for (int i = 0; i < params.GetCount(); ++i) {
        if (params[i] != nullptr)
            PutParam(out, params[i]);
    }
    CXMLTagList& children = tag->Tags();
    char const* text = tag->GetValue();
    if (text != nullptr && text[0] == 0)
        text = nullptr; // reads back as no text at all
    if (children.GetCount() == 0) {
        if (text == nullptr) {
            out.Put("/>", 2);
        } else {
            // Text without children: start tag, text and end tag on one line.
            out.PutChar('>');
            out.PutEscaped(text, true);
            out.Put("</", 2);
            out.Put(tag->GetName());
            out.PutChar('>');
        }
        return;
    }
    out.PutChar('>');
    if (text != nullptr)
        out.PutEscaped(text, true);
    for (int i = 0; i < children.GetCount(); ++i) {
        if (children[i] != nullptr)
            PutTag(out, children[i]);
    }
    PutLineStart(out, level);
    out.Put("</", 2);
    out.Put(tag->GetName());
    out.PutChar('>');
}

} // namespace

bool CXMLValue::WriteValue(CFileIO* file)
{
    if (file == nullptr)
        return false;
    CXMLSink out(file);
    if (m_Value != nullptr)
        out.PutEscaped(m_Value);
    return out.Flush();
}

bool CParamValuePair::Write(CFileIO* file)
{
    if (file == nullptr)
        return false;
    CXMLSink out(file);
    PutParam(out, this);
    return out.Flush();
}

bool CXMLTag::Write(CFileIO* file)
{
    if (file == nullptr || !XMLWritable(this))
        return false;
    CXMLSink out(file);
    PutTag(out, this);
    return out.Flush();
}

bool CXMLFile::Write(CFileIO* file)
{
    if (file == nullptr)
        return false;
    for (int i = 0; i < m_Tags.GetCount(); ++i) {
        if (!XMLWritable(m_Tags[i]))
            return Fail("The document holds a name that XML cannot hold.");
    }
    CXMLSink out(file);
    out.Put(kDeclaration, sizeof kDeclaration - 1);
    for (int i = 0; i < m_Tags.GetCount(); ++i) {
        if (m_Tags[i] != nullptr)
            PutTag(out, m_Tags[i]);
    }
    return out.Flush();
}

bool CXMLFile::WriteFile(char const* path)
{
    m_Error.clear();
    if (path == nullptr)
        return Fail("The XML file cannot be written.");
    // A document that cannot be written well-formed leaves the file alone.
    for (int i = 0; i < m_Tags.GetCount(); ++i) {
        if (!XMLWritable(m_Tags[i]))
            return Fail("The document holds a name that XML cannot hold.");
    }
    if (!FileExists(path) && !CreateEmptyFile(const_cast<char*>(path)))
        return Fail("The XML file cannot be written.");
    CFileIO file;
    if (!file.Open(path, 6) || !Write(&file) || !file.Close())
        return Fail("The XML file cannot be written.");
    return true;
}

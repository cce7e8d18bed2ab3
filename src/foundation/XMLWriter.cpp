// XML writer: the fixed declaration, then one element per line, each line
// begun with CR LF and indented with one tab per level; no final line break.
#include "foundation/FileIO.h"
#include "foundation/Paths.h"
#include "foundation/XML.h"
#include "foundation/XMLText.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

char const kDeclaration[] = "<?xml version='1.0' encoding='UTF-8'?>";

// Reference text for a byte that may not stand as itself, or null.
char const* EscapeOf(unsigned char c, char* scratch)
{
    switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    case '\'': return "&apos;";
    default: break;
    }
    if (c < 0x20) {
        // Tab, CR and LF as references survive attribute-value normalisation
        // in other readers; the other control characters have no XML 1.0
        // form at all and are only read back by our own reader.
        std::snprintf(scratch, 8, "&#%u;", static_cast<unsigned>(c));
        return scratch;
    }
    return nullptr;
}

} // namespace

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

void CXMLSink::PutEscaped(char const* text)
{
    char scratch[8];
    char const* run = text;
    for (char const* p = text; *p != 0; ++p) {
        char const* escape = EscapeOf(static_cast<unsigned char>(*p), scratch);
        if (escape == nullptr)
            continue;
        Put(run, static_cast<std::size_t>(p - run));
        Put(escape);
        run = p + 1;
    }
    Put(run);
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
    if (children.GetCount() == 0) {
        if (text == nullptr) {
            out.Put("/>", 2);
        } else {
            // Text without children: start tag, text and end tag on one line.
            out.PutChar('>');
            out.PutEscaped(text);
            out.Put("</", 2);
            out.Put(tag->GetName());
            out.PutChar('>');
        }
        return;
    }
    out.PutChar('>');
    if (text != nullptr)
        out.PutEscaped(text);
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
    if (file == nullptr)
        return false;
    CXMLSink out(file);
    PutTag(out, this);
    return out.Flush();
}

bool CXMLFile::Write(CFileIO* file)
{
    if (file == nullptr)
        return false;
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
    if (path == nullptr)
        return false;
    if (!FileExists(path) && !CreateEmptyFile(const_cast<char*>(path)))
        return false;
    CFileIO file;
    if (!file.Open(path, 6))
        return false;
    if (!Write(&file))
        return false;
    return file.Close();
}

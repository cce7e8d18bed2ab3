// XML document model: values, parameters, tags and their searches.
#include "foundation/XML.h"
#include "foundation/XMLText.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

char* CopyText(char const* text)
{
    std::size_t n = std::strlen(text);
    char* copy = static_cast<char*>(BKWAllocateBlock(n + 1));
    if (copy != nullptr)
        std::memcpy(copy, text, n + 1);
    return copy;
}

// Replaces an owned text by a copy of another; on failure the field is null.
bool ReplaceText(char*& field, char const* text)
{
    BKWFreeBlock(field);
    field = nullptr;
    if (text == nullptr)
        return true;
    field = CopyText(text);
    return field != nullptr;
}

bool SameText(char const* a, char const* b)
{
    return a != nullptr && b != nullptr && std::strcmp(a, b) == 0;
}

char const* SkipBlanks(char const* p)
{
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
        ++p;
    return p;
}

} // namespace

// ---------------------------------------------------------------------------
// Number texts

int XMLFormatInteger(int value, char* buffer)
{
    auto r = std::to_chars(buffer, buffer + 31, value);
    *r.ptr = 0;
    return static_cast<int>(r.ptr - buffer);
}

namespace {

// Fixed notation for ordinary magnitudes, scientific (without a "+" in the
// exponent, which simple token readers refuse) for very small or large ones.
template <typename T>
int FormatShortest(T value, char* buffer)
{
    T mag = std::fabs(value);
    std::to_chars_result r;
    if (mag == 0 || (mag >= T(1e-5) && mag < T(1e15)))
        r = std::to_chars(buffer, buffer + 31, value, std::chars_format::fixed);
    else
        r = std::to_chars(buffer, buffer + 31, value, std::chars_format::scientific);
    if (r.ec != std::errc())
        r = std::to_chars(buffer, buffer + 31, value);
    char* end = r.ptr;
    *end = 0;
    if (char* plus = std::strchr(buffer, '+')) {
        std::memmove(plus, plus + 1, static_cast<std::size_t>(end - plus));
        --end;
    }
    return static_cast<int>(end - buffer);
}

} // namespace

int XMLFormatReal(double value, char* buffer)
{
    if (!std::isfinite(value))
        return FormatShortest(value, buffer);
    // Data sets keep their reals as floats: a float's shortest text is short
    // and reads back as the same float. Check the round trip, though, since
    // decimal -> double -> float can round twice.
    float f = static_cast<float>(value);
    if (static_cast<double>(f) == value) {
        int n = FormatShortest(f, buffer);
        if (static_cast<float>(XMLReadReal(buffer, nullptr)) == f)
            return n;
    }
    return FormatShortest(value, buffer);
}

double XMLReadReal(char const* text, bool* ok)
{
    if (ok != nullptr)
        *ok = false;
    if (text == nullptr)
        return 0.0;
    char const* p = SkipBlanks(text);
    if (*p == '+')
        ++p;
    double value = 0.0;
    auto r = std::from_chars(p, p + std::strlen(p), value);
    if (r.ec != std::errc() || *SkipBlanks(r.ptr) != 0)
        return 0.0;
    if (ok != nullptr)
        *ok = true;
    return value;
}

int XMLReadInteger(char const* text, bool* ok)
{
    if (ok != nullptr)
        *ok = false;
    if (text == nullptr)
        return 0;
    char const* p = SkipBlanks(text);
    if (*p == '+')
        ++p;
    int value = 0;
    auto r = std::from_chars(p, p + std::strlen(p), value);
    if (r.ec != std::errc() || *SkipBlanks(r.ptr) != 0)
        return 0;
    if (ok != nullptr)
        *ok = true;
    return value;
}

// ---------------------------------------------------------------------------
// CXMLValue

CXMLValue::~CXMLValue()
{
    BKWFreeBlock(m_Value);
}

bool CXMLValue::SetValue(char const* text)
{
    return ReplaceText(m_Value, text);
}

bool CXMLValue::SetValue(bool flag)
{
    return SetValue(flag ? "true" : "false");
}

bool CXMLValue::SetValue(int number)
{
    char buffer[32];
    XMLFormatInteger(number, buffer);
    return SetValue(static_cast<char const*>(buffer));
}

bool CXMLValue::SetValue(double number)
{
    char buffer[48];
    XMLFormatReal(number, buffer);
    return SetValue(static_cast<char const*>(buffer));
}

bool CXMLValue::GetBoolValue() const
{
    return m_Value != nullptr && std::strcmp(m_Value, "true") == 0;
}

int CXMLValue::GetIntValue() const
{
    return XMLReadInteger(m_Value, nullptr);
}

double CXMLValue::GetDoubleValue() const
{
    return XMLReadReal(m_Value, nullptr);
}

// ---------------------------------------------------------------------------
// CParamValuePair

CParamValuePair::~CParamValuePair()
{
    BKWFreeBlock(m_Name);
}

bool CParamValuePair::SetName(char const* name)
{
    return ReplaceText(m_Name, name);
}

// ---------------------------------------------------------------------------
// Lists

CParamValuePair* CParamValuePairList::Append(CParamValuePair* pair, char const* name)
{
    if (pair->GetValue() == nullptr || !pair->SetName(name) || Add(pair) < 0) {
        delete pair;
        return nullptr;
    }
    return pair;
}

CParamValuePair* CParamValuePairList::AddParamValuePair(char const* name, char const* value)
{
    auto* pair = new (std::nothrow) CParamValuePair;
    if (pair == nullptr)
        return nullptr;
    pair->SetValue(value != nullptr ? value : "");
    return Append(pair, name);
}

CParamValuePair* CParamValuePairList::AddParamValuePair(char const* name, int value)
{
    auto* pair = new (std::nothrow) CParamValuePair;
    if (pair == nullptr)
        return nullptr;
    pair->SetValue(value);
    return Append(pair, name);
}

CParamValuePair* CParamValuePairList::AddParamValuePair(char const* name, double value)
{
    auto* pair = new (std::nothrow) CParamValuePair;
    if (pair == nullptr)
        return nullptr;
    pair->SetValue(value);
    return Append(pair, name);
}

CParamValuePair* CParamValuePairList::AddParamValuePair(char const* name, bool value)
{
    auto* pair = new (std::nothrow) CParamValuePair;
    if (pair == nullptr)
        return nullptr;
    pair->SetValue(value);
    return Append(pair, name);
}

CXMLTag* CXMLTagList::AddTag(char const* name, int level)
{
    auto* tag = new (std::nothrow) CXMLTag(level);
    if (tag == nullptr)
        return nullptr;
    if (name == nullptr || !tag->SetName(name) || Add(tag) < 0) {
        delete tag;
        return nullptr;
    }
    return tag;
}

// ---------------------------------------------------------------------------
// CXMLTag

CXMLTag::~CXMLTag()
{
    BKWFreeBlock(m_Name);
    // The lists delete the parameters and the subtree.
}

bool CXMLTag::SetName(char const* name)
{
    return ReplaceText(m_Name, name);
}

bool CXMLTag::IsEndTagOf(CXMLTag const* other) const
{
    return m_EndTag != 0 && other != nullptr && SameText(m_Name, other->m_Name);
}

CXMLTag* CXMLTag::AddTag(char const* name)
{
    return m_Tags.AddTag(name, m_Level + 1);
}

CParamValuePair* CXMLTag::AddParamValuePair(char const* name, char const* value)
{
    return m_Params.AddParamValuePair(name, value);
}

CParamValuePair* CXMLTag::AddParamValuePair(char const* name, int value)
{
    return m_Params.AddParamValuePair(name, value);
}

CParamValuePair* CXMLTag::AddParamValuePair(char const* name, double value)
{
    return m_Params.AddParamValuePair(name, value);
}

CParamValuePair* CXMLTag::AddParamValuePair(char const* name, bool value)
{
    return m_Params.AddParamValuePair(name, value);
}

// The after argument is shared by the whole walk: it is cleared at the match
// it names, so that the next match is the one returned.
CXMLTag* CXMLTag::FindTagFrom(CXMLTag const*& after, char const* name)
{
    if (SameText(m_Name, name)) {
        if (after == nullptr)
            return this;
        if (after == this)
            after = nullptr;
    }
    for (int i = 0; i < m_Tags.GetCount(); ++i) {
        CXMLTag* child = m_Tags[i];
        if (child == nullptr)
            continue;
        if (CXMLTag* found = child->FindTagFrom(after, name))
            return found;
    }
    return nullptr;
}

CXMLTag* CXMLTag::FindTag(CXMLTag const* after, char const* name)
{
    return FindTagFrom(after, name);
}

CParamValuePair* CXMLTag::FindPairFrom(CParamValuePair const*& after, char const* name, char const* value)
{
    for (int i = 0; i < m_Params.GetCount(); ++i) {
        CParamValuePair* pair = m_Params[i];
        if (pair == nullptr)
            continue;
        if ((name == nullptr || SameText(pair->GetName(), name)) &&
            (value == nullptr || SameText(pair->GetValue(), value))) {
            if (after == nullptr)
                return pair;
            if (after == pair)
                after = nullptr;
        }
    }
    for (int i = 0; i < m_Tags.GetCount(); ++i) {
        CXMLTag* child = m_Tags[i];
        if (child == nullptr)
            continue;
        if (CParamValuePair* found = child->FindPairFrom(after, name, value))
            return found;
    }
    return nullptr;
}

CParamValuePair* CXMLTag::FindParamValuePair(CParamValuePair const* after, char const* name, char const* value)
{
    return FindPairFrom(after, name, value);
}

CParamValuePair* CXMLTag::GetParamValue(CParamValuePair const* after, char const* name, char* buffer, int* size)
{
    CParamValuePair* pair = FindParamValuePair(after, name, nullptr);
    if (pair == nullptr || size == nullptr)
        return nullptr;
    char const* value = pair->GetValue() != nullptr ? pair->GetValue() : "";
    int length = static_cast<int>(std::strlen(value));
    if (buffer != nullptr) {
        if (*size == -1 || *size - 1 >= length) {
            std::memcpy(buffer, value, static_cast<std::size_t>(length) + 1);
        } else if (*size > 0) {
            std::memcpy(buffer, value, static_cast<std::size_t>(*size - 1));
            buffer[*size - 1] = 0;
        }
    }
    *size = length;
    return pair;
}

CParamValuePair* CXMLTag::GetParamValue(CParamValuePair const* after, char const* name, int* out)
{
    CParamValuePair* pair = FindParamValuePair(after, name, nullptr);
    if (pair != nullptr && out != nullptr)
        *out = pair->GetIntValue();
    return pair;
}

CParamValuePair* CXMLTag::GetParamValue(CParamValuePair const* after, char const* name, double* out)
{
    CParamValuePair* pair = FindParamValuePair(after, name, nullptr);
    if (pair != nullptr && out != nullptr)
        *out = pair->GetDoubleValue();
    return pair;
}

CParamValuePair* CXMLTag::GetParamValue(CParamValuePair const* after, char const* name, bool* out)
{
    CParamValuePair* pair = FindParamValuePair(after, name, nullptr);
    if (pair != nullptr && out != nullptr)
        *out = pair->GetBoolValue();
    return pair;
}

// ---------------------------------------------------------------------------
// CXMLFile

CXMLTag* CXMLFile::AddTag(char const* name)
{
    return m_Tags.AddTag(name, 0);
}

CXMLTag* CXMLFile::FindTag(CXMLTag const* after, char const* name)
{
    for (int i = 0; i < m_Tags.GetCount(); ++i) {
        CXMLTag* root = m_Tags[i];
        if (root == nullptr)
            continue;
        if (CXMLTag* found = root->FindTagFrom(after, name))
            return found;
    }
    return nullptr;
}

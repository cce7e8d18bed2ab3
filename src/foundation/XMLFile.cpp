// XML document model: values, parameters, tags and their searches.
#include "foundation/XML.h"
#include "foundation/XMLText.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

// Where a depth-first search ended (see the searches below).
namespace {

struct SFrame {
    CXMLTagList* list;
    int index;
};

} // namespace

struct CXMLTag::SWalk {
    CXMLTag const* last = nullptr; // what the search returned
    std::vector<SFrame> frames;    // the lists and indexes down to it
};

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

CXMLTag::CXMLTag() = default;

CXMLTag::CXMLTag(int level) : m_Level(level) {}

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

// ---------------------------------------------------------------------------
// Depth-first searches. An import looks for the next element of a name after
// the previous one, thousands of times over one document: walking from the
// start each time would make it quadratic. A search remembers where it
// ended, and the next search after that result goes on from there when the
// tree still has that result at that place (else it walks from the start).

namespace {

// The walk's current tag: top itself before any frame, else the item the
// innermost frame points at (null for a null item).
CXMLTag* CurrentOf(CXMLTag* top, std::vector<SFrame> const& frames)
{
    if (frames.empty())
        return top;
    SFrame const& f = frames.back();
    return (*f.list)[f.index];
}

// Moves to the next tag in document order: into the current tag's children,
// else to the next sibling of it or of its nearest ancestor that has one.
// False at the end.
bool Next(CXMLTag* top, std::vector<SFrame>& frames)
{
    CXMLTag* current = CurrentOf(top, frames);
    if (current != nullptr && current->Tags().GetCount() > 0) {
        frames.push_back({&current->Tags(), 0});
        return true;
    }
    while (!frames.empty()) {
        SFrame& f = frames.back();
        if (++f.index < f.list->GetCount())
            return true;
        frames.pop_back();
    }
    return false;
}

// Whether a remembered walk still leads, through the tree as it is now, to
// the tag it returned.
bool StillValid(CXMLTag* top, CXMLTagList* roots, CXMLTag::SWalk const& walk)
{
    CXMLTagList* expected = top != nullptr ? &top->Tags() : roots;
    for (SFrame const& f : walk.frames) {
        if (f.list != expected || f.index < 0 || f.index >= f.list->GetCount())
            return false;
        CXMLTag* item = (*f.list)[f.index];
        if (item == nullptr)
            return false;
        expected = &item->Tags();
    }
    if (top == nullptr && walk.frames.empty())
        return false;
    return CurrentOf(top, walk.frames) == walk.last;
}

// The search of a tag (top: the tag first, then its subtree) or of a
// document (roots: every root's subtree in turn).
CXMLTag* Search(CXMLTag* top, CXMLTagList* roots, std::unique_ptr<CXMLTag::SWalk>& walk, CXMLTag const* after,
                char const* name)
{
    // The previous result counts only as a match of this name: another one
    // is never met, and nothing is found after it.
    if (after != nullptr && !SameText(after->GetName(), name))
        return nullptr;
    std::vector<SFrame> frames;
    try {
        if (top == nullptr) {
            if (roots->GetCount() == 0)
                return nullptr;
            frames.push_back({roots, 0});
        }
        if (after != nullptr) {
            if (walk != nullptr && walk->last == after && StillValid(top, roots, *walk)) {
                frames = walk->frames;
            } else {
                while (CurrentOf(top, frames) != after) {
                    if (!Next(top, frames))
                        return nullptr;
                }
            }
            if (!Next(top, frames))
                return nullptr;
        }
        for (;;) {
            CXMLTag* current = CurrentOf(top, frames);
            if (current != nullptr && SameText(current->GetName(), name)) {
                if (walk == nullptr)
                    walk = std::make_unique<CXMLTag::SWalk>();
                walk->last = current;
                walk->frames = frames;
                return current;
            }
            if (!Next(top, frames))
                return nullptr;
        }
    } catch (std::bad_alloc const&) {
        // Without room for the walk, search the slow way.
        if (walk != nullptr)
            walk->last = nullptr;
        CXMLTag const* pending = after;
        auto visit = [&](auto& self, CXMLTag* tag) -> CXMLTag* {
            if (tag == nullptr)
                return nullptr;
            if (SameText(tag->GetName(), name)) {
                if (pending == nullptr)
                    return tag;
                if (pending == tag)
                    pending = nullptr;
            }
            for (int i = 0; i < tag->Tags().GetCount(); ++i) {
                if (CXMLTag* found = self(self, tag->Tags()[i]))
                    return found;
            }
            return nullptr;
        };
        if (top != nullptr)
            return visit(visit, top);
        for (int i = 0; i < roots->GetCount(); ++i) {
            if (CXMLTag* found = visit(visit, (*roots)[i]))
                return found;
        }
        return nullptr;
    }
}

} // namespace

CXMLTag* CXMLTag::FindTag(CXMLTag const* after, char const* name)
{
    return Search(this, nullptr, m_Walk, after, name);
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

CXMLFile::CXMLFile() = default;

CXMLFile::~CXMLFile() = default;

CXMLTag* CXMLFile::FindTag(CXMLTag const* after, char const* name)
{
    return Search(nullptr, &m_Tags, m_Walk, after, name);
}

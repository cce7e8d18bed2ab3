#include "inputs/JobNameMatcher.h"

#include "database/Filters.h"
#include "foundation/Format.h"
#include "foundation/Strings.h"

#include <algorithm>
#include <cstring>

namespace {

// Result fields in letter order C J N P S R T I.
enum { kC = 0, kJ, kN, kP, kS, kR, kT, kI, kFieldCount };

constexpr char kLetters[] = "CJNPSRTI";
constexpr uint32_t kFoundBit[kFieldCount] = {
    kFoundColorName, kFoundJobName, kFoundJobNumber, kFoundPageNumber, kFoundPageSide, kFoundResolution, 0, 0};
constexpr int kNumberDigits = 10; // a number field without an upper bound
constexpr int kCountCeiling = 10000; // counts beyond any field's reach stay at this
constexpr uint32_t kPlainPoint = ~0u;
constexpr int32_t kUnsaved = -1;
// The remembered failures stop growing here; a point not remembered only
// costs the search it would have saved.
constexpr size_t kFailedBytesMax = size_t(1) << 20;
constexpr size_t kFailedPointsMax = size_t(1) << 16;

bool IsTextField(int field)
{
    return field == kC || field == kJ || field == kS || field == kT;
}

// Bit of a text field in the masks of later specifiers, in the order C J S T.
uint8_t TextBit(int field)
{
    switch (field) {
        case kC:
            return 1;
        case kJ:
            return 2;
        case kS:
            return 4;
        case kT:
            return 8;
        default:
            return 0;
    }
}
constexpr int kTextFieldsByBit[] = {kC, kJ, kS, kT};

uint64_t HashBytes(char const* bytes, size_t length)
{
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < length; ++i) {
        h ^= static_cast<unsigned char>(bytes[i]);
        h *= 1099511628211ull;
    }
    h ^= h >> 29;
    return h == 0 ? 1 : h;
}

char Fold(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The text of a text field and its capacity in characters.
char* TextOf(SJobNameFields& f, int field, int* capacity)
{
    switch (field) {
        case kC:
            *capacity = kJobNameColorMax;
            return f.ColorName;
        case kJ:
            *capacity = kJobNameJobMax;
            return f.JobName;
        case kS:
            *capacity = kJobNameSideMax;
            return f.PageSide;
        default:
            *capacity = kJobNameSpareMax;
            return f.SpareText;
    }
}

int32_t* NumberOf(SJobNameFields& f, int field)
{
    switch (field) {
        case kN:
            return &f.JobNumber;
        case kP:
            return &f.PageNumber;
        case kR:
            return &f.Resolution;
        default:
            return &f.SpareNumber;
    }
}

// An unsigned decimal number at *q; false when there is none. Values beyond
// every field's reach stay at the ceiling.
bool ReadCount(char const* pattern, int* q, int* value)
{
    if (!IsDigit(pattern[*q]))
        return false;
    int n = 0;
    while (IsDigit(pattern[*q])) {
        n = n * 10 + (pattern[*q] - '0');
        if (n > kCountCeiling)
            n = kCountCeiling;
        ++*q;
    }
    *value = n;
    return true;
}

} // namespace

void ClearJobNameFields(SJobNameFields* fields)
{
    std::memset(fields, 0, sizeof *fields);
}

CJobNameMatcher::CJobNameMatcher()
    : m_Budget(m_OwnBudget)
{
    std::memset(&m_State, 0, sizeof m_State);
    m_State.pending = true;
}

CJobNameMatcher::CJobNameMatcher(long& budget)
    : m_Budget(budget)
{
    std::memset(&m_State, 0, sizeof m_State);
    m_State.pending = true;
}

bool CJobNameMatcher::Match(SJobNameFields* result, char const* text, char const* pattern)
{
    m_OwnBudget = kJobNameMatchAttempts;
    return Run(result, text, pattern);
}

bool CJobNameMatcher::Run(SJobNameFields* result, char const* text, char const* pattern)
{
    std::memset(&m_State, 0, sizeof m_State);
    m_State.pending = true;
    if (text == nullptr || pattern == nullptr)
        return false;
    if (std::strlen(text) > size_t(kJobNameMatchTextMax) || std::strlen(pattern) > size_t(kJobNamePatternMax))
        return false;
    m_Text = text;
    m_Pattern = pattern;
    m_TextLength = static_cast<int>(std::strlen(text));
    m_PatternLength = static_cast<int>(std::strlen(pattern));
    PrepareMemo();
    if (!Step(0, 0, 0, m_Trail.size(), m_TrailBytes.size(), false))
        return false;
    if (result != nullptr)
        *result = m_State.fields;
    return true;
}

bool CJobNameMatcher::MatchLiteral(char const* text, char const* literal)
{
    // A fresh match each time; the sub-matcher object is kept only so that
    // its buffers are not allocated again for every field end.
    if (!m_Sub)
        m_Sub.reset(new CJobNameMatcher(m_Budget));
    m_Sub->m_Remember = m_Remember;
    SJobNameFields found;
    ClearJobNameFields(&found);
    if (!m_Sub->Run(&found, text, literal))
        return false;
    SJobNameFields& mine = m_State.fields;
    uint32_t bits = found.FoundFields;
    if (bits & kFoundColorName)
        std::memcpy(mine.ColorName, found.ColorName, sizeof mine.ColorName);
    if (bits & kFoundJobName)
        std::memcpy(mine.JobName, found.JobName, sizeof mine.JobName);
    if (bits & kFoundJobNumber)
        mine.JobNumber = found.JobNumber;
    if (bits & kFoundPageNumber)
        mine.PageNumber = found.PageNumber;
    if (bits & kFoundPageSide)
        std::memcpy(mine.PageSide, found.PageSide, sizeof mine.PageSide);
    if (bits & kFoundResolution)
        mine.Resolution = found.Resolution;
    mine.FoundFields |= bits;
    return true;
}

// An attempt puts the state back as it found it when it fails. The copy is
// taken lazily: most attempts (wildcards, plain characters, groups) fail or
// succeed without touching the state, and those that do touch it first save
// it once for every attempt in progress that has not saved it yet (they all
// began from the state as it stands then).
bool CJobNameMatcher::Attempt(int p, int t, int depth)
{
    if (m_Budget <= 0)
        return false;
    --m_Budget;
    // A point known to fail costs neither a step nor a copy.
    size_t const trailMark = m_Trail.size();
    size_t const bytesMark = m_TrailBytes.size();
    if (depth == 0 && KnownToFail(p, t))
        return false;
    size_t const frame = m_Frames.size();
    m_Frames.push_back(kUnsaved);
    bool const matched = Step(p, t, depth, trailMark, bytesMark, depth == 0);
    int32_t const slot = m_Frames[frame];
    if (slot != kUnsaved) {
        if (!matched)
            m_State = m_Saves[size_t(slot)];
        if (frame == 0 || m_Frames[frame - 1] != slot)
            m_Saves.pop_back(); // the lowest attempt that shares this copy
    }
    m_Frames.pop_back();
    if (m_Unsaved > m_Frames.size())
        m_Unsaved = m_Frames.size();
    return matched;
}

void CJobNameMatcher::Touch()
{
    if (m_Unsaved >= m_Frames.size())
        return;
    m_Saves.push_back(m_State);
    int32_t const slot = static_cast<int32_t>(m_Saves.size() - 1);
    for (size_t i = m_Unsaved; i < m_Frames.size(); ++i)
        m_Frames[i] = slot;
    m_Unsaved = m_Frames.size();
}

bool CJobNameMatcher::ReadClass(int* q, SState* state) const
{
    SState& s = *state;
    std::memset(s.classBits, 0, sizeof s.classBits);
    s.classMembers = 0;
    s.hasClass = true;
    auto add = [&](char c) {
        if (++s.classMembers > 128)
            return false;
        unsigned char b = static_cast<unsigned char>(Fold(c));
        s.classBits[b >> 3] = static_cast<uint8_t>(s.classBits[b >> 3] | (1u << (b & 7)));
        return true;
    };
    // A member at *q: a plain character or one made plain by a backslash.
    auto member = [&](int* at, char* c) {
        if (m_Pattern[*at] == '\\')
            ++*at;
        *c = m_Pattern[*at];
        if (*c == 0)
            return false;
        ++*at;
        return true;
    };
    ++*q; // the opening brace
    for (;;) {
        char const c = m_Pattern[*q];
        if (c == 0)
            return false; // not closed
        if (c == '}') {
            ++*q;
            return true;
        }
        char first;
        if (!member(q, &first))
            return false;
        if (m_Pattern[*q] == '-' && m_Pattern[*q + 1] != '}' && m_Pattern[*q + 1] != 0) {
            ++*q;
            char last;
            if (!member(q, &last))
                return false;
            // Every character from first to last by signed byte value.
            for (int v = static_cast<signed char>(first); v <= static_cast<signed char>(last); ++v)
                if (!add(static_cast<char>(v)))
                    return false;
        } else if (!add(first)) {
            return false;
        }
    }
}

bool CJobNameMatcher::ReadLiteral(int p, int* q, SState* s) const
{
    *q += 2; // the equals sign and the opening quote
    s->literalStart = static_cast<int16_t>(*q - p);
    int length = 0;
    for (;;) {
        char c = m_Pattern[*q];
        if (c == 0)
            return false; // no closing quote
        if (c == '"')
            break;
        if (c == '\\') {
            ++*q;
            if (m_Pattern[*q] == 0)
                return false;
        }
        if (++length > kJobNamePatternMax)
            return false;
        ++*q;
    }
    ++*q;
    s->literalEnd = static_cast<int16_t>(*q - p);
    s->hasLiteral = true;
    return true;
}

// The specifier at p as the pattern spells it: count, class, letter and a
// text field's literal into *s, the count's bounds (most -1 for none) into
// *least and *most. What the field already holds is not looked at here.
bool CJobNameMatcher::ReadSpec(int p, SState* s, int* least, int* most) const
{
    int q = p + 1;
    // Count: n, n-, -m, n-m or "-".
    int lower = 0, upper = 0;
    bool hasLower = ReadCount(m_Pattern, &q, &lower);
    bool dash = m_Pattern[q] == '-';
    bool hasUpper = false;
    if (dash) {
        ++q;
        hasUpper = ReadCount(m_Pattern, &q, &upper);
    }
    s->counted = hasLower || dash;
    *least = 0;
    *most = -1; // none
    if (!dash) {
        if (hasLower && lower > 0)
            *least = *most = lower; // a count of 0 sets no bound
    } else {
        *least = lower;
        if (hasUpper) {
            if (upper == 0 || upper < *least)
                return false;
            *most = upper;
        }
    }
    // Class.
    s->hasClass = false;
    s->refuseClass = false;
    if (m_Pattern[q] == '~' && m_Pattern[q + 1] == '{') {
        s->refuseClass = true;
        ++q;
    }
    if (m_Pattern[q] == '{' && !ReadClass(&q, s))
        return false;
    // Letter.
    char const letter = Fold(m_Pattern[q]);
    char const* at = letter != 0 ? std::strchr(kLetters, letter) : nullptr;
    if (at == nullptr)
        return false;
    int const field = static_cast<int>(at - kLetters);
    ++q;
    s->field = static_cast<int8_t>(field);
    s->specLength = static_cast<int16_t>(q - p);
    s->literalStart = s->literalEnd = s->specLength;
    s->hasLiteral = false;
    if (IsTextField(field) && m_Pattern[q] == '=' && m_Pattern[q + 1] == '"')
        return ReadLiteral(p, &q, s);
    return true;
}

bool CJobNameMatcher::StartField(int p)
{
    SState& s = m_State;
    int least, most;
    if (!ReadSpec(p, &s, &least, &most))
        return false;
    int const field = s.field;
    s.fields.FoundFields |= kFoundBit[field];
    if (!IsTextField(field)) {
        *NumberOf(s.fields, field) = 0;
        s.taken = 0;
        s.least = static_cast<int16_t>(least);
        s.most = static_cast<int16_t>(most < 0 ? kNumberDigits : most);
        return true;
    }
    // A text field goes on from what it holds; the count applies to this occurrence.
    int capacity;
    int const held = static_cast<int>(std::strlen(TextOf(s.fields, field, &capacity)));
    least += held;
    if (most >= 0) {
        most += held;
        if (most > capacity)
            return false;
    } else {
        most = capacity;
    }
    s.taken = static_cast<int16_t>(held);
    s.least = static_cast<int16_t>(least > kCountCeiling ? kCountCeiling : least);
    s.most = static_cast<int16_t>(most);
    return true;
}

// ---- Remembered failures -------------------------------------------------------

// Which text fields a later specifier reads: any "%" the search may start
// stands at a "%" of the pattern and reads the same specifier there whatever
// way led to it, so every "%" is read once here (those inside literals and
// groups too: that only keeps more in the points than needed).
void CJobNameMatcher::PrepareMemo()
{
    // A literal is matched again at every end its field tries, so the masks
    // of the last pattern are kept.
    if (!m_MasksValid || std::strcmp(m_MaskPattern, m_Pattern) != 0) {
        std::memset(m_LaterField, 0, sizeof m_LaterField);
        std::memset(m_LaterLiteral, 0, sizeof m_LaterLiteral);
        SState scratch;
        std::memset(&scratch, 0, sizeof scratch);
        for (int q = m_PatternLength - 1; q >= 0; --q) {
            m_LaterField[q] = m_LaterField[q + 1];
            m_LaterLiteral[q] = m_LaterLiteral[q + 1];
            int least, most;
            if (m_Pattern[q] != '%' || !ReadSpec(q, &scratch, &least, &most) || !IsTextField(scratch.field))
                continue;
            m_LaterField[q] |= TextBit(scratch.field);
            if (scratch.hasLiteral)
                m_LaterLiteral[q] |= TextBit(scratch.field);
        }
        std::memcpy(m_MaskPattern, m_Pattern, size_t(m_PatternLength) + 1);
        m_MasksValid = true;
    }
    m_FailedPlain.assign((size_t(m_PatternLength + 1) * size_t(m_TextLength + 1) + 63) / 64, 0);
    // Entries of an earlier match are told apart by their generation, so a
    // sub-matcher's table is not cleared for every field end.
    if (m_FailedTable.size() > 4096) {
        m_FailedTable.clear();
    } else if (++m_Generation == 0) {
        std::fill(m_FailedTable.begin(), m_FailedTable.end(), SPoint{});
        m_Generation = 1;
    }
    m_FailedBytes.clear();
    m_FailedCount = 0;
    m_Trail.clear();
    m_TrailBytes.clear();
    m_Frames.clear();
    m_Saves.clear();
    m_Unsaved = 0;
}

// Whether the search from here, with the state as it stands, is known to
// fail; when not, the point goes on the trail of the step in progress. The
// point holds what the outcome depends on: the positions; whether a field
// is being extended and, if so, its counts (the rest of it follows from the
// specifier at p); the length of each text field that a later specifier
// goes on with, and the whole text of one that a literal still reads.
bool CJobNameMatcher::KnownToFail(int p, int t)
{
    if (m_Pattern[p] == 0 || !m_Remember)
        return false; // decided on the spot, or nothing remembered
    SState const& s = m_State;
    uint8_t later = s.pending ? m_LaterField[p] : m_LaterField[p + 1];
    uint8_t literal = s.pending ? m_LaterLiteral[p] : m_LaterLiteral[p + 1];
    if (!s.pending && s.hasLiteral)
        literal = static_cast<uint8_t>(literal | TextBit(s.field));
    if (s.pending && later == 0) {
        size_t const index = size_t(p) * size_t(m_TextLength + 1) + size_t(t);
        if ((m_FailedPlain[index >> 6] >> (index & 63)) & 1u)
            return true;
        m_Trail.push_back({0, static_cast<uint32_t>(index), kPlainPoint});
        return false;
    }
    size_t const start = m_TrailBytes.size();
    auto put16 = [&](int v) {
        m_TrailBytes.push_back(static_cast<char>(v & 0xFF));
        m_TrailBytes.push_back(static_cast<char>((v >> 8) & 0xFF));
    };
    put16(p);
    put16(t);
    m_TrailBytes.push_back(s.pending ? 1 : 0);
    if (!s.pending) {
        put16(s.taken);
        put16(s.counted ? s.least : 0); // without a count the lower bound is never asked
        put16(s.most);
    }
    for (int bit = 0; bit < 4; ++bit) {
        uint8_t const mask = static_cast<uint8_t>(1u << bit);
        if (!((later | literal) & mask))
            continue;
        int capacity;
        char const* text = TextOf(const_cast<SJobNameFields&>(s.fields), kTextFieldsByBit[bit], &capacity);
        size_t const length = std::strlen(text);
        if (literal & mask) {
            m_TrailBytes.insert(m_TrailBytes.end(), text, text + length);
            m_TrailBytes.push_back(0);
        } else {
            m_TrailBytes.push_back(static_cast<char>(length));
        }
    }
    SPoint const point{HashBytes(m_TrailBytes.data() + start, m_TrailBytes.size() - start),
                       static_cast<uint32_t>(start), static_cast<uint32_t>(m_TrailBytes.size() - start)};
    if (FindFailed(point, m_TrailBytes.data() + start)) {
        m_TrailBytes.resize(start);
        return true;
    }
    m_Trail.push_back(point);
    return false;
}

bool CJobNameMatcher::FindFailed(SPoint const& point, char const* bytes) const
{
    if (m_FailedTable.empty())
        return false;
    size_t const mask = m_FailedTable.size() - 1;
    for (size_t i = point.hash & mask;; i = (i + 1) & mask) {
        SPoint const& e = m_FailedTable[i];
        if (e.generation != m_Generation)
            return false;
        if (e.hash == point.hash && e.length == point.length &&
            std::memcmp(m_FailedBytes.data() + e.offset, bytes, point.length) == 0)
            return true;
    }
}

void CJobNameMatcher::InsertFailed(SPoint const& point, char const* bytes)
{
    if (m_FailedCount >= kFailedPointsMax || m_FailedBytes.size() + point.length > kFailedBytesMax)
        return;
    if (FindFailed(point, bytes))
        return;
    if ((m_FailedCount + 1) * 2 > m_FailedTable.size()) {
        std::vector<SPoint> old;
        old.swap(m_FailedTable);
        m_FailedTable.assign(old.empty() ? 256 : old.size() * 2, SPoint{});
        size_t const mask = m_FailedTable.size() - 1;
        for (SPoint const& e : old) {
            if (e.generation != m_Generation)
                continue;
            size_t i = e.hash & mask;
            while (m_FailedTable[i].generation == m_Generation)
                i = (i + 1) & mask;
            m_FailedTable[i] = e;
        }
    }
    SPoint stored = point;
    stored.generation = m_Generation;
    stored.offset = static_cast<uint32_t>(m_FailedBytes.size());
    m_FailedBytes.insert(m_FailedBytes.end(), bytes, bytes + point.length);
    size_t const mask = m_FailedTable.size() - 1;
    size_t i = point.hash & mask;
    while (m_FailedTable[i].generation == m_Generation)
        i = (i + 1) & mask;
    m_FailedTable[i] = stored;
    ++m_FailedCount;
}

// The step that put these points on the trail failed: from each of them,
// with the state it had there, the search fails.
void CJobNameMatcher::RememberFailed(size_t trailMark)
{
    for (size_t i = trailMark; i < m_Trail.size(); ++i) {
        SPoint const& point = m_Trail[i];
        if (point.length == kPlainPoint)
            m_FailedPlain[point.offset >> 6] |= uint64_t(1) << (point.offset & 63);
        else
            InsertFailed(point, m_TrailBytes.data() + point.offset);
    }
}

bool CJobNameMatcher::MatchFieldLiteral(int p)
{
    SState& s = m_State;
    char literal[kJobNamePatternMax + 1];
    int n = 0;
    for (int q = p + s.literalStart; q < p + s.literalEnd - 1; ++q) {
        if (m_Pattern[q] == '\\')
            ++q;
        literal[n++] = m_Pattern[q];
    }
    literal[n] = 0;
    int capacity;
    // The captured text is copied: the sub-match may replace this very field.
    char captured[kJobNameJobSize];
    CopyStringN(captured, TextOf(s.fields, s.field, &capacity), sizeof captured);
    captured[sizeof captured - 1] = 0;
    return MatchLiteral(captured, literal);
}

// The trail from trailMark holds the points of this step (its first one
// already there when checked): when the step fails, each of them fails
// with the state it had there, since the rest of the step is the search
// from that point. The trail's bytes from bytesMark are this step's too.
bool CJobNameMatcher::Step(int p, int t, int depth, size_t trailMark, size_t bytesMark, bool checked)
{
    bool const matched = Walk(p, t, depth, checked);
    if (!matched)
        RememberFailed(trailMark);
    m_Trail.resize(trailMark);
    m_TrailBytes.resize(bytesMark);
    return matched;
}

bool CJobNameMatcher::Walk(int p, int t, int depth, bool checked)
{
    for (;;) {
        if (m_Budget <= 0)
            return false;
        char const c = m_Pattern[p];
        if (depth == 0 && c != 0) {
            if (!checked && KnownToFail(p, t))
                return false;
            checked = false;
        }
        // Optional groups.
        if (c == '[') {
            if (depth == 0 && Attempt(p + 1, t, 0))
                return true;
            ++p;
            ++depth;
            continue;
        }
        if (c == ']') {
            if (depth > 0)
                --depth;
            ++p;
            continue;
        }
        if (depth > 0) {
            // Skipping a group: nothing is interpreted.
            if (c == 0)
                return false;
            ++p;
            continue;
        }
        char const ch = m_Text[t];
        if (c == 0)
            return ch == 0;
        if (ch == 0)
            return false;
        switch (c) {
            case '%': {
                Touch();
                SState& s = m_State;
                if (s.pending) {
                    if (!StartField(p))
                        return false;
                    s.pending = false;
                }
                if (IsTextField(s.field)) {
                    if (s.taken >= s.most)
                        return false; // at its maximum (or at its capacity)
                    if (s.hasClass) {
                        unsigned char b = static_cast<unsigned char>(Fold(ch));
                        bool member = (s.classBits[b >> 3] >> (b & 7)) & 1u;
                        if (member == s.refuseClass)
                            return false;
                    }
                    int capacity;
                    char* text = TextOf(s.fields, s.field, &capacity);
                    // After the text the field holds now, which its literal may
                    // have replaced by a shorter one: taken keeps counting what
                    // this field took, the text is what it captured.
                    size_t const held = std::strlen(text);
                    text[held] = ch;
                    text[held + 1] = 0;
                    ++s.taken;
                    if (!s.counted || s.taken >= s.least) {
                        // Literal fields found here stay for this step and what follows it.
                        if (!s.hasLiteral || MatchFieldLiteral(p)) {
                            s.pending = true;
                            if (Attempt(p + s.literalEnd, t + 1, 0))
                                return true;
                            s.pending = false; // the attempt put back the state it began with
                        }
                    }
                    if (s.counted && s.taken >= s.most)
                        return false;
                    ++t; // the same field takes the next character
                    continue;
                }
                if (!s.counted && s.taken >= s.most)
                    return false;
                if ((!s.counted || s.taken < s.most) && IsDigit(ch)) {
                    int32_t* value = NumberOf(s.fields, s.field);
                    *value = static_cast<int32_t>(static_cast<uint32_t>(*value) * 10u + static_cast<uint32_t>(ch - '0'));
                    ++s.taken;
                    if (Attempt(p, t + 1, 0))
                        return true;
                    ++t; // the digit stays taken
                }
                if ((s.counted && s.taken < s.least) || s.taken == 0)
                    return false;
                s.pending = true;
                p += s.specLength;
                continue;
            }
            case '*':
                if (Attempt(p + 1, t + 1, 0))
                    return true;
                ++t;
                continue;
            case '?':
                ++p;
                ++t;
                continue;
            case '\\':
                if (Fold(m_Pattern[p + 1]) != Fold(ch))
                    return false;
                p += 2;
                ++t;
                continue;
            default:
                if (Fold(c) != Fold(ch))
                    return false;
                ++p;
                ++t;
                continue;
        }
    }
}

// ---- The settings database's hook ------------------------------------------------

bool MatchJobNamePattern(char const* name, char const* filter, SJobNameMatch* result)
{
    SJobNameFields fields;
    ClearJobNameFields(&fields);
    CJobNameMatcher matcher;
    if (!matcher.Match(&fields, name, filter))
        return false;
    if (result == nullptr)
        return true;
    *result = SJobNameMatch();
    auto text = [&](int slot, uint32_t bit, char const* value) {
        result->found[slot] = (fields.FoundFields & bit) != 0;
        if (result->found[slot])
            CopyStringField(result->text[slot], value, sizeof result->text[slot]);
    };
    auto number = [&](int slot, uint32_t bit, int32_t value) {
        result->found[slot] = (fields.FoundFields & bit) != 0;
        if (result->found[slot])
            FormatInteger(result->text[slot], value);
    };
    text(kFieldColor, kFoundColorName, fields.ColorName);
    text(kFieldJobName, kFoundJobName, fields.JobName);
    number(kFieldJobNumber, kFoundJobNumber, fields.JobNumber);
    number(kFieldPageNumber, kFoundPageNumber, fields.PageNumber);
    text(kFieldPageSide, kFoundPageSide, fields.PageSide);
    number(kFieldFurtherNumber, kFoundResolution, fields.Resolution);
    return true;
}

#include "inputs/JobNameMatcher.h"

#include "database/Filters.h"
#include "foundation/Format.h"
#include "foundation/Strings.h"

#include <cstring>

namespace {

// Result fields in letter order C J N P S R T I.
enum { kC = 0, kJ, kN, kP, kS, kR, kT, kI, kFieldCount };

constexpr char kLetters[] = "CJNPSRTI";
constexpr uint32_t kFoundBit[kFieldCount] = {
    kFoundColorName, kFoundJobName, kFoundJobNumber, kFoundPageNumber, kFoundPageSide, kFoundResolution, 0, 0};
constexpr int kNumberDigits = 10; // a number field without an upper bound
constexpr int kCountCeiling = 10000; // counts beyond any field's reach stay at this

bool IsTextField(int field)
{
    return field == kC || field == kJ || field == kS || field == kT;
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
            *capacity = kJobNameColorSize - 1;
            return f.ColorName;
        case kJ:
            *capacity = kJobNameJobSize - 1;
            return f.JobName;
        case kS:
            *capacity = kJobNameSideSize - 1;
            return f.PageSide;
        default:
            *capacity = kJobNameSpareSize - 1;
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
    if (!Step(0, 0, 0))
        return false;
    if (result != nullptr)
        *result = m_State.fields;
    return true;
}

bool CJobNameMatcher::MatchLiteral(char const* text, char const* literal)
{
    CJobNameMatcher sub(m_Budget);
    SJobNameFields found;
    ClearJobNameFields(&found);
    if (!sub.Run(&found, text, literal))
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

bool CJobNameMatcher::Attempt(int p, int t, int depth)
{
    if (m_Budget <= 0)
        return false;
    --m_Budget;
    SState const saved = m_State;
    if (Step(p, t, depth))
        return true;
    m_State = saved;
    return false;
}

bool CJobNameMatcher::ReadClass(int* q)
{
    SState& s = m_State;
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

bool CJobNameMatcher::ReadLiteral(int p, int* q)
{
    *q += 2; // the equals sign and the opening quote
    m_State.literalStart = static_cast<int16_t>(*q - p);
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
    m_State.literalEnd = static_cast<int16_t>(*q - p);
    m_State.hasLiteral = true;
    return true;
}

bool CJobNameMatcher::StartField(int p)
{
    SState& s = m_State;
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
    s.counted = hasLower || dash;
    int least = 0;
    int most = -1; // none
    if (!dash) {
        if (hasLower && lower > 0)
            least = most = lower; // a count of 0 sets no bound
    } else {
        least = lower;
        if (hasUpper) {
            if (upper == 0 || upper < least)
                return false;
            most = upper;
        }
    }
    // Class.
    s.hasClass = false;
    s.refuseClass = false;
    if (m_Pattern[q] == '~' && m_Pattern[q + 1] == '{') {
        s.refuseClass = true;
        ++q;
    }
    if (m_Pattern[q] == '{' && !ReadClass(&q))
        return false;
    // Letter.
    char const letter = Fold(m_Pattern[q]);
    char const* at = letter != 0 ? std::strchr(kLetters, letter) : nullptr;
    if (at == nullptr)
        return false;
    int const field = static_cast<int>(at - kLetters);
    ++q;
    s.field = static_cast<int8_t>(field);
    s.specLength = static_cast<int16_t>(q - p);
    s.literalStart = s.literalEnd = s.specLength;
    s.hasLiteral = false;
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
    if (m_Pattern[q] == '=' && m_Pattern[q + 1] == '"')
        return ReadLiteral(p, &q);
    return true;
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

bool CJobNameMatcher::Step(int p, int t, int depth)
{
    for (;;) {
        if (m_Budget <= 0)
            return false;
        char const c = m_Pattern[p];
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

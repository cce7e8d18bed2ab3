// The filter wizard's core.
#include "database/FilterWizard.h"

#include "database/TextFields.h"
#include "foundation/Dialogs.h"
#include "foundation/Strings.h"
#include "foundation/Translate.h"

#include <cstring>
#include <string>

namespace {

// Turns an example job name with marked pieces into a filter pattern, step by step. The caller
// sets the example, hands over a pending selection and calls AddSelection, which checks it and has
// BuildFilterString rebuild the pattern. Two lists share m_Count: m_Selections keeps the order of
// marking, so the last piece can be undone, while m_Sorted keeps the order in the example and
// serves the range queries. BuildFilterString works on local copies and writes the members only
// when the pattern fits.
constexpr char kFieldLetters[] = "njpscit";

// Characters that mean something to the job-name matcher outside a field.
bool IsPatternCharacter(char c)
{
    return c == '*' || c == '?' || c == '\\' || c == '[' || c == ']' || c == '%' || c == '{'
        || c == '}' || c == '~';
}

// Copies the half-open range from..to, putting a backslash before each pattern character: "a*b"
// becomes "a\*b". An empty range adds nothing, as happens between two adjoining pieces.
void AppendLiteral(std::string& out, char const* text, int from, int to)
{
    for (int i = from; i < to; ++i) {
        if (IsPatternCharacter(text[i]))
            out += '\\';
        out += text[i];
    }
}

void Warn(char const* text)
{
    CWarningDialog::DisplayWarning(TranslateMessage(text));
}

constexpr char kTooLong[] = "The filter is too long";

} // namespace

CFilterWizardBase::CFilterWizardBase()
    : m_Step(kWizardIntroduction)
    , m_Count(0)
{
    std::memset(m_FilterName, 0, sizeof m_FilterName);
    std::memset(m_FilterString, 0, sizeof m_FilterString);
    std::memset(m_Example, 0, sizeof m_Example);
    std::memset(m_Marked, 0, sizeof m_Marked);
}

bool CFilterWizardBase::SetExampleJobName(char const* name)
{
    // Setting the same example again must not lose the marked pieces, so it returns before the
    // count is cleared.
    if (CompareStrings(m_Example, name != nullptr ? name : "") == 0)
        return true;
    if (!SetTextField(m_Example, kWizardExampleSize, name))
        return false;
    // The marked pieces were ranges of the old example.
    m_Count = 0;
    // The result is not needed here: NextStep builds again when the example step is left and
    // refuses there if the pattern is too long.
    BuildFilterString();
    return true;
}

bool CFilterWizardBase::SetFilterName(char const* name)
{
    return SetTextField(m_FilterName, kWizardNameSize, name);
}

void CFilterWizardBase::GetButtonStates(bool* cancel, bool* back, bool* next, bool* done) const
{
    bool on[4] = {true, true, true, false};
    switch (m_Step) {
        case kWizardIntroduction:
            on[1] = false;
            break;
        case kWizardExample:
            on[2] = m_Example[0] != 0;
            break;
        case kWizardMarking:
            // A range of 0 to 0 stands for nothing selected. This is a looser test than
            // ValidPending, which AddSelection still applies.
            on[2] = !(m_Pending.start == 0 && m_Pending.end == 0) && m_Pending.kind >= 0;
            on[3] = true;
            break;
        case kWizardName:
            on[2] = false;
            on[3] = m_FilterName[0] != 0;
            break;
        default:
            // On the finished step the outputs are left untouched.
            return;
    }
    bool* out[4] = {cancel, back, next, done};
    for (int i = 0; i < 4; ++i) {
        if (out[i] != nullptr)
            *out[i] = on[i];
    }
}

// The range is half-open, so in the nine characters of "job12.tif" the digits are 3 to 5 and end
// may be at most 9. The check on kind also keeps the index into kFieldLetters valid, and a width
// must lie in 1 to 999.
bool CFilterWizardBase::ValidPending() const
{
    SFilterSelection const& p = m_Pending;
    return p.start >= 0 && p.start < p.end && p.end <= StringLength(m_Example)
        && p.kind >= kFilterJobNumber && p.kind <= kFilterOptionalText
        && (!p.hasWidth || (p.width > 0 && p.width < 1000));
}

bool CFilterWizardBase::AddSelection()
{
    if (m_Count >= kWizardMaxSelections) {
        Warn("The filter is too complex - too many variable pieces");
        return false;
    }
    if (!ValidPending())
        return false;
    for (int i = 0; i < m_Count; ++i) {
        // Pieces that only touch are accepted: for 3..5 and 5..7 the test 5 < 5 fails, so they do
        // not overlap.
        if (m_Selections[i].start < m_Pending.end && m_Pending.start < m_Selections[i].end) {
            Warn("The selection overlaps with a previous selection");
            return false;
        }
    }
    // The piece is stored and counted before the build because BuildFilterString reads the first
    // m_Count selections. If the pattern does not fit, lowering the count takes the piece out
    // again.
    m_Selections[m_Count] = m_Pending;
    m_Selections[m_Count].order = m_Count;
    ++m_Count;
    if (!BuildFilterString()) {
        --m_Count;
        BuildFilterString();
        Warn(kTooLong);
        return false;
    }
    return true;
}

void CFilterWizardBase::RemoveLastSelection()
{
    if (m_Count <= 0)
        return;
    // Drops the piece marked most recently, which need not be the rightmost one.
    --m_Count;
    BuildFilterString();
}

// With three pieces marked, three calls remove them and the fourth returns to the example step.
void CFilterWizardBase::PreviousStep()
{
    if (m_Step == kWizardMarking && m_Count > 0)
        RemoveLastSelection();
    else if (m_Step > kWizardIntroduction)
        --m_Step;
}

bool CFilterWizardBase::NextStep()
{
    if (m_Step >= kWizardFinished)
        return false;
    // The build comes before the step changes, so a refusal leaves the wizard where it was.
    if ((m_Step == kWizardExample || m_Step + 1 == kWizardFinished) && !BuildFilterString()) {
        Warn(kTooLong);
        return false;
    }
    ++m_Step;
    return true;
}

bool CFilterWizardBase::SelectionKindUsed(int kind) const
{
    for (int i = 0; i < m_Count; ++i) {
        if (m_Selections[i].kind == kind)
            return true;
    }
    return false;
}

bool CFilterWizardBase::GetSelectionRange(int i, int* start, int* end) const
{
    if (i < 0 || i >= m_Count)
        return false;
    *start = m_Sorted[i].start;
    *end = m_Sorted[i].end;
    return true;
}

// The range covers the whole field text, including the percent sign, the width and the brackets of
// an optional piece.
bool CFilterWizardBase::GetFilterRange(int i, int* start, int* end) const
{
    if (i < 0 || i >= m_Count)
        return false;
    *start = m_Sorted[i].filterStart;
    *end = m_Sorted[i].filterEnd;
    return true;
}

// The copy is made afresh on each call, so the example keeps its spaces and the returned text
// lasts only until the next call.
char const* CFilterWizardBase::MarkedJobName()
{
    std::memcpy(m_Marked, m_Example, sizeof m_Marked);
    for (int i = 0; i < m_Count; ++i) {
        for (int k = m_Sorted[i].start; k < m_Sorted[i].end && m_Marked[k] != 0; ++k) {
            if (m_Marked[k] == ' ')
                m_Marked[k] = '_';
        }
    }
    return m_Marked;
}

bool CFilterWizardBase::BuildFilterString()
{
    SFilterSelection sorted[kWizardMaxSelections];
    for (int i = 0; i < m_Count; ++i)
        sorted[i] = m_Selections[i];
    // Bubble sort by start: pass j brings the smallest remaining start to position j. Start alone
    // is enough because AddSelection admits no overlaps.
    for (int j = 0; j < m_Count; ++j) {
        for (int i = m_Count - 1; i > j; --i) {
            if (sorted[i].start < sorted[i - 1].start) {
                SFilterSelection t = sorted[i];
                sorted[i] = sorted[i - 1];
                sorted[i - 1] = t;
            }
        }
    }
    std::string filter;
    // p is the first example character not yet handled. For "job12.tif" with 0..3 as job name and
    // 3..5 as job number of width 2, the result is "%j%2n.tif", with filter ranges 0..2 and 2..5.
    int p = 0;
    for (int i = 0; i < m_Count; ++i) {
        SFilterSelection& s = sorted[i];
        AppendLiteral(filter, m_Example, p, s.start);
        s.filterStart = static_cast<int>(filter.size());
        // Optional text keeps its own characters in brackets, so "_v" becomes "[_v]". It must be
        // split off here because its kind, 7, has no letter in kFieldLetters.
        if (s.kind == kFilterOptionalText) {
            filter += '[';
            AppendLiteral(filter, m_Example, s.start, s.end);
            filter += ']';
        } else {
            if (s.optional)
                filter += '[';
            filter += '%';
            if (s.hasWidth)
                filter += std::to_string(s.width);
            filter += kFieldLetters[s.kind];
            if (s.optional)
                filter += ']';
        }
        p = s.end;
        s.filterEnd = static_cast<int>(filter.size());
    }
    AppendLiteral(filter, m_Example, p, StringLength(m_Example));
    // At most 127 bytes pass, leaving room for the terminator that the memset below provides.
    if (filter.size() >= static_cast<size_t>(kWizardFilterSize))
        return false;
    for (int i = 0; i < m_Count; ++i)
        m_Sorted[i] = sorted[i];
    std::memset(m_FilterString, 0, sizeof m_FilterString);
    std::memcpy(m_FilterString, filter.data(), filter.size());
    return true;
}

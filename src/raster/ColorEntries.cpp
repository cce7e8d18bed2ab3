// Colour entries, the page's view settings and the tables built from them:
// tone tables, colour mixing tables and dot-gain tables.
#include "foundation/Dialogs.h"
#include "foundation/Memory.h"
#include "foundation/Strings.h"
#include "foundation/Translate.h"
#include "raster/PageBuffer.h"
#include "raster/PageBufferWriter.h"

#include <new>

namespace {

constexpr char kMissingColorant[] = "(missing colorant)";

// Grows a counted block to n bytes (exact); the old block goes only once the new one is had.
template <class T> bool GrowBlock(T*& block, int& capacity, int n)
{
    if (capacity >= n)
        return true;
    // The old contents are not copied, so a block that grows must be filled again. The capacity
    // counts bytes whatever T is, and on failure the old block and its capacity stay as they were.
    void* grown = AllocateMemory(unsigned(n));
    if (grown == nullptr)
        return false;
    FreeMemory(block);
    block = static_cast<T*>(grown);
    capacity = n;
    return true;
}

// Equal values (as the set compares) and equal colour names: the entries
// choose their tables by name.
bool SameDotGainSet(CDotGainSet const& a, CDotGainSet const& b)
{
    if (!(a == b))
        return false;
    // b is indexed up to a's count, which relies on the comparison above to reject sets of
    // different size.
    for (int i = 0; i < a.NumberColors(); ++i)
        if (CompareStrings(a.GetColor(i).ColorName(), b.GetColor(i).ColorName()) != 0)
            return false;
    return true;
}

} // namespace

// ---- CRIPColorEntry -----------------------------------------------------------------

CRIPColorEntry::~CRIPColorEntry()
{
    FreeString(m_ColorName);
    FreeMemory(RunRecords);
    FreeMemory(ReduceTemp);
    FreeMemory(LineBuffer);
}

// An entry that was never named reads as the placeholder; one named with a null or empty string
// reads as "".
char const* CRIPColorEntry::ColorName() const { return m_ColorName != nullptr ? m_ColorName : kMissingColorant; }

bool CRIPColorEntry::SetColorName(char const* name)
{
    // The copy is made before the old name is freed, so name may point into the current name, and
    // a failed copy leaves the entry unchanged.
    char* copy = DuplicateString(name != nullptr ? name : "");
    if (copy == nullptr)
        return false;
    FreeString(m_ColorName);
    m_ColorName = copy;
    return true;
}

bool CRIPColorEntry::GrowLineBuffer(int bytes) { return GrowBlock(LineBuffer, LineCapacity, bytes); }
bool CRIPColorEntry::GrowRunRecords(int bytes) { return GrowBlock(RunRecords, RunRecordCapacity, bytes); }
bool CRIPColorEntry::GrowReduceTemp(int bytes) { return GrowBlock(ReduceTemp, ReduceTempCapacity, bytes); }

// ---- Entries ------------------------------------------------------------------------------

bool CPageBuffer::CreateColorEntries()
{
    // Entries are made once; a header that changes its channel count after is corrupt.
    bool madeAlready = m_ColorEntries != nullptr;
    if (m_ChannelCount <= 0 || (madeAlready && m_ColorEntryCount != m_ChannelCount))
        return CWarningDialog::DisplayWarning("Corrupt Image (ChannelCount error).");
    if (madeAlready)
        return true;
    m_ColorEntries = new (std::nothrow) CRIPColorEntry*[size_t(m_ChannelCount)];
    if (m_ColorEntries == nullptr) {
        CWarningDialog::DisplayWarning(TranslateMessage("Memory exhaustion error"));
        return false;
    }
    // Cleared first, so that the slots after a failed allocation hold null and not garbage.
    for (int i = 0; i < m_ChannelCount; ++i)
        m_ColorEntries[i] = nullptr;
    for (int i = 0; i < m_ChannelCount; ++i) {
        m_ColorEntries[i] = new (std::nothrow) CRIPColorEntry;
        if (m_ColorEntries[i] == nullptr) {
            // Counts only the entries that exist: if i = 2 fails, ReleaseColorEntries deletes
            // entries 0 and 1.
            m_ColorEntryCount = i;
            CWarningDialog::DisplayWarning(TranslateMessage("Memory exhaustion error"));
            return false;
        }
        m_ColorEntries[i]->SetInkOrder(i);
    }
    m_ColorEntryCount = m_ChannelCount;
    return true;
}

void CPageBuffer::ReleaseColorEntries()
{
    if (m_ColorEntries != nullptr)
        for (int i = 0; i < m_ColorEntryCount; ++i)
            delete m_ColorEntries[i];
    delete[] m_ColorEntries;
    m_ColorEntries = nullptr;
    // With a null array and a zero count, CreateColorEntries can run again for a different channel
    // count.
    m_ColorEntryCount = 0;
    m_MixTablesStale = true;
    ForgetDotGainTables();
}

// Like the other accessors by index, this one does not check n: the entries must exist and n must
// lie in 0 to m_ColorEntryCount - 1.
void CPageBuffer::ShowSeparation(int n) { m_ColorEntries[n]->Shown = true; }

void CPageBuffer::HideSeparation(int n)
{
    m_ColorEntries[n]->Shown = false;
    // Hidden bands go first when memory is reclaimed.
    for (int i = 0; i < m_BandCache.EntryCount; ++i)
        m_BandCache.Entries[i].LastUse = 0;
    m_BandState.LoadedBand = m_BandState.LoadedSeparation = m_BandState.LoadedEntry = -1;
}

bool CPageBuffer::SeparationShown(int n) const { return m_ColorEntries[n]->Shown; }

void CPageBuffer::SetColorantRGB(int n, uint8_t const* rgb, bool equivalent)
{
    uint8_t* mine = equivalent ? m_ColorEntries[n]->EquivalentRGB : m_ColorEntries[n]->InkRGB;
    // Setting the same colour again must not mark the mix tables stale, or they would be rebuilt
    // for nothing.
    if (mine[0] == rgb[0] && mine[1] == rgb[1] && mine[2] == rgb[2])
        return;
    mine[0] = rgb[0];
    mine[1] = rgb[1];
    mine[2] = rgb[2];
    m_MixTablesStale = true;
}

uint8_t const* CPageBuffer::ColorantRGB(int n, bool equivalent) const
{
    return equivalent ? m_ColorEntries[n]->EquivalentRGB : m_ColorEntries[n]->InkRGB;
}

char const* CPageBuffer::ColorName(int n) const { return m_ColorEntries[n]->ColorName(); }

bool CPageBuffer::SetColorName(int n, char const* name)
{
    CRIPColorEntry* entry = m_ColorEntries[n];
    if (CompareStrings(entry->ColorName(), name) == 0)
        return true;
    if (!entry->SetColorName(name))
        return false;
    // The tone curve is also chosen by name, so this entry's table is rebuilt at once. While
    // curves are off nothing is lost, since SetToneCurves builds the tables of all entries when it
    // turns them on.
    if (m_ToneCurvesEnabled && m_RasterDepth == 8)
        BuildToneTable(entry);
    // The name chooses the trap rule and the dot-gain entry.
    m_MixTablesStale = true;
    ForgetDotGainTables();
    return true;
}

bool CPageBuffer::SetOpaqueInk(int n, bool on)
{
    m_ColorEntries[n]->SetOpaqueInk(on);
    return true;
}

bool CPageBuffer::OpaqueInk(int n) const { return m_ColorEntries[n]->OpaqueInk(); }

bool CPageBuffer::SetInkOrder(int n, int order)
{
    m_ColorEntries[n]->SetInkOrder(order);
    return true;
}

int CPageBuffer::InkOrder(int n) const { return m_ColorEntries[n]->InkOrder(); }
void CPageBuffer::SetAreaCoverage(int n, double coverage) { m_ColorEntries[n]->SetAreaCoverage(coverage); }
double CPageBuffer::AreaCoverage(int n) const { return m_ColorEntries[n]->AreaCoverage(); }

// ---- View settings --------------------------------------------------------------------

void CPageBuffer::SetViewNegative(bool negative) { m_InvertView = negative != m_ImageNegate; }

void CPageBuffer::SetImageNegate(bool negate)
{
    if (negate == m_ImageNegate)
        return;
    // m_InvertView is the exclusive-or of the negative-view choice and m_ImageNegate, so changing
    // one operand flips it. With the choice on and negate going from false to true, it goes from
    // true to false.
    m_ImageNegate = negate;
    m_InvertView = !m_InvertView; // the negative-view choice stays
}

void CPageBuffer::SetTrapBlack(bool on) { m_TrapBlack = on; }
void CPageBuffer::SetTrapColor(bool on) { m_TrapColor = on; }
void CPageBuffer::SetViewBlack(bool on) { m_ViewBlack = on; }

void CPageBuffer::SetDotGain(bool on, CDotGainSet const* set)
{
    m_DotGainEnabled = on;
    // A null set keeps the stored one and changes only the switch. No table is built here.
    if (set != nullptr)
        m_DotGainSet = *set;
}

void CPageBuffer::ForgetDotGainTables()
{
    // Drops the record that BuildDotGainTables compares for its early return; the tables
    // themselves stay. This is needed when entries or their names change, because comparing the
    // sets cannot reveal that.
    m_BuiltDotGainSet = CDotGainSet();
    m_BuiltDotGainSet.RemoveColor(0);
}

bool CPageBuffer::BuildDotGainTables(CDotGainSet* set)
{
    // Additive 1-bit or planar pages store light, not ink.
    bool negative = m_ImageNegate;
    // The two reversals cancel: a negated image on such a page is built with negative = false.
    if (m_ColorantFamily == kFamilyRGB && (m_RasterDepth == 1 || m_InterleavingStyle == 4))
        negative = !negative;
    if (negative == m_BuiltDotGainNegative && SameDotGainSet(*set, m_BuiltDotGainSet))
        return true;

    bool sharedBuilt = false;
    int window = 0;
    for (int i = 0; i < m_ColorEntryCount; ++i) {
        CDotGainTable& table = m_ColorEntries[i]->DotGainTable;
        // -1 marks an entry without a dot-gain table, for which DotGainTable returns null. It
        // stays if the set has no colour for this name.
        table.SetColorIndex(-1);
        set->SelectActiveColor(m_ColorEntries[i]->ColorName());
        int c = set->ActiveColor();
        if (c < 0)
            continue;
        // A colour with the same values as colour 0 is redirected to it, so that it shares the
        // default table instead of building its own.
        if (c != 0 && set->GetColor(c) == set->GetColor(0))
            c = 0;
        table.SetColorIndex(c);
        table.radius = window;
        if (c == 0) {
            // The shared table is built only for the first entry that resolves to colour 0; later
            // ones reach it through their index.
            if (sharedBuilt)
                continue;
            sharedBuilt = true;
            CDotGainData const& d = set->GetColor(0);
            if (!m_DefaultDotGainTable.Build(d.LaserDot(), d.Exposure(), d.DotSense(), negative))
                return false;
            window = m_DefaultDotGainTable.WindowRadius();
            table.radius = window;
        } else {
            CDotGainData const& d = set->GetColor(c);
            if (!table.Build(d.LaserDot(), d.Exposure(), d.DotSense(), negative))
                return false;
        }
    }
    // Recorded only after all builds succeeded, so repeating a call that failed builds again
    // instead of returning early.
    m_BuiltDotGainSet = *set;
    m_BuiltDotGainNegative = negative;
    return true;
}

CDotGainTable* CPageBuffer::DotGainTable(int separation)
{
    CDotGainTable& table = m_ColorEntries[separation]->DotGainTable;
    int c = table.ColorIndex();
    if (c < 0)
        return nullptr;
    // Index 0 stands for the table shared by the page, any higher index for the entry's own. The
    // pointer refers to storage inside the page or the entry and must not be freed.
    return c == 0 ? &m_DefaultDotGainTable : &table;
}

void CPageBuffer::SetToneCurves(bool on, CToneCurveSet const* set)
{
    // A different set counts as a change only while curves are on or being switched. If they are
    // off and stay off, the set passed in is ignored and not stored.
    bool change = on != m_ToneCurvesEnabled || (on && set != nullptr && *set != m_ToneCurveSet);
    if (!change)
        return;
    m_ToneCurvesEnabled = on;
    if (set != nullptr)
        m_ToneCurveSet = *set;
    if (on && m_RasterDepth == 8)
        for (int i = 0; i < m_ColorEntryCount; ++i)
            BuildToneTable(m_ColorEntries[i]);
}

void CPageBuffer::BuildToneTable(CRIPColorEntry* entry)
{
    // This moves the active curve of the page's own set, so the selection has to come before the
    // ToneValue calls and does not outlast the next entry's build.
    m_ToneCurveSet.SelectActiveCurve(entry->ColorName());
    for (int v = 0; v < 256; ++v)
        entry->ToneTable[v] = uint8_t(m_ToneCurveSet.ToneValue(v));
}

// Turns each sample value v into its packed contribution to the three display components. The
// inversions come first, then the trap halving, then the colour weighting. The order matters:
// halving 200 gives 100, but inverting after that would give 155 instead of 27.
void CPageBuffer::BuildMixTable(CRIPColorEntry* entry, int component, bool equivalent)
{
    uint8_t const* rgb = equivalent ? entry->EquivalentRGB : entry->InkRGB;
    uint32_t* table = equivalent ? entry->EquivalentMixTable : entry->InkMixTable;
    int family = m_ColorantFamily;
    bool byComponent = family == kFamilyLab || family == kFamilyXYZ;
    bool storesLight = family == kFamilyRGB && (m_RasterDepth == 1 || m_InterleavingStyle == 4);
    bool black = CompareStrings(entry->ColorName(), "Black") == 0;
    for (uint32_t v = 0; v < 256; ++v) {
        uint32_t c = storesLight ? 255 - v : v;
        if (m_InvertView)
            c = 255 - c;
        if (entry->Invert)
            c = 255 - c;
        if (!byComponent) {
            // With both trap settings on, black is halved twice: 200 becomes 100, then 50.
            if (m_TrapBlack && black)
                c /= 2;
            if (m_TrapColor)
                c /= 2;
        }
        uint32_t r, g, b;
        // Lab and XYZ channels are coordinates, not inks: each fills only its own field, and the
        // trap settings, the black view and the entry's RGB do not apply.
        if (byComponent) {
            r = component == 0 ? c : 0;
            g = component == 1 ? c : 0;
            b = component == 2 ? c : 0;
        } else if (m_ViewBlack) {
            r = g = b = c;
        } else if (family == kFamilyRGB) {
            r = c * rgb[0] / 255;
            g = c * rgb[1] / 255;
            b = c * rgb[2] / 255;
        } else {
            // For inks the entry holds the light taken away, not the light left: with rgb[0] = 55
            // and c = 128, r = 200 * 128 / 255 = 100. White ink gives 0 throughout.
            r = (255 - rgb[0]) * c / 255;
            g = (255 - rgb[1]) * c / 255;
            b = (255 - rgb[2]) * c / 255;
        }
        // Each value is at most 255 in a field of ten bits, so up to four entries can be added as
        // whole words without a carry into the next field (4 * 255 = 1020).
        table[v] = r << 20 | g << 10 | b;
    }
}

// ---- Separation names of the writers ---------------------------------------------------

char const* CPageBufferWriter::SeparationMark(char const* colorName)
{
    if (CompareStrings(colorName, "Cyan") == 0)
        return "C";
    if (CompareStrings(colorName, "Magenta") == 0)
        return "M";
    if (CompareStrings(colorName, "Yellow") == 0)
        return "Y";
    if (CompareStrings(colorName, "Black") == 0)
        return "K";
    // Any other colour is its own mark. The result is the caller's pointer, so it lives only as
    // long as colorName does.
    return colorName;
}

// Replaces the mark in the last parentheses of name: "Page (C)" with "Magenta" becomes "Page (M)".
// False means there is no new name to use, because the form does not fit, the buffer is too small
// or the result equals name.
bool CPageBufferWriter::MakeSeparationName(char const* name, char const* colorName, char* out, int capacity)
{
    int n = StringLength(name);
    if (n == 0 || name[n - 1] != ')')
        return false;
    int open = n - 2;
    while (open >= 0 && name[open] != '(')
        --open;
    // The name must end in a blank, "(", the mark and ")".
    int keep = open + 1; // up to and including the "("
    // keep < 2 also rules out a "(" at the very start, where name[keep - 2] would read before the
    // string.
    if (open < 0 || keep < 2 || name[keep - 2] != ' ')
        return false;

    char const* mark = SeparationMark(colorName);
    int markLength = StringLength(mark);
    // The 2 covers ")" and the terminating zero: "Page (M)" needs 6 + 1 + 2 = 9 bytes. The sum is
    // done in 64 bits so that it cannot overflow an int.
    if (int64_t(keep) + markLength + 2 > capacity)
        return false;
    MoveMemory(out, name, keep);
    MoveMemory(out + keep, mark, markLength);
    out[keep + markLength] = ')';
    out[keep + markLength + 1] = 0;
    // out is already written when this returns false for an unchanged name. It must be a separate
    // buffer, since comparing name with itself would always report no change.
    return CompareStrings(out, name) != 0;
}

// Spectral colours and sets, and their stored record.
#include "measure/spectral/SpectralData.h"

#include "database/StoredSetList.h"
#include "foundation/Strings.h"
#include "foundation/Translate.h"

#include <cstring>

namespace {

// Colour layout inside its 348 bytes.
constexpr int kColorEnable = 0;
constexpr int kColorEmissive = 1;
// The 34 name bytes end at 36, exactly where the gains begin. Three doubles follow at 36, 44 and
// 52, so the samples start at 60.
constexpr int kColorName = 2;
constexpr int kColorGainLabel = 36;
constexpr int kColorGainValue = 44;
constexpr int kColorTrapAdjust = 52;
constexpr int kColorValues = 60;

// Set layout.
constexpr int kSetTag = 0;
constexpr int kSetID = 4;
constexpr int kSetDsID = 8;
constexpr int kSetName = 12;
constexpr int kSetDefault = 44;
constexpr int kSetActive = 48;
constexpr int kSetCount = 52;
constexpr int kSetColors = 56;

// Ties the offsets to the record size: 56 + 32 * 348 = 11192 for the set and 60 + 36 * 8 = 348 for
// a colour. Changing a field width or a count without the other constants stops the build here.
static_assert(kSetColors + kSpectralMaxColors * kSpectralColorRecordSize == kSpectralDataRecordSize);
static_assert(kColorValues + kSpectralSamples * 8 == kSpectralColorRecordSize);

// A user's name goes in whole or not at all.
template <int N>
bool SetWhole(char (&field)[N], char const* text)
{
    // N is one more than the stored field, and the stored field includes a terminator, hence N -
    // 2. A colour name has N = 35 and takes at most 33 bytes; a set name has N = 33 and takes at
    // most 31.
    if (text == nullptr || std::strlen(text) > static_cast<size_t>(N - 2))
        return false;
    // The clearing also supplies the terminator, since the copy below brings none. The text must
    // not point into the field itself, because it would be erased before it is copied.
    std::memset(field, 0, N);
    std::memcpy(field, text, std::strlen(text));
    return true;
}

template <int N>
void SetCut(char (&field)[N], char const* text)
{
    // Clearing first leaves no bytes of a longer earlier name behind the new terminator. The limit
    // N - 1 is the stored width, so a cut name fits the record just as a whole one does.
    std::memset(field, 0, N);
    CopyStringField(field, text != nullptr ? text : "", N - 1);
}

// Reads a fixed name field whole; the extra byte keeps it terminated in memory.
template <int N>
void RestoreName(CRecordReader const& in, int offset, char (&field)[N])
{
    in.GetBytes(offset, field, N - 1);
    field[N - 1] = 0;
}

template <int N>
bool Terminated(char const (&field)[N])
{
    // Only the stored width is searched. RestoreName puts a zero into the last byte itself, so a
    // search of the full array would succeed even for a record whose name fills its field without
    // a terminator.
    return std::memchr(field, 0, N - 1) != nullptr;
}

// Clamps instead of failing: -5 gives 0 and 36 gives 35. The sample accessors therefore stay
// inside m_Values for whatever index they get, but a wrong index reads or overwrites an end sample
// without notice.
int SampleIndex(int i)
{
    return i < 0 ? 0 : (i >= kSpectralSamples ? kSpectralSamples - 1 : i);
}

} // namespace

// ---------------------------------------------------------------------------
// CSpectralDataData

CSpectralDataData::CSpectralDataData()
    : m_Enable(false), m_Emissive(false), m_GainLabel(0.0), m_GainValue(0.0), m_TrapAdjust(0.0)
{
    std::memset(m_ColorName, 0, sizeof m_ColorName);
    // The unset value -1 lies outside [0, 1], so ValuesInRange fails until every sample has been
    // given a value.
    FillSpectralValues(kSpectralUnset);
}

bool CSpectralDataData::SetColorName(char const* name)
{
    return SetWhole(m_ColorName, name);
}

void CSpectralDataData::AssignColorName(char const* text)
{
    SetCut(m_ColorName, text);
}

void CSpectralDataData::SetSpectralValue(int i, double v)
{
    m_Values[SampleIndex(i)] = v;
}

void CSpectralDataData::GetSpectralValue(int i, double* v) const
{
    if (v != nullptr)
        *v = m_Values[SampleIndex(i)];
}

double CSpectralDataData::SpectralValue(int i) const
{
    return m_Values[SampleIndex(i)];
}

void CSpectralDataData::FillSpectralValues(double v)
{
    for (double& sample : m_Values)
        sample = v;
}

bool CSpectralDataData::ValuesInRange() const
{
    for (double v : m_Values) {
        // The test is written as a negation because each comparison with a NaN is false; v < 0.0
        // || v > 1.0 would let a NaN through.
        if (!(v >= 0.0 && v <= 1.0))
            return false;
    }
    return true;
}

// Doubles are compared exactly, without a tolerance. A NaN in a gain or a sample makes a colour
// unequal even to itself.
bool CSpectralDataData::operator==(CSpectralDataData const& other) const
{
    if (m_GainLabel != other.m_GainLabel || m_GainValue != other.m_GainValue ||
        m_TrapAdjust != other.m_TrapAdjust || m_Enable != other.m_Enable)
        return false;
    for (int i = 0; i < kSpectralSamples; ++i) {
        if (m_Values[i] != other.m_Values[i])
            return false;
    }
    return std::strcmp(m_ColorName, other.m_ColorName) == 0;
}

// All offsets are relative to base. Colour 1 of a set has base 56 + 348 = 404, so its first sample
// goes to 464.
void CSpectralDataData::Store(CRecordWriter& out, int base) const
{
    out.PutBool(base + kColorEnable, m_Enable);
    out.PutBool(base + kColorEmissive, m_Emissive);
    out.PutText(base + kColorName, kSpectralColorNameSize, m_ColorName);
    out.PutDouble(base + kColorGainLabel, m_GainLabel);
    out.PutDouble(base + kColorGainValue, m_GainValue);
    out.PutDouble(base + kColorTrapAdjust, m_TrapAdjust);
    for (int i = 0; i < kSpectralSamples; ++i)
        out.PutDouble(base + kColorValues + 8 * i, m_Values[i]);
}

// Takes the bytes as they come, without judging them; CSpectralDataSet::IsValid decides afterwards
// whether the names can be used.
void CSpectralDataData::Restore(CRecordReader const& in, int base)
{
    m_Enable = in.GetBool(base + kColorEnable);
    m_Emissive = in.GetBool(base + kColorEmissive);
    RestoreName(in, base + kColorName, m_ColorName);
    m_GainLabel = in.GetDouble(base + kColorGainLabel);
    m_GainValue = in.GetDouble(base + kColorGainValue);
    m_TrapAdjust = in.GetDouble(base + kColorTrapAdjust);
    for (int i = 0; i < kSpectralSamples; ++i)
        m_Values[i] = in.GetDouble(base + kColorValues + 8 * i);
}

bool CSpectralDataData::NameIsTerminated() const
{
    return Terminated(m_ColorName);
}

// ---------------------------------------------------------------------------
// CSpectralDataSet

CSpectralDataSet::CSpectralDataSet()
    : m_Tag(kSpectralSetTag), m_ID(-1), m_DsID(-1), m_Default(false), m_ActiveColor(0), m_Count(1)
{
    std::memset(m_Name, 0, sizeof m_Name);
    // The count starts at 1 to match this placeholder, so even a new set has the one colour that
    // IsValid demands.
    m_Colors[0].AssignColorName(TranslateMessage("<New...>"));
}

bool CSpectralDataSet::SetName(char const* name)
{
    return SetWhole(m_Name, name);
}

void CSpectralDataSet::AssignName(char const* text)
{
    SetCut(m_Name, text);
}

// Store and the comparison loop over this rather than over m_Count, because Restore takes the
// count from the record unchecked.
int CSpectralDataSet::UsedColors() const
{
    return SlotInUse<kSpectralMaxColors>(m_Count);
}

// The pointer refers to a slot, not to a particular colour: inserting or deleting moves other
// colours into that slot.
CSpectralDataData* CSpectralDataSet::GetSpectralDataData(int i)
{
    return &m_Colors[NearestSlot<kSpectralMaxColors>(i)];
}

CSpectralDataData const* CSpectralDataSet::GetSpectralDataData(int i) const
{
    return &m_Colors[NearestSlot<kSpectralMaxColors>(i)];
}

void CSpectralDataSet::SetSpectralDataData(int i, CSpectralDataData const* color)
{
    // Unlike the getter, an index outside is ignored and not moved to the nearest slot, so a wrong
    // index cannot overwrite an end colour. A colour placed past the count is kept in memory but
    // is not stored.
    if (color != nullptr && i >= 0 && i < kSpectralMaxColors)
        m_Colors[i] = *color;
}

bool CSpectralDataSet::InsertSpectralDataData(int i, CSpectralDataData const* color)
{
    return color != nullptr && InsertSlot(m_Colors, m_Count, i, *color);
}

bool CSpectralDataSet::DeleteSpectralDataData(int i)
{
    // The active index is handed over too, since a removal at the end could otherwise leave it
    // equal to the count, which IsValid refuses.
    return RemoveSlot(m_Colors, m_Count, i, m_ActiveColor);
}

void CSpectralDataSet::SetActiveColor(char const* name)
{
    int n = UsedColors();
    if (name != nullptr) {
        for (int i = 0; i < n; ++i) {
            if (m_Colors[i].EnableColor() && CompareStrings(m_Colors[i].ColorName(), name, true) == 0) {
                m_ActiveColor = i;
                return;
            }
        }
    }
    // A null name comes straight here. Slot 1 is "Default" in a set made by SetDefaultInkColors,
    // and -1 is a state that IsValid accepts.
    m_ActiveColor = n > 1 && m_Colors[1].EnableColor() ? 1 : -1;
}

void CSpectralDataSet::SetDefaultInkColors()
{
    static char const* const kNames[] = {"Paper", "Default", "Cyan", "Magenta", "Yellow", "Black", "<New...>"};
    // Must equal the number of entries in kNames, which the loop indexes. The order matters as
    // well: paper in slot 0 and "Default" in slot 1 are relied on by the fills below, by
    // CopyColorNames and by SetActiveColor.
    m_Count = 7;
    for (int i = 0; i < m_Count; ++i)
        m_Colors[i].AssignColorName(TranslateMessage(kNames[i]));
    m_Colors[0].FillSpectralValues(1.0);
    m_Colors[1].FillSpectralValues(0.0);
}

void CSpectralDataSet::SetDefaultLightColor()
{
    m_Count = 1;
    m_Colors[0].AssignColorName(TranslateMessage("Default"));
}

void CSpectralDataSet::CopyColorNames(CSpectralDataSet const* other)
{
    if (other == nullptr)
        return;
    m_ActiveColor = 0;
    m_Count = other->UsedColors();
    // Whole arrays are copied, terminator included; both have the same size, so no length has to
    // be worked out.
    for (int i = 0; i < m_Count; ++i)
        std::memcpy(m_Colors[i].m_ColorName, other->m_Colors[i].m_ColorName, sizeof m_Colors[i].m_ColorName);
    // Both slots exist in the array whatever the count is, so a source with a single colour needs
    // no special case.
    m_Colors[0].FillSpectralValues(1.0);
    m_Colors[1].FillSpectralValues(0.0);
}

bool CSpectralDataSet::IsValid() const
{
    if (m_Tag != kSpectralSetTag || !Terminated(m_Name))
        return false;
    // This must come before the loop below, which uses the count as its bound on m_Colors. An
    // active colour of -1 means none.
    if (m_Count < 1 || m_Count > kSpectralMaxColors || m_ActiveColor < -1 || m_ActiveColor >= m_Count)
        return false;
    for (int i = 0; i < m_Count; ++i) {
        if (!m_Colors[i].NameIsTerminated())
            return false;
    }
    return true;
}

bool CSpectralDataSet::operator==(CSpectralDataSet const& other) const
{
    if (m_Count != other.m_Count || std::strcmp(m_Name, other.m_Name) != 0)
        return false;
    // The counts are known to be equal here, so one bound serves both sets.
    for (int i = 0; i < UsedColors(); ++i) {
        if (m_Colors[i] != other.m_Colors[i])
            return false;
    }
    return true;
}

void CSpectralDataSet::Store(uint8_t (&rec)[kSpectralDataRecordSize]) const
{
    CRecordWriter out(rec, kSpectralDataRecordSize);
    out.PutI32(kSetTag, m_Tag);
    out.PutI32(kSetID, m_ID);
    out.PutI32(kSetDsID, m_DsID);
    out.PutText(kSetName, kSpectralSetNameSize, m_Name);
    out.PutBool(kSetDefault, m_Default);
    out.PutI32(kSetActive, m_ActiveColor);
    out.PutI32(kSetCount, m_Count);
    // Padding and the colours past the count stay zero.
    for (int i = 0; i < UsedColors(); ++i)
        m_Colors[i].Store(out, kSetColors + i * kSpectralColorRecordSize);
}

void CSpectralDataSet::Restore(uint8_t const (&rec)[kSpectralDataRecordSize])
{
    CRecordReader in(rec, kSpectralDataRecordSize);
    m_Tag = in.GetI32(kSetTag);
    m_ID = in.GetI32(kSetID);
    m_DsID = in.GetI32(kSetDsID);
    RestoreName(in, kSetName, m_Name);
    m_Default = in.GetBool(kSetDefault);
    m_ActiveColor = in.GetI32(kSetActive);
    m_Count = in.GetI32(kSetCount);
    // Reads all 32 slots, so the loop does not depend on a count that is still unchecked. Slots
    // past the count come back as stored, with samples of 0.0 rather than the -1 of a new colour.
    for (int i = 0; i < kSpectralMaxColors; ++i)
        m_Colors[i].Restore(in, kSetColors + i * kSpectralColorRecordSize);
}

// Tone curves and their per-user sets.
#include "database/ToneCurve.h"

#include "database/DataBase.h"
#include "database/RecordIO.h"
#include "foundation/Strings.h"
#include "foundation/Translate.h"

#include <cmath>
#include <cstring>
#include <new>

namespace {

// Curve layout inside its 240 bytes.
constexpr int kCurveName = 0;
constexpr int kCurveEnable = 32;
constexpr int kCurveInvert = 33;
constexpr int kCurveUnits = 36;
constexpr int kCurveType = 40;
constexpr int kCurveCount = 44;
// The first values take 96 bytes, 24 floats of 4 bytes, up to 144; the second values take the same
// again and end at 240.
constexpr int kCurveFirst = 48;
constexpr int kCurveSecond = 144;

// Set layout.
constexpr int kSetTag = 0;
constexpr int kSetID = 4;
constexpr int kSetName = 8;
constexpr int kSetActive = 40;
constexpr int kSetCount = 44;
constexpr int kSetCurves = 48;

// Version-1 layout.
constexpr int kV1Tag = 0;
// This layout has no ID and no active curve. A converted set therefore keeps the ID -1 from its
// constructor, which CStoredSetList::Adopt turns into a new one.
constexpr int kV1Name = 4;
constexpr int kV1Count = 40;
constexpr int kV1Curves = 44;

// A fixed name field read whole: its text and whether a terminator lies
// inside the field (a name that fills the field is not a valid name).
bool RestoreName(CRecordReader const& in, int offset, char (&name)[kToneCurveNameSize + 1])
{
    // The buffer is one byte longer than the field, so a name that fills the field still ends in a
    // zero. The search below covers the field only and does not count that added zero.
    in.GetBytes(offset, name, kToneCurveNameSize);
    name[kToneCurveNameSize] = 0;
    return std::memchr(name, 0, kToneCurveNameSize) != nullptr;
}

// The result of a curve: I(0.5 + x) as the stored program computes it, kept
// within the 8-bit range (also for NaN, which reads as 0).
int ToneResult(float x)
{
    // Adding 0.5 and then cutting off rounds to the nearest integer: 127.4 gives 127 and 127.5
    // gives 128.
    float r = 0.5f + x;
    // Written as a negated comparison so that NaN is caught as well. Both limits come before the
    // cast, because converting a float that int cannot hold is undefined.
    if (!(r >= 1.0f))
        return 0;
    if (r >= 255.0f)
        return 255;
    return static_cast<int>(r);
}

// The answer when there is no usable curve: the input itself, held within 0..255.
int ClampTone(int v)
{
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

} // namespace

// ---------------------------------------------------------------------------
// CToneCurveData

CToneCurveData::CToneCurveData()
    : m_Enable(0), m_Invert(0), m_Units(100), m_Type(0), m_NumberPoints(0)
{
    std::memset(m_ColorName, 0, sizeof m_ColorName);
    for (int i = 0; i < kToneCurveMaxPoints; ++i)
        m_First[i] = m_Second[i] = 0.0f;
}

void CToneCurveData::SetColorName(char const* name)
{
    std::memset(m_ColorName, 0, sizeof m_ColorName);
    CopyStringField(m_ColorName, name != nullptr ? name : "", kToneCurveNameSize);
}

// The index is checked against the array, not against the number of points in use, so an unused
// slot can be read. Outside the array both values are 0, and either pointer may be null.
void CToneCurveData::GetPoint(int i, float* first, float* second) const
{
    bool in = i >= 0 && i < kToneCurveMaxPoints;
    if (first != nullptr)
        *first = in ? m_First[i] : 0.0f;
    if (second != nullptr)
        *second = in ? m_Second[i] : 0.0f;
}

// Overwrites a slot without changing the number of points; an index outside the array is ignored.
void CToneCurveData::SetPoint(int i, float first, float second)
{
    if (i < 0 || i >= kToneCurveMaxPoints)
        return;
    m_First[i] = first;
    m_Second[i] = second;
}

// The caller chooses the position. ToneValue searches by halving, so the points must be inserted
// in rising order of the values it looks up.
bool CToneCurveData::InsertPoint(int i, float first, float second)
{
    if (m_NumberPoints < 0 || m_NumberPoints >= kToneCurveMaxPoints || i < 0 || i > m_NumberPoints)
        return false;
    // Runs from the top down so that no point is overwritten before it is moved: with 3 points and
    // i = 1, slot 2 goes to 3, then 1 to 2, and slot 1 is free.
    for (int k = m_NumberPoints; k > i; --k) {
        m_First[k] = m_First[k - 1];
        m_Second[k] = m_Second[k - 1];
    }
    m_First[i] = first;
    m_Second[i] = second;
    ++m_NumberPoints;
    return true;
}

bool CToneCurveData::RemovePoint(int i)
{
    // A restored count may exceed the array; the first test keeps the loop below from reading past
    // its end.
    if (m_NumberPoints > kToneCurveMaxPoints || i < 0 || i >= m_NumberPoints)
        return false;
    for (int k = i; k < m_NumberPoints - 1; ++k) {
        m_First[k] = m_First[k + 1];
        m_Second[k] = m_Second[k + 1];
    }
    // The last slot keeps its old values, but lookups and comparisons stop at the count.
    --m_NumberPoints;
    return true;
}

// Finds the two points around v by halving and interpolates between them. With points (0,0),
// (50,70), (100,100) in units of 100 and type 0, v = 64 falls between the inputs 0 and 127.5.
// There 64 * 70 / 127.5 is about 35.14, times 2.55 is 89.6, and the result is 90.
int CToneCurveData::ToneValue(int v) const
{
    int count = m_NumberPoints;
    if (count <= 0 || count > kToneCurveMaxPoints)
        return ClampTone(v);
    // Points in units of 100 are percentages and are stretched to the 8-bit range, 100 becoming
    // 255; with other units they are used as they stand.
    float const s = m_Units == 100 ? 2.55f : 1.0f;
    // Type 0 looks v up among the first values and answers with the second; any other type reads
    // the curve the other way round.
    float const* lookup = m_Type == 0 ? m_First : m_Second;
    float const* result = m_Type == 0 ? m_Second : m_First;
    float const c = static_cast<float>(v);
    int lo = 0;
    int hi = count - 1;
    float d = lookup[0] * s;
    float e = lookup[hi] * s;
    // Both ends are compared here because the loop tests only points strictly between lo and hi.
    if (c == d)
        return ToneResult(result[0] * s);
    if (c == e)
        return ToneResult(result[hi] * s);
    // d and e always hold the scaled inputs of lo and hi and move together with them; the loop
    // ends when the two are neighbours.
    while (hi - lo > 1) {
        int mid = (lo + hi) / 2;
        float f = lookup[mid] * s;
        if (c < f) {
            hi = mid;
            e = f;
        } else if (c > f) {
            lo = mid;
            d = f;
        } else {
            return ToneResult(result[mid] * s);
        }
    }
    if (e - d == 0.0f) {
        // One point, or a segment standing on one input: no slope to follow,
        // so the nearer end's result holds.
        return ToneResult((c < d ? result[lo] : result[hi]) * s);
    }
    // An input beyond the end points follows the line of the outermost segment, and ToneResult
    // limits the outcome. With unscaled points (50,60) and (100,130), v = 200 gives 150 * 70 / 50
    // + 60 = 270, which becomes 255.
    return ToneResult(((c - d) * (result[hi] - result[lo]) / (e - d) + result[lo]) * s);
}

// Compares type, flags, count and the points in use. Name and units play no part, and a NaN among
// the points makes a curve differ even from itself.
bool CToneCurveData::operator!=(CToneCurveData const& other) const
{
    if (m_Type != other.m_Type || EnableColor() != other.EnableColor() ||
        InvertColor() != other.InvertColor() || m_NumberPoints != other.m_NumberPoints)
        return true;
    int n = SlotInUse<kToneCurveMaxPoints>(m_NumberPoints);
    for (int i = 0; i < n; ++i) {
        if (m_First[i] != other.m_First[i] || m_Second[i] != other.m_Second[i])
            return true;
    }
    return false;
}

// base is where the curve starts in the record. All slots are written, used or not, so every curve
// takes the same space and Restore finds each value at a fixed offset.
void CToneCurveData::Store(CRecordWriter& out, int base) const
{
    out.PutText(base + kCurveName, kToneCurveNameSize, m_ColorName);
    out.PutU8(base + kCurveEnable, m_Enable);
    out.PutU8(base + kCurveInvert, m_Invert);
    out.PutI32(base + kCurveUnits, m_Units);
    out.PutI32(base + kCurveType, m_Type);
    out.PutI32(base + kCurveCount, m_NumberPoints);
    for (int i = 0; i < kToneCurveMaxPoints; ++i) {
        out.PutFloat(base + kCurveFirst + 4 * i, m_First[i]);
        out.PutFloat(base + kCurveSecond + 4 * i, m_Second[i]);
    }
}

void CToneCurveData::Restore(CRecordReader const& in, int base)
{
    // The result can be dropped because IsValid repeats the terminator test on the member. Nothing
    // read here is checked, so IsValid must be asked before the curve is relied on.
    RestoreName(in, base + kCurveName, m_ColorName);
    m_Enable = in.GetU8(base + kCurveEnable);
    m_Invert = in.GetU8(base + kCurveInvert);
    m_Units = in.GetI32(base + kCurveUnits);
    m_Type = in.GetI32(base + kCurveType);
    m_NumberPoints = in.GetI32(base + kCurveCount);
    for (int i = 0; i < kToneCurveMaxPoints; ++i) {
        m_First[i] = in.GetFloat(base + kCurveFirst + 4 * i);
        m_Second[i] = in.GetFloat(base + kCurveSecond + 4 * i);
    }
}

bool CToneCurveData::IsValid() const
{
    // Searches only the field's own length; the extra byte behind it is zero after a restore and
    // would hide a name without a terminator.
    return std::memchr(m_ColorName, 0, kToneCurveNameSize) != nullptr && m_NumberPoints >= 0 &&
           m_NumberPoints <= kToneCurveMaxPoints;
}

// ---------------------------------------------------------------------------
// CToneCurveSet

CToneCurveSet::CToneCurveSet()
    : m_Tag(kToneCurveSetTag), m_ID(-1), m_ActiveCurve(0), m_NumberCurves(2)
{
    std::memset(m_Name, 0, sizeof m_Name);
    // A straight line from 0 to 100 percent, which returns each 8-bit input unchanged: 128 gives
    // 128. The second curve has no points and so passes its input through as well.
    CToneCurveData& standard = m_Curves[0];
    standard.SetColorName(TranslateMessage("Default"));
    standard.InsertPoint(0, 0.0f, 0.0f);
    standard.InsertPoint(1, 100.0f, 100.0f);
    m_Curves[1].SetColorName(TranslateMessage("<New...>"));
}

void CToneCurveSet::SetName(char const* name)
{
    std::memset(m_Name, 0, sizeof m_Name);
    CopyStringField(m_Name, name != nullptr ? name : "", kToneCurveNameSize);
}

CToneCurveData& CToneCurveSet::GetCurve(int i)
{
    // A reference has to name some curve, so an index outside the array goes to the nearest slot:
    // -3 gives slot 0. The slot may lie beyond the curves in use.
    return m_Curves[NearestSlot<kToneCurveMaxCurves>(i)];
}

CToneCurveData const& CToneCurveSet::GetCurve(int i) const
{
    return m_Curves[NearestSlot<kToneCurveMaxCurves>(i)];
}

void CToneCurveSet::SetCurve(int i, CToneCurveData const& curve)
{
    // Replaces a slot's contents without changing the number of curves; other indexes are ignored.
    if (i >= 0 && i < kToneCurveMaxCurves)
        m_Curves[i] = curve;
}

bool CToneCurveSet::InsertCurve(int i, CToneCurveData const& curve)
{
    // The active index does not move with the curves, so after an insertion at or before it the
    // caller has to select the active curve again.
    return InsertSlot(m_Curves, m_NumberCurves, i, curve);
}

bool CToneCurveSet::RemoveCurve(int i)
{
    // Removing the only curve leaves the active index at -1, meaning none.
    return RemoveSlot(m_Curves, m_NumberCurves, i, m_ActiveCurve);
}

// The first enabled curve of that name wins, upper and lower case being alike. Without a match
// curve 0 is used if it is enabled, whatever its name; otherwise the index becomes -1 and
// ToneValue passes its input through.
void CToneCurveSet::SelectActiveCurve(char const* colorName)
{
    int n = SlotInUse<kToneCurveMaxCurves>(m_NumberCurves);
    if (colorName != nullptr) {
        for (int i = 0; i < n; ++i) {
            if (m_Curves[i].EnableColor() && CompareStrings(m_Curves[i].ColorName(), colorName, true) == 0) {
                m_ActiveCurve = i;
                return;
            }
        }
    }
    m_ActiveCurve = n > 0 && m_Curves[0].EnableColor() ? 0 : -1;
}

int CToneCurveSet::ToneValue(int v) const
{
    // The index can be -1 or, after a restore, point past the curves in use. The last test keeps
    // the access inside the array when the stored count is itself too large.
    if (m_ActiveCurve < 0 || m_ActiveCurve >= m_NumberCurves || m_ActiveCurve >= kToneCurveMaxCurves)
        return ClampTone(v);
    return m_Curves[m_ActiveCurve].ToneValue(v);
}

bool CToneCurveSet::IsValid() const
{
    if (m_Tag != kToneCurveSetTag || std::memchr(m_Name, 0, kToneCurveNameSize) == nullptr)
        return false;
    // The count is checked before the loop below uses it as its limit.
    if (m_NumberCurves < 0 || m_NumberCurves > kToneCurveMaxCurves)
        return false;
    // -1 is valid and means no active curve; for a set without curves it is the only index that
    // passes.
    if (m_ActiveCurve < -1 || m_ActiveCurve >= m_NumberCurves)
        return false;
    for (int i = 0; i < m_NumberCurves; ++i) {
        if (!m_Curves[i].IsValid())
            return false;
    }
    return true;
}

// Only the curves in use decide. Two sets with different names, IDs or active curves are equal
// when their curves are.
bool CToneCurveSet::operator==(CToneCurveSet const& other) const
{
    if (m_NumberCurves != other.m_NumberCurves)
        return false;
    int n = SlotInUse<kToneCurveMaxCurves>(m_NumberCurves);
    for (int i = 0; i < n; ++i) {
        if (m_Curves[i] != other.m_Curves[i])
            return false;
    }
    return true;
}

void CToneCurveSet::Store(uint8_t (&rec)[kToneCurveSetRecordSize]) const
{
    CRecordWriter out(rec, kToneCurveSetRecordSize);
    out.PutI32(kSetTag, m_Tag);
    out.PutI32(kSetID, m_ID);
    out.PutText(kSetName, kToneCurveNameSize, m_Name);
    out.PutI32(kSetActive, m_ActiveCurve);
    out.PutI32(kSetCount, m_NumberCurves);
    // Writes unused slots too, so the record's layout does not depend on the count.
    for (int i = 0; i < kToneCurveMaxCurves; ++i)
        m_Curves[i].Store(out, kSetCurves + i * kToneCurveDataSize);
}

void CToneCurveSet::Restore(uint8_t const (&rec)[kToneCurveSetRecordSize])
{
    CRecordReader in(rec, kToneCurveSetRecordSize);
    // Takes the values as stored, tag included; LoadRecords calls IsValid afterwards and skips a
    // set that fails.
    m_Tag = in.GetI32(kSetTag);
    m_ID = in.GetI32(kSetID);
    RestoreName(in, kSetName, m_Name);
    m_ActiveCurve = in.GetI32(kSetActive);
    m_NumberCurves = in.GetI32(kSetCount);
    for (int i = 0; i < kToneCurveMaxCurves; ++i)
        m_Curves[i].Restore(in, kSetCurves + i * kToneCurveDataSize);
}

void CToneCurveSetV1::Restore(uint8_t const (&rec)[kToneCurveSetV1RecordSize])
{
    CRecordReader in(rec, kToneCurveSetV1RecordSize);
    m_Tag = in.GetI32(kV1Tag);
    RestoreName(in, kV1Name, m_Name);
    m_NumberCurves = in.GetI32(kV1Count);
    // A curve has the same layout in both versions, so its current Restore serves here as well;
    // only the start offset differs.
    for (int i = 0; i < kToneCurveMaxCurves; ++i)
        m_Curves[i].Restore(in, kV1Curves + i * kToneCurveDataSize);
}

// Applies the tests of the current set except the one on the active index, which this layout
// lacks.
bool CToneCurveSetV1::IsValid() const
{
    if (m_Tag != kToneCurveSetV1Tag || std::memchr(m_Name, 0, kToneCurveNameSize) == nullptr)
        return false;
    if (m_NumberCurves < 0 || m_NumberCurves > kToneCurveMaxCurves)
        return false;
    for (int i = 0; i < m_NumberCurves; ++i) {
        if (!m_Curves[i].IsValid())
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// CToneCurveManager

bool CToneCurveManager::ReplaceToneCurve(int i, CToneCurveSet const& set)
{
    // Changes the list in memory only; a Save has to follow. The copy brings its own ID along
    // without passing through AdoptIDs, so the set should carry the ID that belongs in that place.
    if (i < 0 || i >= Count())
        return false;
    *m_Sets[i] = set;
    return true;
}

bool CToneCurveManager::LoadCurrent()
{
    return LoadRecords<kToneCurveSetRecordSize>(
        kToneCurveSetTag,
        [this](uint8_t (&rec)[kToneCurveSetRecordSize], int i) { return m_DataBase->ReadToneCurveSet(rec, i); },
        [](uint8_t const (&rec)[kToneCurveSetRecordSize], CToneCurveSet& set) {
            set.Restore(rec);
            // Nothing is refused here because LoadRecords itself tests IsValid after the
            // conversion.
            return true;
        });
}

// Load tries this only when LoadCurrent has produced no sets. Each old record is read into its own
// type and rebuilt as a current set, and the next Save writes it in the current layout.
bool CToneCurveManager::LoadVersion1()
{
    return LoadRecords<kToneCurveSetV1RecordSize>(
        kToneCurveSetV1Tag,
        [this](uint8_t (&rec)[kToneCurveSetV1RecordSize], int i) { return m_DataBase->ReadToneCurveSetV1(rec, i); },
        [](uint8_t const (&rec)[kToneCurveSetV1RecordSize], CToneCurveSet& set) {
            CToneCurveSetV1 old;
            old.Restore(rec);
            // Checked before the old count serves as the loop limit. False skips this record
            // alone, and reading goes on with the next.
            if (!old.IsValid())
                return false;
            set.SetName(old.m_Name);
            // The old curves go in front of the new set's "Default" and
            // "<New...>"; those give way when the old set fills all 32
            // places, so that none of the stored curves is lost.
            for (int k = 0; k < old.m_NumberCurves; ++k) {
                // The new set starts with 2 curves, so the first 30 insertions fit. With 32 old
                // curves, k = 30 pushes out "<New...>" and k = 31 pushes out "Default". Inserting
                // at k keeps the old order.
                if (set.NumberCurves() == kToneCurveMaxCurves)
                    set.RemoveCurve(kToneCurveMaxCurves - 1);
                set.InsertCurve(k, old.m_Curves[k]);
            }
            // The old record names no active curve, so its first one is chosen, or "Default" when
            // it held none.
            set.SetActiveCurve(0);
            return true;
        });
}

// Dot-gain sets, their stored records and their XML exchange.
#include "database/DotGain.h"

#include "database/DataBase.h"
#include "database/RecordIO.h"
#include "foundation/Strings.h"
#include "foundation/Translate.h"
#include "foundation/XML.h"

#include <cstring>
#include <new>

namespace {

// Entry layout inside its 48 bytes.
constexpr int kDataName = 0;
// One byte, although the next field starts four bytes on; bytes 33 to 35 of an entry belong to no
// field.
constexpr int kDataEnable = 32;
constexpr int kDataLaserDot = 36;
constexpr int kDataExposure = 40;
constexpr int kDataDotSense = 44;

// Set layout.
constexpr int kSetTag = 0;
constexpr int kSetID = 4;
constexpr int kSetDsID = 8;
constexpr int kSetName = 12;
constexpr int kSetActive = 44;
constexpr int kSetCount = 48;
// The entries run from here to the end of the record: 52 + 32 * 48 = 1588 bytes.
constexpr int kSetColors = 52;

// Version-1 layout.
constexpr int kV1Tag = 0;
constexpr int kV1Name = 4;
constexpr int kV1LaserDot = 36;
constexpr int kV1Exposure = 40;
constexpr int kV1DotSense = 44;

// Reads a fixed name field whole; true when a terminator lies inside it.
bool RestoreName(CRecordReader const& in, int offset, char (&name)[kDotGainNameSize + 1])
{
    // The array is one byte wider than the stored field, so a name that fills all 32 bytes still
    // ends in a zero in memory. The search covers only the stored bytes, because the added zero
    // would otherwise hide a missing terminator.
    in.GetBytes(offset, name, kDotGainNameSize);
    name[kDotGainNameSize] = 0;
    return std::memchr(name, 0, kDotGainNameSize) != nullptr;
}

// Null counts as empty text. Clearing the whole field first leaves no remains of a longer earlier
// name behind the new one.
void SetField(char (&field)[kDotGainNameSize + 1], char const* text)
{
    std::memset(field, 0, sizeof field);
    CopyStringField(field, text != nullptr ? text : "", kDotGainNameSize);
}

// Looked up on each call, so a new set's second entry and the names that ExportXML skips come from
// the same message.
char const* NewPlaceholder()
{
    return TranslateMessage("<New...>");
}

} // namespace

// ---------------------------------------------------------------------------
// CDotGainData

CDotGainData::CDotGainData()
    : m_Enable(0), m_LaserDot(kDefaultLaserDot), m_Exposure(0.0f), m_DotSense(1)
{
    std::memset(m_ColorName, 0, sizeof m_ColorName);
}

void CDotGainData::SetColorName(char const* name)
{
    SetField(m_ColorName, name);
}

// The flags are compared as booleans, so stored bytes 1 and 2 count as equal. The floats must
// match exactly, and a NaN makes an entry differ even from itself. Since the name is left out,
// renaming a colour does not by itself give the set a new DsID in ReplaceDotGain.
bool CDotGainData::operator==(CDotGainData const& other) const
{
    return EnableColor() == other.EnableColor() && m_LaserDot == other.m_LaserDot &&
           m_Exposure == other.m_Exposure && DotSense() == other.DotSense();
}

// The flag bytes go out as held, so a nonzero value other than 1 that came from a record survives
// a load and save.
void CDotGainData::Store(CRecordWriter& out, int base) const
{
    out.PutText(base + kDataName, kDotGainNameSize, m_ColorName);
    out.PutU8(base + kDataEnable, m_Enable);
    out.PutFloat(base + kDataLaserDot, m_LaserDot);
    out.PutFloat(base + kDataExposure, m_Exposure);
    out.PutU8(base + kDataDotSense, m_DotSense);
}

// The result of RestoreName is dropped here; the evidence stays in the first 32 bytes of the name,
// where NameIsTerminated looks for it later.
void CDotGainData::Restore(CRecordReader const& in, int base)
{
    RestoreName(in, base + kDataName, m_ColorName);
    m_Enable = in.GetU8(base + kDataEnable);
    m_LaserDot = in.GetFloat(base + kDataLaserDot);
    m_Exposure = in.GetFloat(base + kDataExposure);
    m_DotSense = in.GetU8(base + kDataDotSense);
}

bool CDotGainData::NameIsTerminated() const
{
    return std::memchr(m_ColorName, 0, kDotGainNameSize) != nullptr;
}

// ---------------------------------------------------------------------------
// CDotGainSet

CDotGainSet::CDotGainSet()
    : m_Tag(kDotGainSetTag), m_ID(-1), m_DsID(-1), m_ActiveColor(0), m_NumberColors(2)
{
    std::memset(m_Name, 0, sizeof m_Name);
    m_Colors[0].SetColorName(TranslateMessage("Default"));
    m_Colors[1].SetColorName(NewPlaceholder());
}

void CDotGainSet::SetName(char const* name)
{
    SetField(m_Name, name);
}

// Restore takes the count from the record unchecked, so the loops over entries in use go through
// this function with the capacity of 32 instead of trusting the raw member.
int CDotGainSet::UsedColors() const
{
    return SlotInUse<kDotGainMaxColors>(m_NumberColors);
}

// The limit is the capacity, not the count: on a two-entry set, index 5 reaches an unused slot,
// while -1 gives slot 0 and 40 gives slot 31.
CDotGainData& CDotGainSet::GetColor(int i)
{
    return m_Colors[NearestSlot<kDotGainMaxColors>(i)];
}

CDotGainData const& CDotGainSet::GetColor(int i) const
{
    return m_Colors[NearestSlot<kDotGainMaxColors>(i)];
}

// Overwrites a slot without changing the count; an index outside 0..31 is ignored.
void CDotGainSet::SetColor(int i, CDotGainData const& entry)
{
    if (i >= 0 && i < kDotGainMaxColors)
        m_Colors[i] = entry;
}

// The active index is not handed over and keeps its number, so after an insert at or before it, it
// names another entry. Callers that care set it afterwards, as LoadVersion1 and ReadSet do.
bool CDotGainSet::InsertColor(int i, CDotGainData const& entry)
{
    return InsertSlot(m_Colors, m_NumberColors, i, entry);
}

// The active index goes along so that it can follow a shrinking list: with three entries and entry
// 2 active, removing one leaves entry 1 active.
bool CDotGainSet::RemoveColor(int i)
{
    return RemoveSlot(m_Colors, m_NumberColors, i, m_ActiveColor);
}

// Case matters here, unlike in SelectActiveColor, so "Black" and "black" are two colours on
// import. The name must not be null.
int CDotGainSet::FindColor(char const* colorName) const
{
    for (int i = 0; i < UsedColors(); ++i) {
        if (std::strcmp(m_Colors[i].ColorName(), colorName) == 0)
            return i;
    }
    return -1;
}

// A disabled entry of the right name is passed over and the search goes on. With "Default" enabled
// at 0 and "Cyan" disabled at 1, asking for "cyan" selects 0; if "Default" were disabled too, the
// result would be -1. A null name goes straight to that fallback.
void CDotGainSet::SelectActiveColor(char const* colorName)
{
    int n = UsedColors();
    if (colorName != nullptr) {
        for (int i = 0; i < n; ++i) {
            if (m_Colors[i].EnableColor() && CompareStrings(m_Colors[i].ColorName(), colorName, true) == 0) {
                m_ActiveColor = i;
                return;
            }
        }
    }
    m_ActiveColor = n > 0 && m_Colors[0].EnableColor() ? 0 : -1;
}

bool CDotGainSet::IsValid() const
{
    if (m_Tag != kDotGainSetTag || std::memchr(m_Name, 0, kDotGainNameSize) == nullptr)
        return false;
    // Must come before the loop below, which indexes the entries with the raw count.
    if (m_NumberColors < 0 || m_NumberColors > kDotGainMaxColors)
        return false;
    // With no entries, only -1 passes.
    if (m_ActiveColor < -1 || m_ActiveColor >= m_NumberColors)
        return false;
    for (int i = 0; i < m_NumberColors; ++i) {
        if (!m_Colors[i].NameIsTerminated())
            return false;
    }
    return true;
}

// Entries are compared position by position, so the same entries in another order make a different
// set. The active index takes no part, and choosing another active colour therefore does not count
// as new values in ReplaceDotGain.
bool CDotGainSet::operator==(CDotGainSet const& other) const
{
    if (m_NumberColors != other.m_NumberColors)
        return false;
    for (int i = 0; i < UsedColors(); ++i) {
        if (m_Colors[i] != other.m_Colors[i])
            return false;
    }
    return true;
}

void CDotGainSet::Store(uint8_t (&rec)[kDotGainSetRecordSize]) const
{
    CRecordWriter out(rec, kDotGainSetRecordSize);
    out.PutI32(kSetTag, m_Tag);
    out.PutI32(kSetID, m_ID);
    out.PutI32(kSetDsID, m_DsID);
    out.PutText(kSetName, kDotGainNameSize, m_Name);
    out.PutI32(kSetActive, m_ActiveColor);
    out.PutI32(kSetCount, m_NumberColors);
    // All 32 slots are written, used or not; the last starts at 52 + 31 * 48 = 1540 and ends with
    // the record.
    for (int i = 0; i < kDotGainMaxColors; ++i)
        m_Colors[i].Store(out, kSetColors + i * kDotGainDataSize);
}

// Copies the fields without judging them; count, active index and tag may hold anything until
// IsValid has been asked.
void CDotGainSet::Restore(uint8_t const (&rec)[kDotGainSetRecordSize])
{
    CRecordReader in(rec, kDotGainSetRecordSize);
    m_Tag = in.GetI32(kSetTag);
    m_ID = in.GetI32(kSetID);
    m_DsID = in.GetI32(kSetDsID);
    RestoreName(in, kSetName, m_Name);
    m_ActiveColor = in.GetI32(kSetActive);
    m_NumberColors = in.GetI32(kSetCount);
    for (int i = 0; i < kDotGainMaxColors; ++i)
        m_Colors[i].Restore(in, kSetColors + i * kDotGainDataSize);
}

void CDotGainSetV1::Restore(uint8_t const (&rec)[kDotGainSetV1RecordSize])
{
    CRecordReader in(rec, kDotGainSetV1RecordSize);
    m_Tag = in.GetI32(kV1Tag);
    // The result is kept because LoadVersion1 refuses a record whose name has no terminator.
    m_NameTerminated = RestoreName(in, kV1Name, m_Name);
    m_LaserDot = in.GetFloat(kV1LaserDot);
    m_Exposure = in.GetFloat(kV1Exposure);
    m_DotSense = in.GetBool(kV1DotSense);
}

// ---------------------------------------------------------------------------
// CDotGainManager

void CDotGainManager::AdoptIDs(CDotGainSet& set)
{
    // ID and DsID are numbered from separate counters: the base class handles the ID, and the DsID
    // is settled here against m_NextDsID.
    CStoredSetList::AdoptIDs(set);
    set.SetDsID(Adopt(set.DsID(), m_NextDsID));
}

int CDotGainManager::FindByName(char const* name) const
{
    for (int i = 0; i < Count(); ++i) {
        if (std::strcmp(m_Sets[i]->Name(), name) == 0)
            return i;
    }
    return -1;
}

// Changes the caller's set as well as the stored one, so both end with the same ID and DsID. The
// comparison has to come before the copy, which would make the two equal. A set with equal values
// and a DsID of its own keeps that DsID. The stored object is overwritten in place, so pointers
// from GetDotGain stay valid.
bool CDotGainManager::ReplaceDotGain(int i, CDotGainSet& set)
{
    if (i < 0 || i >= Count())
        return false;
    CDotGainSet* old = m_Sets[i];
    if (set.ID() < 0)
        set.SetID(old->ID());
    // New values, or a set that never had a DsID, must not reuse a cache
    // identity that names other values.
    if (set != *old || set.DsID() < 0)
        set.SetDsID(NewDotGainDsID());
    *old = set;
    return true;
}

bool CDotGainManager::LoadCurrent()
{
    return LoadRecords<kDotGainSetRecordSize>(
        kDotGainSetTag, [this](uint8_t (&rec)[kDotGainSetRecordSize], int i) { return m_DataBase->ReadDotGainSet(rec, i); },
        [](uint8_t const (&rec)[kDotGainSetRecordSize], CDotGainSet& set) {
            set.Restore(rec);
            return true;
        });
}

bool CDotGainManager::LoadVersion1()
{
    // Each old record becomes a set whose enabled "Default" entry carries the
    // old spot, in front of a new set's own two entries.
    return LoadRecords<kDotGainSetV1RecordSize>(
        kDotGainSetV1Tag,
        [this](uint8_t (&rec)[kDotGainSetV1RecordSize], int i) { return m_DataBase->ReadDotGainSetV1(rec, i); },
        [](uint8_t const (&rec)[kDotGainSetV1RecordSize], CDotGainSet& set) {
            CDotGainSetV1 old;
            old.Restore(rec);
            // Checked before anything is built, so a record with a foreign tag or an unterminated
            // name fills no set.
            if (old.m_Tag != kDotGainSetV1Tag || !old.m_NameTerminated)
                return false;
            CDotGainData entry;
            entry.SetColorName(TranslateMessage("Default"));
            entry.SetEnableColor(true);
            entry.SetLaserDot(old.m_LaserDot);
            entry.SetExposure(old.m_Exposure);
            entry.SetDotSense(old.m_DotSense);
            set.SetName(old.m_Name);
            // The set now holds three entries: the converted one, then the constructor's "Default"
            // and "<New...>". FindColor("Default") returns the converted one because it comes
            // first.
            set.InsertColor(0, entry);
            set.SetActiveColor(0);
            return true;
        });
}

// ---------------------------------------------------------------------------
// XML exchange

bool CDotGainManager::ExportXML(char const* path)
{
    char const* placeholder = NewPlaceholder();
    CXMLFile file;
    CXMLTag* root = file.AddTag("Root");
    if (root == nullptr)
        return false;
    for (int i = 0; i < Count(); ++i) {
        CDotGainSet const& set = *m_Sets[i];
        // Sets and entries still bearing the placeholder name are left out of the file.
        if (std::strcmp(set.Name(), placeholder) == 0)
            continue;
        CXMLTag* tag = root->AddTag("DotGain");
        if (tag == nullptr || tag->AddParamValuePair("Name", set.Name()) == nullptr ||
            tag->AddParamValuePair("ActiveColor", set.ActiveColor()) == nullptr)
            return false;
        // The second bound matters because GetColor maps indices past 31 onto slot 31, so an
        // oversized count would repeat that entry.
        for (int k = 0; k < set.NumberColors() && k < kDotGainMaxColors; ++k) {
            CDotGainData const& entry = set.GetColor(k);
            if (std::strcmp(entry.ColorName(), placeholder) == 0)
                continue;
            CXMLTag* color = tag->AddTag("Color");
            if (color == nullptr || color->AddParamValuePair("ColorName", entry.ColorName()) == nullptr ||
                color->AddParamValuePair("LaserDot", static_cast<double>(entry.LaserDot())) == nullptr ||
                color->AddParamValuePair("Enable", entry.EnableColor()) == nullptr ||
                color->AddParamValuePair("Exposure", static_cast<double>(entry.Exposure())) == nullptr ||
                color->AddParamValuePair("DotSense", entry.DotSense()) == nullptr)
                return false;
        }
    }
    // The tree is complete before the path is touched; a tag that could not be added returns
    // earlier, with nothing written.
    return file.WriteFile(path);
}

namespace {

// Reads one Color tag into an entry; false when a parameter is missing.
bool ReadEntry(CXMLTag* tag, CDotGainData& entry)
{
    CParamValuePair* name = tag->FindParamValuePair(nullptr, "ColorName", nullptr);
    CParamValuePair* laserDot = tag->FindParamValuePair(nullptr, "LaserDot", nullptr);
    CParamValuePair* enable = tag->FindParamValuePair(nullptr, "Enable", nullptr);
    CParamValuePair* exposure = tag->FindParamValuePair(nullptr, "Exposure", nullptr);
    CParamValuePair* sense = tag->FindParamValuePair(nullptr, "DotSense", nullptr);
    // All five parameters are looked up before the first is used, so a refused tag leaves the
    // entry unchanged.
    if (name == nullptr || laserDot == nullptr || enable == nullptr || exposure == nullptr || sense == nullptr)
        return false;
    entry.SetColorName(name->GetValue());
    entry.SetLaserDot(static_cast<float>(laserDot->GetDoubleValue()));
    entry.SetEnableColor(enable->GetBoolValue());
    entry.SetExposure(static_cast<float>(exposure->GetDoubleValue()));
    entry.SetDotSense(sense->GetBoolValue());
    return true;
}

// Builds a set from one DotGain tag. Names longer than their fields are cut
// on a character boundary; more entries than a set holds refuse the set; the
// active entry is kept within the entries.
bool ReadSet(CXMLTag* tag, CDotGainSet& set)
{
    CParamValuePair* name = tag->FindParamValuePair(nullptr, "Name", nullptr);
    CParamValuePair* active = tag->FindParamValuePair(nullptr, "ActiveColor", nullptr);
    if (name == nullptr || active == nullptr)
        return false;
    set.SetName(name->GetValue());
    // Counts the Color tags read, including those that replace an entry, so that new entries land
    // at their place in the file.
    int position = 0;
    for (CXMLTag* color = nullptr; (color = tag->FindTag(color, "Color")) != nullptr; ++position) {
        CDotGainData entry;
        if (!ReadEntry(color, entry))
            return false;
        // A new set already has two entries, so a "Default" in the file overwrites the first
        // instead of doubling it. Reading "Black" and "Cyan" instead inserts them at 0 and 1,
        // giving Black, Cyan, Default, "<New...>". A name repeated in the file replaces its
        // earlier entry.
        int existing = set.FindColor(entry.ColorName());
        if (existing >= 0) {
            set.SetColor(existing, entry);
        } else {
            int at = position < set.NumberColors() ? position : set.NumberColors();
            if (!set.InsertColor(at, entry))
                return false;
        }
    }
    // Limited only now, when the final count is known: with four entries, 9 becomes 3 and -5
    // becomes -1.
    int index = active->GetIntValue();
    if (index < -1)
        index = -1;
    if (index >= set.NumberColors())
        index = set.NumberColors() - 1;
    set.SetActiveColor(index);
    return true;
}

} // namespace

bool CDotGainManager::ImportXML(char const* path)
{
    CXMLFile file;
    if (!file.ReadFile(path))
        return false;
    CXMLTag* root = file.FindTag(nullptr, "Root");
    // A file without sets counts as success and changes nothing.
    if (root == nullptr || root->FindTag(nullptr, "DotGain") == nullptr)
        return true;
    // Every set or none: one save at the end, and a set that cannot be read
    // or stored leaves the list and the file as they were.
    return Import([&] {
        for (CXMLTag* tag = nullptr; (tag = root->FindTag(tag, "DotGain")) != nullptr;) {
            CDotGainSet set;
            if (!ReadSet(tag, set))
                return false;
            // Sets added earlier in this loop are found too, so of two sets with the same name in
            // the file, the later one wins.
            int existing = FindByName(set.Name());
            if (existing >= 0) {
                // The stored set keeps its identity; its DsID changes only
                // when the imported values differ.
                set.SetID(m_Sets[existing]->ID());
                // Needed before ReplaceDotGain, which gives a new DsID to a set without one even
                // when its values are equal.
                set.SetDsID(m_Sets[existing]->DsID());
                ReplaceDotGain(existing, set);
            } else if (!InsertDotGain(Count() > 0 ? Count() - 1 : 0, set)) {
                return false;
            }
        }
        return true;
    });
}

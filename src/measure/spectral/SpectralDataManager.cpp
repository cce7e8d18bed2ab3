// The spectral data and light-source lists, their storage and XML exchange.
#include "measure/spectral/SpectralDataManager.h"

#include "foundation/Strings.h"
#include "foundation/Translate.h"
#include "foundation/XML.h"
#include "measure/spectral/LightSources.h"

#include <cstring>
#include <string>

namespace {

// True when stored equals text as it is stored in a field of fieldSize bytes
// (a translation may be longer than the field and is then kept cut).
template <int N>
bool SameAsStored(char const* stored, char const* text)
{
    // The cut must match the one made by AssignName. That passes 32 for a set name held in 33
    // bytes, and N is 32 here as well, so both sides end at the same byte.
    char cut[N];
    CopyStringField(cut, text, N);
    return std::strcmp(stored, cut) == 0;
}

bool IsPlaceholderSet(CSpectralDataSet const& set)
{
    return SameAsStored<kSpectralSetNameSize>(set.Name(), TranslateMessage("<New...>"));
}

bool IsPlaceholderColor(CSpectralDataData const& color)
{
    return SameAsStored<kSpectralColorNameSize>(color.ColorName(), TranslateMessage("<New...>"));
}

// The attribute name of sample i: "l380" ... "l730".
std::string SampleAttribute(int i)
{
    // For i = 35 this gives 380 + 10 * 35 = 730. Export and import both build their names here, so
    // they cannot drift apart.
    return "l" + std::to_string(kSpectralFirstWavelength + kSpectralStep * i);
}

// An attribute of the element itself (not of its descendants), or null.
CParamValuePair* OwnAttribute(CXMLTag* tag, char const* name)
{
    // Names are compared with case, and the first match wins when an attribute is repeated.
    CParamValuePairList& params = tag->Params();
    for (int i = 0; i < params.GetCount(); ++i) {
        CParamValuePair* pair = params[i];
        if (pair != nullptr && pair->GetName() != nullptr && std::strcmp(pair->GetName(), name) == 0)
            return pair;
    }
    return nullptr;
}

// A number attribute; false when present but not a number. Absent leaves v.
bool OptionalNumber(CXMLTag* tag, char const* name, double* v)
{
    CParamValuePair* pair = OwnAttribute(tag, name);
    if (pair == nullptr)
        return true;
    // The caller's value is written only after a successful read, so its default survives a bad
    // attribute.
    bool ok = false;
    double value = XMLReadReal(pair->GetValue(), &ok);
    if (ok)
        *v = value;
    return ok;
}

bool RequiredNumber(CXMLTag* tag, char const* name, double* v)
{
    // Presence is tested first because OptionalNumber reports success for an absent attribute.
    return OwnAttribute(tag, name) != nullptr && OptionalNumber(tag, name, v);
}

// One "Color" element; false for a missing attribute, a name longer than its
// field or a value that is not a number.
bool ReadColor(CXMLTag* tag, CSpectralDataData& color)
{
    CParamValuePair* name = OwnAttribute(tag, "ColorName");
    CParamValuePair* emissive = OwnAttribute(tag, "Emissive");
    CParamValuePair* enable = OwnAttribute(tag, "Enable");
    if (name == nullptr || emissive == nullptr || enable == nullptr)
        return false;
    // An attribute without a value counts as an empty name, not as an error. A name that is too
    // long refuses the colour instead of being cut, since sets are later matched by exact name.
    if (!color.SetColorName(name->GetValue() != nullptr ? name->GetValue() : ""))
        return false;
    color.SetEmissive(emissive->GetBoolValue());
    color.SetEnableColor(enable->GetBoolValue());
    // An absent gain or trapping value becomes 0.0, whatever the colour held before.
    double gainLabel = 0.0, gainValue = 0.0, trapAdjust = 0.0;
    if (!OptionalNumber(tag, "GainLabel", &gainLabel) || !OptionalNumber(tag, "GainValue", &gainValue) ||
        !OptionalNumber(tag, "TrapAdjust", &trapAdjust))
        return false;
    color.SetGainLabel(gainLabel);
    color.SetGainValue(gainValue);
    color.SetTrapAdjust(trapAdjust);
    for (int i = 0; i < kSpectralSamples; ++i) {
        double v = 0.0;
        // Any number is accepted, including the -1 of an unset sample, which WriteColor writes out
        // as it stands.
        if (!RequiredNumber(tag, SampleAttribute(i).c_str(), &v))
            return false;
        color.SetSpectralValue(i, v);
    }
    return true;
}

// One set element: its name and its colours in document order, in front of
// the new set's placeholder colour. False when the set cannot hold them.
bool ReadSet(CXMLTag* tag, CSpectralDataSet& set)
{
    CParamValuePair* name = OwnAttribute(tag, "Name");
    if (name == nullptr || !set.SetName(name->GetValue() != nullptr ? name->GetValue() : ""))
        return false;
    // A new set already holds the placeholder in slot 0, and each insertion at k pushes it up by
    // one. Two colours give c0, c1, "<New...>" with a count of 3. At most 31 colours fit, because
    // the placeholder takes the 32nd slot and the next insertion fails.
    int k = 0;
    for (CXMLTag* colorTag = nullptr; (colorTag = tag->FindTag(colorTag, "Color")) != nullptr; ++k) {
        CSpectralDataData color;
        if (!ReadColor(colorTag, color) || !set.InsertSpectralDataData(k, &color))
            return false;
    }
    return true;
}

bool WriteColor(CXMLTag* parent, CSpectralDataData const& color)
{
    // The attribute names must stay the same as those in ReadColor. When an addition fails, what
    // was added before remains under the parent.
    CXMLTag* tag = parent->AddTag("Color");
    if (tag == nullptr || tag->AddParamValuePair("Emissive", color.Emissive()) == nullptr ||
        tag->AddParamValuePair("Enable", color.EnableColor()) == nullptr ||
        tag->AddParamValuePair("ColorName", color.ColorName()) == nullptr ||
        tag->AddParamValuePair("GainLabel", color.GainLabel()) == nullptr ||
        tag->AddParamValuePair("GainValue", color.GainValue()) == nullptr ||
        tag->AddParamValuePair("TrapAdjust", color.TrapAdjust()) == nullptr)
        return false;
    for (int i = 0; i < kSpectralSamples; ++i) {
        if (tag->AddParamValuePair(SampleAttribute(i).c_str(), color.SpectralValue(i)) == nullptr)
            return false;
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// CSpectralDataManager

bool CSpectralDataManager::LoadDefaults(CDataBaseBase* database)
{
    // Must be set before ReadAll, which uses it. With a null database nothing is read and the
    // defaults below are used.
    m_DataBase = database;
    if (ReadAll())
        return true;
    // One object serves for both entries. Append inserts a copy and leaves this set's IDs at -1,
    // so the second entry gets IDs of its own. ReadAll has emptied the list, so "Default" lands at
    // 0 and the placeholder at 1.
    CSpectralDataSet set;
    set.SetDefaultInkColors();
    set.AssignName(TranslateMessage("Default"));
    if (!Append(set))
        return false;
    set.AssignName(TranslateMessage("<New...>"));
    return Append(set);
}

CSpectralDataSet* CSpectralDataManager::GetSpectralDataSetByID(int id)
{
    int i = IndexOfID(id);
    // An unknown ID gives null, whereas GetSpectralDataSet falls back to the first set.
    return i >= 0 ? m_Sets[i] : nullptr;
}

bool CSpectralDataManager::InsertSpectralDataSet(int position, CSpectralDataSet const* set)
{
    return set != nullptr && Insert(position, *set);
}

bool CSpectralDataManager::ReplaceSpectralDataSet(int position, CSpectralDataSet* set)
{
    if (set == nullptr || position < 0 || position >= Count())
        return false;
    // The set is copied into the existing object, so pointers to set i stay valid and show the new
    // contents. Pass a separate set: if the caller edits the stored one and passes that, no
    // difference is found and the dsID stays the same.
    CSpectralDataSet* stored = m_Sets[position];
    if (set->ID() < 0)
        set->SetID(stored->ID());
    // New contents, or a set that never had a dsID, must not reuse a cache
    // identity that names other contents.
    if (*set != *stored || set->DsID() < 0)
        set->SetDsID(NewSpectralDataDsID());
    // Comes before the copy so that the stored set and the caller's set end with the same IDs, and
    // the counters have moved past them.
    AdoptIDs(*set);
    *stored = *set;
    return true;
}

void CSpectralDataManager::AdoptIDs(CSpectralDataSet& set)
{
    // The base class looks after the set ID and this override adds the dsID. With m_NextDsID at 3,
    // a kept dsID of 7 moves the counter past 7, while -1 is exchanged for a new number.
    CStoredSetList::AdoptIDs(set);
    set.SetDsID(Adopt(set.DsID(), m_NextDsID));
}

int CSpectralDataManager::FindByName(char const* name) const
{
    // Case counts, and name must not be null.
    for (int i = 0; i < Count(); ++i) {
        if (std::strcmp(m_Sets[i]->Name(), name) == 0)
            return i;
    }
    return -1;
}

bool CSpectralDataManager::ReadAll()
{
    // The list is emptied before the database is looked at, so a failed read leaves it empty and
    // set pointers obtained earlier are no longer valid.
    DeleteAll();
    return m_DataBase != nullptr && LoadCurrent();
}

bool CSpectralDataManager::LoadCurrent()
{
    // The reading goes through the virtual ReadSpectralDataSet, so the light-source list uses this
    // same function on its own file.
    return LoadRecords<kSpectralDataRecordSize>(
        kSpectralSetTag,
        [this](uint8_t (&rec)[kSpectralDataRecordSize], int i) { return ReadSpectralDataSet(m_DataBase, rec, i); },
        [](uint8_t const (&rec)[kSpectralDataRecordSize], CSpectralDataSet& set) {
            // Restore cannot report a failure, hence the constant true; whether the contents are
            // usable is for IsValid to tell.
            set.Restore(rec);
            return true;
        });
}

bool CSpectralDataManager::ClearStore()
{
    // Touches the stored file alone; the sets in memory stay.
    return m_DataBase == nullptr || ClearSpectralData(m_DataBase);
}

bool CSpectralDataManager::ReadSpectralDataSet(CDataBaseBase* database, uint8_t (&rec)[kSpectralDataRecordSize],
                                               int n)
{
    // The pointer is not checked here; ReadAll has already ruled out null before loading.
    return database->ReadSpectralData(rec, n);
}

bool CSpectralDataManager::ClearSpectralData(CDataBaseBase* database)
{
    return database->DeleteSpectralFile();
}

bool CSpectralDataManager::WriteSpectralDataSet(CDataBaseBase* database,
                                                uint8_t const (&rec)[kSpectralDataRecordSize], int n)
{
    return database->WriteSpectralData(rec, n);
}

bool CSpectralDataManager::ExportXML(CXMLTag* parent, char const* elementName)
{
    if (parent == nullptr || elementName == nullptr)
        return false;
    for (int i = 0; i < Count(); ++i) {
        CSpectralDataSet const& set = *m_Sets[i];
        // Built-in lights come with every installation; the placeholder is
        // no set at all.
        if (set.Default() || IsPlaceholderSet(set))
            continue;
        CXMLTag* tag = parent->AddTag(elementName);
        if (tag == nullptr || tag->AddParamValuePair("Name", set.Name()) == nullptr)
            return false;
        for (int k = 0; k < SlotInUse<kSpectralMaxColors>(set.NumberColors()); ++k) {
            CSpectralDataData const& color = *set.GetSpectralDataData(k);
            // Placeholder colours are passed over, and only a failed write ends the export. The
            // seven default ink colours give six elements, and ReadSet supplies the placeholder
            // again on import. IDs are not written, which is why import matches sets by name.
            if (!IsPlaceholderColor(color) && !WriteColor(tag, color))
                return false;
        }
    }
    return true;
}

bool CSpectralDataManager::ImportXML(CXMLTag* root, char const* elementName)
{
    if (root == nullptr || elementName == nullptr)
        return false;
    // Without a matching element the import succeeds at once and no save takes place.
    if (root->FindTag(nullptr, elementName) == nullptr)
        return true;
    // Every set or none, saved once (the shared rule of the stored lists).
    return Import([&] {
        for (CXMLTag* tag = nullptr; (tag = root->FindTag(tag, elementName)) != nullptr;) {
            // Each element needs a fresh set, so that no colours carry over. A light with one
            // colour comes out of ReadSet with a count of 2 and loses the placeholder below. An
            // element without colours keeps it, because a count of 0 would fail IsValid.
            CSpectralDataSet set;
            if (!ReadSet(tag, set))
                return false;
            // A light source is its colours alone: no placeholder follows them.
            if (!ColorsEndWithPlaceholder() && set.NumberColors() > 1)
                set.DeleteSpectralDataData(set.NumberColors() - 1);
            // The search includes sets taken earlier in this import, so of two elements with the
            // same name the later one wins. A new name goes in front of the last set: with two
            // sets it enters at 1, the next at 2, which keeps the document's order.
            int existing = FindByName(set.Name());
            if (existing >= 0) {
                // The stored set keeps its ID; its dsID changes only when the
                // imported contents differ.
                set.SetDsID(m_Sets[existing]->DsID());
                // The imported set still has ID -1 here, and that is what makes it take over the
                // stored set's ID.
                ReplaceSpectralDataSet(existing, &set);
            } else if (!Insert(Count() > 0 ? Count() - 1 : 0, set)) {
                return false;
            }
        }
        return true;
    });
}

// ---------------------------------------------------------------------------
// CLightSourceManager

int CLightSourceManager::NumberLightSources()
{
    return kNumberLightSources;
}

char const* CLightSourceManager::LightSourceName(int i)
{
    SLightSource const* light = BuiltInLightSource(i);
    // An index outside gives an empty string rather than null, so the result can go straight into
    // a string comparison.
    return light != nullptr ? light->name : "";
}

bool CLightSourceManager::LightSourceEmissive(int i)
{
    SLightSource const* light = BuiltInLightSource(i);
    return light != nullptr && light->emissive;
}

double const* CLightSourceManager::LightSourceSpectrum(int i)
{
    SLightSource const* light = BuiltInLightSource(i);
    return light != nullptr ? light->spectrum : nullptr;
}

bool CLightSourceManager::LoadDefaults(CDataBaseBase* database)
{
    m_DataBase = database;
    // The result is not needed: an empty list is filled by the loop below with every built-in
    // light.
    ReadAll();
    // Ascending order matters, because light i is inserted at position i and the lights before it
    // are already in place. If only light 1 is missing, it enters at 1 and the former set 1 moves
    // to 2.
    for (int i = 0; i < kNumberLightSources; ++i) {
        char const* name = LightSourceName(i);
        char const* translated = TranslateMessage(name);
        bool present = false;
        for (int k = 0; k < Count() && !present; ++k) {
            char const* stored = m_Sets[k]->Name();
            present = std::strcmp(stored, name) == 0 || SameAsStored<kSpectralSetNameSize>(stored, translated);
        }
        if (present)
            continue;
        // The light's only colour: unnamed, not enabled, its samples in
        // single precision as lights have always been stored.
        CSpectralDataData color;
        double const* spectrum = LightSourceSpectrum(i);
        // The round trip through float changes most decimals slightly: 0.1 is kept as about
        // 0.1000000015.
        for (int s = 0; s < kSpectralSamples; ++s)
            color.SetSpectralValue(s, static_cast<double>(static_cast<float>(spectrum[s])));
        color.SetEmissive(LightSourceEmissive(i));
        CSpectralDataSet set;
        // The mark keeps the set out of ExportXML.
        set.SetDefault(true);
        set.SetDefaultLightColor();
        set.AssignName(translated);
        // Replaces slot 0 whole, including the name that SetDefaultLightColor has just put there,
        // so this must follow that call.
        set.SetSpectralDataData(0, &color);
        if (!Insert(i, set))
            return false;
    }
    return true;
}

bool CLightSourceManager::ReadSpectralDataSet(CDataBaseBase* database, uint8_t (&rec)[kSpectralDataRecordSize],
                                              int n)
{
    // This override and the two below redirect the inherited loading, clearing and saving to the
    // light-source file; the record layout is the same for both lists.
    return database->ReadLightSource(rec, n);
}

bool CLightSourceManager::ClearSpectralData(CDataBaseBase* database)
{
    return database->DeleteLightSourceFile();
}

bool CLightSourceManager::WriteSpectralDataSet(CDataBaseBase* database,
                                               uint8_t const (&rec)[kSpectralDataRecordSize], int n)
{
    return database->WriteLightSource(rec, n);
}

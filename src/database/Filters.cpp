// Job-name filters and their manager.
#include "database/Filters.h"

#include "database/DataBase.h"
#include "database/TextFields.h"
#include "foundation/Dialogs.h"
#include "foundation/Strings.h"
#include "foundation/Translate.h"

#include <cstring>

namespace {

// Holds the named job-name filters, converts each to and from a fixed-size record and manages the
// list of them. SetDataBase attaches the store and loads the list, falling back to ready-made
// filters when there are none but not when the load failed. Index -1 means the client filter,
// which is kept apart from the list and is not saved with it. GetFilter answers other indexes
// outside the list with the default filter.
constexpr int kID = 0;
constexpr int kName = 4;
// The offsets follow from the field sizes: 4 + 32 = 36 for the string, and 36 + 128 = 164 for the
// whole record. Changing a size or an offset makes stored files unreadable as they stand.
constexpr int kString = 36;

struct SReadyMade {
    char const* name;
    char const* filter;
};

// The array size is fixed by kReadyMadeFilterCount, so a new entry needs that constant raised too.
// In "%j.tif[f]" the bracketed letter may be absent, so both .tif and .tiff names match.
constexpr SReadyMade kReadyMade[kReadyMadeFilterCount] = {
    {"All TIFF Files", "%j.tif[f]"},
    {"All LEN Files", "%~{_}j_[%t_]%~{_}c.len"},
    {"All PDI Files", "%j%3p.%3c"},
    {"Hqn TIFFs (CMYK)", "[%p]%j%1{cmyk}c%2i.tif[f]"},
    {"Hqn TIFFs (Pantone)", "[%p]%j%1-c=\"[Pantone %i%t][%1{cmyk}t]\"%2i.tif[f]"},
    {"Dantex TIFF Files", "%j_%~{_}c.tif[f]"},
    {"Scanner TIFF Files", "%j[%1{cmyk}c].tif[f]"},
};

} // namespace

CFilter::CFilter()
    : m_ID(-1)
{
    std::memset(m_Name, 0, sizeof m_Name);
    std::memset(m_String, 0, sizeof m_String);
}

bool CFilter::SetName(char const* name)
{
    return SetTextField(m_Name, kFilterNameSize, name);
}

bool CFilter::SetString(char const* filter)
{
    return SetTextField(m_String, kFilterStringSize, filter);
}

bool CFilter::Validate() const
{
    if (m_Name[0] == 0)
        return CWarningDialog::DisplayWarning("Please enter a Filter Name");
    if (m_String[0] == 0)
        return CWarningDialog::DisplayWarning("Please enter a Filter String");
    return true;
}

void CFilter::Store(uint8_t (&rec)[kFilterRecordSize]) const
{
    CRecordWriter out(rec, kFilterRecordSize);
    out.PutI32(kID, m_ID);
    out.PutText(kName, kFilterNameSize, m_Name);
    out.PutText(kString, kFilterStringSize, m_String);
}

// Reads into a temporary filter and assigns it only when both texts are valid, so a bad record
// leaves this filter unchanged.
RecordRestore_Type CFilter::Restore(uint8_t const (&rec)[kFilterRecordSize])
{
    CRecordReader in(rec, kFilterRecordSize);
    CFilter filter;
    if (!RestoreTextField(in, kName, filter.m_Name, kFilterNameSize)
        || !RestoreTextField(in, kString, filter.m_String, kFilterStringSize))
        return kRestoreInvalid;
    filter.m_ID = in.GetI32(kID);
    *this = filter;
    return kRestoreOK;
}

// ---------------------------------------------------------------------------
// CFilterManager

CFilterManager::CFilterManager(char const* defaultString)
{
    // The null test must come first. A string too long for the field is refused by SetString and
    // also gives way to "*.*".
    if (defaultString == nullptr || !m_DefaultFilter.SetString(defaultString))
        m_DefaultFilter.SetString("*.*");
}

bool CFilterManager::SetDataBase(CDataBaseBase* database)
{
    m_DataBase = database;
    if (Load())
        return true;
    // Ready-made filters saved over a file that did not load would erase it.
    if (m_Filters.LoadFailed())
        return false;
    return InsertReadyMadeFilters();
}

bool CFilterManager::InsertReadyMadeFilters()
{
    for (SReadyMade const& made : kReadyMade) {
        CFilter filter;
        filter.SetName(TranslateMessage(made.name));
        filter.SetString(made.filter);
        // Inserting at the current count appends, which keeps the table's order. The filter's ID
        // is still -1, so the list gives it a new one.
        if (!InsertFilter(&filter, NumberFilters()))
            return false;
    }
    return true;
}

bool CFilterManager::Load()
{
    if (m_Filters.Load(m_DataBase, kFiltersFile, &CDataBaseBase::ReadFilter, nullptr))
        return true;
    // The earlier layout is tried only when the first read found no filters without failing. A
    // failed load must stay failed, because SetDataBase and Save depend on that state.
    if (m_Filters.Count() == 0 && !m_Filters.LoadFailed() && m_DataBase != nullptr)
        return m_Filters.Load(m_DataBase, kFiltersFile, &CDataBaseBase::ReadFilterOldP2, nullptr);
    return false;
}

bool CFilterManager::Save()
{
    if (m_Filters.Save(m_DataBase, kFiltersFile, &CDataBaseBase::WriteFilter))
        return true;
    // When another workstation has changed the file, the list is reloaded and the unsaved edit is
    // lost. The result is still false, so the caller knows its change was not stored.
    if (ChangedElsewhere(m_DataBase)) {
        SetDataBase(m_DataBase);
        WarnReloaded("The filters were changed on another workstation; they have been reloaded. "
                     "Make your change again.");
    }
    return false;
}

bool CFilterManager::DeleteFiltersFile()
{
    // With no store attached there is nothing to delete, which counts as success. The filters in
    // memory stay.
    return m_DataBase == nullptr || m_DataBase->DeleteFiltersFile();
}

// The result is never null, so a stale index still yields a usable filter. Use HasClientFilter to
// learn whether the one at -1 is set.
CFilter const* CFilterManager::GetFilter(int i) const
{
    if (i == -1)
        return &m_ClientFilter;
    if (CFilter const* filter = m_Filters.Get(i))
        return filter;
    return &m_DefaultFilter;
}

bool CFilterManager::FindFilter(int id, CFilter* out) const
{
    for (int i = 0; i < m_Filters.Count(); ++i) {
        if (m_Filters.Get(i)->ID() == id) {
            if (out != nullptr)
                *out = *m_Filters.Get(i);
            return true;
        }
    }
    // The flag matters because a client filter that was never set has ID -1 and would otherwise
    // match a search for -1.
    if (m_HasClientFilter && m_ClientFilter.ID() == id) {
        if (out != nullptr)
            *out = m_ClientFilter;
        return true;
    }
    return false;
}

bool CFilterManager::InsertFilter(CFilter const* filter, int position)
{
    if (filter == nullptr)
        return false;
    if (position == -1) {
        // The client filter keeps the ID it came with; no new one is assigned here.
        m_ClientFilter = *filter;
        m_HasClientFilter = true;
        return true;
    }
    return m_Filters.Insert(position, filter);
}

void CFilterManager::UpdateFilter(CFilter const* filter, int i)
{
    if (filter == nullptr)
        return;
    // Writing the client filter here leaves m_HasClientFilter as it is; InsertFilter at -1 is what
    // sets it.
    if (!m_Filters.Replace(i, filter))
        m_ClientFilter = *filter;
}

bool CFilterManager::RemoveFilter(int i)
{
    if (i == -1) {
        // Only the flag is cleared. GetFilter(-1) still returns the old contents, while FindFilter
        // no longer considers them.
        m_HasClientFilter = false;
        return true;
    }
    return m_Filters.Delete(i);
}

// Held and access lists.
#include "database/HeldAccess.h"

#include "database/DataBase.h"
#include "database/IDRecordList.h"
#include "database/InputServices.h"
#include "database/Sites.h"
#include "database/TextFields.h"
#include "foundation/Format.h"
#include "foundation/Strings.h"

#include <cstring>
#include <new>

namespace {

// Keeps named on/off lists, one file per input, and answers access questions from them. Load opens
// the list file, notes its generation and has ReadList turn setup records into entries; Save
// rewrites the whole list against that generation, and SaveFailed reloads it when another instance
// got there first. The list name and the input's ID must be set before either call, since together
// they pick the file. The access manager adds a per-site file name and refuses every name while
// its last load counts as failed.
constexpr int kTag = 0;
constexpr int kName = 4;
constexpr int kValue = 132;
constexpr int kMark = 133;

// Negative IDs keep the two flags apart from the entries, which count up from 0, so the loop in
// ReadList never takes a flag for an entry.
constexpr int kAllBoolsRecord = -1;
constexpr int kRootBoolRecord = -2;

// A flag record: missing leaves the flag, malformed fails the load.
bool ReadFlag(CDataBaseBase* db, int id, uint8_t* flag)
{
    // Size 0 stands for a missing record. Asking first is what separates an absent flag, which is
    // fine, from one that is present but unreadable.
    if (db->RecordSize(kTypeSetupBool, id) == 0)
        return true;
    uint8_t rec[kSetupBoolRecordSize];
    CSetupBool entry;
    if (!db->ReadSetupBool(rec, id) || !entry.Restore(rec))
        return false;
    *flag = entry.Value() ? 1 : 0;
    return true;
}

// A list without a name (an access list before its site is set) would lie
// at "::" beside the data folder: it has no file.
bool NamesAListFile(char const* list)
{
    return list != nullptr && list[0] != 0 && list[0] != ':';
}

bool WriteFlag(CDataBaseBase* db, int id, bool value)
{
    // The entry keeps the empty name and clear mark of its constructor; a flag record uses the
    // entry layout and differs only by its ID.
    CSetupBool entry;
    entry.SetValue(value);
    uint8_t rec[kSetupBoolRecordSize];
    entry.Store(rec);
    return db->WriteSetupBool(rec, id);
}

} // namespace

CSetupBool::CSetupBool()
    : m_Value(0)
    , m_Mark(0)
{
    std::memset(m_Name, 0, sizeof m_Name);
}

bool CSetupBool::SetName(char const* name)
{
    return SetTextField(m_Name, kSetupNameSize, name);
}

void CSetupBool::Store(uint8_t (&rec)[kSetupBoolRecordSize]) const
{
    CRecordWriter out(rec, kSetupBoolRecordSize);
    out.PutI32(kTag, kSetupBoolTag);
    out.PutText(kName, kSetupNameSize, m_Name);
    out.PutU8(kValue, m_Value);
    out.PutU8(kMark, m_Mark);
}

bool CSetupBool::Restore(uint8_t const (&rec)[kSetupBoolRecordSize])
{
    // Everything is read into a local entry and assigned at the end, so a wrong tag or a bad name
    // leaves this object as it was.
    CRecordReader in(rec, kSetupBoolRecordSize);
    CSetupBool entry;
    if (in.GetI32(kTag) != kSetupBoolTag
        || !RestoreTextField(in, kName, entry.m_Name, kSetupNameSize))
        return false;
    entry.m_Value = in.GetBool(kValue) ? 1 : 0;
    entry.m_Mark = in.GetBool(kMark) ? 1 : 0;
    *this = entry;
    return true;
}

// ---------------------------------------------------------------------------
// CHeldAccessBase

bool CHeldAccessBase::SetConnectionID(CConnectionBase* input)
{
    if (input == nullptr)
        return false;
    m_ConnectionID = input->ID();
    return true;
}

CSetupBool* CHeldAccessBase::Entry(int i) const
{
    // The one bounds check behind the index accessors: they turn the null into false or an empty
    // name, or skip the write.
    return i >= 0 && i < m_Bools.GetCount() ? m_Bools[i] : nullptr;
}

bool CHeldAccessBase::GetBool(int i) const
{
    CSetupBool* e = Entry(i);
    return e != nullptr && e->Value();
}

void CHeldAccessBase::SetBool(int i, bool on)
{
    if (CSetupBool* e = Entry(i))
        e->SetValue(on);
}

char const* CHeldAccessBase::BoolName(int i) const
{
    CSetupBool* e = Entry(i);
    return e != nullptr ? e->Name() : "";
}

bool CHeldAccessBase::SetBoolName(int i, char const* name)
{
    CSetupBool* e = Entry(i);
    return e != nullptr && e->SetName(name);
}

bool CHeldAccessBase::GetMark(int i) const
{
    CSetupBool* e = Entry(i);
    return e != nullptr && e->Mark();
}

void CHeldAccessBase::SetMark(int i, bool on)
{
    if (CSetupBool* e = Entry(i))
        e->SetMark(on);
}

void CHeldAccessBase::SetAllMarks(bool on)
{
    for (int i = 0; i < m_Bools.GetCount(); ++i)
        m_Bools[i]->SetMark(on);
}

bool CHeldAccessBase::InsertBool(int position, char const* name, bool value, bool mark)
{
    CSetupBool entry;
    entry.SetValue(value);
    entry.SetMark(mark);
    // The name is set before the copy is made, so a name that is too long leaves the list
    // unchanged.
    return entry.SetName(name) && InsertCopy(m_Bools, position, entry) != nullptr;
}

bool CHeldAccessBase::RemoveBool(int index)
{
    return index >= 0 && index < m_Bools.GetCount() && m_Bools.Delete(index);
}

bool CHeldAccessBase::Load(bool flag)
{
    if (m_DataBase == nullptr)
        return true;
    // Comes after the store check, so without a database the entries survive, while a list barred
    // by AllowSaveLoad ends up empty.
    RemoveAll();
    m_LoadFailed = false;
    if (!AllowSaveLoad())
        return true;
    char const* list = GetDBFilename(flag);
    // Forgotten before the open, so that a failed open cannot leave the generation of an earlier
    // load behind for Save.
    m_Generation = SDataGeneration();
    if (!NamesAListFile(list) || !m_DataBase->OpenListFile(list, m_ConnectionID)) {
        m_LoadFailed = true;
        return false;
    }
    // Taken while the file is open, so it belongs to the same state as the records read next.
    m_DataBase->Generation(&m_Generation);
    bool good = ReadList();
    // A list that did not read whole is dropped, not kept in part; the file
    // stays as it is for the operator to look at.
    bool closed = m_DataBase->CloseListFile(false);
    // The close has already run whatever ReadList returned, so a bad record does not leave the
    // file open.
    if (!good || !closed) {
        RemoveAll();
        m_LoadFailed = true;
        return false;
    }
    return true;
}

bool CHeldAccessBase::ReadList()
{
    // The flags are worked out in locals and stored only after the last record, so a failed read
    // leaves both members alone.
    uint8_t allBools = m_AllBools;
    uint8_t rootBool = m_RootBool;
    if (!ReadFlag(m_DataBase, kAllBoolsRecord, &allBools)
        || !ReadFlag(m_DataBase, kRootBoolRecord, &rootBool))
        return false;
    uint8_t rec[kSetupBoolRecordSize];
    // The first missing ID ends the list: with records 0, 1 and 3 only two entries are read. Save
    // therefore numbers them without gaps.
    for (int i = 0; m_DataBase->RecordSize(kTypeSetupBool, i) != 0; ++i) {
        CSetupBool entry;
        if (!m_DataBase->ReadSetupBool(rec, i) || !entry.Restore(rec))
            return false;
        if (!InsertBool(m_Bools.GetCount(), entry.Name(), entry.Value(), false))
            return false;
        // One entry that is off overrides the stored flag: a stored 1 with entries on, off, on
        // gives AllBools false.
        if (!entry.Value())
            allBools = 0;
    }
    m_AllBools = allBools;
    m_RootBool = rootBool;
    return true;
}

bool CHeldAccessBase::Save(bool flag)
{
    if (m_DataBase == nullptr || !AllowSaveLoad())
        return true;
    char const* list = GetDBFilename(flag);
    if (!NamesAListFile(list))
        return false;
    if (!m_DataBase->RewriteListFile(list, m_ConnectionID, &m_Generation))
        return SaveFailed(flag);
    uint8_t rec[kSetupBoolRecordSize];
    bool good = true;
    for (int i = 0; good && i < m_Bools.GetCount(); ++i) {
        // Works on a copy, so the mark is cleared in the file but stays set in memory.
        CSetupBool entry = *m_Bools[i];
        entry.SetMark(false);
        entry.Store(rec);
        good = m_DataBase->WriteSetupBool(rec, i);
    }
    good = good && WriteFlag(m_DataBase, kAllBoolsRecord, AllBools())
        && WriteFlag(m_DataBase, kRootBoolRecord, RootBool());
    if (!good) {
        // True abandons the rewrite, which keeps the old file. Only a failure to open or to finish
        // the rewrite goes through SaveFailed.
        m_DataBase->CloseListFile(true);
        return false;
    }
    return m_DataBase->CloseListFile(false) || SaveFailed(flag);
}

bool CHeldAccessBase::SaveFailed(bool flag)
{
    // The reload replaces the unsaved edits with the other instance's list. The result is false
    // even when the reload works, because the caller's change was not stored.
    if (ChangedElsewhere(m_DataBase)) {
        Load(flag);
        WarnReloaded("The page setup lists were changed on another workstation; they have been reloaded. "
                     "Make your change again.");
    }
    return false;
}

// ---------------------------------------------------------------------------
// CAccessManager

CAccessManager::CAccessManager()
{
    std::memset(m_FileName, 0, sizeof m_FileName);
}

char const* CAccessManager::GetDBFilename(bool)
{
    // The argument is ignored: an access list has one file, whichever flag Load or Save passes.
    return m_FileName;
}

bool CAccessManager::Load()
{
    if (CHeldAccessBase::Load(true))
        return true;
    // ReadList leaves the flags alone when it fails, so without this they would keep earlier
    // values, which start as 1.
    m_AllBools = 0;
    m_RootBool = 0;
    return false;
}

bool CAccessManager::Save()
{
    return CHeldAccessBase::Save(true);
}

bool CAccessManager::HasAccess(char const* name)
{
    if (m_LoadFailed || name == nullptr)
        return false;
    // The first entry with the name decides, even if a later duplicate differs. AllBools is not
    // consulted, and an unlisted name gets false.
    for (int i = 0; i < NumberBools(); ++i) {
        if (CompareStrings(BoolName(i), name) == 0)
            return GetBool(i);
    }
    return false;
}

bool CAccessManager::SetSiteDBFilename(CSite* site, char const* prefix)
{
    // Only sets the name; loading is a separate step. With 256 bytes the longest prefix accepted
    // is 247, as 247 + 8 + the terminator fills the buffer.
    if (site == nullptr || prefix == nullptr)
        return false;
    // Eight hex digits follow the prefix; a name that would be cut is refused.
    if (StringLength(prefix) + 8 >= static_cast<int>(sizeof m_FileName))
        return false;
    FormatString(m_FileName, sizeof m_FileName, "%s%x", prefix, static_cast<unsigned>(site->GetID()));
    return true;
}

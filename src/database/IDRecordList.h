// The owned list behind the user, site and filter managers: records with IDs,
// new IDs one above the highest seen, and the load and save loops over a
// sequence of records in one data file.
#pragma once

#include "database/DataBase.h"
#include "foundation/BKWArray.h"
#include "foundation/Dialogs.h"
#include "foundation/Translate.h"

#include <cstdint>
#include <new>

// How a stored record came back.
enum RecordRestore_Type {
    kRestoreOK = 0, // taken as stored
    kRestoreConverted, // taken after converting an older layout
    // Not a record this program can read (another version, a broken field):
    // the whole load fails, and nothing is taken.
    kRestoreInvalid,
    // An older layout that cannot be converted now (the hash failed): taken
    // in a form that grants nothing, and the load fails.
    kRestoreFailed
};

// Inserts a copy of item at a position of 0..count; false (nothing changed)
// for another position or when memory runs out. The copy, or null.
template <class T> T* InsertCopy(CBKWList<T*>& list, int position, T const& item)
{
    if (position < 0 || position > list.GetCount())
        return nullptr;
    T* copy = new (std::nothrow) T(item);
    if (copy == nullptr)
        return nullptr;
    if (list.Insert(copy, position) < 0) {
        delete copy;
        return nullptr;
    }
    return copy;
}

// Runs read() inside one read bracket of a data file (opened by open, e.g.
// &CDataBaseBase::OpenSysFile), so that every record it reads comes from the
// same state of the file, and keeps that state's generation for the list's
// next save. When the file cannot be opened (a missing file can: it reads
// as one without records), read() runs all the same (and meets the failure
// itself), the generation is forgotten and *opened (when given) is false.
template <class Read>
bool ReadInOneState(CDataBaseBase* db, bool (CDataBaseBase::*open)(char const*), char const* file,
    SDataGeneration* generation, Read read, bool* opened = nullptr)
{
    bool bracket = db != nullptr && (db->*open)(file);
    if (opened != nullptr)
        *opened = bracket;
    if (generation != nullptr) {
        *generation = SDataGeneration();
        if (bracket)
            db->Generation(generation);
    }
    bool ok = read();
    if (bracket)
        db->Close(false);
    return ok;
}

// After a whole-list save failed: whether it failed because another
// instance changed the file since the list was read. The owner then reloads
// the list and tells the user with WarnReloaded.
inline bool ChangedElsewhere(CDataBaseBase* db)
{
    return db != nullptr && db->LastError() == kDataChangedElsewhere;
}

// The warning after such a reload; text is the untranslated message, such as
// "The users were changed on another workstation; they have been reloaded.
// Make your change again."
inline void WarnReloaded(char const* text)
{
    CWarningDialog::DisplayWarning(TranslateMessage(text));
}

// Rewrites a data file (through the rewrite bracket that `rewrite` opens)
// with element i of the list as record i. The old file stays whole when a
// write fails. With a generation (see DataBase.h) nothing is written when the
// file changed since (ChangedElsewhere tells), and a save that succeeds
// stores the new generation. True at once without a database.
template <class T, int Size>
bool SaveRecordList(CDataBaseBase* db, bool (CDataBaseBase::*rewrite)(char const*, SDataGeneration*),
    char const* file, CBKWList<T*> const& list,
    bool (CDataBaseBase::*write)(uint8_t const (&)[Size], int), SDataGeneration* generation = nullptr)
{
    if (db == nullptr)
        return true;
    if (!(db->*rewrite)(file, generation))
        return false;
    uint8_t rec[Size];
    for (int i = 0; i < list.GetCount(); ++i) {
        list[i]->Store(rec);
        if (!(db->*write)(rec, i)) {
            db->Close(true);
            return false;
        }
    }
    return db->Close(false);
}

// T needs GetID() and SetID(int), copy construction and assignment.
template <class T> class CIDRecordList {
public:
    CIDRecordList() = default;
    CIDRecordList(CIDRecordList const&) = delete;
    CIDRecordList& operator=(CIDRecordList const&) = delete;

    int Count() const { return m_List.GetCount(); }
    // Null for an index out of range.
    T* Get(int i) const { return i >= 0 && i < m_List.GetCount() ? m_List[i] : nullptr; }
    int NewID() { return m_NextID++; }
    int NextID() const { return m_NextID; }

    // A copy goes to the position (0..count). A negative ID takes a new one;
    // a kept ID moves the next free ID past it.
    bool Insert(int position, T const* record)
    {
        T* copy = record != nullptr ? InsertCopy(m_List, position, *record) : nullptr;
        if (copy == nullptr)
            return false;
        if (copy->GetID() < 0)
            copy->SetID(NewID());
        else if (m_NextID <= copy->GetID())
            m_NextID = copy->GetID() + 1;
        return true;
    }

    // Overwrites record i with a copy, its ID included; false out of range.
    bool Replace(int i, T const* record)
    {
        T* stored = Get(i);
        if (stored == nullptr || record == nullptr)
            return false;
        *stored = *record;
        return true;
    }

    bool Delete(int i) { return i >= 0 && i < m_List.GetCount() && m_List.Delete(i); }
    // The position of the first record with that ID, or -1.
    int IndexOfID(int id) const
    {
        for (int i = 0; i < m_List.GetCount(); ++i) {
            if (m_List[i]->GetID() == id)
                return i;
        }
        return -1;
    }
    void Clear() { m_List.DeleteAll(); }

    // Reads records 0, 1, 2 ... until a read fails, appending each one. True
    // when at least one was taken and every record read could be taken.
    // *converted tells whether any record came from an older layout.
    //
    // A failed load (LoadFailed) stands until the next load. A record that
    // cannot be read, or memory running out, leaves the list empty; a record
    // that cannot be converted stays in the list as Restore made it. Either
    // way Save refuses afterwards, so the data file keeps every record
    // exactly as it is: what this program cannot read is never erased.
    //
    // The records come from one state of the system-space file, whose
    // generation the next Save checks. A file that cannot be opened at all
    // (damaged, unreadable) fails the load the same way.
    template <int Size>
    bool Load(CDataBaseBase* db, char const* file, bool (CDataBaseBase::*read)(uint8_t (&)[Size], int),
        bool* converted)
    {
        Clear();
        m_LoadFailed = false;
        if (converted != nullptr)
            *converted = false;
        if (db == nullptr)
            return false;
        bool opened = false;
        bool loaded = ReadInOneState(db, &CDataBaseBase::OpenSysFile, file, &m_Generation, [&] {
            uint8_t rec[Size];
            for (int i = 0; (db->*read)(rec, i); ++i) {
                T record;
                RecordRestore_Type how = record.Restore(rec);
                if (how == kRestoreInvalid || !Insert(Count(), &record)) {
                    Clear();
                    m_LoadFailed = true;
                    return false;
                }
                if (how == kRestoreFailed)
                    m_LoadFailed = true;
                if (how == kRestoreConverted && converted != nullptr)
                    *converted = true;
            }
            return !m_LoadFailed && Count() > 0;
        }, &opened);
        if (!opened)
            m_LoadFailed = true;
        return loaded && opened;
    }

    // Whether the last load met a record it could not take.
    bool LoadFailed() const { return m_LoadFailed; }

    // Rewrites the system-space data file with record i as record i; false,
    // with the file untouched, after a failed load, and when another
    // instance changed the file since the list was loaded (ChangedElsewhere).
    template <int Size>
    bool Save(CDataBaseBase* db, char const* file,
        bool (CDataBaseBase::*write)(uint8_t const (&)[Size], int))
    {
        if (db != nullptr && m_LoadFailed)
            return false;
        return SaveRecordList(db, &CDataBaseBase::RewriteSysFile, file, m_List, write, &m_Generation);
    }

private:
    CBKWList<T*> m_List;
    int m_NextID = 0;
    bool m_LoadFailed = false;
    SDataGeneration m_Generation; // of the file the list was loaded from
};

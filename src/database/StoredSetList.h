// The shape shared by the per-user data-set managers (dot-gain sets, tone
// curves): an owned list of fixed-size stored sets with IDs, loaded record by
// record and saved through a rewrite bracket so a failed save keeps the old file.
#pragma once

#include "database/DataBase.h"
#include "database/IDRecordList.h"
#include "database/Records.h"
#include "foundation/BKWArray.h"
#include "foundation/Translate.h"

#include <cstdint>
#include <new>
#include <vector>

class CRecordReader;
class CRecordWriter;

// The fixed arrays of the stored sets (entries, curves): N slots of which the
// first count are in use. A stored count may lie outside 0..N; these keep
// every access within the array whatever it holds.
template <int N>
int SlotInUse(int count)
{
    return count < 0 ? 0 : (count > N ? N : count);
}

template <int N>
int NearestSlot(int i)
{
    return i < 0 ? 0 : (i >= N ? N - 1 : i);
}

// Moves items i..count-1 up and stores item at i; false when full or i lies
// outside 0..count.
template <class T, int N>
bool InsertSlot(T (&items)[N], int& count, int i, T const& item)
{
    if (count < 0 || count >= N || i < 0 || i > count)
        return false;
    for (int k = count; k > i; --k)
        items[k] = items[k - 1];
    items[i] = item;
    ++count;
    return true;
}

// Moves the items after i down; an active index past the new end moves onto
// the last item. False when i lies outside 0..count-1.
template <class T, int N>
bool RemoveSlot(T (&items)[N], int& count, int i, int& active)
{
    if (count > N || i < 0 || i >= count)
        return false;
    for (int k = i; k < count - 1; ++k)
        items[k] = items[k + 1];
    --count;
    if (active >= count)
        active = count - 1;
    return true;
}

// The shape every per-user data-set manager shares (dot-gain sets here, tone
// curves too): an owned list of sets; IDs one above the highest seen; records
// 0, 1, 2 ... of one data file read until a read fails, newest layout first;
// without any stored set, the default sets "Default" and "<New...>" in memory;
// and saves that rewrite the whole file, in which the old file stays as it
// was when a write fails. The records of a load come from one state of the
// file; a save does not overwrite the file when another instance saved it
// since (the list is read again, the user told, and the save fails).
//
// TSet provides kRecordSize, Store, IsValid, ID, SetID and SetName.
template <class TSet>
class CStoredSetList {
public:
    static constexpr int kRecordSize = TSet::kRecordSize;

    CStoredSetList() = default;
    virtual ~CStoredSetList() = default;
    CStoredSetList(CStoredSetList const&) = delete;
    CStoredSetList& operator=(CStoredSetList const&) = delete;

    // Loads the user's sets; without any, the two default sets. False only
    // when a set cannot be added.
    bool Load(CDataBaseBase* database)
    {
        m_DataBase = database;
        m_Sets.DeleteAll();
        if (m_DataBase != nullptr && (LoadCurrent() || LoadVersion1()))
            return true;
        for (char const* name : {"Default", "<New...>"}) {
            TSet set;
            set.SetName(TranslateMessage(name));
            if (!Insert(Count(), set))
                return false;
        }
        return true;
    }

    // Rewrites the user's file; true at once without a database. When
    // another instance saved the file since the list was read, nothing is
    // written: the list is read again (Reload), the user is told, and false.
    bool Save()
    {
        m_Conflicted = false;
        if (m_DataBase == nullptr)
            return true;
        if (!m_DataBase->RewriteUsrFile(FileName(), &m_Generation))
            return Failed();
        uint8_t rec[kRecordSize];
        for (int i = 0; i < Count(); ++i) {
            m_Sets[i]->Store(rec);
            if (!WriteRecord(rec, i)) {
                m_DataBase->Close(true);
                return false;
            }
        }
        return m_DataBase->Close(false) || Failed();
    }

protected:
    int Count() const { return m_Sets.GetCount(); }

    // Reads the list again after another instance saved it.
    virtual bool Reload() { return Load(m_DataBase); }
    // What the user is told then (untranslated).
    virtual char const* ChangedElsewhereText() const
    {
        return "The data sets were changed on another workstation; they have been reloaded. "
               "Make your change again.";
    }

    // An import: change() alters the list in memory, which is then saved
    // once. When change() or the save fails, false: the stored file is left
    // as it was and so is the list (or, when the save met another instance's
    // change, the list is that instance's, as after Save).
    template <class Change>
    bool Import(Change change)
    {
        std::vector<TSet> before;
        try {
            before.reserve(static_cast<size_t>(Count()));
            for (int i = 0; i < Count(); ++i)
                before.push_back(*m_Sets[i]);
        } catch (std::bad_alloc const&) {
            return false;
        }
        if (change() && Save())
            return true;
        if (m_Conflicted)
            return false;
        m_Sets.DeleteAll();
        for (TSet const& set : before) {
            if (!Insert(Count(), set)) {
                Reload(); // the file still holds the list as it was
                break;
            }
        }
        return false;
    }

    // Set i, or the first set when i is out of range (null when empty).
    TSet* Get(int i)
    {
        if (Count() == 0)
            return nullptr;
        return m_Sets[i < 0 || i >= Count() ? 0 : i];
    }

    int IndexOfID(int id) const
    {
        for (int i = 0; i < Count(); ++i) {
            if (m_Sets[i]->ID() == id)
                return i;
        }
        return -1;
    }

    // Inserts a copy at 0..count and gives it its identifiers.
    bool Insert(int i, TSet const& set)
    {
        if (i < 0 || i > Count())
            return false;
        auto* copy = new (std::nothrow) TSet(set);
        if (copy == nullptr)
            return false;
        if (m_Sets.Insert(copy, i) < 0) {
            delete copy;
            return false;
        }
        AdoptIDs(*copy);
        return true;
    }

    bool Delete(int i) { return m_Sets.Delete(i); }
    int NewID() { return m_NextID++; }

    // A kept identifier raises its counter past it; a negative one is
    // replaced by the counter's next value.
    static int Adopt(int id, int& next)
    {
        if (id < 0)
            return next++;
        if (id >= next)
            next = id + 1;
        return id;
    }
    virtual void AdoptIDs(TSet& set) { set.SetID(Adopt(set.ID(), m_NextID)); }

    // Appends the valid sets that convert(rec, set) makes of records 0, 1,
    // 2 ... read by read(rec, i), when record 0 carries the layout's tag.
    // A failed insertion empties the list and fails.
    // The records come from one state of the file, whose generation the
    // next Save checks.
    template <int N, class Read, class Convert>
    bool LoadRecords(int tag, Read read, Convert convert)
    {
        return ReadInOneState(m_DataBase, &CDataBaseBase::OpenUsrFile, FileName(), &m_Generation, [&] {
            uint8_t rec[N];
            if (!read(rec, 0) || CRecordReader(rec, N).GetI32(0) != tag)
                return false;
            for (int i = 0; read(rec, i); ++i) {
                TSet set;
                if (!convert(rec, set) || !set.IsValid())
                    continue;
                if (!Insert(Count(), set)) {
                    m_Sets.DeleteAll();
                    return false;
                }
            }
            return Count() > 0;
        });
    }

    virtual bool LoadCurrent() = 0;
    virtual bool LoadVersion1() = 0;
    virtual char const* FileName() const = 0;
    virtual bool WriteRecord(uint8_t const (&rec)[kRecordSize], int i) = 0;

    CDataBaseBase* m_DataBase = nullptr;
    int m_NextID = 0;
    CBKWList<TSet*> m_Sets;
    SDataGeneration m_Generation; // of the file the list was read from
    bool m_Conflicted = false;    // the last save met another instance's change

private:
    // A failed save: another instance's change is read in; false.
    bool Failed()
    {
        if (ChangedElsewhere(m_DataBase)) {
            m_Conflicted = true;
            Reload();
            WarnReloaded(ChangedElsewhereText());
        }
        return false;
    }
};

// Per-input lists of named on/off entries: which page setups a site may use
// on an input (CAccessManager), which page setups are held on a RIP input
// (CHeldManager), and the page setups an input offers (the inputs' setup
// managers). The input kinds derive from these and say where each list lives
// and how it is refreshed from its source.
//
// A list file lies in the system space at GetDBFilename(flag) + ":" + eight
// hex digits of the input's ID + ".data": PSUS records 0..n-1 hold the
// entries (136 bytes, tag "FV", 1), record -1 the AllBools flag and record -2
// the RootBool flag, each as an entry with an empty name.
//
// Access fails closed: a list file that cannot be opened or read is a failed
// load, and an access list whose last load failed grants nothing.
#pragma once

#include "database/DataBase.h"
#include "database/Records.h"
#include "foundation/BKWArray.h"

#include <cstdint>

class CConnectionBase;
class CDataBaseBase;
class CSite;

constexpr int kSetupBoolTag = RecordTag('F', 'V', 1);
constexpr int kSetupNameSize = 128; // terminator included
// Between a kind's folder name and the site ID in an access list's name.
constexpr char const kSiteListFolder[] = ":QVSites:";

class CSetupBool {
public:
    CSetupBool();

    char const* Name() const { return m_Name; }
    // Refuses (false, unchanged) a name of more than 127 bytes.
    bool SetName(char const* name);
    bool Value() const { return m_Value != 0; }
    void SetValue(bool on) { m_Value = on ? 1 : 0; }
    bool Mark() const { return m_Mark != 0; }
    void SetMark(bool on) { m_Mark = on ? 1 : 0; }

    void Store(uint8_t (&rec)[kSetupBoolRecordSize]) const;
    // False for another tag or an unterminated name.
    bool Restore(uint8_t const (&rec)[kSetupBoolRecordSize]);

private:
    char m_Name[kSetupNameSize];
    uint8_t m_Value;
    uint8_t m_Mark;
};

class CHeldAccessBase {
public:
    CHeldAccessBase() = default;
    virtual ~CHeldAccessBase() = default;
    CHeldAccessBase(CHeldAccessBase const&) = delete;
    CHeldAccessBase& operator=(CHeldAccessBase const&) = delete;

    // Brings the list in line with its source; per input kind.
    virtual bool Refresh() = 0;
    // The list file's folder path relative to the system space: for true the
    // list's own file, for false the input's page-setup list.
    virtual char const* GetDBFilename(bool own) = 0;
    // False keeps Load and Save away from the store.
    virtual bool AllowSaveLoad() { return true; }

    bool SetDataBase(CDataBaseBase* db)
    {
        m_DataBase = db;
        return true;
    }
    CDataBaseBase* DataBase() const { return m_DataBase; }
    // The input's ID becomes the key of the list file.
    bool SetConnectionID(CConnectionBase* input);
    int ConnectionID() const { return m_ConnectionID; }

    int NumberBools() const { return m_Bools.GetCount(); }
    // Index arguments out of range read false or "" and write nothing.
    bool GetBool(int i) const;
    void SetBool(int i, bool on);
    char const* BoolName(int i) const;
    bool SetBoolName(int i, char const* name);
    bool GetMark(int i) const;
    void SetMark(int i, bool on);
    void SetAllMarks(bool on);

    bool AllBools() const { return m_AllBools != 0; }
    void SetAllBools(bool on) { m_AllBools = on ? 1 : 0; }
    bool RootBool() const { return m_RootBool != 0; }
    void SetRootBool(bool on) { m_RootBool = on ? 1 : 0; }

    // Position 0..count; false for another position, a name too long or no memory.
    bool InsertBool(int position, char const* name, bool value, bool mark);
    bool RemoveBool(int index);
    void RemoveAll() { m_Bools.DeleteAll(); }

    // Loads the list file of GetDBFilename(flag); a missing file is an empty
    // list with both flags kept. True without a store (list untouched) or
    // when AllowSaveLoad is false (list emptied). False when the file cannot
    // be opened or created or a record in it is malformed: the list is then
    // empty and LoadFailed() true.
    bool Load(bool flag);
    // Writes the whole list; the old file stays whole when a write fails.
    // When another instance saved the list file since it was loaded, nothing
    // is written: the list is loaded again, the user is told, and false.
    bool Save(bool flag);
    // Whether the last Load failed.
    bool LoadFailed() const { return m_LoadFailed; }

protected:
    uint8_t m_AllBools = 1;
    uint8_t m_RootBool = 1;
    int m_ConnectionID = -1;
    CDataBaseBase* m_DataBase = nullptr;
    bool m_LoadFailed = false;
    SDataGeneration m_Generation; // of the list file as it was loaded

private:
    bool ReadList();
    // After a failed save: reloads when another instance changed the file.
    bool SaveFailed(bool flag);
    CSetupBool* Entry(int i) const;

    CBKWList<CSetupBool*> m_Bools;
};

class CAccessManager : public CHeldAccessBase {
public:
    CAccessManager();

    char const* GetDBFilename(bool own) override;
    // Load(true), failing closed: a failed load turns both flags off.
    virtual bool Load();
    virtual bool Save();
    // Binds the input, sets the site's list file name and loads; per kind.
    virtual bool LoadSite(CConnectionBase* input, CSite* site) = 0;
    // The value of the first entry of that name (case-sensitive, whole);
    // false when none has it or the last load failed.
    virtual bool HasAccess(char const* name);

    // The list file name becomes prefix + the site's ID in eight hex digits;
    // false (unchanged) when it would not fit.
    bool SetSiteDBFilename(CSite* site, char const* prefix);

private:
    char m_FileName[256];
};

class CHeldManager : public CHeldAccessBase {
public:
    virtual bool Load() { return CHeldAccessBase::Load(true); }
    virtual bool Save() { return CHeldAccessBase::Save(true); }
    // Binds the held list to an input and loads it; per kind.
    virtual bool LoadConnection(CConnectionBase* input) = 0;
};

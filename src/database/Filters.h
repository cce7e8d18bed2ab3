// Job-name filters: named patterns that tell which files of a folder input
// belong to a job and what the name carries (job number and name, page
// number and side, colour).
//
// Stored as 164-byte QVFL records in QVFilters.data of the system space,
// record i = filter i; no tag. The pattern language is the job-name matcher's
// (MatchJobNamePattern below, implemented with the inputs).
#pragma once

#include "database/IDRecordList.h"
#include "database/Records.h"

#include <cstdint>

class CDataBaseBase;

constexpr int kFilterNameSize = 32; // terminator included
constexpr int kFilterStringSize = 128; // terminator included
constexpr int kReadyMadeFilterCount = 7;

class CFilter {
public:
    CFilter();

    int ID() const { return m_ID; }
    void SetID(int id) { m_ID = id; }
    char const* Name() const { return m_Name; }
    // The text setters refuse (false, nothing changed) a text that does not
    // fit its field (31 and 127 bytes): a cut pattern would match other files.
    bool SetName(char const* name);
    char const* String() const { return m_String; }
    bool SetString(char const* filter);

    // Warns "Please enter a Filter Name" or "Please enter a Filter String"
    // and gives the warning's result when one is empty; else true.
    bool Validate() const;

    // For the shared ID list.
    int GetID() const { return m_ID; }

    void Store(uint8_t (&rec)[kFilterRecordSize]) const;
    RecordRestore_Type Restore(uint8_t const (&rec)[kFilterRecordSize]);

private:
    int m_ID;
    char m_Name[kFilterNameSize];
    char m_String[kFilterStringSize];
};

class CFilterManager {
public:
    // The default filter gets the string (null: "*.*").
    explicit CFilterManager(char const* defaultString = nullptr);
    CFilterManager(CFilterManager const&) = delete;
    CFilterManager& operator=(CFilterManager const&) = delete;

    // Attaches the store and loads; without filters, the seven ready-made
    // ones, in memory only. False when one cannot be inserted, and when the
    // load failed: then no ready-made filters stand in.
    bool SetDataBase(CDataBaseBase* database);
    // True when at least one filter was read (current layout, else the
    // earlier layout's hook). A record that cannot be read fails the load
    // whole: the list stays empty and the file as it is.
    bool Load();
    // Rewrites QVFilters.data; the old file stays when a write fails, and
    // after a failed load nothing is written (false).
    bool Save();
    bool DeleteFiltersFile();

    int NumberFilters() const { return m_Filters.Count(); }
    // Filter i; -1 the client filter (set or not); any other index the
    // default filter.
    CFilter const* GetFilter(int i) const;
    // The first filter with the ID, else the client filter when set and of
    // that ID; false when neither.
    bool FindFilter(int id, CFilter* out) const;
    // Positions 0..count insert a copy (negative ID: a new one); -1 sets the
    // client filter.
    bool InsertFilter(CFilter const* filter, int position);
    // Overwrites filter i; any other index overwrites the client filter.
    void UpdateFilter(CFilter const* filter, int i);
    // Removes filter i; -1 clears the client filter.
    bool RemoveFilter(int i);
    bool HasClientFilter() const { return m_HasClientFilter; }
    CFilter const* DefaultFilter() const { return &m_DefaultFilter; }
    int NewFilterID() { return m_Filters.NewID(); }
    void ClearFilters() { m_Filters.Clear(); }

    int ChosenFilter() const { return m_ChosenFilter; }
    void SetChosenFilter(int i) { m_ChosenFilter = i; }

private:
    bool InsertReadyMadeFilters();

    CDataBaseBase* m_DataBase = nullptr;
    CIDRecordList<CFilter> m_Filters;
    bool m_HasClientFilter = false;
    CFilter m_ClientFilter;
    int m_ChosenFilter = 0;
    CFilter m_DefaultFilter;
};

// ---------------------------------------------------------------------------
// The job-name matcher's interface (implemented by the inputs subsystem).
//
// The whole name must match the filter string. Other characters compare
// without regard to ASCII case; "*" matches any run, "?" any one character;
// "\" takes the next character literally; "[" ... "]" encloses a part that may
// be absent; "%" starts a field: an optional decimal width N, an optional
// brace list "{...}" of the only characters allowed (after "~" the ones not
// allowed), then the letter: n job number, p page number, i integer (not
// kept), r a further number (digits), j job name, c colour, s page side, t
// text (not kept).

enum JobNameField_Type {
    kFieldColor = 0,
    kFieldJobName,
    kFieldJobNumber,
    kFieldPageNumber,
    kFieldPageSide,
    kFieldFurtherNumber,
    kJobNameFieldCount
};

struct SJobNameMatch {
    bool found[kJobNameFieldCount] = {};
    char text[kJobNameFieldCount][256] = {};
};

bool MatchJobNamePattern(char const* name, char const* filter, SJobNameMatch* result);

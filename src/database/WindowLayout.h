// CWindowLayout: where the logged-in user's windows and tool bars were. Eleven
// window records (QVWP, 28 bytes, ID = window kind) and six tool bar records
// (QVTP, 20 bytes, ID = bar index) in the user's QVWindows.data. The layout
// keeps them in memory and rewrites the file whenever a record really changes.
#pragma once

#include "database/Records.h"

#include <cstdint>

class CDataBase;

constexpr unsigned kWindowKinds = 11;
constexpr unsigned kToolBars = 6;

// Valid flags of a window record.
constexpr int32_t kWindowPositionSet = 1;
constexpr int32_t kWindowSizeSet = 2;
constexpr int32_t kWindowVisibleSet = 4;

struct SWindowPosition {
    int32_t stamp = 0;
    int32_t valid = 0;
    bool visible = false;
    int32_t left = 0, top = 0, width = 0, height = 0;

    void ToRecord(uint8_t (&rec)[kWindowPositionRecordSize]) const;
    void FromRecord(uint8_t const (&rec)[kWindowPositionRecordSize]);
};

struct SToolBarPosition {
    bool valid = false;
    bool defaultPlace = false;
    int32_t left = 0, top = 0;
    int32_t dockPosition = 0;
    bool floating = false;
    bool hidden = false;

    void ToRecord(uint8_t (&rec)[kToolBarPositionRecordSize]) const;
    void FromRecord(uint8_t const (&rec)[kToolBarPositionRecordSize]);
};

// The stamp a window kind's records carry (0 for an unknown kind).
int32_t WindowStamp(unsigned kind);

class CWindowLayout {
public:
    CWindowLayout();
    ~CWindowLayout();

    // Attaches the database and loads.
    bool SetDataBase(CDataBase* db);
    // False without a database. The records go back to those of a new layout
    // first, so one user never inherits another's window places; then every
    // stored record is merged in.
    bool Load();
    // Writes all 17 records; false at the first write that fails.
    bool Save();

    bool GetWindowPosition(unsigned kind, SWindowPosition* out) const;
    bool GetToolBarPosition(unsigned index, SToolBarPosition* out) const;
    // Merge into the layout's record; true when anything changed.
    bool SetWindowPosition(unsigned kind, SWindowPosition const* pos);
    bool SetToolBarPosition(unsigned index, SToolBarPosition const* pos);
    // Set..., then Save() when something changed; true when nothing did.
    bool UpdateWindowPosition(int kind, SWindowPosition const* pos);
    bool UpdateToolBarPosition(int index, SToolBarPosition const* pos);

    void Reset();

private:
    CDataBase* m_DataBase = nullptr;
    SWindowPosition m_Windows[kWindowKinds];
    SToolBarPosition m_ToolBars[kToolBars];
};

// The layout the windows use.
extern CWindowLayout* gWindowLayout;

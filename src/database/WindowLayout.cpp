/*
 * Keeps window and tool bar places in two fixed arrays and copies them to and from the database as
 * fixed-size records. Loaded records and updates from callers pass through the same merge methods,
 * which ignore what is refused or unchanged, so that only a real change causes a save. Each window
 * record carries a stamp that must match the one set by Reset(), which therefore has to run before
 * any merge. A database must be attached before Load() or Save() can succeed.
 */
#include "database/WindowLayout.h"

#include "database/DataBase.h"

CWindowLayout* gWindowLayout = nullptr;

namespace {

// Main window 18; navigator and separations 2; every floating window 1.
const int32_t kStamps[kWindowKinds] = {18, 2, 1, 1, 1, 1, 1, 1, 2, 1, 1};

} // namespace

int32_t WindowStamp(unsigned kind) { return kind < kWindowKinds ? kStamps[kind] : 0; }

namespace {

// One field list serves both storing and loading, so the two directions cannot drift apart. The
// offsets are the file format: visible takes byte 8 and left starts at 12, leaving 9 to 11 unused,
// and height ends the record at 24 + 4 = 28.
template <class IO, class W>
void WindowFields(IO& io, W& w)
{
    io.I32(0, w.stamp);
    io.I32(4, w.valid);
    io.Bool(8, w.visible);
    io.I32(12, w.left);
    io.I32(16, w.top);
    io.I32(20, w.width);
    io.I32(24, w.height);
}

// Works as WindowFields() does. The flags at 0 and 1 are followed by a gap up to the first integer
// at 4, and those at 16 and 17 by two spare bytes up to the record's 20.
template <class IO, class T>
void ToolBarFields(IO& io, T& t)
{
    io.Bool(0, t.valid);
    io.Bool(1, t.defaultPlace);
    io.I32(4, t.left);
    io.I32(8, t.top);
    io.I32(12, t.dockPosition);
    io.Bool(16, t.floating);
    io.Bool(17, t.hidden);
}

} // namespace

void SWindowPosition::ToRecord(uint8_t (&rec)[kWindowPositionRecordSize]) const
{
    StoreFields(rec, *this, [](auto& io, auto& r) { WindowFields(io, r); });
}

void SWindowPosition::FromRecord(uint8_t const (&rec)[kWindowPositionRecordSize])
{
    LoadFields(rec, *this, [](auto& io, auto& r) { WindowFields(io, r); });
}

void SToolBarPosition::ToRecord(uint8_t (&rec)[kToolBarPositionRecordSize]) const
{
    StoreFields(rec, *this, [](auto& io, auto& r) { ToolBarFields(io, r); });
}

void SToolBarPosition::FromRecord(uint8_t const (&rec)[kToolBarPositionRecordSize])
{
    LoadFields(rec, *this, [](auto& io, auto& r) { ToolBarFields(io, r); });
}

CWindowLayout::CWindowLayout() { Reset(); }

CWindowLayout::~CWindowLayout() = default;

void CWindowLayout::Reset()
{
    for (unsigned k = 0; k < kWindowKinds; ++k) {
        m_Windows[k] = SWindowPosition();
        // A default record has stamp 0, which would make SetWindowPosition() refuse records
        // carrying the kind's real stamp.
        m_Windows[k].stamp = kStamps[k];
    }
    for (SToolBarPosition& bar : m_ToolBars)
        bar = SToolBarPosition();
}

bool CWindowLayout::SetDataBase(CDataBase* db)
{
    m_DataBase = db;
    return Load();
}

bool CWindowLayout::Load()
{
    if (m_DataBase == nullptr)
        return false;
    Reset();
    for (unsigned k = 0; k < kWindowKinds; ++k) {
        uint8_t rec[kWindowPositionRecordSize];
        if (m_DataBase->ReadWindowPosition(static_cast<int>(k), rec)) {
            SWindowPosition pos;
            pos.FromRecord(rec);
            // Merging instead of assigning applies the stamp check to stored records. A main
            // window record stamped 17 does not match 18 and leaves the defaults in place, so
            // raising a number in kStamps retires the places saved under the old one.
            SetWindowPosition(k, &pos);
        }
    }
    for (unsigned i = 0; i < kToolBars; ++i) {
        uint8_t rec[kToolBarPositionRecordSize];
        if (m_DataBase->ReadToolBarPosition(static_cast<int>(i), rec)) {
            SToolBarPosition pos;
            pos.FromRecord(rec);
            // Save() also writes bars that were never placed. Such a record equals the defaults,
            // so the merge ignores it and the bar stays not valid.
            SetToolBarPosition(i, &pos);
        }
    }
    return true;
}

bool CWindowLayout::Save()
{
    if (m_DataBase == nullptr)
        return false;
    // One bracket around the 17 record writes: the file reaches the disk once.
    bool bracket = m_DataBase->Open(m_DataBase->MakeUsrPath(kWindowsFile));
    bool ok = true;
    for (unsigned k = 0; ok && k < kWindowKinds; ++k) {
        uint8_t rec[kWindowPositionRecordSize];
        m_Windows[k].ToRecord(rec);
        ok = m_DataBase->WriteWindowPosition(static_cast<int>(k), rec);
    }
    for (unsigned i = 0; ok && i < kToolBars; ++i) {
        uint8_t rec[kToolBarPositionRecordSize];
        m_ToolBars[i].ToRecord(rec);
        ok = m_DataBase->WriteToolBarPosition(static_cast<int>(i), rec);
    }
    // Closed even after a failed write, so the bracket is not left open. A failing Close() makes
    // the whole save fail.
    if (bracket && !m_DataBase->Close(false))
        ok = false;
    return ok;
}

bool CWindowLayout::GetWindowPosition(unsigned kind, SWindowPosition* out) const
{
    if (kind >= kWindowKinds || out == nullptr)
        return false;
    *out = m_Windows[kind];
    return true;
}

bool CWindowLayout::GetToolBarPosition(unsigned index, SToolBarPosition* out) const
{
    if (index >= kToolBars || out == nullptr)
        return false;
    *out = m_ToolBars[index];
    return true;
}

bool CWindowLayout::SetWindowPosition(unsigned kind, SWindowPosition const* r)
{
    if (kind >= kWindowKinds || r == nullptr)
        return false;
    SWindowPosition& s = m_Windows[kind];
    if (r->stamp != s.stamp)
        return false;
    bool changed = false;
    // Position, size and visibility are merged separately, each only when its flag is set in r.
    // With 100,50 stored and valid = 1, an update with valid = 3, the same position and size 800 x
    // 600 skips this block, takes the size, and leaves valid = 3. The last test makes a first
    // position count as a change even when it is 0,0, the default.
    if ((r->valid & kWindowPositionSet) &&
        (r->left != s.left || r->top != s.top || !(s.valid & kWindowPositionSet))) {
        s.valid |= kWindowPositionSet;
        s.left = r->left;
        s.top = r->top;
        changed = true;
    }
    if ((r->valid & kWindowSizeSet) &&
        (r->width != s.width || r->height != s.height || !(s.valid & kWindowSizeSet))) {
        s.valid |= kWindowSizeSet;
        s.width = r->width;
        s.height = r->height;
        changed = true;
    }
    if ((r->valid & kWindowVisibleSet) && (r->visible != s.visible || !(s.valid & kWindowVisibleSet))) {
        s.valid |= kWindowVisibleSet;
        s.visible = r->visible;
        changed = true;
    }
    return changed;
}

bool CWindowLayout::SetToolBarPosition(unsigned index, SToolBarPosition const* r)
{
    if (index >= kToolBars || r == nullptr)
        return false;
    SToolBarPosition& s = m_ToolBars[index];
    // r->valid is not consulted; differing values alone decide, and a bar that is taken becomes
    // valid.
    if (r->floating == s.floating && r->hidden == s.hidden && r->left == s.left && r->top == s.top &&
        r->dockPosition == s.dockPosition)
        return false;
    s.valid = true;
    s.defaultPlace = r->defaultPlace;
    s.left = r->left;
    s.top = r->top;
    s.dockPosition = r->dockPosition;
    s.hidden = r->hidden;
    s.floating = r->floating;
    return true;
}

bool CWindowLayout::UpdateWindowPosition(int kind, SWindowPosition const* pos)
{
    // A refused kind, stamp or null pointer gives true just as an unchanged record does, so true
    // does not prove that the position was taken. False comes only from a failed Save(), and the
    // new values then stay in memory.
    if (kind < 0 || !SetWindowPosition(static_cast<unsigned>(kind), pos))
        return true;
    return Save();
}

bool CWindowLayout::UpdateToolBarPosition(int index, SToolBarPosition const* pos)
{
    // The sign is tested before the cast, which would turn -1 into a huge index.
    if (index < 0 || !SetToolBarPosition(static_cast<unsigned>(index), pos))
        return true;
    return Save();
}

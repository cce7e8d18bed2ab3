// Crop-selection sets: named groups of crop rectangles with the resolution
// of the page they were drawn on, so that they can be laid on other pages.
//
// Stored as 1980-byte QVSS records in QVSelections.data of the user space,
// record i = set i. The bytes from offset 48 on are the page view's selection
// state (SCropSelections), which the view hands out and takes back.
#pragma once

#include "database/DataBase.h"
#include "database/Records.h"
#include "foundation/BKWArray.h"

#include <cstdint>
#include <vector>

class CDataBaseBase;

constexpr int kCropNameSize = 32; // terminator included
constexpr int kCropRectSlots = 60; // slots in the record
constexpr int kCropMaxRects = 59; // rectangles the page view keeps
constexpr int kCropSelectionsSize = 1932;

// The page view's crop-selection state: rectangles in unrotated page pixels.
struct SCropSelections {
    int count = 0;
    int current = -1; // -1: none
    uint8_t viewFlag1 = 0;
    uint8_t viewFlag2 = 0;
    double rects[kCropRectSlots][4] = {}; // left, top, right, bottom

    // The 1932-byte stored form.
    void Store(uint8_t* out) const;
    void Restore(uint8_t const* in);
};

// Rescales selections taken at one resolution to a page of another,
// horizontal and vertical apart; a resolution of 0 on either side leaves
// that axis as it is.
void ScaleCropSelections(
    SCropSelections* selections, double fromH, double fromV, double toH, double toV);

// What the crop-selection sets need of the page view.
class CCropSelectionView {
public:
    virtual ~CCropSelectionView() = default;
    // The view's selections and the page's resolutions.
    virtual void GetSelections(SCropSelections* out, double* horizontal, double* vertical) = 0;
    // Takes selections drawn at the given resolutions, scaled to the page
    // (unscaled when either is 0); null clears them.
    virtual void SetSelections(SCropSelections const* in, double horizontal, double vertical) = 0;
};

class CCropSelectionSet {
public:
    CCropSelectionSet();

    char const* Name() const { return m_Name; }
    // Refuses (false, unchanged) a name of more than 31 bytes.
    bool SetName(char const* name);
    double HorizontalResolution() const { return m_Horizontal; }
    double VerticalResolution() const { return m_Vertical; }
    void SetResolution(double horizontal, double vertical)
    {
        m_Horizontal = horizontal;
        m_Vertical = vertical;
    }
    SCropSelections& Selections() { return m_Selections; }
    SCropSelections const& Selections() const { return m_Selections; }

    // Takes selections a page view holds and its page's resolutions. When
    // they are the set's own as laid on that page (its rectangles rescaled,
    // or none on either side), the set stays as it is, its resolution too:
    // false. A view stores its selections on every page and at its close, so
    // this is what tells a change to save from a page merely looked at.
    bool Take(SCropSelections const& shown, double horizontal, double vertical);
    bool TakeFrom(CCropSelectionView* view);
    // Lays the set's rectangles on the view's page.
    void GiveTo(CCropSelectionView* view) const;

    // A name that fits, a count of 0..59, a current rectangle of -1..count-1,
    // and rectangles in use with finite coordinates of at least 0.
    bool IsValid() const;

    void Store(uint8_t (&rec)[kCropSelectionSetRecordSize]) const;
    // False for an unterminated name (the set is then not valid either).
    bool Restore(uint8_t const (&rec)[kCropSelectionSetRecordSize]);

private:
    double m_Horizontal;
    double m_Vertical;
    char m_Name[kCropNameSize + 1];
    SCropSelections m_Selections;
};

class CCropSelectionManager {
public:
    CCropSelectionManager() = default;
    CCropSelectionManager(CCropSelectionManager const&) = delete;
    CCropSelectionManager& operator=(CCropSelectionManager const&) = delete;

    // Attaches the store and loads the user's sets; without any, "Default"
    // and "<New...>" in memory only. False only when one cannot be inserted.
    bool SetDataBase(CDataBaseBase* database);
    // True when at least one valid set was read; invalid ones are skipped.
    bool Load();
    // Rewrites QVSelections.data; the old file stays when a write fails. When
    // another instance saved the sets since they were read, nothing is
    // written: the sets are read again, the user is told, and false. Sets
    // equal to those last read or written are not written again (true).
    bool Save();
    bool SaveSets() { return Save(); }
    bool DeleteSelectionsFile();

    int NumberCropSets() const { return m_Sets.GetCount(); }
    // Set i; out of range set 0; null when there are no sets.
    CCropSelectionSet* GetCropSet(int i) const;
    bool InsertCropSet(int position, CCropSelectionSet const* set);
    void UpdateCropSet(int i, CCropSelectionSet const* set);
    bool RemoveCropSet(int i);
    void ClearCropSets() { m_Sets.DeleteAll(); }

    // Stores the rectangle (left, top, right, bottom) and its resolutions;
    // null clears it (-1 each, resolutions 0).
    void SetLastSelection(double const* rect, double horizontal, double vertical);
    double const* LastSelection() const { return m_LastSelection; }
    double LastHorizontalResolution() const { return m_LastHorizontal; }
    double LastVerticalResolution() const { return m_LastVertical; }

private:
    CDataBaseBase* m_DataBase = nullptr;
    CBKWList<CCropSelectionSet*> m_Sets;
    SDataGeneration m_Generation; // of the file the sets were read from
    // The stored form of the sets as last read or written; a view stores its
    // selections on every page, mostly unchanged, and a rewrite of equal sets
    // would only make another instance's next save a needless conflict.
    std::vector<uint8_t> m_Held;
    bool m_HeldKnown = false;

    std::vector<uint8_t> StoredForm() const;
    double m_LastSelection[4] = {-1, -1, -1, -1};
    double m_LastHorizontal = 0;
    double m_LastVertical = 0;
};

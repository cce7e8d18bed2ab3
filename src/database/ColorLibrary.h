// The colour library of the logged-in user: an ordered list of named colours
// with unique IDs, the recently used colours, a custom colour and the two
// options that decide how page colorants meet the library.
//
// Stored in QVColor.data of the user space: the 8-byte QVCO header, QVCL
// colour records (100 bytes; 96- and 48-byte records of older versions are
// upgraded on load) and QVRC recent-colour IDs. Colours also come in from
// text colour lists (spot-colour books) and travel as XML files.
#pragma once

#include "database/Color.h"
#include "database/DataBase.h"
#include "foundation/BKWArray.h"

class CDataBaseBase;

constexpr int kColorHeaderTag = RecordTag('C', 'O', 1);
constexpr int kMaxRecentColors = 8;

class CColorManager {
public:
    CColorManager();
    ~CColorManager() = default;
    CColorManager(CColorManager const&) = delete;
    CColorManager& operator=(CColorManager const&) = delete;

    // ---- The library ----------------------------------------------------------
    int NumberColors() const { return m_Colors.GetCount(); }
    // Colour i; any index outside the library gives the custom colour.
    CColor* GetColor(int i);
    CColor* FindColor(int id);
    int FindColorIndex(int id) const;
    // Index of the first colour with the same components, or -1.
    int FindColorValue(CColor const* color) const;
    // The first colour whose name or alias equals text (ASCII case ignored).
    bool FindColorName(char const* text, CColor* out) const;
    // The first colour whose name and alias both match (ASCII case ignored).
    bool FindColorNameAlias(char const* name, char const* alias, CColor* out) const;
    // Inserts a copy at 0..count. A negative ID is replaced by a new one; a
    // kept ID raises the next ID past it.
    bool InsertColor(int position, CColor const* color);
    // Overwrites colour i, ID included; ignored out of range.
    void UpdateColor(int i, CColor const* color);
    // Removes colour i and the first recent entry of its ID.
    bool RemoveColor(int i);
    // By name, ascending, byte order with case; equal names keep their order.
    void SortColors();
    void ClearColors();
    int NewColorID() { return m_NextID++; }

    CColor* CustomColor() { return &m_Custom; }
    void SetCustomColor(CColor const* color);
    // The selected colour's index; anything outside the library selects none.
    void SelectColor(int i);
    int SelectedColor() const { return m_Selected; }

    bool UseLibraryColors() const { return m_UseLibraryColors; }
    void SetUseLibraryColors(bool on) { m_UseLibraryColors = on; }
    bool AddNewColors() const { return m_AddNewColors; }
    void SetAddNewColors(bool on) { m_AddNewColors = on; }

    // ---- Recent colours ----------------------------------------------------------
    int NumberRecentColors() const { return m_RecentCount; }
    // The library colour of recent entry i; the fallback colour (white, no
    // name, ID -1) when i is out of range or the colour is gone.
    CColor* GetRecentColor(int i);
    // Moves the colour's ID to the front (the oldest drops out past 8), then
    // saves; the save's result.
    bool AddRecentColor(CColor const* color);
    bool RemoveRecentColor(int i);

    // ---- Storage -------------------------------------------------------------------
    bool SetDataBase(CDataBaseBase* database);
    // Reads the library; without any stored colour, the 13 default colours
    // (in memory only). The result is whether the header was read.
    bool Load();
    // Reads the stored colours and recent IDs; never deletes the file.
    bool ReadColors();
    // Rewrites the colour file. A failed write leaves the old file as it was.
    // When another instance saved the library since it was read, nothing is
    // written: the library is read again, the user is told, and false.
    bool Save();
    bool SaveSettings() { return Save(); }
    bool DeleteColorFile();

    // ---- Exchange --------------------------------------------------------------------
    // Appends the colours of a text colour list (HFS path; 1 byte to 1 MiB - 1);
    // nothing is saved.
    bool ImportColorFile(char const* path);
    bool ImportColorText(char* text);
    // A line of three (red, green, blue) or four (cyan, magenta, yellow,
    // black) numbers, all integers (0..255) or all reals (0..1). Gives the
    // red, green and blue it stands for (each within 0..1) and the black
    // (0 for three numbers).
    static bool ParseColorValues(char const* line, double* r, double* g, double* b, double* k);
    bool ExportXML(char const* path);
    // Updates colours of the same name and alias, appends the others, and
    // saves once. All or nothing: when a colour cannot be read or taken, or
    // the save fails, false, with the library and its file as they were.
    bool ImportXML(char const* path);

private:
    int FindColorNameAliasIndex(char const* name, char const* alias) const;
    // After a failed save: reloads when another instance changed the file.
    bool SaveFailed();
    bool InsertDefaults();
    bool AddTextColor(char const* name, char const* alias, char const* values);
    void RemoveRecentID(int id);

    CDataBaseBase* m_DataBase = nullptr;
    SDataGeneration m_Generation; // of the file the library was read from
    bool m_Conflicted = false;    // the last save met another instance's change
    bool m_UseLibraryColors = true;
    bool m_AddNewColors = false;
    int m_NextID = 0;
    CBKWList<CColor*> m_Colors;
    int m_RecentCount = 0;
    int m_Recent[kMaxRecentColors] = {};
    int m_Selected = -1;
    CColor m_Custom;
    CColor m_Fallback;
};

// The two lists of spectral sets: the spectral data sets (paper and inks) and
// the light sources. Each list owns its sets, hands out set IDs and content
// IDs (dsIDs, which other subsystems key their colour caches on), loads and
// saves itself as numbered records of the settings database, and exchanges
// its user sets as XML. The last set of each list is a placeholder named with
// the translated "<New...>"; new and imported sets go before it.
//
// Saves rewrite the whole file through a rewrite bracket, so a failed save
// leaves the stored list as it was.
#pragma once

#include "database/DataBase.h"
#include "database/StoredSetList.h"
#include "measure/spectral/SpectralData.h"

class CXMLTag;

class CSpectralDataManager : protected CStoredSetList<CSpectralDataSet> {
public:
    CSpectralDataManager() = default;
    ~CSpectralDataManager() override = default;

    // Keeps the database and reads the list; when nothing was read, the
    // default sets "Default" and "<New...>" with the default ink colours (not
    // saved). False only when a set cannot be added.
    virtual bool LoadDefaults(CDataBaseBase* database);

    int NumberSpectralDataSets() const { return Count(); }
    // Set i; the first set for an index outside the list (null when empty).
    CSpectralDataSet* GetSpectralDataSet(int i) { return Get(i); }
    // Position of the first set with that ID, or -1.
    int FindSpectralDataSet(int id) const { return IndexOfID(id); }
    CSpectralDataSet* GetSpectralDataSetByID(int id);
    int NewSpectralDataID() { return NewID(); }
    int NewSpectralDataDsID() { return m_NextDsID++; }

    // Inserts a copy at 0..count; a negative ID or dsID is replaced by a new
    // one, a kept one raises its counter past it. The given set is not
    // changed. False for a position outside 0..count or without memory.
    bool InsertSpectralDataSet(int position, CSpectralDataSet const* set);
    // Copies the set over set i. A set without an ID takes set i's; a set
    // whose contents differ from set i's, or that has no dsID, first receives
    // a new dsID (in the caller's set too). False when i is out of range.
    bool ReplaceSpectralDataSet(int position, CSpectralDataSet* set);
    bool DeleteSpectralDataSet(int position) { return Delete(position); }
    // Frees every set; the ID counters keep their values.
    void DeleteAll() { m_Sets.DeleteAll(); }

    // Reads records 0, 1, 2 ... until one is missing; invalid records are
    // skipped. True when the list holds a set.
    bool ReadAll();
    // Rewrites the stored file with the list; true at once without a database.
    bool SaveAll() { return Save(); }
    // Erases the stored file; true without a database.
    bool ClearStore();

    // Adds one element per user set to parent: sets marked as built in and
    // the placeholder set are skipped, and so are placeholder colours.
    bool ExportXML(CXMLTag* parent, char const* elementName);
    // Takes every element of that name below root, depth-first: a set of the
    // same name is replaced in place (keeping its ID, and its dsID when the
    // contents are equal), another goes before the placeholder set; the list
    // is saved once at the end. False when an element cannot be read (a
    // missing attribute, a name too long, more colours than a set holds) or
    // stored, or the save fails: then nothing is taken and the stored file
    // stays as it was.
    bool ImportXML(CXMLTag* root, char const* elementName);

protected:
    // The store's record accessors of this list.
    virtual bool ReadSpectralDataSet(CDataBaseBase* database, uint8_t (&rec)[kSpectralDataRecordSize], int n);
    virtual bool ClearSpectralData(CDataBaseBase* database);
    virtual bool WriteSpectralDataSet(CDataBaseBase* database, uint8_t const (&rec)[kSpectralDataRecordSize],
                                      int n);
    char const* FileName() const override { return kSpectralFile; }

    // Whether a set's colours end with the placeholder colour (spectral data
    // sets do; light sources hold their colours alone).
    virtual bool ColorsEndWithPlaceholder() const { return true; }
    // Position of the first set with exactly that name, or -1.
    int FindByName(char const* name) const;
    // Inserts a copy at the end of the list.
    bool Append(CSpectralDataSet const& set) { return Insert(Count(), set); }

private:
    void AdoptIDs(CSpectralDataSet& set) override;
    bool Reload() override { return LoadDefaults(m_DataBase); }
    char const* ChangedElsewhereText() const override
    {
        return "The spectral data sets were changed on another workstation; they have been reloaded. "
               "Make your change again.";
    }
    bool LoadCurrent() override;
    bool LoadVersion1() override { return false; }
    bool WriteRecord(uint8_t const (&rec)[kRecordSize], int i) override
    {
        return WriteSpectralDataSet(m_DataBase, rec, i);
    }

    int m_NextDsID = 0;
};

class CLightSourceManager : public CSpectralDataManager {
public:
    // Keeps the database, reads the list, then puts back each built-in light
    // source that is missing, at its own position (not saved). A built-in is
    // found by its name or by the translation it is stored under. False when
    // one cannot be added.
    bool LoadDefaults(CDataBaseBase* database) override;

    static int NumberLightSources();
    // Of built-in i (0..10): the untranslated name ("" outside), whether the
    // light is emitted, and its 36 samples (null outside).
    static char const* LightSourceName(int i);
    static bool LightSourceEmissive(int i);
    static double const* LightSourceSpectrum(int i);

protected:
    bool ReadSpectralDataSet(CDataBaseBase* database, uint8_t (&rec)[kSpectralDataRecordSize], int n) override;
    bool ClearSpectralData(CDataBaseBase* database) override;
    bool WriteSpectralDataSet(CDataBaseBase* database, uint8_t const (&rec)[kSpectralDataRecordSize],
                              int n) override;
    char const* FileName() const override { return kLightSourceFile; }
    bool ColorsEndWithPlaceholder() const override { return false; }
    char const* ChangedElsewhereText() const override
    {
        return "The light sources were changed on another workstation; they have been reloaded. "
               "Make your change again.";
    }
};

// Dot-gain sets: per-user named lists of per-colour laser-spot settings from
// which the laser-spot model predicts the printed dot gain.
//
// Stored as 1588-byte QVDG records in QVDotGain.data of the user space;
// version-1 files (48-byte records) are converted on load. Sets travel
// between users and installations as XML files.
//
// A set's DsID names its values: the down-sample cache keys its levels on it,
// so a set whose values change receives a new DsID, and two sets with
// different values never share one.
#pragma once

#include "database/DataBase.h"
#include "database/Records.h"
#include "database/StoredSetList.h"
#include "foundation/BKWArray.h"
#include "foundation/Translate.h"

#include <cstdint>
#include <new>

constexpr int kDotGainSetTag = RecordTag('D', 'G', 2);
constexpr int kDotGainSetV1Tag = RecordTag('D', 'G', 1);
constexpr int kDotGainMaxColors = 32;
constexpr int kDotGainNameSize = 32;  // field width, terminator included
constexpr int kDotGainDataSize = 48;  // one entry inside a set record
// The float nearest 2/sqrt(pi) - 1: a spot of radius 0.5 + 0.5 * LaserDot
// then covers the area of exactly one pixel.
constexpr float kDefaultLaserDot = 0.12837917f;

class CDotGainData {
public:
    CDotGainData();

    char const* ColorName() const { return m_ColorName; }
    // Cut to 31 bytes on a character boundary.
    void SetColorName(char const* name);
    bool EnableColor() const { return m_Enable != 0; }
    void SetEnableColor(bool on) { m_Enable = on ? 1 : 0; }
    float LaserDot() const { return m_LaserDot; }
    void SetLaserDot(float v) { m_LaserDot = v; }
    float Exposure() const { return m_Exposure; }
    void SetExposure(float v) { m_Exposure = v; }
    bool DotSense() const { return m_DotSense != 0; }
    void SetDotSense(bool positive) { m_DotSense = positive ? 1 : 0; }

    // Enable, LaserDot, Exposure and DotSense; the name takes no part.
    bool operator==(CDotGainData const& other) const;
    bool operator!=(CDotGainData const& other) const { return !(*this == other); }

    void Store(CRecordWriter& out, int base) const;
    void Restore(CRecordReader const& in, int base);
    bool NameIsTerminated() const;

private:
    char m_ColorName[kDotGainNameSize + 1];
    uint8_t m_Enable;
    float m_LaserDot;
    float m_Exposure;
    uint8_t m_DotSense;
};

class CDotGainSet {
public:
    static constexpr int kRecordSize = kDotGainSetRecordSize;

    // A new set: entries "Default" and "<New...>", both disabled.
    CDotGainSet();

    int Tag() const { return m_Tag; }
    int ID() const { return m_ID; }
    void SetID(int id) { m_ID = id; }
    int DsID() const { return m_DsID; }
    void SetDsID(int id) { m_DsID = id; }
    char const* Name() const { return m_Name; }
    // Cut to 31 bytes on a character boundary.
    void SetName(char const* name);
    int ActiveColor() const { return m_ActiveColor; }
    void SetActiveColor(int i) { m_ActiveColor = i; }
    int NumberColors() const { return m_NumberColors; }

    // Indices outside 0..31 reach the nearest slot.
    CDotGainData& GetColor(int i);
    CDotGainData const& GetColor(int i) const;
    void SetColor(int i, CDotGainData const& entry);
    // False when the set is full or i lies outside 0..count.
    bool InsertColor(int i, CDotGainData const& entry);
    // False when i lies outside 0..count-1; an active entry past the new end
    // moves onto the last one.
    bool RemoveColor(int i);
    // Index of the first entry with exactly that colour name, or -1.
    int FindColor(char const* colorName) const;

    // The first enabled entry of that colour (ASCII case ignored) becomes
    // active; else entry 0 when it is enabled, else none (-1).
    void SelectActiveColor(char const* colorName);

    // Tag, name, entry count and active entry within the layout's limits.
    bool IsValid() const;
    // Equal entry counts and equal entries in use; names and IDs take no part.
    bool operator==(CDotGainSet const& other) const;
    bool operator!=(CDotGainSet const& other) const { return !(*this == other); }

    void Store(uint8_t (&rec)[kDotGainSetRecordSize]) const;
    void Restore(uint8_t const (&rec)[kDotGainSetRecordSize]);

private:
    int UsedColors() const;

    int m_Tag;
    int m_ID;
    int m_DsID;
    char m_Name[kDotGainNameSize + 1];
    int m_ActiveColor;
    int m_NumberColors;
    CDotGainData m_Colors[kDotGainMaxColors];
};

// The version-1 record (one colourless spot per set), read only to convert.
class CDotGainSetV1 {
public:
    void Restore(uint8_t const (&rec)[kDotGainSetV1RecordSize]);

    int m_Tag = 0;
    char m_Name[kDotGainNameSize + 1] = {};
    bool m_NameTerminated = false;
    float m_LaserDot = 0;
    float m_Exposure = 0;
    bool m_DotSense = false;
};

class CDotGainManager : protected CStoredSetList<CDotGainSet> {
public:
    CDotGainManager() = default;
    ~CDotGainManager() override = default;

    using CStoredSetList::Load;
    using CStoredSetList::Save;

    int NumberDotGains() const { return Count(); }
    CDotGainSet* GetDotGain(int i) { return Get(i); }
    int DotGainIndex(int id) const { return IndexOfID(id); }
    // Inserts a copy; a negative ID or DsID is replaced by a new one.
    bool InsertDotGain(int i, CDotGainSet const& set) { return Insert(i, set); }
    // Copies the set over set i. When its values differ from set i's, or it
    // has no DsID yet, the given set first receives a new DsID; a set without
    // an ID takes set i's. False when i is out of range.
    bool ReplaceDotGain(int i, CDotGainSet& set);
    bool DeleteDotGain(int i) { return Delete(i); }
    int NewDotGainID() { return NewID(); }
    int NewDotGainDsID() { return m_NextDsID++; }

    bool ImportXML(char const* path);
    bool ExportXML(char const* path);

private:
    void AdoptIDs(CDotGainSet& set) override;
    bool LoadCurrent() override;
    bool LoadVersion1() override;
    char const* FileName() const override { return kDotGainFile; }
    char const* ChangedElsewhereText() const override
    {
        return "The dot-gain sets were changed on another workstation; they have been reloaded. "
               "Make your change again.";
    }
    bool WriteRecord(uint8_t const (&rec)[kRecordSize], int i) override
    {
        return m_DataBase->WriteDotGainSet(rec, i);
    }
    int FindByName(char const* name) const;

    int m_NextDsID = 0;
};

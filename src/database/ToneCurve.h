// Tone curves: per-user named sets of per-colour curves of up to 24 points,
// through which 8-bit tone values are mapped when an 8-bit page is shown.
//
// Stored as 7728-byte QVTC records in QVToneCurve.data of the user space;
// version-1 files (7724-byte records) are converted on load.
#pragma once

#include "database/StoredSetList.h"
#include "database/Records.h"

#include <cstdint>

class CRecordReader;
class CRecordWriter;

constexpr int kToneCurveSetTag = RecordTag('T', 'C', 2);
constexpr int kToneCurveSetV1Tag = RecordTag('T', 'C', 1);
constexpr int kToneCurveMaxPoints = 24;
constexpr int kToneCurveMaxCurves = 32;
constexpr int kToneCurveNameSize = 32;  // field width, terminator included
constexpr int kToneCurveDataSize = 240; // one curve inside a set record

class CToneCurveData {
public:
    CToneCurveData();
    ~CToneCurveData() = default;

    char const* ColorName() const { return m_ColorName; }
    // Cut to 31 bytes on a character boundary.
    void SetColorName(char const* name);
    bool EnableColor() const { return m_Enable != 0; }
    void SetEnableColor(bool on) { m_Enable = on ? 1 : 0; }
    bool InvertColor() const { return m_Invert != 0; }
    void SetInvertColor(bool on) { m_Invert = on ? 1 : 0; }
    // Full scale of the point values: 100 (percent) or 255 (8-bit levels).
    int Units() const { return m_Units; }
    void SetUnits(int units) { m_Units = units; }
    // 0: the first value of a point is the input; otherwise the second.
    int Type() const { return m_Type; }
    void SetType(int type) { m_Type = type; }
    int NumberPoints() const { return m_NumberPoints; }

    // Indices outside 0..23 read 0 and write nothing.
    void GetPoint(int i, float* first, float* second) const;
    void SetPoint(int i, float first, float second);
    // False when the curve is full or i lies outside 0..count.
    bool InsertPoint(int i, float first, float second);
    // False when i lies outside 0..count-1.
    bool RemovePoint(int i);

    // The tone value v (0..255) mapped through the curve, in 0..255. A curve
    // without points maps every value to itself; a single point, or a
    // segment whose two ends share their input, gives that point's result.
    int ToneValue(int v) const;

    // Curves differ when Type, enable, invert, the number of points or any
    // point in use differ; colour name and Units take no part.
    bool operator!=(CToneCurveData const& other) const;
    bool operator==(CToneCurveData const& other) const { return !(*this != other); }

    // Within a set record at byte offset base.
    void Store(CRecordWriter& out, int base) const;
    void Restore(CRecordReader const& in, int base);
    // The stored fields lie within the layout's limits.
    bool IsValid() const;

private:
    char m_ColorName[kToneCurveNameSize + 1];
    uint8_t m_Enable;
    uint8_t m_Invert;
    int m_Units;
    int m_Type;
    int m_NumberPoints;
    float m_First[kToneCurveMaxPoints];
    float m_Second[kToneCurveMaxPoints];
};

class CToneCurveSet {
public:
    static constexpr int kRecordSize = kToneCurveSetRecordSize;

    CToneCurveSet();
    ~CToneCurveSet() = default;

    int ID() const { return m_ID; }
    void SetID(int id) { m_ID = id; }
    char const* Name() const { return m_Name; }
    // Cut to 31 bytes on a character boundary.
    void SetName(char const* name);
    int ActiveCurve() const { return m_ActiveCurve; }
    void SetActiveCurve(int i) { m_ActiveCurve = i; }
    int NumberCurves() const { return m_NumberCurves; }
    int Tag() const { return m_Tag; }

    // Indices outside 0..31 reach the nearest slot.
    CToneCurveData& GetCurve(int i);
    CToneCurveData const& GetCurve(int i) const;
    void SetCurve(int i, CToneCurveData const& curve);
    // False when the set is full or i lies outside 0..count.
    bool InsertCurve(int i, CToneCurveData const& curve);
    // False when i lies outside 0..count-1; an active curve past the new end
    // moves onto the last one.
    bool RemoveCurve(int i);

    // The first enabled curve of that colour (ASCII case ignored) becomes
    // active; else curve 0 when it is enabled, else none (-1).
    void SelectActiveCurve(char const* colorName);
    // v through the active curve; v itself (within 0..255) without one.
    int ToneValue(int v) const;

    // Tag, name, curve count, active curve and every curve in use within
    // the layout's limits.
    bool IsValid() const;
    bool operator==(CToneCurveSet const& other) const;
    bool operator!=(CToneCurveSet const& other) const { return !(*this == other); }

    void Store(uint8_t (&rec)[kToneCurveSetRecordSize]) const;
    void Restore(uint8_t const (&rec)[kToneCurveSetRecordSize]);

private:
    int m_Tag;
    int m_ID;
    char m_Name[kToneCurveNameSize + 1];
    int m_ActiveCurve;
    int m_NumberCurves;
    CToneCurveData m_Curves[kToneCurveMaxCurves];
};

// The version-1 record, read only to convert old files.
class CToneCurveSetV1 {
public:
    CToneCurveSetV1() = default;
    void Restore(uint8_t const (&rec)[kToneCurveSetV1RecordSize]);
    // Tag, name, curve count and the curves in use within their limits.
    bool IsValid() const;

    int m_Tag = 0;
    char m_Name[kToneCurveNameSize + 1] = {};
    int m_NumberCurves = 0;
    CToneCurveData m_Curves[kToneCurveMaxCurves];
};

class CToneCurveManager : protected CStoredSetList<CToneCurveSet> {
public:
    CToneCurveManager() = default;
    ~CToneCurveManager() override = default;

    using CStoredSetList::Load;
    using CStoredSetList::Save;

    int NumberToneCurves() const { return Count(); }
    // Set i, or the first set when i is out of range (null when empty).
    CToneCurveSet* GetToneCurve(int i) { return Get(i); }
    int ToneCurveIndex(int id) const { return IndexOfID(id); }
    // Inserts a copy; a negative ID is replaced by a new one.
    bool InsertToneCurve(int i, CToneCurveSet const& set) { return Insert(i, set); }
    // Copies the whole set over set i; false when i is out of range.
    bool ReplaceToneCurve(int i, CToneCurveSet const& set);
    bool DeleteToneCurve(int i) { return Delete(i); }
    int NewToneCurveID() { return NewID(); }

private:
    bool LoadCurrent() override;
    bool LoadVersion1() override;
    char const* FileName() const override { return kToneCurveFile; }
    char const* ChangedElsewhereText() const override
    {
        return "The tone curves were changed on another workstation; they have been reloaded. "
               "Make your change again.";
    }
    bool WriteRecord(uint8_t const (&rec)[kRecordSize], int i) override
    {
        return m_DataBase->WriteToneCurveSet(rec, i);
    }
};

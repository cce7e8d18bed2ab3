// Colours given as spectra, and named sets of them.
//
// A colour holds 36 samples from 380 nm to 730 nm in 10 nm steps: reflectance
// factors of a paper or an ink (1.0 a perfect white), or the relative power
// of a light. A set holds up to 32 colours; the same set type carries the
// spectral data sets (paper, "Default" and the inks) and the light sources
// (one colour each). Every list of colours ends with a placeholder named with
// the translated "<New...>".
//
// A set is stored whole as one 11,192-byte record ('QVSD' in QVSpectral.data,
// 'QVLS' in QVLightSource.data): little-endian, doubles at 4-byte alignment,
// colour k at 56 + 348 k. Store and Restore write and read it field by field.
#pragma once

#include "database/Records.h"

#include <cstdint>

constexpr int kSpectralSamples = 36;        // 380, 390, ... 730 nm
constexpr int kSpectralFirstWavelength = 380;
constexpr int kSpectralStep = 10;
constexpr int kSpectralMaxColors = 32;
constexpr int kSpectralColorNameSize = 34;  // field width, terminator included
constexpr int kSpectralSetNameSize = 32;    // field width, terminator included
constexpr int kSpectralColorRecordSize = 348;
constexpr int kSpectralSetTag = RecordTag('S', 'D', 2);
constexpr double kSpectralUnset = -1.0;

class CSpectralDataData {
public:
    // Disabled, reflective, unnamed, no gains, every sample unset (-1).
    CSpectralDataData();

    char const* ColorName() const { return m_ColorName; }
    // False (name unchanged) for a name longer than 33 bytes.
    bool SetColorName(char const* name);
    bool EnableColor() const { return m_Enable; }
    void SetEnableColor(bool on) { m_Enable = on; }
    bool Emissive() const { return m_Emissive; }
    void SetEmissive(bool on) { m_Emissive = on; }
    double GainLabel() const { return m_GainLabel; }
    void SetGainLabel(double v) { m_GainLabel = v; }
    double GainValue() const { return m_GainValue; }
    void SetGainValue(double v) { m_GainValue = v; }
    double TrapAdjust() const { return m_TrapAdjust; }
    void SetTrapAdjust(double v) { m_TrapAdjust = v; }

    static int NumberSpectralDataData() { return kSpectralSamples; }
    // Sample i (0..35); an index outside reaches the nearest sample.
    void SetSpectralValue(int i, double v);
    void GetSpectralValue(int i, double* v) const;
    double SpectralValue(int i) const;
    double const* SpectralValues() const { return m_Values; }
    // Every sample set to v.
    void FillSpectralValues(double v);

    // Every sample lies in [0, 1] (an unset sample or a NaN fails).
    bool ValuesInRange() const;

    // Gains, trapping, samples, the enable flag and the name (case counts);
    // the emissive flag takes no part.
    bool operator==(CSpectralDataData const& other) const;
    bool operator!=(CSpectralDataData const& other) const { return !(*this == other); }

    // At byte offset base of a set record.
    void Store(CRecordWriter& out, int base) const;
    void Restore(CRecordReader const& in, int base);
    // The stored name had its terminator inside its field.
    bool NameIsTerminated() const;

private:
    friend class CSpectralDataSet;
    // Copies text cut on a character boundary to fit the field.
    void AssignColorName(char const* text);

    bool m_Enable;
    bool m_Emissive;
    char m_ColorName[kSpectralColorNameSize + 1];
    double m_GainLabel;
    double m_GainValue;
    double m_TrapAdjust;
    double m_Values[kSpectralSamples];
};

class CSpectralDataSet {
public:
    static constexpr int kRecordSize = kSpectralDataRecordSize;

    // Tag, IDs -1, no name, not built in, colour 0 active and the only one,
    // named with the translated "<New...>".
    CSpectralDataSet();

    int Tag() const { return m_Tag; }
    int ID() const { return m_ID; }
    void SetID(int id) { m_ID = id; }
    int DsID() const { return m_DsID; }
    void SetDsID(int id) { m_DsID = id; }
    char const* Name() const { return m_Name; }
    // False (name unchanged) for a name longer than 31 bytes.
    bool SetName(char const* name);
    // Copies text cut on a character boundary to fit the field (translated
    // names, which the user does not type).
    void AssignName(char const* text);
    bool Default() const { return m_Default; }
    void SetDefault(bool on) { m_Default = on; }
    int ActiveColor() const { return m_ActiveColor; }
    void SetActiveColor(int i) { m_ActiveColor = i; }
    int NumberColors() const { return m_Count; }

    // Colour i (0..31); an index outside reaches the nearest colour.
    CSpectralDataData* GetSpectralDataData(int i);
    CSpectralDataData const* GetSpectralDataData(int i) const;
    // Copies the colour into position i (0..31); the count stays.
    void SetSpectralDataData(int i, CSpectralDataData const* color);
    // Moves colours i.. up and copies the colour in at i. False when the set
    // is full or i lies outside 0..count.
    bool InsertSpectralDataData(int i, CSpectralDataData const* color);
    // Moves the colours after i down; an active colour past the new end moves
    // onto the last one. False when i lies outside 0..count-1.
    bool DeleteSpectralDataData(int i);

    // The first enabled colour of that name (ASCII case ignored) becomes
    // active; else colour 1 when it is in use and enabled; else none (-1).
    void SetActiveColor(char const* name);

    // Seven colours: "Paper", "Default", "Cyan", "Magenta", "Yellow",
    // "Black", "<New...>" (translated); the paper's samples 1.0, those of
    // "Default" 0.0. Flags, gains and the inks' samples stay as they were.
    void SetDefaultInkColors();
    // One colour, named with the translated "Default".
    void SetDefaultLightColor();
    // Takes the other set's count and colour names (nothing else of its
    // colours), colour 0 active, the paper 1.0 and "Default" 0.0.
    void CopyColorNames(CSpectralDataSet const* other);

    // The tag, names terminated inside their fields, 1 <= count <= 32 and
    // -1 <= activeColor < count.
    bool IsValid() const;
    // Counts, the colours in use and the names (case counts); the tag, IDs,
    // the built-in flag and the active colour take no part.
    bool operator==(CSpectralDataSet const& other) const;
    bool operator!=(CSpectralDataSet const& other) const { return !(*this == other); }

    void Store(uint8_t (&rec)[kSpectralDataRecordSize]) const;
    void Restore(uint8_t const (&rec)[kSpectralDataRecordSize]);

private:
    int UsedColors() const;

    int m_Tag;
    int m_ID;
    int m_DsID;
    char m_Name[kSpectralSetNameSize + 1];
    bool m_Default;
    int m_ActiveColor;
    int m_Count;
    CSpectralDataData m_Colors[kSpectralMaxColors];
};

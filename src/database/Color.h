// CColor: a named colour with red, green and blue components in 0 to 1, the
// colour value of the whole system. Stored as a 100-byte QVCL record and
// embedded whole in other records (the status record holds three).
//
// Stored layout (little-endian): 0 tag 0x434C0003 ("CL", version 3); 4 ID;
// 8 name (64 bytes, zero-terminated, at most 63 characters); 72 alias (16
// bytes, at most 15 characters); 88 red, 92 green, 96 blue (floats).
#pragma once

#include "database/Records.h"

#include <cstdint>

constexpr int kColorTag = RecordTag('C', 'L', 3);
constexpr int kColorNameSize = 64;
constexpr int kColorAliasSize = 16;

class CColorV2;
class CColorV1;

class CColor {
public:
    CColor();

    int ID() const { return fID; }
    void SetID(int id) { fID = id; }
    char const* ColorName() const { return fName; }
    char const* ColorAlias() const { return fAlias; }
    // Copy the text, cut to what the field holds (63 and 15 bytes) on a
    // character boundary.
    void SetColorName(char const* name);
    void SetColorAlias(char const* alias);
    void SetRGB(float red, float green, float blue)
    {
        fRed = red;
        fGreen = green;
        fBlue = blue;
    }

    // The tag is this layout's, every component is a number in 0 to 1, and the
    // name and alias were terminated within their fields.
    bool IsValid() const;

    // Equal IDs and components; name and alias are not compared.
    bool operator==(CColor const& other) const;
    bool operator!=(CColor const& other) const { return !(*this == other); }

    // The stored form, whole or embedded at an offset of a larger record.
    void ToRecord(uint8_t (&rec)[kColorRecordSize]) const;
    void FromRecord(uint8_t const (&rec)[kColorRecordSize]);
    void Put(CRecordWriter& w, int offset) const;
    void Get(CRecordReader const& r, int offset);

    // An older layout upgraded: name, alias and components; tag and ID -1 new.
    void Upgrade(CColorV2 const& old);
    void Upgrade(CColorV1 const& old);

    int fTag;
    int fID;
    char fName[kColorNameSize];
    char fAlias[kColorAliasSize];
    float fRed;
    float fGreen;
    float fBlue;

private:
    bool m_TextsFit = true; // false when a stored text ran to its field's end
};

// 96 bytes: 0 unused; 4 name (64); 68 alias (16); 84 red, 88 green, 92 blue.
class CColorV2 {
public:
    void FromRecord(uint8_t const (&rec)[kColorV2RecordSize]);
    char fName[kColorNameSize] = {};
    char fAlias[kColorAliasSize] = {};
    float fRed = 1, fGreen = 1, fBlue = 1;
};

// 48 bytes: 0 unused; 4 name (32); 36 red, 40 green, 44 blue.
class CColorV1 {
public:
    void FromRecord(uint8_t const (&rec)[kColorV1RecordSize]);
    char fName[32] = {};
    float fRed = 1, fGreen = 1, fBlue = 1;
};

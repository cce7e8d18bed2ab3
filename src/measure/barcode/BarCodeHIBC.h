// HIBC (health industry bar code) interpreters of decoded Code 39 and Code 128
// texts that start with the flag character "+".
//
// CBarCodeHIBCDataInterpreter splits the text into its fields: a primary
// structure (labeler, product, unit of measure) as an "HIBC (Primary)"
// result, a secondary structure (quantity, date, lot or serial number, link
// character) as an "HIBC (Secondary)" result, both in symbolData; a text that
// holds both, separated by "/", as an "HIBC-Data" result of name/value pairs.
// CBarCodeHIBCInterpreter reports the text after the flag as "HIBC-39" or
// "HIBC-128".
//
// The HIBC check character is the Code 39 modulo-43 character, so the Code 39
// decoder takes it off the text as its own check character; it is put back
// here before the text is read. Check characters are shown, not enforced.
#pragma once

#include "measure/barcode/BarCodeInterpreter.h"

// Byte offsets of the structured layouts in symbolData.
constexpr int kHIBCLabelerOffset = 0;      // 5 bytes
constexpr int kHIBCProductOffset = 5;      // 19 bytes
constexpr int kHIBCUnitOffset = 24;        // 1 byte
constexpr int kHIBCQuantityOffset = 0;     // 6 bytes
constexpr int kHIBCDateOffset = 6;         // 25 bytes: CCYYMMDDHH
constexpr int kHIBCLotOffset = 31;         // 19 bytes
constexpr int kHIBCLinkOffset = 50;        // 1 byte

class CBarCodeHIBCDataInterpreter : public CBarCodeInterpreter {
public:
    bool Interpret(CUIBarCode const& source, CUIBarCode* target) override;
    virtual bool Convert(CUIBarCode const& source, CUIBarCode* target);

    // Field indexes (names by GetFieldName).
    enum {
        kFlag = 0,
        kLabeler,
        kProduct,
        kUnit,
        kDate,
        kQuantity,
        kLot,
        kSerial,
        kLink,
        kCheck,
    };
    static char const* GetFieldName(int field);

    // The date characters of a format ("0" to "6") as the ten digits
    // CCYYMMDDHH; false for a malformed date or unknown format.
    static bool NormaliseDate(char const* date, int length, char format, char* out);

    // The longest text any HIBC structure may have.
    static constexpr int kMaxText = 62;

protected:
    bool Classify(CUIBarCode const& source);
    bool ReadField(int* cursor, int length, int field);
    bool ReadDate(int* cursor, int length, char format);
    bool HandField(int field, char const* value);
    bool StoreField(int field, char const* value);
    bool AddField(int field, char const* value);
    bool CheckCharacter(int position);
    bool ReadSecondary(int* cursor);
    bool ReadQuantityAndDate(int* cursor, int link);

    int slashPos = -1;
    int hibcType = 0;
    int textLength = 0;
    char workText[kMaxText + 1] = {};
    CUIBarCode* target = nullptr;
};

class CBarCodeHIBCInterpreter : public CBarCodeHIBCDataInterpreter {
public:
    bool Convert(CUIBarCode const& source, CUIBarCode* target) override;
};

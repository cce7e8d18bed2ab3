// Barcode result records: one decoded or interpreted barcode (CUIBarCode), its
// interpreted name/value fields (CBarCodeNVPair) and the table of barcode type
// ids with the names under which the tools view registers them.
//
// Every decoder and interpreter fills a freshly constructed CUIBarCode. The
// decoded content lives in the 256 bytes of symbolData, in one of these
// layouts, chosen by the result's type:
//   digits layout  64 ints, one decimal digit each, most significant first
//                  (EAN/UPC, ITF-14): GetDigit / SetDigit.
//   text layout    int textLength, then 252 bytes of zero-terminated UTF-8
//                  text (Code 128, 2 of 5, Code 39, MSI, DataMatrix, GS1-128,
//                  HIBC-39/128): GetText / SetTextLength / SetTextFromChars.
//   own layouts    a type's private arrangement (ITF-16, Code 32, PZN,
//                  Codabar, Pharmacode, HIBC fields): GetSymbolData for the
//                  raw bytes, GetSymbolInt / SetSymbolInt for int fields.
// The text never fills all 252 bytes: at most kBarCodeMaxTextLength bytes of
// text, so the terminator always has its place.
#pragma once

#include "foundation/BKWArray.h"

// Type ids of the results. The names are registered in translated form by the
// tools view; the ids are what the panels and the manager compare.
enum EBarCodeType {
    kBarCodeNone = 0,
    kBarCodeEAN13 = 1,
    kBarCodeEAN8 = 2,
    kBarCodeGS1Data = 3,
    kBarCodeISBN = 4,
    kBarCodeITF14 = 5,
    kBarCodeJAN = 6,
    kBarCodeUPCA = 7,
    kBarCodeUPCE = 8,
    kBarCodeInt25 = 9,
    kBarCodeStd25 = 10,
    kBarCode128 = 11,
    kBarCodeITF16 = 12,
    kBarCode39 = 13,
    kBarCode32 = 14,
    kBarCodePZN = 15,
    kBarCodeMSI = 16,
    kBarCodeHIBCData = 17,
    kBarCodeHIBCPrimary = 18,
    kBarCodeHIBCSecondary = 19,
    kBarCodeCodabar = 20,
    kBarCodePharmacode = 21,
    kBarCodeDataMatrix = 22,
    kBarCodeGS1_128 = 23,
    kBarCodeHIBC39 = 24,
    kBarCodeHIBC128 = 25,
};

constexpr int kBarCodeTypeCount = 25;

// One row of the type table: the untranslated name and the panel of the tools
// palette (1 to 14) that shows results of that type.
struct SBarCodeTypeInfo {
    int type;
    char const* name;
    int panel;
};

// The table row of a type id, null for an unknown id.
SBarCodeTypeInfo const* GetBarCodeTypeInfo(int type);
// The untranslated name of a type id ("EAN-13"), null for an unknown id.
char const* GetBarCodeTypeName(int type);
// The order in which the tools view registers the types: kBarCodeTypeCount ids.
int const* GetBarCodeRegistrationOrder();

constexpr int kBarCodeFieldSize = 128;    // name and value of a pair, terminator included
constexpr int kBarCodeSymbolDataSize = 256;
constexpr int kBarCodeTextSize = 252;     // text field of the text layout
constexpr int kBarCodeMaxTextLength = kBarCodeTextSize - 1;
constexpr int kBarCodeMaxChars = 256;     // entries of chars
constexpr int kBarCodeMaxDigits = 64;     // entries of the digits layout
constexpr int kBarCodeFNC1 = -1;          // the FNC1 marker among the working characters

// One interpreted field: a name and a value, zero-terminated UTF-8, each cut
// on a character boundary to fit its 128 bytes.
class CBarCodeNVPair {
public:
    void Set(char const* name, char const* value);
    char const* GetName() const { return name; }
    char const* GetValue() const { return value; }
    bool IsEqual(CBarCodeNVPair const& other) const;

    char name[kBarCodeFieldSize] = {};
    char value[kBarCodeFieldSize] = {};
};

class CUIBarCode {
public:
    CUIBarCode();
    ~CUIBarCode() = default; // the pairs array frees itself
    CUIBarCode(CUIBarCode const&) = delete;
    CUIBarCode& operator=(CUIBarCode const&) = delete;

    // Equal in every reported field: valid, the four check fields, the module
    // widths, gain, magnification, type, the 256 bytes of symbolData and the
    // pairs in order. The working characters are not compared.
    bool IsEqual(CUIBarCode const& other) const;
    // Copies what IsEqual compares; the pairs only when the source has any.
    // False when the pairs cannot be copied.
    bool CopyFrom(CUIBarCode const& other);

    // Appends a pair; false when the array cannot grow.
    bool AddPair(char const* name, char const* value);

    // Digits layout.
    int GetDigit(int i) const;
    void SetDigit(int i, int digit);

    // Text layout. The text is always zero-terminated inside its 252 bytes.
    int GetTextLength() const { return GetSymbolInt(0); }
    void SetTextLength(int n) { SetSymbolInt(0, n); }
    char* GetText() { return reinterpret_cast<char*>(symbolData + sizeof(int)); }
    char const* GetText() const { return reinterpret_cast<char const*>(symbolData + sizeof(int)); }
    // Builds the text from working characters: markers (negative entries) are
    // left out, codes 0 to 127 are one byte (a NUL stays inside the counted
    // text), 128 to 255 (the extended Latin-1 range) two bytes of UTF-8. Sets
    // textLength to the bytes written. False, with the text left empty, when a
    // code is above 255 or the text would not fit with its terminator.
    bool SetTextFromChars(int const* codes, int count);

    // Raw access for the layouts of each type's own.
    unsigned char* GetSymbolData() { return symbolData; }
    unsigned char const* GetSymbolData() const { return symbolData; }
    int GetSymbolInt(int byteOffset) const;
    void SetSymbolInt(int byteOffset, int value);

    bool valid = false;
    double gain = 0;
    int magnification = 0;
    double minModule = 0;
    double maxModule = 0;
    double meanModule = 0;
    int type = kBarCodeNone;
    CBKWArray<CBarCodeNVPair> pairs;
    int checkRead = -1;
    int secondCheckRead = -1;
    int checkComputed = -1;
    int secondCheckComputed = -1;
    int charCount = 0;
    int chars[kBarCodeMaxChars] = {};
    alignas(int) unsigned char symbolData[kBarCodeSymbolDataSize] = {};
};

// Writes the UTF-8 form of a code 0 to 255 (one or two bytes) and returns the
// byte count; 0 for any other code.
int EncodeBarCodeChar(int code, char* out);

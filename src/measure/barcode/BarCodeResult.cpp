/*
 * Holds the barcode type table and the record that carries one result. The record's content is a
 * fixed block of bytes, which the digit and integer accessors reach through the same
 * bounds-checked copy and the text functions fill behind a leading length. Comparison covers the
 * whole block, so bytes after the text matter too and are kept at zero when text is set.
 */
#include "measure/barcode/BarCodeResult.h"

#include "foundation/Memory.h"
#include "foundation/Strings.h"

#include <cstring>

namespace {

// Rows are found by position alone, and the id in the row is not checked on lookup. A row inserted
// or moved out of id order would give other types the wrong name and panel. Types may share a
// panel, as EAN-13, ISBN, JAN and UPC-A do.
SBarCodeTypeInfo const kTypeTable[kBarCodeTypeCount] = {
    {kBarCodeEAN13, "EAN-13", 1},
    {kBarCodeEAN8, "EAN-8", 3},
    {kBarCodeGS1Data, "GS1-Data", 9},
    {kBarCodeISBN, "ISBN", 1},
    {kBarCodeITF14, "ITF-14", 2},
    {kBarCodeJAN, "JAN", 1},
    {kBarCodeUPCA, "UPC-A", 1},
    {kBarCodeUPCE, "UPC-E", 4},
    {kBarCodeInt25, "Interleaved 2 of 5", 5},
    {kBarCodeStd25, "Standard 2 of 5", 5},
    {kBarCode128, "Code 128", 5},
    {kBarCodeITF16, "ITF-16", 6},
    {kBarCode39, "Code 3 of 9", 5},
    {kBarCode32, "Code 32 (Paraf Italy)", 7},
    {kBarCodePZN, "PZN", 7},
    {kBarCodeMSI, "MSI", 8},
    {kBarCodeHIBCData, "HIBC-Data", 9},
    {kBarCodeHIBCPrimary, "HIBC (Primary)", 11},
    {kBarCodeHIBCSecondary, "HIBC (Secondary)", 10},
    {kBarCodeCodabar, "Codabar", 12},
    {kBarCodePharmacode, "Laetus Pharmacode", 13},
    {kBarCodeDataMatrix, "DataMatrix", 14},
    {kBarCodeGS1_128, "GS1-128", 5},
    {kBarCodeHIBC39, "HIBC-39", 5},
    {kBarCodeHIBC128, "HIBC-128", 5},
};

// The entries are type ids, not table positions, and each id from 1 to 25 occurs exactly once. A
// new type needs an entry here as well as a table row.
int const kRegistrationOrder[kBarCodeTypeCount] = {
    1, 4, 6, 7, 5, 2, 8, 23, 24, 25, 9, 10, 11, 13, 12, 14, 15, 16, 17, 3, 19, 18, 20, 21, 22,
};

} // namespace

SBarCodeTypeInfo const* GetBarCodeTypeInfo(int type)
{
    // The table is in id order.
    if (type < 1 || type > kBarCodeTypeCount)
        return nullptr;
    return &kTypeTable[type - 1];
}

char const* GetBarCodeTypeName(int type)
{
    SBarCodeTypeInfo const* info = GetBarCodeTypeInfo(type);
    return info != nullptr ? info->name : nullptr;
}

int const* GetBarCodeRegistrationOrder()
{
    return kRegistrationOrder;
}

// Writes no terminator, and out must have room for two bytes. Code 233 gives 0xC0 | 3 = 0xC3 and
// 0x80 | 41 = 0xA9.
int EncodeBarCodeChar(int code, char* out)
{
    if (code >= 0 && code <= 127) {
        out[0] = static_cast<char>(code);
        return 1;
    }
    if (code >= 128 && code <= 255) {
        out[0] = static_cast<char>(0xC0 | (code >> 6));
        out[1] = static_cast<char>(0x80 | (code & 0x3F));
        return 2;
    }
    return 0;
}

void CBarCodeNVPair::Set(char const* newName, char const* newValue)
{
    CopyStringField(name, newName != nullptr ? newName : "", kBarCodeFieldSize);
    CopyStringField(value, newValue != nullptr ? newValue : "", kBarCodeFieldSize);
}

bool CBarCodeNVPair::IsEqual(CBarCodeNVPair const& other) const
{
    return CompareStrings(name, other.name) == 0 && CompareStrings(value, other.value) == 0;
}

CUIBarCode::CUIBarCode() = default;

bool CUIBarCode::IsEqual(CUIBarCode const& other) const
{
    // The widths and the gain are compared exactly, without tolerance, so two readings of one
    // symbol with slightly different measurements count as different.
    if (valid != other.valid || checkComputed != other.checkComputed
        || secondCheckComputed != other.secondCheckComputed || checkRead != other.checkRead
        || secondCheckRead != other.secondCheckRead || minModule != other.minModule
        || maxModule != other.maxModule || meanModule != other.meanModule || gain != other.gain
        || magnification != other.magnification || type != other.type)
        return false;
    if (std::memcmp(symbolData, other.symbolData, kBarCodeSymbolDataSize) != 0)
        return false;
    if (pairs.GetCount() != other.pairs.GetCount())
        return false;
    for (int i = 0; i < pairs.GetCount(); ++i)
        if (!pairs[i].IsEqual(other.pairs[i]))
            return false;
    return true;
}

// On failure the plain fields have already been overwritten, so the caller should discard the
// record, as AddResult does.
bool CUIBarCode::CopyFrom(CUIBarCode const& other)
{
    valid = other.valid;
    checkComputed = other.checkComputed;
    secondCheckComputed = other.secondCheckComputed;
    checkRead = other.checkRead;
    secondCheckRead = other.secondCheckRead;
    minModule = other.minModule;
    maxModule = other.maxModule;
    meanModule = other.meanModule;
    gain = other.gain;
    magnification = other.magnification;
    type = other.type;
    std::memcpy(symbolData, other.symbolData, kBarCodeSymbolDataSize);
    // Pairs already in this record survive when the source has none, so the target should be
    // freshly constructed.
    if (other.pairs.GetCount() > 0)
        return pairs.Copy(other.pairs, 0, other.pairs.GetCount());
    return true;
}

bool CUIBarCode::AddPair(char const* name, char const* value)
{
    CBarCodeNVPair pair;
    pair.Set(name, value);
    return pairs.Add(pair) >= 0;
}

int CUIBarCode::GetDigit(int i) const
{
    // Out of range reads as 0, which cannot be told from a real digit 0; the caller has to know
    // how many digits the type has.
    if (i < 0 || i >= kBarCodeMaxDigits)
        return 0;
    return GetSymbolInt(i * static_cast<int>(sizeof(int)));
}

void CUIBarCode::SetDigit(int i, int digit)
{
    if (i >= 0 && i < kBarCodeMaxDigits)
        SetSymbolInt(i * static_cast<int>(sizeof(int)), digit);
}

int CUIBarCode::GetSymbolInt(int byteOffset) const
{
    int v = 0;
    // Copying the bytes allows any offset, aligned or not. With 4-byte ints the last valid offset
    // is 252; beyond it a read gives 0 and SetSymbolInt writes nothing.
    if (byteOffset >= 0 && byteOffset <= kBarCodeSymbolDataSize - static_cast<int>(sizeof(int)))
        std::memcpy(&v, symbolData + byteOffset, sizeof(int));
    return v;
}

void CUIBarCode::SetSymbolInt(int byteOffset, int value)
{
    if (byteOffset >= 0 && byteOffset <= kBarCodeSymbolDataSize - static_cast<int>(sizeof(int)))
        std::memcpy(symbolData + byteOffset, &value, sizeof(int));
}

// As an example, the codes 65, -1, 233 become the three bytes 0x41 0xC3 0xA9 with a length of 3.
bool CUIBarCode::SetTextFromChars(int const* codes, int count)
{
    char* text = GetText();
    int n = 0;
    for (int i = 0; i < count; ++i) {
        if (codes[i] < 0)
            continue;
        char bytes[2];
        int k = EncodeBarCodeChar(codes[i], bytes);
        // The check comes before the write, so a two-byte character is never split. At n = 250 a
        // one-byte code still fits, giving 251, while a two-byte code fails.
        if (k == 0 || n + k > kBarCodeMaxTextLength) {
            FillMemory(text, kBarCodeTextSize, 0);
            SetTextLength(0);
            return false;
        }
        for (int j = 0; j < k; ++j)
            text[n++] = bytes[j];
    }
    // Clearing the whole rest supplies the terminator and removes leftovers of a longer earlier
    // text, which would otherwise make equal texts differ in IsEqual.
    FillMemory(text + n, kBarCodeTextSize - n, 0);
    SetTextLength(n);
    return true;
}

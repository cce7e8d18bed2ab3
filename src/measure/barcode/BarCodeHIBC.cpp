/*
 * Splits a decoded Code 39 or Code 128 text that opens with "+" into its fields, or reports it
 * whole without the flag. Interpret first runs Classify, which sets the working text, its length,
 * the slash position and the structure type; the virtual Convert depends on all four. When fields
 * are split, a cursor runs from behind the flag towards the check character, and HandField passes
 * each value on to a fixed slot or a name/value pair. A failing step ends the interpretation,
 * possibly with the target partly written.
 */
#include "measure/barcode/BarCodeHIBC.h"

#include "foundation/Memory.h"
#include "foundation/Strings.h"

namespace {

char const kCheckTable[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";

// Indexed by the field enum of the class, so both must keep the same order.
char const* const kFieldNames[10] = {"HIBC Flag", "Labeler ID Code", "Product/Catalog Number", "Unit of Measure",
    "Expiration Date", "Quantity", "Lot Number", "Serial Number", "Link Character", "Check Digit"};

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsLetter(char c)
{
    return c >= 'A' && c <= 'Z';
}

int TwoDigits(char const* d)
{
    return (d[0] - '0') * 10 + (d[1] - '0');
}

void PutTwoDigits(char* out, int v)
{
    out[0] = static_cast<char>('0' + v / 10);
    out[1] = static_cast<char>('0' + v % 10);
}

// Where a field goes in symbolData and how long it may be.
struct SFieldSlot {
    int offset;
    int limit;
};

// Both layouts start at offset 0, where labeler and quantity overlap, so the type must pick the
// slot. Lot and serial number share one, as a secondary structure is read with one or the other.
bool SlotOf(int type, int field, SFieldSlot* slot)
{
    if (type == kBarCodeHIBCPrimary) {
        switch (field) {
        case CBarCodeHIBCDataInterpreter::kLabeler: *slot = {kHIBCLabelerOffset, 4}; return true;
        case CBarCodeHIBCDataInterpreter::kProduct: *slot = {kHIBCProductOffset, 18}; return true;
        case CBarCodeHIBCDataInterpreter::kUnit: *slot = {kHIBCUnitOffset, 1}; return true;
        default: return false;
        }
    }
    switch (field) {
    case CBarCodeHIBCDataInterpreter::kQuantity: *slot = {kHIBCQuantityOffset, 5}; return true;
    case CBarCodeHIBCDataInterpreter::kDate: *slot = {kHIBCDateOffset, 24}; return true;
    case CBarCodeHIBCDataInterpreter::kLot:
    case CBarCodeHIBCDataInterpreter::kSerial: *slot = {kHIBCLotOffset, 18}; return true;
    case CBarCodeHIBCDataInterpreter::kLink: *slot = {kHIBCLinkOffset, 1}; return true;
    default: return false;
    }
}

} // namespace

char const* CBarCodeHIBCDataInterpreter::GetFieldName(int field)
{
    return field >= 0 && field < 10 ? kFieldNames[field] : nullptr;
}

bool CBarCodeHIBCDataInterpreter::Interpret(CUIBarCode const& source, CUIBarCode* newTarget)
{
    if ((source.type != kBarCode39 && source.type != kBarCode128) || !Classify(source))
        return false;
    if (!Convert(source, newTarget))
        return false;
    newTarget->valid = true;
    return true;
}

// Leaves the check character as the last one of workText, whichever symbology it came from; the
// later steps take textLength - 1 as its position.
bool CBarCodeHIBCDataInterpreter::Classify(CUIBarCode const& source)
{
    int length = source.GetTextLength();
    char const* text = source.GetText();
    // A Code 39 decoder holds the check character apart.
    bool appendCheck = source.type == kBarCode39 && source.checkRead > 0;
    int total = length + (appendCheck ? 1 : 0);
    // Tested before the copy, so that the text and its terminator fit workText.
    if (length < 2 || total > kMaxText || length > kBarCodeMaxTextLength)
        return false;
    MoveMemory(workText, text, length);
    if (appendCheck)
        workText[length] = static_cast<char>(source.checkRead);
    workText[total] = 0;
    textLength = total;
    if (workText[0] != '+')
        return false;
    slashPos = -1;
    for (int i = 0; i < total; ++i)
        if (workText[i] == '/') {
            slashPos = i;
            break;
        }
    char second = workText[1];
    if (IsLetter(second))
        hibcType = slashPos < 0 ? kBarCodeHIBCPrimary : kBarCodeHIBCData;
    else if (IsDigit(second) || second == '$')
        hibcType = kBarCodeHIBCSecondary;
    else
        return false;
    // Flag, labeler, unit and check character take 7 characters, so 25 leaves 18 for the product,
    // the limit of its slot.
    if (hibcType == kBarCodeHIBCPrimary && total > 25)
        return false;
    if (hibcType == kBarCodeHIBCSecondary && total > 39)
        return false;
    return true;
}

// A combined text cannot use the slots, because the primary and secondary layouts overlap in
// symbolData.
bool CBarCodeHIBCDataInterpreter::HandField(int field, char const* value)
{
    return hibcType == kBarCodeHIBCData ? AddField(field, value) : StoreField(field, value);
}

bool CBarCodeHIBCDataInterpreter::ReadField(int* cursor, int length, int field)
{
    // Fields lie before the check character; a length that points anywhere
    // else comes from a malformed text.
    if (length < 0 || *cursor < 0 || *cursor + length > textLength - 1)
        return false;
    char value[kMaxText + 1];
    MoveMemory(value, workText + *cursor, length);
    value[length] = 0;
    *cursor += length;
    return HandField(field, value);
}

bool CBarCodeHIBCDataInterpreter::ReadDate(int* cursor, int length, char format)
{
    if (length < 0 || *cursor < 0 || *cursor + length > textLength - 1)
        return false;
    char date[11];
    if (!NormaliseDate(workText + *cursor, length, format, date))
        return false;
    *cursor += length;
    return HandField(kDate, date);
}

// Needs 11 bytes at out. The digit test comes before any arithmetic, since TwoDigits relies on it.
bool CBarCodeHIBCDataInterpreter::NormaliseDate(char const* d, int length, char format, char* out)
{
    static int const kLengths[7] = {4, 4, 6, 6, 8, 5, 7};
    if (format < '0' || format > '6' || length != kLengths[format - '0'])
        return false;
    for (int i = 0; i < length; ++i)
        if (!IsDigit(d[i]))
            return false;
    // The year stands last in formats 0 to 2 and first in the others.
    char const* yy = format <= '1' ? d + 2 : format == '2' ? d + 4 : d;
    int year = TwoDigits(yy);
    // Years below 70 fall in 20xx, the rest in 19xx: 69 gives 2069, 70 gives 1970.
    out[0] = year < 70 ? '2' : '1';
    out[1] = year < 70 ? '0' : '9';
    out[2] = yy[0];
    out[3] = yy[1];
    switch (format) {
    case '0':
    case '1':
        out[4] = d[0];
        out[5] = d[1];
        out[6] = '0';
        out[7] = '1';
        break;
    case '2':
        MoveMemory(out + 4, d, 4);
        break;
    case '3':
    case '4':
        MoveMemory(out + 2, d, length);
        break;
    default: {
        // Turns a day of the year into month and day: 24060 is day 60 of 2024, less 31 for January
        // leaves 29, which fits a leap February, so the date is 20240229.
        int day = (d[2] - '0') * 100 + TwoDigits(d + 3);
        // Two year digits are enough for the leap test: 2000 is the one century year between 1970
        // and 2069, and it is a leap year.
        int const lengths[12] = {31, year % 4 == 0 ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        int month = 0;
        while (month < 12 && day > lengths[month])
            day -= lengths[month++];
        // Day 000 and day 366 of a common year are refused here.
        if (month == 12 || day < 1)
            return false;
        PutTwoDigits(out + 4, month + 1);
        PutTwoDigits(out + 6, day);
        if (format == '6') {
            out[8] = d[5];
            out[9] = d[6];
        }
        break;
    }
    }
    if (format != '4' && format != '6') {
        out[8] = '0';
        out[9] = '0';
    }
    out[10] = 0;
    return true;
}

bool CBarCodeHIBCDataInterpreter::StoreField(int field, char const* value)
{
    SFieldSlot slot;
    if (field == kFlag)
        return true;
    if (!SlotOf(hibcType, field, &slot))
        return false;
    int length = StringLength(value);
    if (length > slot.limit)
        return false;
    unsigned char* data = target->GetSymbolData();
    // The terminator byte is cleared along with the slot, so a shorter value ends in zeros;
    // one-character slots have no terminator.
    FillMemory(data + slot.offset, slot.limit + (slot.limit > 1 ? 1 : 0), 0);
    MoveMemory(data + slot.offset, value, length);
    return true;
}

bool CBarCodeHIBCDataInterpreter::AddField(int field, char const* value)
{
    char const* name = GetFieldName(field);
    return name != nullptr && target->AddPair(name, value);
}

// Adds up the table positions of the characters before the check character, flag included, modulo
// 43: "+A1" gives 41 + 10 + 1 = 52, remainder 9, so the character is "9". Characters outside the
// table add nothing.
bool CBarCodeHIBCDataInterpreter::CheckCharacter(int position)
{
    if (position < 1 || position >= textLength)
        return false;
    int sum = 0;
    for (int i = 0; i < position; ++i)
        for (int k = 0; k < 43; ++k)
            if (kCheckTable[k] == workText[i]) {
                sum += k;
                break;
            }
    char read = workText[position];
    char computed = kCheckTable[sum % 43];
    target->checkRead = static_cast<unsigned char>(read);
    target->checkComputed = static_cast<unsigned char>(computed);
    // StoreField has no slot for the check character, so only the combined result gets it as a
    // field, in a form such as "9 [9]".
    if (hibcType != kBarCodeHIBCData)
        return true;
    char value[6] = {read, ' ', '[', computed, ']', 0};
    return AddField(kCheck, value);
}

// Leaves the cursor on the first character of the lot or serial number. A digit must stand at the
// start, because it selects the quantity or date form.
bool CBarCodeHIBCDataInterpreter::ReadQuantityAndDate(int* cursor, int link)
{
    int check = textLength - 1;
    if (*cursor >= check || !IsDigit(workText[*cursor]))
        return false;
    char c = workText[*cursor];
    if (c == '8' || c == '9') {
        int digits = c == '8' ? 2 : 5;
        ++*cursor;
        if (!ReadField(cursor, digits, kQuantity))
            return false;
    }
    // The text may end after the quantity, with neither date nor lot.
    if (*cursor == link || *cursor >= check)
        return true;
    char format = workText[*cursor];
    // 0 or 1 is already the first digit of the month, so the cursor stays on it; the format digits
    // 2 to 7 are stepped over below.
    if (format == '0' || format == '1')
        return ReadDate(cursor, 4, '0');
    static int const kLengths[6] = {6, 6, 8, 5, 7, 0};
    if (format < '2' || format > '7')
        return false;
    ++*cursor;
    if (format == '7')
        return true;
    return ReadDate(cursor, kLengths[format - '2'], format);
}

// The first characters select the form, and what remains before the link or check character is the
// lot or serial number. In "+$$82409241ABCL5" the quantity is 24, the date 0924 becomes
// 2024090100, the lot is 1ABC, the link L and the check character 5.
bool CBarCodeHIBCDataInterpreter::ReadSecondary(int* cursor)
{
    int check = textLength - 1;
    int link = slashPos < 0 ? textLength - 2 : -1;
    int field = kLot;
    char const* t = workText;
    int p = *cursor;
    if (p >= check)
        return false;
    if (IsDigit(t[p])) {
        if (!ReadDate(cursor, 5, '5'))
            return false;
    } else if (t[p] == '$' && p + 1 < check && t[p + 1] == '$') {
        bool serial = p + 2 < check && t[p + 2] == '+';
        *cursor = p + (serial ? 3 : 2);
        field = serial ? kSerial : kLot;
        if (!ReadQuantityAndDate(cursor, link))
            return false;
    } else if (t[p] == '$' && p + 1 < check && IsLetter(t[p + 1])) {
        *cursor = p + 1;
    } else if (t[p] == '$' && p + 2 < check && t[p + 1] == '+' && IsLetter(t[p + 2])) {
        *cursor = p + 2;
        field = kSerial;
    } else {
        return false;
    }
    int end = link >= 0 ? link : check;
    int length = end - *cursor;
    // ReadDate stops only at the check character, so a date can run over the link: in "+240601"
    // the cursor ends at 6 with the link at 5, and the text is refused.
    if (length < 0)
        return false;
    if (length > 0 && !ReadField(cursor, length, field))
        return false;
    if (link >= 0) {
        *cursor = link;
        if (!ReadField(cursor, 1, kLink))
            return false;
    }
    return true;
}

bool CBarCodeHIBCDataInterpreter::Convert(CUIBarCode const& /*source*/, CUIBarCode* newTarget)
{
    target = newTarget;
    target->type = hibcType;
    int cursor = 1;
    if (hibcType == kBarCodeHIBCPrimary || hibcType == kBarCodeHIBCData) {
        // The product takes what the fixed parts leave. With the slash at 12 it has 6 characters,
        // and the cursor ends at 1 + 4 + 6 + 1 = 12. A text that is too short gives a negative
        // length, which ReadField refuses.
        int productLength = hibcType == kBarCodeHIBCPrimary ? textLength - 7 : slashPos - 6;
        if (!ReadField(&cursor, 4, kLabeler) || !ReadField(&cursor, productLength, kProduct)
            || !ReadField(&cursor, 1, kUnit))
            return false;
        if (hibcType == kBarCodeHIBCData) {
            if (cursor != slashPos)
                return false;
            ++cursor;
        }
    }
    if (hibcType == kBarCodeHIBCSecondary || hibcType == kBarCodeHIBCData) {
        if (!ReadSecondary(&cursor))
            return false;
    }
    return CheckCharacter(textLength - 1);
}

// Replaces the field split while Interpret and Classify stay inherited, so a text that Classify
// accepts gets a result even when its fields would not parse. The check character stays in the
// reported text.
bool CBarCodeHIBCInterpreter::Convert(CUIBarCode const& source, CUIBarCode* newTarget)
{
    int length = textLength - 1;
    char* text = newTarget->GetText();
    FillMemory(text, kBarCodeTextSize, 0);
    MoveMemory(text, workText + 1, length);
    newTarget->SetTextLength(length);
    newTarget->type = source.type == kBarCode39 ? kBarCodeHIBC39 : kBarCodeHIBC128;
    return true;
}

/*
 * Splits the decoded characters of a GS1 symbol into fields, each an application identifier
 * followed by its data. Interpret walks the characters once from the start, finds the identifier
 * with FindEntry, works out the data length from the table entry and hands the field to AddField.
 * One AddField stores a pair of name and value, the other appends the field to a running text such
 * as (10)ABC. Both convert the data through EncodeData. One field that cannot be read or stored
 * fails the whole symbol.
 */
#include "measure/barcode/BarCodeGS1.h"

#include "foundation/Strings.h"

namespace {

// Searched in this order: the first identifier that matches wins. The
// superscripts of the area and volume names are UTF-8.
SGS1Identifier const kIdentifiers[] = {
    {"00", 18, 18, false, false, "SSCC-18"},
    {"01", 14, 14, false, false, "SSCC-14"},
    {"02", 14, 14, false, false, "Number Containers"},
    {"10", 1, 20, true, false, "Batch Number"},
    {"11", 6, 6, false, false, "Production Date"},
    {"12", 6, 6, false, false, "Due Date"},
    {"13", 6, 6, false, false, "Packaging Date"},
    {"15", 6, 6, false, false, "Sell By Date"},
    {"17", 6, 6, false, false, "Expiration Date"},
    {"20", 2, 2, false, false, "Product Variant"},
    {"21", 1, 20, true, false, "Serial Number"},
    {"22", 1, 29, true, false, "Secondary Data"},
    {"23", 1, 19, true, true, "Lot Number"},
    {"240", 1, 30, true, false, "Additional Product Identification"},
    {"241", 1, 30, true, false, "Customer Part Number"},
    {"242", 1, 6, true, false, "Made-to-order Variation Number"},
    {"250", 1, 30, true, false, "Second Serial Number"},
    {"251", 1, 30, true, false, "Reference to Source Entity"},
    {"253", 13, 30, true, false, "Global Document Type Identifier"},
    {"254", 1, 20, true, false, "GLN Extension Component"},
    {"30", 1, 8, true, false, "Quantity Each"},
    {"310", 6, 6, false, true, "Product Net Weight (Kg)"},
    {"311", 6, 6, false, true, "Product Length (m)"},
    {"312", 6, 6, false, true, "Product Width/Diameter (m)"},
    {"313", 6, 6, false, true, "Product Depth/Thickness (m)"},
    {"314", 6, 6, false, true, "Product Area (m²)"},
    {"315", 6, 6, false, true, "Product Volume (l)"},
    {"316", 6, 6, false, true, "Product Volume (m³)"},
    {"320", 6, 6, false, true, "Product Net Weight (pounds)"},
    {"321", 6, 6, false, true, "Product Length (inches)"},
    {"322", 6, 6, false, true, "Product Length (feet)"},
    {"323", 6, 6, false, true, "Product Length (yards)"},
    {"324", 6, 6, false, true, "Product Width (inches)"},
    {"325", 6, 6, false, true, "Product Width (feet)"},
    {"326", 6, 6, false, true, "Product Width (yards)"},
    {"327", 6, 6, false, true, "Product Depth (inches)"},
    {"328", 6, 6, false, true, "Product Depth (feet)"},
    {"329", 6, 6, false, true, "Product Depth (yards)"},
    {"330", 6, 6, false, true, "Container Gross Weight (kg)"},
    {"331", 6, 6, false, true, "Container Length (m)"},
    {"332", 6, 6, false, true, "Container Width (m)"},
    {"333", 6, 6, false, true, "Container Depth (m)"},
    {"334", 6, 6, false, true, "Container Area (m²)"},
    {"335", 6, 6, false, true, "Container Gross Volume (l)"},
    {"336", 6, 6, false, true, "Container Gross Volume (m³)"},
    {"337", 6, 6, false, true, "KG per m²"},
    {"340", 6, 6, false, true, "Container Gross Weight (pounds)"},
    {"341", 6, 6, false, true, "Container Length (inches)"},
    {"342", 6, 6, false, true, "Container Length (feet)"},
    {"343", 6, 6, false, true, "Container Length (yards)"},
    {"344", 6, 6, false, true, "Container Width (inches)"},
    {"345", 6, 6, false, true, "Container Width (feet)"},
    {"346", 6, 6, false, true, "Container Width (yards)"},
    {"347", 6, 6, false, true, "Container Depth (inches)"},
    {"348", 6, 6, false, true, "Container Depth (feet)"},
    {"349", 6, 6, false, true, "Container Depth (yards)"},
    {"350", 6, 6, false, true, "Product Area (square inches)"},
    {"351", 6, 6, false, true, "Product Area (square feet)"},
    {"352", 6, 6, false, true, "Product Area (square yards)"},
    {"353", 6, 6, false, true, "Container Area (square inches)"},
    {"354", 6, 6, false, true, "Container Area (square feet)"},
    {"355", 6, 6, false, true, "Container Area (square yards)"},
    {"356", 6, 6, false, true, "Net Weight (troy ounces)"},
    {"357", 6, 6, false, true, "Net Weight/Volume (ounces)"},
    {"360", 6, 6, false, true, "Product Volume (quarts)"},
    {"361", 6, 6, false, true, "Product Volume (gallons)"},
    {"362", 6, 6, false, true, "Container Gross Volume (quarts)"},
    {"363", 6, 6, false, true, "Container Gross Volume (gallons)"},
    {"364", 6, 6, false, true, "Product Volume (cubic inches)"},
    {"365", 6, 6, false, true, "Product Volume (cubic feet)"},
    {"366", 6, 6, false, true, "Product Volume (cubic yards)"},
    {"367", 6, 6, false, true, "Container Gross Volume (cubic inches)"},
    {"368", 6, 6, false, true, "Container Gross Volume (cubic feet)"},
    {"369", 6, 6, false, true, "Container Gross Volume (cubic yards)"},
    {"37", 1, 8, true, false, "Number Units Contained"},
    {"390", 1, 15, true, true, "Amount Payable (local currency)"},
    {"391", 4, 18, true, true, "Amount Payable (ISO currency code)"},
    {"392", 1, 15, true, true, "Amount Payable Per Single Item (local currency)"},
    {"393", 4, 18, true, true, "Amount Payable Per Single Item (ISO currency code)"},
    {"400", 1, 30, true, false, "Customer Purchase Order Number"},
    {"401", 1, 30, true, false, "Consignment Number"},
    {"402", 17, 17, false, false, "Bill of Lading Number"},
    {"403", 1, 30, true, false, "Routing Code"},
    {"410", 13, 13, false, false, "Deliver to Location Code"},
    {"411", 13, 13, false, false, "Invoice Location Code"},
    {"412", 13, 13, false, false, "Purchase from Location Code"},
    {"413", 13, 13, false, false, "Forward to Location Code"},
    {"414", 13, 13, false, false, "Identification of Physical Location"},
    {"415", 13, 13, false, false, "Location of Invoicing Party"},
    {"420", 1, 20, true, false, "Deliver to Postal Code (SPA)"},
    {"421", 4, 12, true, false, "Deliver to Postal Code (MPA)"},
    {"422", 3, 3, false, false, "Country of Origin"},
    {"423", 3, 15, true, false, "Country of Initial Processing"},
    {"424", 3, 3, false, false, "Country of Processing"},
    {"425", 3, 3, false, false, "Country of Disassembly"},
    {"426", 3, 3, false, false, "Country of Full Process Chain"},
    {"7001", 13, 13, false, false, "NATO Stock Number"},
    {"7002", 1, 30, true, false, "UN/ECE Meat Carcasses and Cuts Classification"},
    {"7030", 3, 30, true, false, "Processor Approval"},
    {"7031", 3, 30, true, false, "Processor Approval"},
    {"7032", 3, 30, true, false, "Processor Approval"},
    {"7033", 3, 30, true, false, "Processor Approval"},
    {"7034", 3, 30, true, false, "Processor Approval"},
    {"7035", 3, 30, true, false, "Processor Approval"},
    {"7036", 3, 30, true, false, "Processor Approval"},
    {"7037", 3, 30, true, false, "Processor Approval"},
    {"7038", 3, 30, true, false, "Processor Approval"},
    {"7039", 3, 30, true, false, "Processor Approval"},
    {"8001", 14, 14, false, false, "Roll Products - Width, Length, Core Diameter"},
    {"8002", 1, 20, true, false, "Mobile Phone Identifier"},
    {"8003", 15, 30, true, false, "Global Returnable Asset Identifier"},
    {"8004", 1, 30, true, false, "Global Individual Asset Identifier"},
    {"8005", 6, 6, false, false, "Price Per Unit of Measure"},
    {"8006", 18, 18, false, false, "Identification of Components of Item"},
    {"8007", 1, 30, true, false, "International Bank Account Number"},
    {"8008", 9, 12, true, false, "Date/Time of Production"},
    {"8018", 18, 18, false, false, "Global Service Relation Number"},
    {"8020", 1, 25, true, false, "Payment Slip Reference Number"},
    {"8100", 6, 6, false, false, "Coupon Extend Code: Number System and Offer"},
    {"8101", 10, 10, false, false, "Coupon Extend Code: Number System, Offer, End of Offer"},
    {"8102", 2, 2, false, false, "Coupon Extend Code: Number System preceded by 0"},
    {"90", 1, 30, true, false, "Mutually Agreed between Trading Partners"},
    {"91", 1, 30, true, false, "Internal Company Codes"},
    {"92", 1, 30, true, false, "Internal Company Codes"},
    {"93", 1, 30, true, false, "Internal Company Codes"},
    {"94", 1, 30, true, false, "Internal Company Codes"},
    {"95", 1, 30, true, false, "Internal Company Carrieres"},
    {"96", 1, 30, true, false, "Internal Company Carrieres"},
    {"97", 1, 30, true, false, "Internal Company Codes"},
    {"98", 1, 30, true, false, "Internal Company Codes"},
    {"99", 1, 30, true, false, "Internal Company Codes"},
};

// Taken from the array itself, so a new table row is searched without further changes.
constexpr int kIdentifierCount = static_cast<int>(sizeof(kIdentifiers) / sizeof(kIdentifiers[0]));

} // namespace

int CBarCodeGS1DataInterpreter::GetEntryCount()
{
    return kIdentifierCount;
}

// The entry must lie between 0 and GetEntryCount() - 1, so a -1 from FindEntry has to be filtered
// out before it gets here.
SGS1Identifier const& CBarCodeGS1DataInterpreter::GetEntry(int entry)
{
    return kIdentifiers[entry];
}

// Returns the first entry whose whole identifier begins chars, or -1. No identifier in the table
// is the beginning of another, so at present the order does not change the outcome. A longer one
// added later that extends an existing one, say 100 beside 10, would have to stand before it or it
// would never be found.
int CBarCodeGS1DataInterpreter::FindEntry(int const* chars, int remaining)
{
    for (int e = 0; e < kIdentifierCount; ++e) {
        char const* ai = kIdentifiers[e].ai;
        int k = 0;
        // The test against remaining comes before chars[k] is read, so an identifier cut off by
        // the end of the data stops the loop early and does not match.
        while (ai[k] != 0 && k < remaining && chars[k] == ai[k])
            ++k;
        if (ai[k] == 0)
            return e;
    }
    return -1;
}

// Converts dataLength characters from dataStart into terminated text in out and returns the number
// of bytes, which can exceed the number of characters because one character may take two bytes. -1
// means that a character has no encoding or that the text does not fit; out is then left without a
// terminator and must not be used as a string.
int CBarCodeGS1DataInterpreter::EncodeData(CUIBarCode const& source, int dataStart, int dataLength,
    char* out, int capacity)
{
    int n = 0;
    for (int i = 0; i < dataLength; ++i) {
        char bytes[2];
        int k = EncodeBarCodeChar(source.chars[dataStart + i], bytes);
        // One byte of capacity is held back for the terminator: with a capacity of 10 at most 9
        // bytes of text are accepted. The test runs before the copy, so a two-byte character is
        // written whole or not at all.
        if (k == 0 || n + k > capacity - 1)
            return -1;
        for (int j = 0; j < k; ++j)
            out[n++] = bytes[j];
    }
    out[n] = 0;
    return n;
}

// Reads the fields from left to right with p as the position. Take 10ABC, an FNC1 and 17251231:
// identifier 10 is variable, so its data runs to the FNC1 and gives ABC; the FNC1 is stepped over,
// and 17 takes exactly six characters, 251231, which ends the data. Fields are handed to AddField
// as they are found, so after a failure target may already hold the earlier ones. Only the return
// value and valid tell that the reading is complete.
bool CBarCodeGS1DataInterpreter::Interpret(CUIBarCode const& source, CUIBarCode* target)
{
    int n = source.charCount;
    // Keeps every later index inside source.chars, and an empty reading is no GS1 data.
    if (n <= 0 || n > kBarCodeMaxChars)
        return false;
    int const* chars = source.chars;
    int p = 0;
    bool mayStart = true;
    while (p < n) {
        // After a variable-length field only an FNC1 may start the next one.
        if (!mayStart && chars[p] != kBarCodeFNC1)
            return false;
        // One FNC1 is accepted before any identifier, also at the very start and after a
        // fixed-length field, where it is not required. If nothing follows it, FindEntry has no
        // characters to match and the reading fails.
        if (chars[p] == kBarCodeFNC1)
            ++p;
        int entry = FindEntry(chars + p, n - p);
        if (entry < 0)
            return false;
        SGS1Identifier const& id = kIdentifiers[entry];
        int aiLength = StringLength(id.ai);
        if (p + aiLength > n)
            return false;
        int aiStart = p;
        p += aiLength;
        // The extra digit stands between the identifier and the data and is not counted in
        // minLength or maxLength. In 3102 followed by six digits, 310 is the identifier, 2 the
        // extra digit and the data starts after it.
        if (id.extraDigit) {
            if (p + 1 > n)
                return false;
            ++p;
        }
        int dataStart = p;
        int length;
        if (!id.variable) {
            // Fixed entries have equal minimum and maximum lengths in the table, so minLength is
            // the exact length.
            length = id.minLength;
            if (p + length > n || length > kMaxDataLength)
                return false;
            // The end of a fixed field is known from its length, so the next identifier may follow
            // directly.
            mayStart = true;
        } else {
            if (p + id.minLength > n || id.minLength > kMaxDataLength)
                return false;
            length = id.minLength;
            // Takes as much as it can: the data ends at an FNC1, at the end of the characters or
            // at maxLength. The minimum is taken without looking for a marker, which leaves a
            // negative code inside it to the check below.
            while (length < id.maxLength && p + length < n && chars[p + length] != kBarCodeFNC1)
                ++length;
            // Data that is too long fails the reading and is not cut short, since a shortened
            // value would look like a genuine one.
            if (length > kMaxDataLength)
                return false;
            // Also catches data that runs past maxLength: the next character is then no FNC1, and
            // the next turn of the loop rejects it.
            mayStart = false;
        }
        // A marker inside the data is no character of it.
        for (int i = dataStart; i < dataStart + length; ++i)
            if (chars[i] < 0)
                return false;
        p += length;
        if (!AddField(source, target, aiStart, entry, dataStart, length))
            return false;
    }
    // Reached only when every character has been assigned to a field, so valid is never set here
    // for a partial reading.
    target->type = GetType();
    target->valid = true;
    return true;
}

// Stores the field under the table's readable name, so batch ABC becomes the pair Batch Number and
// ABC. A value that does not fit kBarCodeFieldSize with its terminator is refused, as is one that
// AddPair does not take.
bool CBarCodeGS1DataInterpreter::AddField(CUIBarCode const& source, CUIBarCode* target, int /*aiStart*/,
    int entry, int dataStart, int dataLength)
{
    char value[kBarCodeFieldSize];
    if (EncodeData(source, dataStart, dataLength, value, kBarCodeFieldSize) < 0)
        return false;
    return target->AddPair(kIdentifiers[entry].name, value);
}

// Appends the field as its identifier in brackets followed by the data. Starting from textCount 0,
// batch ABC gives (10)ABC and a count of 7; date 251231 under 17 then continues it to
// (10)ABC(17)251231 with a count of 17.
bool CBarCodeGS1Interpreter::AddField(CUIBarCode const& source, CUIBarCode* target, int /*aiStart*/,
    int entry, int dataStart, int dataLength)
{
    char const* ai = kIdentifiers[entry].ai;
    int aiLength = StringLength(ai);
    // textCount carries the end of the text from one field to the next and must be 0 when a new
    // text begins. The work is done on a copy, so a field that fails does not move it.
    int t = textCount;
    // The text stays terminated even when the data then does not fit.
    if (t + aiLength + 2 > kBarCodeMaxTextLength)
        return false;
    char* text = target->GetText();
    text[t++] = '(';
    for (int i = 0; i < aiLength; ++i)
        text[t++] = ai[i];
    text[t++] = ')';
    text[t] = 0;
    // Encoded into a buffer of its own first, because the number of bytes is known only after the
    // conversion and has to be checked against the room left in the text.
    char data[kBarCodeTextSize];
    int bytes = EncodeData(source, dataStart, dataLength, data, kBarCodeTextSize);
    // Room for the data and the terminator.
    if (bytes < 0 || t + bytes + 2 > kBarCodeTextSize)
        return false;
    for (int i = 0; i < bytes; ++i)
        text[t++] = data[i];
    text[t] = 0;
    // The count and the text length move together, and only once the whole field is in place.
    // After a failure both still describe the text up to the previous field, even if the bracketed
    // identifier has already been written behind it.
    textCount = t;
    target->SetTextLength(t);
    return true;
}

// HIBC interpreters: primary, secondary (every date format, quantities, lot
// and serial numbers, link character) and combined structures from Code 128
// and Code 39 texts, zint's HIBC symbols read end to end, and malformed or
// over-long texts refused without reading outside the text.
#include "measure/barcode/BarCode128.h"
#include "measure/barcode/BarCodeCD39.h"
#include "measure/barcode/BarCodeHIBC.h"
#include "support/BarCodeDecodeHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

using namespace qvtest;

namespace {

// The memset is what terminates the text, since std::string::copy writes no closing zero. The copy
// has no bound of its own, so the text must be shorter than kBarCodeTextSize.
void SetText(CUIBarCode* r, int type, std::string const& text)
{
    r->type = type;
    std::memset(r->GetText(), 0, kBarCodeTextSize);
    text.copy(r->GetText(), text.size());
    r->SetTextLength(static_cast<int>(text.size()));
}

// The interpreter keeps each field as a zero-terminated string at a fixed offset in the symbol
// data, so a field that was not in the text reads back as "".
std::string Field(CUIBarCode const& r, int offset)
{
    return reinterpret_cast<char const*>(r.GetSymbolData() + offset);
}

// For the one-byte fields, which have no terminator of their own: reading them with Field could
// run on into the next field. A zero byte means absent and becomes "".
std::string OneChar(CUIBarCode const& r, int offset)
{
    char c = static_cast<char>(r.GetSymbolData()[offset]);
    return c != 0 ? std::string(1, c) : std::string();
}

// The map drops the order of the pairs and keeps the last of two with the same name, so a test
// that must rule out duplicates has to check GetCount() as well.
std::map<std::string, std::string> Pairs(CUIBarCode const& r)
{
    std::map<std::string, std::string> m;
    for (int i = 0; i < r.pairs.GetCount(); ++i)
        m[r.pairs[i].GetName()] = r.pairs[i].GetValue();
    return m;
}

// Fills in the type and text only. That is enough for Code 128, where the HIBC check character is
// the last character of the text; a Code 39 source also needs checkRead set, as
// TextResultOfCode128AndCode39 does by hand.
bool InterpretData(std::string const& text, CUIBarCode* target, int type = kBarCode128)
{
    CUIBarCode source;
    SetText(&source, type, text);
    CBarCodeHIBCDataInterpreter interpreter;
    return interpreter.Interpret(source, target);
}

TEST(HIBC, PrimaryStructure)
{
    CUIBarCode r;
    ASSERT_TRUE(InterpretData("+A123BJC5D6E71G", &r));
    EXPECT_TRUE(r.valid);
    EXPECT_EQ(r.type, kBarCodeHIBCPrimary);
    EXPECT_EQ(Field(r, kHIBCLabelerOffset), "A123");
    EXPECT_EQ(Field(r, kHIBCProductOffset), "BJC5D6E7");
    EXPECT_EQ(OneChar(r, kHIBCUnitOffset), "1");
    // The check is the sum of the character values modulo 43, in Code 39's order (0-9, A-Z, then
    // "-. $/+%"). Here "+" to "1" add up to 145, and 145 mod 43 = 16, which is "G".
    EXPECT_EQ(r.checkRead, 'G');
    EXPECT_EQ(r.checkComputed, 'G');
    // A primary structure alone goes to the fixed offsets; the name and value pairs are for the
    // combined structure.
    EXPECT_EQ(r.pairs.GetCount(), 0);
}

TEST(HIBC, TextResultOfCode128AndCode39)
{
    CUIBarCode source;
    SetText(&source, kBarCode128, "+A123BJC5D6E71G");
    CBarCodeHIBCInterpreter hibc;
    CUIBarCode r;
    ASSERT_TRUE(hibc.Interpret(source, &r));
    EXPECT_EQ(r.type, kBarCodeHIBC128);
    EXPECT_EQ(std::string(r.GetText()), "A123BJC5D6E71G");
    // Fifteen characters were read and the leading "+" is dropped, while the check character
    // stays: 14.
    EXPECT_EQ(r.GetTextLength(), 14);

    // Code 39 holds the HIBC check character as its own check character.
    SetText(&source, kBarCode39, "+A123BJC5D6E71");
    // With the "G" missing from the text, both interpreters have to take it from here, and the
    // text result gets it appended so that it equals the Code 128 one.
    source.checkRead = source.checkComputed = 'G';
    CUIBarCode r39;
    ASSERT_TRUE(CBarCodeHIBCInterpreter().Interpret(source, &r39));
    EXPECT_EQ(r39.type, kBarCodeHIBC39);
    EXPECT_EQ(std::string(r39.GetText()), "A123BJC5D6E71G");
    CUIBarCode fields;
    ASSERT_TRUE(CBarCodeHIBCDataInterpreter().Interpret(source, &fields));
    EXPECT_EQ(Field(fields, kHIBCProductOffset), "BJC5D6E7");
    EXPECT_EQ(fields.checkRead, 'G');
}

struct SecondaryCase {
    char const* name;
    std::string text;
    std::string quantity;
    std::string date;
    std::string lot;
    std::string link;
};

// One set of expectations for all secondary formats; a new format needs just a row in the table
// below.
class HIBCSecondary : public ::testing::TestWithParam<SecondaryCase> {};

TEST_P(HIBCSecondary, ReadsFields)
{
    SecondaryCase const& c = GetParam();
    CUIBarCode r;
    ASSERT_TRUE(InterpretData(c.text, &r)) << c.text;
    EXPECT_EQ(r.type, kBarCodeHIBCSecondary);
    EXPECT_EQ(Field(r, kHIBCQuantityOffset), c.quantity);
    EXPECT_EQ(Field(r, kHIBCDateOffset), c.date);
    EXPECT_EQ(Field(r, kHIBCLotOffset), c.lot);
    EXPECT_EQ(OneChar(r, kHIBCLinkOffset), c.link);
    // Only the character read is compared, because the "Q" in many rows is a filler: "+$$0625LOT7"
    // sums to 213, and 213 mod 43 = 41 is "+", not "Q".
    EXPECT_EQ(r.checkRead, static_cast<unsigned char>(c.text.back()));
}

// After "$$" a digit from 2 to 7 selects the date format, while a 0 already belongs to an MMYY
// month. 8 and 9 put a quantity of two or five digits first, so "9012343240101L1Q" splits into 9,
// 01234, format 3, 240101, lot L, link 1, check Q. Dates come out as YYYYMMDDHH, with day 01 and
// hour 00 where the format has none. A serial number lands in the lot field. The names become test
// names, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(Formats, HIBCSecondary,
    ::testing::Values(SecondaryCase{"YYMMDD", "+$$3240101ABC1Z", "", "2024010100", "ABC", "1"},
        SecondaryCase{"MMYY", "+$$0625LOT7Q", "", "2025060100", "LOT", "7"},
        SecondaryCase{"MMDDYY", "+$$2123199X1Q", "", "1999123100", "X", "1"},
        SecondaryCase{"YYMMDDHH", "+$$42501021314A2Q", "", "2025010213", "14A", "2"},
        SecondaryCase{"YYJJJLeap", "+$$524060B1Q", "", "2024022900", "B", "1"},
        SecondaryCase{"YYJJJHH", "+$$62436523Z9Q", "", "2024123023", "Z", "9"},
        SecondaryCase{"NoDate", "+$$7LOT9Q", "", "", "LOT", "9"},
        SecondaryCase{"Quantity2", "+$$8127LOT1Q", "12", "", "LOT", "1"},
        SecondaryCase{"Quantity5", "+$$9012343240101L1Q", "01234", "2024010100", "L", "1"},
        SecondaryCase{"JulianFirst", "+24001LOT1Q", "", "2024010100", "LOT", "1"},
        SecondaryCase{"LotOnly", "+$ABC1Q", "", "", "ABC", "1"},
        SecondaryCase{"SerialOnly", "+$+SN51Q", "", "", "SN5", "1"},
        SecondaryCase{"SerialAfterDate", "+$$+3240101SN1Q", "", "2024010100", "SN", "1"}),
    [](auto const& info) { return std::string(info.param.name); });

TEST(HIBC, CombinedStructureAsPairs)
{
    CUIBarCode r;
    // No link character here: the lot runs from the date right up to the check character, so
    // "ABC6" is lot "ABC" and check "6" (307 mod 43).
    ASSERT_TRUE(InterpretData("+A123BJC5D6E71/$$3240101ABC6", &r));
    EXPECT_EQ(r.type, kBarCodeHIBCData);
    std::map<std::string, std::string> expected = {{"Labeler ID Code", "A123"},
        {"Product/Catalog Number", "BJC5D6E7"}, {"Unit of Measure", "1"}, {"Expiration Date", "2024010100"},
        {"Lot Number", "ABC"}, {"Check Digit", "6 [6]"}};
    EXPECT_EQ(Pairs(r), expected);
    EXPECT_EQ(r.pairs.GetCount(), 6);
    EXPECT_EQ(r.checkRead, '6');
}

// Success therefore does not mean the check matched; a caller that cares has to compare checkRead
// with checkComputed.
TEST(HIBC, WrongCheckCharacterIsShownNotRejected)
{
    CUIBarCode r;
    ASSERT_TRUE(InterpretData("+A123BJC5D6E71H", &r));
    EXPECT_EQ(r.checkRead, 'H');
    EXPECT_EQ(r.checkComputed, 'G');
}

TEST(HIBC, DateNormalisation)
{
    // Ten digits, YYYYMMDDHH, and the terminating zero. The third argument of NormaliseDate is the
    // format digit as it stands in the text.
    char out[11];
    // Day 60 is 31 days of January plus 29, so 29 February, which exists because 2024 is a leap
    // year.
    ASSERT_TRUE(CBarCodeHIBCDataInterpreter::NormaliseDate("24060", 5, '5', out));
    EXPECT_STREQ(out, "2024022900");
    ASSERT_TRUE(CBarCodeHIBCDataInterpreter::NormaliseDate("23365", 5, '5', out));
    EXPECT_STREQ(out, "2023123100");
    EXPECT_FALSE(CBarCodeHIBCDataInterpreter::NormaliseDate("23366", 5, '5', out));
    EXPECT_FALSE(CBarCodeHIBCDataInterpreter::NormaliseDate("24000", 5, '5', out));
    // The century turns between 69 and 70: two-digit years up to 69 are 20xx, those from 70 are
    // 19xx.
    ASSERT_TRUE(CBarCodeHIBCDataInterpreter::NormaliseDate("691231", 6, '3', out));
    EXPECT_STREQ(out, "2069123100");
    ASSERT_TRUE(CBarCodeHIBCDataInterpreter::NormaliseDate("701231", 6, '3', out));
    EXPECT_STREQ(out, "1970123100");
    EXPECT_FALSE(CBarCodeHIBCDataInterpreter::NormaliseDate("2401", 4, '7', out));
    EXPECT_FALSE(CBarCodeHIBCDataInterpreter::NormaliseDate("24A1", 4, '0', out));
}

TEST(HIBC, RefusesMalformedAndOverlongTexts)
{
    // One product character too many: 5 + 19 + 2 = 26, while the combined text in the next test
    // passes with 18.
    std::string const primary26 = "+A123" + std::string(19, 'B') + "1G";
    ASSERT_EQ(primary26.size(), 26u);
    char const* const refused[] = {
        "A123BJC5D6E71G",    // no flag
        "+-123",             // neither letter, digit nor "$"
        "+A12",              // product length below zero
        "+AB/$$3240101A1Q",  // "/" before the product ends
        "+$$9123",           // quantity cut short
        "+$$3240101",        // date running onto the check character
        "+$$8123L1Q",        // date format "8" after the quantity
        "+$1ABC1Q",          // "$" then a digit
        "+$$324011Q",        // YYMMDD cut short by the link character
        "+23366LOT1Q",       // day 366 of a common year
    };
    for (char const* text : refused) {
        CUIBarCode r;
        EXPECT_FALSE(InterpretData(text, &r)) << text;
    }
    CUIBarCode r;
    EXPECT_FALSE(InterpretData(primary26, &r));
    // Only Code 39 and Code 128 texts are read.
    EXPECT_FALSE(InterpretData("+A123BJC5D6E71G", &r, kBarCodeDataMatrix));
}

TEST(HIBC, LongestCombinedTextFitsAndLongerIsRefused)
{
    // 26 characters of primary data and "/", 35 of secondary, the check.
    std::string text = "+A123" + std::string(18, 'P') + "1/$$3240101" + std::string(27, 'L') + "Q";
    // 5 + 18 + 11 + 27 + 1 = 62, so both the product and the lot are at their longest.
    ASSERT_EQ(text.size(), 62u);
    CUIBarCode r;
    ASSERT_TRUE(InterpretData(text, &r));
    EXPECT_EQ(Pairs(r)["Lot Number"], std::string(27, 'L'));
    // Swaps the check for one more "L" and adds it again, giving 63 characters and a lot of 28.
    EXPECT_FALSE(InterpretData(text.substr(0, 61) + "LQ", &r));
}

// ---------------------------------------------------------------------------
// zint's HIBC symbols

TEST(HIBC, ZintHIBC39ReadsAsCode39ThenInterprets)
{
    BarcodePattern pattern;
    // zint adds the "+" and the check character itself, so the input has neither.
    QV_ZINT_PATTERN(kZintHIBC39, "A123BJC5D6E71", &pattern);
    CUIBarCode code39;
    ASSERT_TRUE(DecodePatternWith<CBarCodeCD39>(pattern, LinearOptions(2.2, 0.3), &code39));
    CUIBarCode primary, text;
    // One decoded symbol goes to both interpreters, which work independently: this one splits it
    // into fields, the next returns it as text.
    ASSERT_TRUE(CBarCodeHIBCDataInterpreter().Interpret(code39, &primary));
    ASSERT_TRUE(CBarCodeHIBCInterpreter().Interpret(code39, &text));
    EXPECT_EQ(primary.type, kBarCodeHIBCPrimary);
    EXPECT_EQ(Field(primary, kHIBCLabelerOffset), "A123");
    EXPECT_EQ(primary.checkRead, primary.checkComputed);
    EXPECT_EQ(text.type, kBarCodeHIBC39);
    EXPECT_EQ(std::string(text.GetText()), "A123BJC5D6E71G");
}

TEST(HIBC, ZintHIBC128SecondaryReadsEndToEnd)
{
    BarcodePattern pattern;
    // The final "1" is the link character, not part of the lot; zint's check character follows it.
    QV_ZINT_PATTERN(kZintHIBC128, "$$3240101ABC1", &pattern);
    CUIBarCode code128;
    ASSERT_TRUE(DecodePatternWith<CBarCodeCD128>(pattern, LinearOptions(), &code128));
    CUIBarCode secondary, text;
    ASSERT_TRUE(CBarCodeHIBCDataInterpreter().Interpret(code128, &secondary));
    ASSERT_TRUE(CBarCodeHIBCInterpreter().Interpret(code128, &text));
    EXPECT_EQ(secondary.type, kBarCodeHIBCSecondary);
    EXPECT_EQ(Field(secondary, kHIBCDateOffset), "2024010100");
    EXPECT_EQ(Field(secondary, kHIBCLotOffset), "ABC");
    EXPECT_EQ(secondary.checkRead, secondary.checkComputed);
    EXPECT_EQ(text.type, kBarCodeHIBC128);
}

} // namespace

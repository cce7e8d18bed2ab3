// GS1 interpreters: element strings from working characters, as name/value
// pairs and as "(AI)data" text; and the whole road from a zint GS1-128
// symbol through the Code 128 decoder.
#include "BarCodeTestUtil.h"
#include "measure/barcode/BarCodeGS1.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

using namespace qvtest;

namespace {

// Feeds the two GS1 interpreters the same working characters and checks that they accept and
// reject the same input, one giving name/value pairs, the other one line of text. Most tests fill
// a source result by hand through SetChars, so the parsing rules run without an image or a
// decoder. One test instead draws a zint symbol, decodes it and hands the decoder's result
// straight to both interpreters. The remaining tests cover the identifier table and the limit on
// text length, which applies to the text form alone.
constexpr int F = kBarCodeFNC1;

// Working characters from a string in which '|' stands for FNC1.
void SetChars(CUIBarCode* r, std::string const& s)
{
    // Only the count and the characters are set, so the interpreters have to work from these and
    // not from the decoded text. The string must fit the array, as nothing here checks its length.
    r->charCount = 0;
    for (char c : s)
        r->chars[r->charCount++] = c == '|' ? F : static_cast<unsigned char>(c);
}

// One input with the outcome expected from both interpreters.
struct GS1Case {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    char const* name;
    std::string chars;
    bool parses;
    // Name and value of each element, in the order of the input. Not looked at when parses is
    // false, and neither is text.
    std::vector<std::pair<std::string, std::string>> pairs;
    std::string text;
};

class GS1Parse : public ::testing::TestWithParam<GS1Case> {};

TEST_P(GS1Parse, BothInterpretersAgree)
{
    GS1Case const& c = GetParam();
    CUIBarCode source;
    SetChars(&source, c.chars);

    CUIBarCode data;
    CBarCodeGS1DataInterpreter dataInterpreter;
    // Fatal on a mismatch, since the checks below read results that exist only if the parse went
    // as expected.
    ASSERT_EQ(dataInterpreter.Interpret(source, &data), c.parses);
    CUIBarCode text;
    CBarCodeGS1Interpreter textInterpreter;
    bool textParses = textInterpreter.Interpret(source, &text);
    if (!c.parses) {
        EXPECT_FALSE(textParses);
        return;
    }
    EXPECT_TRUE(data.valid);
    EXPECT_EQ(data.type, kBarCodeGS1Data);
    // Must hold before the loop, which indexes both lists with the same counter.
    ASSERT_EQ(data.pairs.GetCount(), static_cast<int>(c.pairs.size()));
    for (int i = 0; i < data.pairs.GetCount(); ++i) {
        EXPECT_STREQ(data.pairs[i].GetName(), c.pairs[i].first.c_str());
        EXPECT_STREQ(data.pairs[i].GetValue(), c.pairs[i].second.c_str());
    }
    ASSERT_TRUE(textParses);
    EXPECT_TRUE(text.valid);
    EXPECT_EQ(text.type, kBarCodeGS1_128);
    EXPECT_STREQ(text.GetText(), c.text.c_str());
    // The length is stored apart from the characters, so it is compared as well.
    EXPECT_EQ(text.GetTextLength(), static_cast<int>(c.text.size()));
}

std::string const gtin = "12345678901231";

INSTANTIATE_TEST_SUITE_P(Cases, GS1Parse,
    ::testing::Values(
        GS1Case{"fixed_then_variable", "|01" + gtin + "17250101" "10AB123", true,
            {{"SSCC-14", gtin}, {"Expiration Date", "250101"}, {"Batch Number", "AB123"}},
            "(01)" + gtin + "(17)250101(10)AB123"},
        GS1Case{"no_leading_fnc1", "01" + gtin + "17250101" "10AB123", true,
            {{"SSCC-14", gtin}, {"Expiration Date", "250101"}, {"Batch Number", "AB123"}},
            "(01)" + gtin + "(17)250101(10)AB123"},
        GS1Case{"variable_then_fnc1", "|10AB|21XYZ", true, {{"Batch Number", "AB"}, {"Serial Number", "XYZ"}},
            "(10)AB(21)XYZ"},
        GS1Case{"extra_digit_is_consumed", "|3102001234", true, {{"Product Net Weight (Kg)", "001234"}},
            "(310)001234"},
        GS1Case{"utf8_name", "3142000100", true, {{"Product Area (m\xC2\xB2)", "000100"}}, "(314)000100"},
        GS1Case{"four_digit_ai", "|8005123456", true, {{"Price Per Unit of Measure", "123456"}}, "(8005)123456"},
        // A variable field of its full length must be followed by FNC1.
        GS1Case{"variable_at_max_then_data", "|1012345678901234567890" "17250101", false, {}, ""},
        GS1Case{"trailing_fnc1", "|01" + gtin + "|", false, {}, ""},
        GS1Case{"unknown_identifier", "|89123", false, {}, ""},
        GS1Case{"fixed_field_too_short", "|011234", false, {}, ""},
        GS1Case{"variable_below_minimum", "|25312", false, {}, ""},
        GS1Case{"fnc1_inside_fixed_data", "|0112345|78901231", false, {}, ""},
        GS1Case{"missing_extra_digit", "|310", false, {}, ""},
        GS1Case{"no_characters", "", false, {}, ""}),
    [](auto const& info) { return std::string(info.param.name); });

TEST(GS1, TextThatWouldNotFitWithItsTerminatorFails)
{
    // Eleven SSCC-18 fields and a product variant make 248 bytes of text;
    // the next "(00)" would take the last four bytes, its data cannot follow.
    std::string chars;
    // The eleventh field repeats the digits of the first, yet both count as elements of their own.
    // Each takes 4 + 18 = 22 bytes of text, 242 together.
    for (int i = 0; i < 11; ++i)
        chars += "00" + std::string(18, static_cast<char>('0' + i % 10));
    // Adds "(20)01", six bytes: 242 + 6 = 248.
    chars += "2001";
    chars += "00" + std::string(18, '9');
    CUIBarCode source;
    SetChars(&source, chars);
    CUIBarCode data, text;
    CBarCodeGS1DataInterpreter dataInterpreter;
    CBarCodeGS1Interpreter textInterpreter;
    // The pairs succeed with 11 + 1 + 1 = 13 elements, which shows that the input is well formed
    // and that the text fails for its length alone.
    EXPECT_TRUE(dataInterpreter.Interpret(source, &data));
    EXPECT_EQ(data.pairs.GetCount(), 13);
    EXPECT_FALSE(textInterpreter.Interpret(source, &text));
    // Even after a failure the buffer must hold a terminator, so that reading it as a string stays
    // within bounds.
    EXPECT_NE(std::memchr(text.GetText(), 0, kBarCodeTextSize), nullptr);
}

TEST(GS1, TableMatchesTheFirstIdentifierInOrder)
{
    EXPECT_EQ(CBarCodeGS1DataInterpreter::GetEntryCount(), 131);
    int chars[] = {'3', '1', '0', '2'};
    // The digits carry no terminator; the second argument tells how many may be read. "3102" finds
    // the three-digit "310", leaving the 2 to be consumed as the extra digit.
    int e = CBarCodeGS1DataInterpreter::FindEntry(chars, 4);
    ASSERT_GE(e, 0);
    EXPECT_STREQ(CBarCodeGS1DataInterpreter::GetEntry(e).ai, "310");
    // Only as many characters as remain are compared.
    EXPECT_EQ(CBarCodeGS1DataInterpreter::FindEntry(chars, 2), -1);
    int processor[] = {'7', '0', '3', '9'};
    e = CBarCodeGS1DataInterpreter::FindEntry(processor, 4);
    ASSERT_GE(e, 0);
    EXPECT_STREQ(CBarCodeGS1DataInterpreter::GetEntry(e).name, "Processor Approval");
}

TEST(GS1, ZintGS1_128SymbolSplitsIntoItsIdentifiers)
{
    if (!ZintAvailable())
        GTEST_SKIP() << "zint is not installed; the symbol fixtures need it";
    BarcodePattern pattern;
    std::string why;
    ASSERT_TRUE(ZintPattern(kZintGS1_128, "[01]12345678901231[3103]000750[21]SN-77[15]261231", &pattern, {}, &why))
        << why;
    RasterOptions o;
    o.pixelsPerModule = 2.5;
    // In pixels: bars grow by 0.4 of a 2.5 pixel module, about a sixth.
    o.gain = 0.4;
    CUIBarCode code128;
    ASSERT_TRUE(DecodeWith<CBarCodeCD128>(RasteriseBarcode(pattern, o), &code128));
    EXPECT_EQ(code128.type, kBarCode128);
    EXPECT_EQ(code128.checkRead, code128.checkComputed);
    // FNC1 starts the symbol and ends the variable serial number; the text
    // leaves both out and counts only what it holds.
    ASSERT_GT(code128.charCount, 0);
    EXPECT_EQ(code128.chars[0], F);
    int markers = 0;
    for (int i = 0; i < code128.charCount; ++i)
        markers += code128.chars[i] == F;
    EXPECT_EQ(markers, 2);
    // One literal per element: 16 + 10 + 7 + 8 = 41 characters, so with the two markers charCount
    // is 43.
    std::string plain = "0112345678901231" "3103000750" "21SN-77" "15261231";
    EXPECT_STREQ(code128.GetText(), plain.c_str());
    EXPECT_EQ(code128.GetTextLength(), static_cast<int>(plain.size()));
    EXPECT_EQ(code128.GetTextLength(), code128.charCount - markers);

    CUIBarCode data, text;
    CBarCodeGS1DataInterpreter dataInterpreter;
    CBarCodeGS1Interpreter textInterpreter;
    // The decoder's result goes in unchanged. The second FNC1 is what ends "SN-77"; without it the
    // following "15261231" could be taken as more of the serial number.
    ASSERT_TRUE(dataInterpreter.Interpret(code128, &data));
    ASSERT_TRUE(textInterpreter.Interpret(code128, &text));
    ASSERT_EQ(data.pairs.GetCount(), 4);
    EXPECT_STREQ(data.pairs[0].GetName(), "SSCC-14");
    EXPECT_STREQ(data.pairs[1].GetName(), "Product Net Weight (Kg)");
    // The 3 of "3103" is in neither the name nor the value, and the text below shows "(310)"
    // without it.
    EXPECT_STREQ(data.pairs[1].GetValue(), "000750");
    EXPECT_STREQ(data.pairs[2].GetName(), "Serial Number");
    EXPECT_STREQ(data.pairs[2].GetValue(), "SN-77");
    EXPECT_STREQ(data.pairs[3].GetName(), "Sell By Date");
    EXPECT_STREQ(text.GetText(), "(01)12345678901231(310)000750(21)SN-77(15)261231");
}

TEST(GS1, PlainCode128IsNoElementString)
{
    CUIBarCode source;
    // No identifier starts with "H", so the first lookup already fails.
    SetChars(&source, "HELLO");
    CUIBarCode target;
    CBarCodeGS1DataInterpreter interpreter;
    EXPECT_FALSE(interpreter.Interpret(source, &target));
    EXPECT_FALSE(target.valid);
}

} // namespace

// Code 39, Code 32 and PZN from zint symbols: the plain text as the symbol's
// own reading, the modulo-43 check over symbol values, the full ASCII reading
// offered beside it, and the pharmaceutical numbers with their check digits.
#include "measure/barcode/BarCodeCD39.h"
#include "support/BarCodeDecodeHelpers.h"

#include <gtest/gtest.h>

#include <string>

using namespace qvtest;

namespace {

// Takes the text by pointer and length, so the comparison relies on the length the decoder reports
// and not on a terminating zero.
std::string Text(CUIBarCode const& r)
{
    return std::string(r.GetText(), static_cast<std::size_t>(r.GetTextLength()));
}

// Searches the result's name/value pairs for the full ASCII entry. The marker returned when there
// is none lets a test state that no such reading was offered, which an empty string would leave
// ambiguous.
std::string FullASCII(CUIBarCode const& r)
{
    for (int i = 0; i < r.pairs.GetCount(); ++i)
        if (std::string(r.pairs[i].GetName()) == kBarCodeFullASCIIName)
            return r.pairs[i].GetValue();
    return "<none>";
}

// One symbol and the reading expected from it. `check` holds the printed character, such as 'W',
// not its modulo-43 value, and `text` leaves that character out.
struct Code39Case {
    char const* name;
    char const* data;
    std::vector<std::string> zintArgs;
    std::string text;
    int check;             // -1: none found
    std::string fullASCII; // "<none>" when it equals the text
};

class Code39Symbols : public ::testing::TestWithParam<Code39Case> {};

TEST_P(Code39Symbols, ReadsPlainTextCheckAndFullASCII)
{
    Code39Case const& c = GetParam();
    BarcodePattern pattern;
    // Only the first element of `zintArgs` is passed on, so a second option in a case would be
    // ignored without notice.
    QV_ZINT_PATTERN(kZintCode39, c.data, &pattern, c.zintArgs.empty() ? std::string() : c.zintArgs[0]);
    // A mirrored symbol presents its elements in reverse order, and the decoder has to give the
    // same text and check for both directions.
    for (bool mirror : {false, true}) {
        RasterOptions o = LinearOptions();
        o.mirror = mirror;
        CUIBarCode r;
        ASSERT_TRUE(DecodePatternWith<CBarCodeCD39>(pattern, o, &r)) << c.name << " mirror " << mirror;
        EXPECT_EQ(r.type, kBarCode39);
        EXPECT_TRUE(r.valid);
        EXPECT_EQ(Text(r), c.text);
        // Read and computed check agree in these cases, since a last character that does not match
        // is kept as data and both fields then stay -1.
        EXPECT_EQ(r.checkRead, c.check);
        EXPECT_EQ(r.checkComputed, c.check);
        EXPECT_EQ(FullASCII(r), c.fullASCII);
    }
}

// "CODE39" sums to 12 + 24 + 13 + 14 + 3 + 9 = 75 = 32 (mod 43), which is "W". The HIBC case asks
// zint for no check: its own last character "G" fits the sum 145 = 16 (mod 43), so it is taken off
// the text and reported as the check.
INSTANTIATE_TEST_SUITE_P(Zint, Code39Symbols,
    ::testing::Values(
        // 12 + 24 + 13 + 14 + 3 = 66 = 23 (mod 43) is "N", not "9": no check.
        Code39Case{"NoCheck", "CODE39", {}, "CODE39", -1, "<none>"},
        Code39Case{"WithCheck", "CODE39", {"--vers=1"}, "CODE39", 'W', "<none>"},
        // Shift pairs stay as printed; the full ASCII reading comes beside.
        Code39Case{"PlusPair", "A+BC", {}, "A+BC", -1, "AbC"},
        Code39Case{"DollarPair", "PRICE$B1", {}, "PRICE$B1", -1, "PRICE*1"},
        // The check is the sum of the symbol values, the "+" and "A" included.
        // 33 + 41 + 10 = 84 = 41 (mod 43): "+".
        Code39Case{"CheckAfterPair", "X+A", {"--vers=1"}, "X+A", '+', "Xa"},
        Code39Case{"LoneShiftAtEnd", "AB$", {}, "AB$", -1, "<none>"},
        // An HIBC text keeps its pairs and offers no full ASCII reading.
        Code39Case{"HIBCText", "+A123BJC5D6E71G", {}, "+A123BJC5D6E71", 'G', "<none>"}),
    [](auto const& info) { return std::string(info.param.name); });

// Nothing precedes the "0", so the sum is 0 and its check character is "0" as well. The only
// character therefore counts as the check and the text is left empty.
TEST(Code39, OneCharacterSymbolIsACheckCharacterAlone)
{
    BarcodePattern pattern;
    QV_ZINT_PATTERN(kZintCode39, "0", &pattern);
    CUIBarCode r;
    ASSERT_TRUE(DecodePatternWith<CBarCodeCD39>(pattern, LinearOptions(), &r));
    EXPECT_EQ(Text(r), "");
    EXPECT_EQ(r.checkRead, '0');
    EXPECT_EQ(r.checkComputed, '0');
}

TEST(Code39, WideElementsOfThreeModulesRead)
{
    // zint prints HIBC 39 with a 3:1 ratio; the 2-module reading still holds.
    BarcodePattern pattern;
    // The data has neither the leading "+" nor the check "G"; zint adds both, which is why they
    // show up in the expectations below.
    QV_ZINT_PATTERN(kZintHIBC39, "A123BJC5D6E71", &pattern);
    for (bool mirror : {false, true}) {
        RasterOptions o = LinearOptions(2.2, 0.3);
        o.mirror = mirror;
        CUIBarCode r;
        ASSERT_TRUE(DecodePatternWith<CBarCodeCD39>(pattern, o, &r)) << "mirror " << mirror;
        EXPECT_EQ(Text(r), "+A123BJC5D6E71");
        EXPECT_EQ(r.checkRead, 'G');
        // Measured as 3:1: the module is the narrow element.
        EXPECT_NEAR(r.meanModule, 2.2, 0.15);
        // The raster is drawn with a gain of +0.3, yet the result reports -0.3: the two use
        // opposite signs. The tolerance of 0.15 is tight enough to catch a flipped sign.
        EXPECT_NEAR(r.gain, -0.3, 0.15);
    }
}

TEST(Code39, FullASCIIPairsResolve)
{
    // Pairs that stand for control characters come out as "*", and pairs without a mapping stay as
    // they are. In "++A" the first "+" has no letter after it and is kept, then "+A" becomes "a".
    struct {
        char const* in;
        char const* out;
    } const cases[] = {
        {"+A", "a"}, {"$A", "*"}, {"+H", "h"}, {"/A", "!"}, {"/Z", ":"}, {"%V", "@"}, {"%W", "`"},
        {"%U", "*"}, {"%T", "*"}, {"/M", "/M"}, {"$1", "$1"}, {"A$", "A$"}, {"++A", "+a"},
    };
    for (auto const& c : cases) {
        char text[8] = {};
        std::string in = c.in;
        // `copy` writes no terminating zero, so the length goes in separately. The replacement is
        // done in place and the returned length is the only measure of the new text, which may be
        // shorter than the input.
        in.copy(text, in.size());
        int n = CBarCodeCD39::ApplyFullASCII(text, nullptr, static_cast<int>(in.size()));
        EXPECT_EQ(std::string(text, static_cast<std::size_t>(n)), c.out) << c.in;
    }
}

TEST(Code39, UnreadableSymbolsGiveNothing)
{
    BarcodePattern pattern;
    QV_ZINT_PATTERN(kZintCode39, "CODE39", &pattern);
    // A broken stop character.
    BarcodePattern broken = pattern;
    // The second module from the end is the narrow space before the last bar. Inking it fuses the
    // two final bars, so the stop character no longer has its nine elements.
    broken.rows[0][broken.width - 2] = 1;
    CUIBarCode r;
    EXPECT_FALSE(DecodePatternWith<CBarCodeCD39>(broken, LinearOptions(), &r));
    EXPECT_FALSE(r.valid);
    // An EAN-13 is no Code 39.
    BarcodePattern ean;
    ASSERT_TRUE(EncodeEAN13("590123412345", &ean));
    EXPECT_FALSE(DecodePatternWith<CBarCodeCD39>(ean, LinearOptions(), &r));
}

// ---------------------------------------------------------------------------
// Code 32

TEST(Code32, ReadsTheNumberAndItsCheckDigit)
{
    BarcodePattern pattern;
    // zint appends the check digit 8 and prints 123456788 as a base-32 number in Code 39
    // characters. The decoder has to turn that back into decimal and split off the last digit.
    QV_ZINT_PATTERN(kZintCode32, "12345678", &pattern);
    CUIBarCode r;
    ASSERT_TRUE(DecodePatternWith<CBarCodeCD32>(pattern, LinearOptions(), &r));
    EXPECT_EQ(r.type, kBarCode32);
    EXPECT_STREQ(GetBarCodePrefixText(r), "A");
    EXPECT_EQ(r.GetSymbolInt(kBarCodePrefixLengthOffset), 1);
    EXPECT_STREQ(GetBarCodeNumberText(r), "12345678");
    EXPECT_EQ(r.GetSymbolInt(kBarCodeNumberLengthOffset), 8);
    // 1 + (4 -> 4) + 3 + (8 -> 8) + 5 + (12 -> 3) + 7 + (16 -> 7) = 38.
    EXPECT_EQ(r.checkComputed, 8);
    EXPECT_EQ(r.checkRead, 8);
}

TEST(Code32, CheckDigitDoublesEverySecondDigit)
{
    EXPECT_EQ(CBarCodeCD32::CheckDigit("00000000"), 0);
    EXPECT_EQ(CBarCodeCD32::CheckDigit("12345678"), 8);
    // The doubled digits are the second, fourth, sixth and eighth. Each 9 becomes 18, whose digits
    // add to 9, so the sum is 36 and the check 6.
    EXPECT_EQ(CBarCodeCD32::CheckDigit("09090909"), (4 * 9) % 10); // 18 -> 9 each
}

// The value 1 is padded to nine digits, 000000001: eight zeros of number and the check digit 1.
// The computed check is 0, and the mismatch is reported without rejecting the symbol.
TEST(Code32, ValueOneHasEightZeros)
{
    BarcodePattern pattern;
    QV_ZINT_PATTERN(kZintCode39, "000001", &pattern);
    CUIBarCode r;
    ASSERT_TRUE(DecodePatternWith<CBarCodeCD32>(pattern, LinearOptions(), &r));
    EXPECT_STREQ(GetBarCodeNumberText(r), "00000000");
    EXPECT_EQ(r.checkRead, 1);
    EXPECT_EQ(r.checkComputed, 0);
}

TEST(Code32, RejectsForeignCharactersLengthsAndTenDigitValues)
{
    // "A" is not in the base-32 alphabet, and the next two have seven and five characters instead
    // of six. "Y00000" is 30 * 32^5 = 1006632960 and "ZZZZZZ" is 32^6 - 1 = 1073741823, both one
    // digit too long.
    for (char const* data : {"00A001", "0000001", "00001", "ZZZZZZ", "Y00000"}) {
        BarcodePattern pattern;
        QV_ZINT_PATTERN(kZintCode39, data, &pattern);
        CUIBarCode r;
        EXPECT_FALSE(DecodePatternWith<CBarCodeCD32>(pattern, LinearOptions(), &r)) << data;
    }
}

// ---------------------------------------------------------------------------
// PZN

struct PZNCase {
    char const* name;
    // Plain Code 39 lets a case spell out the leading "-" and the check digit itself, including a
    // wrong one; the PZN type leaves both to zint.
    int zintType;
    char const* data;
    char const* number;
    int checkRead;
    int checkComputed;
};

class PZNSymbols : public ::testing::TestWithParam<PZNCase> {};

TEST_P(PZNSymbols, ReadsNumberAndCheckDigit)
{
    PZNCase const& c = GetParam();
    BarcodePattern pattern;
    QV_ZINT_PATTERN(c.zintType, c.data, &pattern);
    CUIBarCode r;
    ASSERT_TRUE(DecodePatternWith<CBarCodePZN>(pattern, LinearOptions(), &r));
    EXPECT_EQ(r.type, kBarCodePZN);
    EXPECT_STREQ(GetBarCodePrefixText(r), "PZN-");
    EXPECT_STREQ(GetBarCodeNumberText(r), c.number);
    EXPECT_EQ(r.GetSymbolInt(kBarCodeNumberLengthOffset), static_cast<int>(std::string(c.number).size()));
    EXPECT_EQ(r.checkRead, c.checkRead);
    EXPECT_EQ(r.checkComputed, c.checkComputed);
}

// Six digits are weighted 2 to 7 and seven digits 1 to 7, so a leading 0 leaves the sum at 112. A
// wrong check digit still decodes, with 9 read beside 2 computed.
INSTANTIATE_TEST_SUITE_P(Symbols, PZNSymbols,
    ::testing::Values(
        // 1*2 + 2*3 + 3*4 + 4*5 + 5*6 + 6*7 = 112 = 2 (mod 11).
        PZNCase{"PZN7", kZintCode39, "-1234562", "123456", 2, 2},
        // A leading 0 weighs nothing.
        PZNCase{"LeadingZero", kZintCode39, "-01234562", "0123456", 2, 2},
        // Eight-digit PZN: weights 1 to 7, 1 + 4 + 9 + ... + 49 = 140 = 8.
        PZNCase{"PZN8", kZintPZN, "1234567", "1234567", 8, 8},
        PZNCase{"WrongCheckShown", kZintCode39, "-1234569", "123456", 9, 2}),
    [](auto const& info) { return std::string(info.param.name); });

TEST(PZN, RejectsMalformedTextsAndCheckTen)
{
    // 5 * 2 = 10: no check digit exists.
    for (char const* data : {"-5000000", "1234562", "-12345", "-1234567890", "-12A4562"}) {
        BarcodePattern pattern;
        QV_ZINT_PATTERN(kZintCode39, data, &pattern);
        CUIBarCode r;
        EXPECT_FALSE(DecodePatternWith<CBarCodePZN>(pattern, LinearOptions(), &r)) << data;
    }
}

} // namespace

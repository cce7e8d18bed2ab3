// Codabar, MSI and Pharmacode from zint symbols and from element patterns:
// start/stop characters and both wide-to-narrow ratios, the four MSI check
// digit kinds, and Pharmacode's narrow/wide bars in both reading orders.
#include "measure/barcode/BarCodeCodabar.h"
#include "measure/barcode/BarCodeMSI.h"
#include "measure/barcode/BarCodePharmacode.h"
#include "support/BarCodeDecodeHelpers.h"
#include "support/BarcodeSweep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace qvtest;

namespace {

// ---------------------------------------------------------------------------
// Codabar

RasterOptions CodabarOptions()
{
    return LinearOptions(2.6, 0.3);
}

std::string CodabarText(CUIBarCode const& r)
{
    return std::string(CBarCodeCodabar::GetText(r), static_cast<std::size_t>(CBarCodeCodabar::GetTextLength(r)));
}

struct CodabarCase {
    char const* name;
    char const* data;
    char start;
    char stop;
    std::string text;
};

class CodabarSymbols : public ::testing::TestWithParam<CodabarCase> {};

TEST_P(CodabarSymbols, ReadsStartStopAndData)
{
    CodabarCase const& c = GetParam();
    BarcodePattern pattern;
    QV_ZINT_PATTERN(kZintCodabar, c.data, &pattern);
    for (bool mirror : {false, true}) {
        RasterOptions o = CodabarOptions();
        o.mirror = mirror;
        CUIBarCode r;
        ASSERT_TRUE(DecodePatternWith<CBarCodeCodabar>(pattern, o, &r)) << c.name << " mirror " << mirror;
        EXPECT_EQ(r.type, kBarCodeCodabar);
        EXPECT_EQ(CBarCodeCodabar::GetStartChar(r), c.start);
        EXPECT_EQ(CBarCodeCodabar::GetStopChar(r), c.stop);
        EXPECT_EQ(CodabarText(r), c.text);
        EXPECT_EQ(r.checkRead, -1);
    }
}

INSTANTIATE_TEST_SUITE_P(Zint, CodabarSymbols,
    ::testing::Values(CodabarCase{"Digits", "A1234567890B", 'A', 'B', "1234567890"},
        CodabarCase{"Punctuation", "C-$:/.+D", 'C', 'D', "-$:/.+"}),
    [](auto const& info) { return std::string(info.param.name); });

// The elements of a Codabar character written n/w, bar first.
std::vector<int> CodabarRuns(std::string const& chars, int wide)
{
    static char const kChars[] = "0123456789-$:/.+ABCD";
    static char const* const kPatterns[] = {"nnnnnww", "nnnnwwn", "nnnwnnw", "wwnnnnn", "nnwnnwn", "wnnnnwn",
        "nwnnnnw", "nwnnwnn", "nwwnnnn", "wnnwnnn", "nnnwwnn", "nnwwnnn", "wnnnwnw", "wnwnnnw", "wnwnwnn",
        "nnwnwnw", "nnwwnwn", "nwnwnnw", "nnnwnww", "nnnwwwn"};
    std::vector<int> runs;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        int k = static_cast<int>(std::string(kChars).find(chars[i]));
        for (int e = 0; e < 7; ++e)
            runs.push_back(kPatterns[k][e] == 'w' ? wide : 1);
        if (i + 1 < chars.size())
            runs.push_back(1); // the gap
    }
    return runs;
}

TEST(Codabar, EmptySymbolAndStartStopCharactersAsData)
{
    CUIBarCode r;
    ASSERT_TRUE(DecodePatternWith<CBarCodeCodabar>(PatternFromRuns(CodabarRuns("AB", 2)), CodabarOptions(), &r));
    EXPECT_EQ(CodabarText(r), "");
    EXPECT_EQ(CBarCodeCodabar::GetStartChar(r), 'A');
    EXPECT_EQ(CBarCodeCodabar::GetStopChar(r), 'B');
    ASSERT_TRUE(DecodePatternWith<CBarCodeCodabar>(PatternFromRuns(CodabarRuns("DA1C", 2)), CodabarOptions(), &r));
    EXPECT_EQ(CodabarText(r), "A1");
}

TEST(Codabar, ReadsARatioOfThreeWithTheWideThreeTables)
{
    BarcodePattern pattern = PatternFromRuns(CodabarRuns("B0-9.+C", 3));
    CBarCodeRaw raw;
    BarcodeImage image = RasteriseBarcode(pattern, LinearOptions(3.0, 0.3));
    ASSERT_TRUE(raw.Read(image.Data(), image.width, image.height, image.MiddleLine()));
    CBarCodeCodabar decoder(&raw);
    CUIBarCode r;
    ASSERT_TRUE(decoder.Decode(600, &r));
    EXPECT_TRUE(decoder.WideIsThree());
    EXPECT_EQ(CBarCodeCodabar::GetStartChar(r), 'B');
    EXPECT_EQ(CBarCodeCodabar::GetStopChar(r), 'C');
    EXPECT_EQ(CodabarText(r), "0-9.+");

    // The same decoder object on a 2:1 symbol sets the flag back.
    BarcodePattern two = PatternFromRuns(CodabarRuns("B0-9.+C", 2));
    BarcodeImage image2 = RasteriseBarcode(two, LinearOptions(3.0, 0.3));
    CBarCodeRaw raw2;
    ASSERT_TRUE(raw2.Read(image2.Data(), image2.width, image2.height, image2.MiddleLine()));
    CBarCodeCodabar decoder2(&raw2);
    ASSERT_TRUE(decoder2.Decode(600, &r));
    EXPECT_FALSE(decoder2.WideIsThree());
    EXPECT_EQ(CodabarText(r), "0-9.+");
}

TEST(Codabar, ReadsUnderAThirdOfAModuleOfGainEitherWay)
{
    // Bars spread or thinned by a third of a module make wide spaces look
    // four modules wide and narrow bars two: narrow and wide are told apart
    // by the symbol's own bars and spaces, and the ratio (2, 2.5 or 3)
    // measured picks the table.
    for (int wideHalves : {4, 5, 6}) {
        // Narrow elements of two half modules, wide ones of wideHalves.
        std::vector<int> runs = CodabarRuns("C0123456789-$D", 2);
        for (int& r : runs)
            r = r == 2 ? wideHalves : 2;
        BarcodePattern pattern = PatternFromRuns(runs);
        for (double module : {2.6, 3.0, 4.4})
            for (double share : {-1.0 / 3, 1.0 / 3}) {
                RasterOptions o = LinearOptions(module / 2, share * module);
                CUIBarCode r;
                ASSERT_TRUE(DecodePatternWith<CBarCodeCodabar>(pattern, o, &r))
                    << wideHalves << " half modules wide at " << module << " px, gain " << o.gain;
                EXPECT_EQ(CodabarText(r), "0123456789-$");
                EXPECT_EQ(CBarCodeCodabar::GetStartChar(r), 'C');
                EXPECT_EQ(CBarCodeCodabar::GetStopChar(r), 'D');
            }
    }
}

TEST(Codabar, RejectsMissingGuardsAndUnknownCharacters)
{
    CUIBarCode r;
    // Data characters where the stop should be.
    EXPECT_FALSE(DecodePatternWith<CBarCodeCodabar>(PatternFromRuns(CodabarRuns("A123", 2)), CodabarOptions(), &r));
    // A character of four wide elements between valid guards.
    std::vector<int> runs = CodabarRuns("A", 2);
    runs.push_back(1);
    for (int w : {2, 2, 2, 2, 1, 1, 1})
        runs.push_back(w);
    runs.push_back(1);
    std::vector<int> stop = CodabarRuns("B", 2);
    runs.insert(runs.end(), stop.begin(), stop.end());
    EXPECT_FALSE(DecodePatternWith<CBarCodeCodabar>(PatternFromRuns(runs), CodabarOptions(), &r));
}

// ---------------------------------------------------------------------------
// MSI

std::string MSIDigits(CUIBarCode const& r)
{
    std::string s;
    for (int i = 0; i < r.GetTextLength(); ++i)
        s += static_cast<char>('0' + r.GetText()[i]);
    return s;
}

struct MSICase {
    char const* name;
    char const* data;
    char const* zintCheck; // zint's --vers, or nothing
    std::string digits;
    int check;
    int secondCheck;
};

class MSISymbols : public ::testing::TestWithParam<MSICase> {};

TEST_P(MSISymbols, ReadsDigitsAndCheckDigits)
{
    MSICase const& c = GetParam();
    BarcodePattern pattern;
    if (*c.zintCheck != 0)
        QV_ZINT_PATTERN(kZintMSI, c.data, &pattern, c.zintCheck);
    else
        QV_ZINT_PATTERN(kZintMSI, c.data, &pattern);
    CUIBarCode r;
    ASSERT_TRUE(DecodePatternWith<CBarCodeMSI>(pattern, LinearOptions(), &r));
    EXPECT_EQ(r.type, kBarCodeMSI);
    EXPECT_EQ(MSIDigits(r), c.digits);
    EXPECT_EQ(r.checkRead, c.check);
    EXPECT_EQ(r.checkComputed, c.check);
    EXPECT_EQ(r.secondCheckRead, c.secondCheck);
    EXPECT_EQ(r.secondCheckComputed, c.secondCheck);
}

INSTANTIATE_TEST_SUITE_P(Zint, MSISymbols,
    ::testing::Values(
        // 4 is no check of 1, 2, 3 (mod 10 gives 0, Luhn 2, both mod 11 6).
        MSICase{"NoCheck", "1234", "", "1234", -1, -1},
        // 24 doubled is 48 (12), plus 1 + 3: 16, check 4.
        MSICase{"Mod10", "1234", "--vers=1", "1234", 4, -1},
        // 80523 gives 4, then 805234 gives 2: the last digit is the second one
        // the encoder added.
        MSICase{"Mod10Mod10", "80523", "--vers=2", "80523", 2, 4},
        // 4*2 + 3*3 + 2*4 + 1*5 = 30: 11 - 8 = 3, and 3 is no mod-10 check.
        MSICase{"Mod11Weights7", "1234", "--vers=3", "1234", 3, -1},
        // 8*2 + 7*3 + ... + 1*9 = 156: 11 - 2 = 9 (weights 2 to 7 give 5).
        MSICase{"Mod11Weights9", "12345678", "--vers=5", "12345678", 9, -1},
        // 1234 gets 3 (mod 11), then 12343 gets 0 (mod 10).
        MSICase{"Mod11Mod10", "1234", "--vers=4", "1234", 0, 3},
        MSICase{"ZeroAlone", "0", "", "", 0, -1}),
    [](auto const& info) { return std::string(info.param.name); });

TEST(MSI, CheckDigitFunctions)
{
    unsigned char const d[] = {1, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(CBarCodeMSI::CheckMod10(d, 4), 4);
    EXPECT_EQ(CBarCodeMSI::CheckMod10(d, 3), 0);
    EXPECT_EQ(CBarCodeMSI::CheckMod10Luhn(d, 3), 2);
    // Luhn equals the plain form for an even digit count.
    EXPECT_EQ(CBarCodeMSI::CheckMod10Luhn(d, 4), CBarCodeMSI::CheckMod10(d, 4));
    EXPECT_EQ(CBarCodeMSI::CheckMod11Weights7(d, 3), 6);
    EXPECT_EQ(CBarCodeMSI::CheckMod11Weights9(d, 3), 6);
    // Seven digits: the weights wrap after 7 but not after 9.
    // 7*2 + 6*3 + 5*4 + 4*5 + 3*6 + 2*7 + 1*2 = 106; 7*2 + ... + 1*8 = 112.
    EXPECT_EQ(CBarCodeMSI::CheckMod11Weights7(d, 7), (11 - 106 % 11) % 11);
    EXPECT_EQ(CBarCodeMSI::CheckMod11Weights9(d, 7), (11 - 112 % 11) % 11);
}

TEST(MSI, RejectsBrokenGuards)
{
    BarcodePattern pattern;
    QV_ZINT_PATTERN(kZintMSI, "1234", &pattern);
    BarcodePattern broken = pattern;
    broken.rows[0][2] = 1; // the start's space closed
    CUIBarCode r;
    EXPECT_FALSE(DecodePatternWith<CBarCodeMSI>(broken, LinearOptions(), &r));
}

// ---------------------------------------------------------------------------
// Pharmacode

struct PharmaCase {
    int value;
    int reverseValue; // -1: the symbol does not decode
};

class PharmacodeSymbols : public ::testing::TestWithParam<PharmaCase> {};

TEST_P(PharmacodeSymbols, ReadsBothOrders)
{
    PharmaCase const& c = GetParam();
    BarcodePattern pattern;
    QV_ZINT_PATTERN(kZintPharmacode, std::to_string(c.value), &pattern);
    CUIBarCode r;
    bool ok = DecodePatternWith<CBarCodePharmacode>(pattern, LinearOptions(2.2, 0.3), &r);
    ASSERT_EQ(ok, c.reverseValue >= 0) << c.value;
    if (!ok)
        return;
    EXPECT_EQ(r.type, kBarCodePharmacode);
    EXPECT_EQ(CBarCodePharmacode::GetValue(r), c.value);
    EXPECT_EQ(CBarCodePharmacode::GetReverseValue(r), c.reverseValue);
}

INSTANTIATE_TEST_SUITE_P(Zint, PharmacodeSymbols,
    ::testing::Values(PharmaCase{9, 9},   // narrow, wide, narrow
        PharmaCase{11, 8},                // wide, narrow, narrow
        PharmaCase{1234, 1835},           // ten bars, wide and narrow mixed
        PharmaCase{131070, -1},           // sixteen wide bars only
        PharmaCase{7, -1},                // three narrow bars only
        PharmaCase{3, -1}));              // two bars: too short

TEST(Pharmacode, NeedsAQuietZoneAsWideAsItsWidestBar)
{
    // Narrow, wide, narrow (value 9): bars of 1 and 3 modules, spaces of 2,
    // drawn at 3 px a module without gain: the wide bar is 9 px. The quiet
    // zones are the margins; none at all puts the first bar at the edge.
    BarcodePattern pattern = PatternFromRuns({1, 2, 3, 2, 1});
    struct Case {
        int left, right;
        bool reads;
    } const cases[] = {{30, 30, true}, {9, 9, true}, {8, 30, false}, {30, 8, false}, {0, 30, false}, {3, 3, false}};
    for (Case const& c : cases) {
        RasterOptions o;
        o.pixelsPerModule = 3;
        o.marginLeft = c.left;
        o.marginRight = c.right;
        CUIBarCode r;
        bool ok = DecodePatternWith<CBarCodePharmacode>(pattern, o, &r);
        EXPECT_EQ(ok, c.reads) << "quiet zones " << c.left << " and " << c.right << " px";
        if (ok) {
            EXPECT_EQ(CBarCodePharmacode::GetValue(r), 9);
        }
    }
}

TEST(Pharmacode, WideMarginChangesNothing)
{
    BarcodePattern pattern;
    QV_ZINT_PATTERN(kZintPharmacode, "11", &pattern);
    RasterOptions o = LinearOptions(2.2, 0.3);
    o.marginRight = 90;
    CUIBarCode r;
    ASSERT_TRUE(DecodePatternWith<CBarCodePharmacode>(pattern, o, &r));
    EXPECT_EQ(CBarCodePharmacode::GetValue(r), 11);
    EXPECT_EQ(CBarCodePharmacode::GetReverseValue(r), 8);
}

TEST(Pharmacode, BarsMustRunFourTimesTheNarrowBarTall)
{
    // Narrow, wide, narrow (value 9) with whole-pixel top and bottom edges:
    // the bars are `lines` tall. The narrow bar is the module plus the gain;
    // the symbol needs at least four of its widths in height.
    struct Case {
        double ppm, gain;
        int lines;
    } const cases[] = {{3, 0, 40}, {3, 0, 12}, {3, 0, 11}, {3, 0, 3}, {3, 0.9, 16}, {3, 0.9, 15}, {2.2, -0.4, 8},
        {2.2, -0.4, 7}};
    BarcodePattern pattern = PatternFromRuns({1, 2, 3, 2, 1});
    for (Case const& c : cases) {
        RasterOptions o;
        o.pixelsPerModule = c.ppm;
        o.gain = c.gain;
        o.marginLeft = o.marginRight = 30;
        o.marginTop = o.marginBottom = 6;
        o.moduleHeight = c.lines;
        bool const tall = c.lines >= std::ceil(4 * (c.ppm + c.gain) - 1e-9);
        CUIBarCode r;
        EXPECT_EQ(DecodePatternWith<CBarCodePharmacode>(pattern, o, &r), tall)
            << c.ppm << " px, gain " << c.gain << ", " << c.lines << " lines";
        if (tall) {
            EXPECT_EQ(CBarCodePharmacode::GetValue(r), 9);
        }
    }
}

TEST(Pharmacode, BarsMustStandOnTheSameLines)
{
    // Three bars each 25 lines tall, narrow, wide, narrow at 3 px a module,
    // but staggered: all three stand together on five lines only, which are
    // a row of runs that spells the value 9 by itself.
    BarcodeImage image = BlankImage(100, 60);
    FillInk(&image, 30, 5, 33, 30);
    FillInk(&image, 39, 15, 48, 40);
    FillInk(&image, 54, 25, 57, 50);
    CUIBarCode r;
    EXPECT_FALSE(DecodeImageWith<CBarCodePharmacode>(image, &r));
    // Level, the same bars read.
    BarcodeImage level = BlankImage(100, 60);
    FillInk(&level, 30, 5, 33, 30);
    FillInk(&level, 39, 5, 48, 30);
    FillInk(&level, 54, 5, 57, 30);
    ASSERT_TRUE(DecodeImageWith<CBarCodePharmacode>(level, &r));
    EXPECT_EQ(CBarCodePharmacode::GetValue(r), 9);
}

TEST(Pharmacode, ModuleRowsOfADataMatrixAreNone)
{
    // A row of square modules with paper around it has narrow and wide
    // runs like a Pharmacode, but is one module tall. Modules of 4.3 px on
    // rows of 4 lines, and the thin and thick ink of the sweep at 2.6 and
    // 3 px.
    BarcodePattern lot, small;
    QV_ZINT_PATTERN(kZintDataMatrix, "Lot 42", &lot);
    QV_ZINT_PATTERN(kZintDataMatrix, "0FDub", &small);
    CUIBarCode r;
    EXPECT_FALSE(DecodePatternWith<CBarCodePharmacode>(lot, MatrixOptions(), &r));
    for (BarcodePattern const* pattern : {&lot, &small})
        for (double ppm : {2.6, 3.0})
            for (double gain : kSweepGains)
                for (double offset : {0.0, 0.5}) {
                    BarcodeImage image = RenderMatrixCell(*pattern, ppm, gain, offset, 0.5 - offset / 2);
                    EXPECT_FALSE(DecodeImageWith<CBarCodePharmacode>(image, &r))
                        << ppm << " px, gain " << gain << ", offset " << offset << ": value "
                        << CBarCodePharmacode::GetValue(r);
                }
}

} // namespace

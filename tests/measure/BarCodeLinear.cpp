// Linear symbologies end to end: symbols made by zint, rendered at print-like
// module sizes with grey edges and bar-width gain, read by every decoder.
#include "BarCodeTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qvtest;

namespace {

struct SymbolCase {
    char const* name;
    int zintType;
    char const* data;
    std::vector<std::string> zintArgs;
    // What each decoder that reads the symbol must report; no other decoder
    // may report anything.
    std::map<int, std::string> expected;
    // Whether the check read equals the check computed for every result.
    bool checkMatches;
    // Whether the fitted gain and module width are compared with the drawing.
    bool geometry;
};

std::vector<SymbolCase> const& SymbolCases()
{
    static std::vector<SymbolCase> const cases = {
        {"EAN13", kZintEAN, "590123412345", {}, {{kBarCodeEAN13, kSampleEAN13}}, true, true},
        {"UPCA", kZintUPCA, "01234567890", {},
            {{kBarCodeUPCA, "0012345678905"}, {kBarCodeEAN13, "0012345678905"}}, true, true},
        {"JAN", kZintEAN, "490123456789", {},
            {{kBarCodeJAN, "4901234567894"}, {kBarCodeEAN13, "4901234567894"}}, true, true},
        {"ISBN", kZintISBN, "9781234567897", {},
            {{kBarCodeISBN, "9781234567897"}, {kBarCodeEAN13, "9781234567897"}}, true, true},
        {"EAN8", kZintEAN, "1234567", {}, {{kBarCodeEAN8, "12345670"}}, true, true},
        {"UPCE_d6_6", kZintUPCE, "0123456", {}, {{kBarCodeUPCE, "01234565"}}, true, true},
        {"UPCE_d6_3", kZintUPCE, "0123453", {}, {{kBarCodeUPCE, "01234531"}}, true, true},
        {"UPCE_system1", kZintUPCE, "1123456", {}, {{kBarCodeUPCE, "11234562"}}, true, true},
        {"ITF14", kZintITF14, "1234567890123", {},
            {{kBarCodeITF14, "12345678901231"}, {kBarCodeInt25, "1234567890123"}}, true, true},
        {"ITF16", kZintInterleaved25, "0123456789012345", {},
            {{kBarCodeITF16, "0123456789012345"}, {kBarCodeInt25, "0123456789012345"}}, false, true},
        {"Int25_check", kZintInterleaved25, "1234567", {"--vers=1"}, {{kBarCodeInt25, "1234567"}}, true, true},
        {"Int25_nocheck", kZintInterleaved25, "12345678", {}, {{kBarCodeInt25, "12345678"}}, false, true},
        {"Std25_check", kZintStandard25, "12345670", {}, {{kBarCodeStd25, "1234567"}}, true, true},
        // The last digit is no check digit: it is data, not dropped.
        {"Std25_nocheck", kZintStandard25, "12345678", {}, {{kBarCodeStd25, "12345678"}}, false, true},
        {"Code128_B", kZintCode128, "AB12", {}, {{kBarCode128, "AB12"}}, true, true},
        {"Code128_C", kZintCode128, "123456", {}, {{kBarCode128, "123456"}}, true, true},
        {"Code128_mixed", kZintCode128, "Lot 42/abc-9999", {}, {{kBarCode128, "Lot 42/abc-9999"}}, true, true},
        {"Code128_shift", kZintCode128, "ab\\x01cd", {"--esc"}, {{kBarCode128, "ab\x01" "cd"}}, true, true},
        {"Code128_latin1", kZintCode128, "A\xC3\xA9z", {}, {{kBarCode128, "A\xC3\xA9z"}}, true, true},
        {"GS1_128", kZintGS1_128, "[01]12345678901231[17]250101[10]AB123", {},
            {{kBarCode128, "0112345678901231172501011" "0AB123"}}, true, true},
    };
    return cases;
}

struct RenderCase {
    double ppm;
    double gainShare; // gain as a share of the module
    bool mirror;
};

std::vector<RenderCase> RenderCases()
{
    std::vector<RenderCase> r;
    for (double ppm : {2.0, 2.5, 3.0, 4.25, 6.0, 8.0})
        for (double gain : {0.0, 0.15, -0.15})
            for (bool mirror : {false, true})
                r.push_back({ppm, gain, mirror});
    return r;
}

class LinearSymbol : public ::testing::TestWithParam<SymbolCase> {
protected:
    void SetUp() override
    {
        if (!ZintAvailable())
            GTEST_SKIP() << "zint is not installed; the symbol fixtures need it";
        std::string why;
        ASSERT_TRUE(ZintPattern(GetParam().zintType, GetParam().data, &pattern, GetParam().zintArgs, &why)) << why;
    }
    BarcodePattern pattern;
};

TEST_P(LinearSymbol, DecodesAtPrintSizesWithGainInBothDirections)
{
    SymbolCase const& c = GetParam();
    for (RenderCase const& rc : RenderCases()) {
        RasterOptions o;
        o.pixelsPerModule = rc.ppm;
        o.gain = rc.gainShare * rc.ppm;
        o.mirror = rc.mirror;
        o.offset = 0.37;
        o.marginTop = 5.5; // grey top and bottom lines, as a real edge gives
        BarcodeImage image = RasteriseBarcode(pattern, o);
        double const resolution = 600;
        auto found = DecodeAll(image, resolution);
        SCOPED_TRACE(::testing::Message() << "ppm " << rc.ppm << " gain " << o.gain << " mirror " << rc.mirror
                                          << " found: " << TypesOf(found));
        EXPECT_EQ(found.size(), c.expected.size());
        for (auto const& [type, content] : c.expected) {
            if (found.count(type) != 1) {
                ADD_FAILURE() << GetBarCodeTypeName(type) << " not found";
                continue;
            }
            DecodedSymbol const& s = found[type];
            EXPECT_EQ(s.content, content) << GetBarCodeTypeName(type);
            if (c.checkMatches) {
                EXPECT_EQ(s.checkRead, s.checkComputed) << GetBarCodeTypeName(type);
                EXPECT_NE(s.checkRead, -1);
            }
            if (c.geometry) {
                // Bars printed wider by g come out as a gain of about -g.
                EXPECT_NEAR(s.gain, -o.gain, 0.12 + 0.03 * rc.ppm);
                EXPECT_NEAR(s.meanModule, rc.ppm, 0.06 * rc.ppm);
                EXPECT_NEAR(s.magnification, rc.ppm / resolution / 0.013 * 100, 4);
            }
        }
    }
}

TEST_P(LinearSymbol, ErasedBarGivesNoResult)
{
    // Erase one bar in the middle of the symbol: no decoder may report it.
    std::vector<unsigned char>& row = pattern.rows[0];
    int mid = pattern.width / 2;
    while (mid < pattern.width && !row[mid])
        ++mid;
    while (mid > 0 && row[mid - 1])
        --mid;
    for (int i = mid; i < pattern.width && row[i]; ++i)
        row[i] = 0;
    for (double ppm : {2.0, 3.5, 6.0}) {
        RasterOptions o;
        o.pixelsPerModule = ppm;
        BarcodeImage image = RasteriseBarcode(pattern, o);
        auto found = DecodeAll(image);
        EXPECT_TRUE(found.empty()) << "ppm " << ppm << ": " << TypesOf(found);
    }
}

INSTANTIATE_TEST_SUITE_P(Zint, LinearSymbol, ::testing::ValuesIn(SymbolCases()),
    [](auto const& info) { return std::string(info.param.name); });

// Takes the modules [from, to) of `donor` into `symbol`.
void Splice(BarcodePattern* symbol, BarcodePattern const& donor, int from, int to)
{
    for (int i = from; i < to; ++i)
        symbol->rows[0][i] = donor.rows[0][i];
}

struct WrongCheckCase {
    char const* name;
    int zintType;
    char const* data;
    char const* donorData; // same length, another check character
    int checkFrom;         // modules of the check character, from the end
    int checkTo;
    int type;
};

class WrongCheck : public ::testing::TestWithParam<WrongCheckCase> {};

TEST_P(WrongCheck, IsReportedBesideTheComputedOne)
{
    if (!ZintAvailable())
        GTEST_SKIP() << "zint is not installed; the symbol fixtures need it";
    WrongCheckCase const& c = GetParam();
    BarcodePattern symbol, donor;
    ASSERT_TRUE(ZintPattern(c.zintType, c.data, &symbol));
    ASSERT_TRUE(ZintPattern(c.zintType, c.donorData, &donor));
    ASSERT_EQ(symbol.width, donor.width);
    Splice(&symbol, donor, symbol.width - c.checkFrom, symbol.width - c.checkTo);
    RasterOptions o;
    o.pixelsPerModule = 3;
    auto found = DecodeAll(RasteriseBarcode(symbol, o));
    ASSERT_EQ(found.count(c.type), 1u) << TypesOf(found);
    EXPECT_NE(found[c.type].checkRead, found[c.type].checkComputed);
    EXPECT_NE(found[c.type].checkRead, -1);
}

INSTANTIATE_TEST_SUITE_P(Zint, WrongCheck,
    ::testing::Values(
        // EAN-13: the check digit is the last right-hand character before the
        // three-module end guard; take it from a symbol of another check.
        WrongCheckCase{"EAN13", kZintEAN, "590123412345", "590123412346", 10, 3, kBarCodeEAN13},
        // Code 128: the check character is the 11 modules before the 13-module stop.
        WrongCheckCase{"Code128", kZintCode128, "AB12", "AC12", 24, 13, kBarCode128}),
    [](auto const& info) { return std::string(info.param.name); });

TEST(LinearSymbol, BlankMarginAboveTheBarsStillDecodes)
{
    // The topmost group of identical lines is blank paper, taller than the bars.
    BarcodePattern pattern = SampleEAN13();
    RasterOptions o;
    o.pixelsPerModule = 3;
    o.marginTop = 60;
    o.marginBottom = 2;
    o.moduleHeight = 30;
    auto found = DecodeAll(RasteriseBarcode(pattern, o));
    ASSERT_EQ(found.count(kBarCodeEAN13), 1u);
    EXPECT_EQ(found[kBarCodeEAN13].content, kSampleEAN13);
}

TEST(LinearSymbol, EveryLineDifferentIsReadFromTheMiddleLine)
{
    // Odd lines shifted by a pixel: no two neighbours are equal, so the
    // middle line is read alone.
    BarcodePattern pattern = SampleEAN13();
    RasterOptions o;
    o.pixelsPerModule = 3;
    o.marginTop = 0;
    o.marginBottom = 0;
    o.moduleHeight = 21;
    BarcodeImage image = RasteriseBarcode(pattern, o);
    BarcodeImage shifted = image;
    for (int y = 1; y < image.height; y += 2)
        for (int x = 1; x < image.width; ++x)
            shifted.Line(y)[x] = image.Line(y)[x - 1];
    auto found = DecodeAll(shifted);
    ASSERT_EQ(found.count(kBarCodeEAN13), 1u);
    EXPECT_EQ(found[kBarCodeEAN13].content, kSampleEAN13);
}

TEST(LinearSymbol, SymbolsStackedInOneRectangleAreAllFound)
{
    // Each decoder tries every row until it succeeds, so symbols of different
    // families above each other in one rectangle are all read.
    BarcodePattern ean, itf;
    ASSERT_TRUE(EncodeEAN13("400638133393", &ean));
    ASSERT_TRUE(EncodeInterleaved25("12345678", &itf));
    RasterOptions o;
    o.pixelsPerModule = 3;
    o.moduleHeight = 20;
    int w1, h1, w2, h2;
    RasterSize(ean, o, &w1, &h1);
    RasterSize(itf, o, &w2, &h2);
    BarcodeImage image;
    image.width = std::max(w1, w2);
    image.height = h1 + h2;
    image.pixels.assign(static_cast<std::size_t>(image.width) * image.height, 0);
    o.marginRight = 0;
    DrawBarcode(&image, 0, 0, ean, o);
    DrawBarcode(&image, 0, h1, itf, o);
    auto found = DecodeAll(image);
    ASSERT_EQ(found.count(kBarCodeEAN13), 1u) << TypesOf(found);
    ASSERT_EQ(found.count(kBarCodeInt25), 1u) << TypesOf(found);
    EXPECT_EQ(found[kBarCodeEAN13].content, "4006381333931");
    EXPECT_EQ(found[kBarCodeInt25].content, "12345678");
}

} // namespace

namespace {

TEST(LinearSymbol, EvenParityFirstLeftCharacterIsNoEAN13)
{
    // The first left-hand digit (9) of the sample drawn from the even set.
    BarcodePattern pattern = SampleEAN13();
    std::string bits = pattern.Bits();
    ASSERT_EQ(bits.substr(3, 7), "0001011");
    bits.replace(3, 7, "0010111");
    RasterOptions o;
    o.pixelsPerModule = 3;
    auto found = DecodeAll(RasteriseBarcode(PatternFromBits(bits), o));
    EXPECT_TRUE(found.empty()) << TypesOf(found);
}

} // namespace

namespace {

// The GS1 check digit of the eleven digits of a UPC-A number: weight 3 on the
// first digit and on every second one after it.
int UPCACheck(std::string const& digits)
{
    int s = 0;
    for (std::size_t i = 0; i < digits.size(); ++i)
        s += (digits[i] - '0') * (i % 2 == 0 ? 3 : 1);
    return (10 - s % 10) % 10;
}

TEST(UPCE, CheckDigitIsThatOfTheExpandedNumber)
{
    if (!ZintAvailable())
        GTEST_SKIP() << "zint is not installed; the symbol fixtures need it";
    // The number system and six digits, and the UPC-A number they stand for
    // (number system, five manufacturer digits, five product digits). Sixth
    // digit 0 to 2: it is the manufacturer's third digit, the product
    // number the encoded third to fifth; 4: four manufacturer digits and
    // one product digit.
    struct Case {
        char const* data;
        char const* expanded;
    } const cases[] = {
        {"0123450", "01200000345"},
        {"0123451", "01210000345"},
        {"0123452", "01220000345"},
        {"0123454", "01234000005"},
        {"1987654", "19876000005"},
    };
    for (Case const& c : cases) {
        BarcodePattern pattern;
        ASSERT_TRUE(ZintPattern(kZintUPCE, c.data, &pattern));
        RasterOptions o;
        o.pixelsPerModule = 3;
        CUIBarCode r;
        ASSERT_TRUE(DecodeWith<CBarCodeUPCE6>(RasteriseBarcode(pattern, o), &r)) << c.data;
        int const check = UPCACheck(c.expanded);
        // zint prints the check digit it computes itself: the one read.
        EXPECT_EQ(r.checkRead, check) << c.data;
        EXPECT_EQ(r.checkComputed, check) << c.data;
        EXPECT_EQ(ResultContent(r), std::string(c.data) + static_cast<char>('0' + check));
    }
}

} // namespace

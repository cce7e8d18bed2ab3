// DataMatrix ECC200 from zint symbols: every encodation mode, the single-
// region square and rectangular sizes, GS1 data, Reed-Solomon correction of
// damaged modules, and the rejections (larger symbols, turned or mirrored
// symbols, no blank row above). Mode rules and output bounds are checked on
// codeword sequences directly.
#include "measure/barcode/BarCodeDataMatrix.h"
#include "measure/barcode/BarCodeGS1.h"
#include "support/BarCodeDecodeHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

using namespace qvtest;

namespace {

std::string Text(CUIBarCode const& r)
{
    return std::string(r.GetText(), static_cast<std::size_t>(r.GetTextLength()));
}

std::vector<int> Chars(CUIBarCode const& r)
{
    return std::vector<int>(r.chars, r.chars + r.charCount);
}

bool DecodeMatrix(BarcodePattern const& pattern, CUIBarCode* result, RasterOptions const& o = MatrixOptions())
{
    return DecodePatternWith<CBarCodeDataMatrix>(pattern, o, result);
}

struct SymbolCase {
    char const* name;
    char const* data;
    std::vector<std::string> zintArgs;
    int size;              // symbol columns, edges included
    std::string text;      // UTF-8
    int firstCodeword;     // the latch zint chose, or the first data codeword
};

class DataMatrixSymbols : public ::testing::TestWithParam<SymbolCase> {};

TEST_P(DataMatrixSymbols, DecodesEveryModeAndSize)
{
    SymbolCase const& c = GetParam();
    BarcodePattern pattern;
    if (!ZintAvailable())
        GTEST_SKIP() << "zint is not installed; the symbol fixtures need it";
    std::string why;
    ASSERT_TRUE(ZintPattern(kZintDataMatrix, c.data, &pattern, c.zintArgs, &why)) << why;
    ASSERT_EQ(pattern.width, c.size);
    for (double ppm : {3.0, 4.3}) {
        BarcodeImage image = RasteriseBarcode(pattern, MatrixOptions(ppm, 0.3));
        CBarCodeRaw raw;
        ASSERT_TRUE(raw.Read(image.Data(), image.width, image.height, image.MiddleLine()));
        CBarCodeDataMatrix decoder(&raw);
        CUIBarCode r;
        ASSERT_TRUE(decoder.Decode(600, &r)) << c.name << " at " << ppm;
        EXPECT_TRUE(r.valid);
        EXPECT_EQ(r.type, kBarCodeDataMatrix);
        EXPECT_EQ(Text(r), c.text);
        EXPECT_EQ(decoder.GetCodewords()[0], c.firstCodeword);
        EXPECT_EQ(r.checkRead, -1);
        // The module width comes from the top timing edge.
        EXPECT_NEAR(r.meanModule, ppm, 0.1);
    }
}

INSTANTIATE_TEST_SUITE_P(Zint, DataMatrixSymbols,
    ::testing::Values(
        // The data codewords are the digit pairs 142, 164 and 186.
        SymbolCase{"AsciiDigits10x10", "123456", {}, 10, "123456", 142},
        SymbolCase{"C40", "ABCDEFGHIJKLMNOP", {}, 16, "ABCDEFGHIJKLMNOP", 'A' + 1},
        SymbolCase{"C40Shift2", "ABCDEFGHIJKLMNOPQRSTUVW!XYZ", {"--square"}, 20, "ABCDEFGHIJKLMNOPQRSTUVW!XYZ", 'A' + 1},
        SymbolCase{"Text", "hello world this is text", {}, 18, "hello world this is text", 239},
        SymbolCase{"X12", "ABC*DEF>GHI*JKL>", {}, 16, "ABC*DEF>GHI*JKL>", 'A' + 1},
        SymbolCase{"X12CarriageReturn", "ABC\\rDEF\\rGHI\\rJKL\\r", {"--esc"}, 16, "ABC\rDEF\rGHI\rJKL\r", 'A' + 1},
        SymbolCase{"Edifact", "A@B@C@D@E@F@G@H@", {}, 26, "A@B@C@D@E@F@G@H@", 240},
        SymbolCase{"EdifactThenAscii", "@@@@ABCD====;;;;", {}, 26, "@@@@ABCD====;;;;", 240},
        SymbolCase{"Base256", "\\x80\\x81\\x82\\xff\\xfeabc", {"--esc", "--binary", "--square"}, 16,
            "\xC2\x80\xC2\x81\xC2\x82\xC3\xBF\xC3\xBE" "abc", 231},
        SymbolCase{"UpperShift", "\\xc4x", {"--esc", "--binary"}, 10, "\xC3\x84x", 235},
        SymbolCase{"Size16", "Hello", {"--vers=4"}, 16, "Hello", 'H' + 1},
        SymbolCase{"Size24", "Hello 16x16 and 24x24", {"--vers=8"}, 24, "Hello 16x16 and 24x24", 'H' + 1},
        SymbolCase{"Size26", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123", {"--vers=9"}, 26,
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123", 230},
        SymbolCase{"Rect8x18", "Hello", {"--vers=25"}, 18, "Hello", 'H' + 1},
        SymbolCase{"Rect12x26", "Hello12345", {"--vers=27"}, 26, "Hello12345", 'H' + 1}),
    [](auto const& info) { return std::string(info.param.name); });

TEST_P(DataMatrixSymbols, ModulesOfTwoPixelsReadUnderGainEitherWay)
{
    // Square modules with the ink spread on both axes, as a plate prints
    // them: module rows of two and three lines with grey lines between them,
    // which give no row of runs per module row. The symbol is found by its
    // finder and timing edges and every module sampled at its centre.
    SymbolCase const& c = GetParam();
    BarcodePattern pattern;
    if (!ZintAvailable())
        GTEST_SKIP() << "zint is not installed; the symbol fixtures need it";
    ASSERT_TRUE(ZintPattern(kZintDataMatrix, c.data, &pattern, c.zintArgs));
    int const rows = static_cast<int>(pattern.rows.size());
    for (double ppm : {2.0, 2.2, 2.5})
        for (double gain : {-0.4, 0.4}) {
            SCOPED_TRACE(::testing::Message() << c.name << " at " << ppm << " px, gain " << gain);
            RasterOptions o;
            o.pixelsPerModule = ppm;
            o.moduleHeight = ppm;
            o.gain = gain;
            o.gainBothAxes = true;
            o.offset = 0.3;
            o.marginLeft = o.marginRight = 7;
            o.marginTop = 6.6;
            o.marginBottom = 6;
            BarcodeImage image = RasteriseBarcode(pattern, o);
            CBarCodeRaw raw;
            ASSERT_TRUE(raw.Read(image.Data(), image.width, image.height, image.MiddleLine()));
            CBarCodeDataMatrix decoder(&raw);
            CUIBarCode r;
            ASSERT_TRUE(decoder.Decode(600, &r));
            EXPECT_EQ(Text(r), c.text);
            // The geometry of the drawing: the module, the spread (reported
            // as the correction of a dark module, so with the opposite sign;
            // at these sizes to a tenth of a module) and where the ink lies
            // (lines counted when at least half inked).
            EXPECT_NEAR(r.meanModule, ppm, 0.05);
            EXPECT_NEAR(r.gain, -gain, 0.1 * ppm);
            EXPECT_EQ(r.magnification, static_cast<int>(0.5 + r.meanModule / 600 / 0.013 * 100));
            SBarCodeExtent e;
            ASSERT_TRUE(decoder.GetSymbolExtent(&e));
            EXPECT_NEAR(e.left, 7 + 0.3 - gain / 2, 0.1);
            EXPECT_NEAR(e.right, 7 + 0.3 + pattern.width * ppm + gain / 2, 0.1);
            EXPECT_EQ(e.top, std::lround(6.6 - gain / 2));
            EXPECT_EQ(e.bottom, std::lround(6.6 + rows * ppm + gain / 2));
        }
}

TEST(DataMatrix, GS1SymbolKeepsFNC1ForTheInterpreter)
{
    BarcodePattern pattern;
    QV_ZINT_PATTERN(kZintDataMatrix, "[01]09501101530003[17]150119[10]AB-123[21]XYZ", &pattern, "--gs1");
    CUIBarCode r;
    ASSERT_TRUE(DecodeMatrix(pattern, &r));
    ASSERT_GT(r.charCount, 0);
    EXPECT_EQ(r.chars[0], kBarCodeFNC1);
    EXPECT_EQ(Text(r), "01095011015300031715011910AB-12321XYZ");
    CBarCodeGS1DataInterpreter gs1;
    CUIBarCode fields;
    ASSERT_TRUE(gs1.Interpret(r, &fields));
    ASSERT_EQ(fields.pairs.GetCount(), 4);
    EXPECT_STREQ(fields.pairs[0].GetValue(), "09501101530003");
    EXPECT_STREQ(fields.pairs[1].GetValue(), "150119");
    EXPECT_STREQ(fields.pairs[2].GetValue(), "AB-123");
    EXPECT_STREQ(fields.pairs[3].GetValue(), "XYZ");
}

// Flips n modules of the data area, spread over it by a fixed stride.
BarcodePattern Damage(BarcodePattern pattern, int n, int seed)
{
    int inner = pattern.width - 2;
    int rows = static_cast<int>(pattern.rows.size()) - 2;
    for (int k = 0; k < n; ++k) {
        int cell = (seed + k * 37) % (inner * rows);
        auto& m = pattern.rows[1 + cell / inner][1 + cell % inner];
        m = m ? 0 : 1;
    }
    return pattern;
}

TEST(DataMatrix, ErrorCorrectionRepairsDamagedModules)
{
    BarcodePattern pattern;
    QV_ZINT_PATTERN(kZintDataMatrix, "Hello DataMatrix", &pattern, "--vers=5"); // 18 x 18: 14 ecc codewords
    CUIBarCode clean;
    ASSERT_TRUE(DecodeMatrix(pattern, &clean));
    EXPECT_EQ(Text(clean), "Hello DataMatrix");
    // Up to seven codewords can be repaired; a few modules hit at most that.
    for (int seed : {3, 50, 101}) {
        CUIBarCode r;
        ASSERT_TRUE(DecodeMatrix(Damage(pattern, 5, seed), &r)) << seed;
        EXPECT_EQ(Text(r), "Hello DataMatrix");
    }
    // Modules flipped all over the symbol are beyond repair: no result.
    for (int seed : {3, 50}) {
        CUIBarCode r;
        EXPECT_FALSE(DecodeMatrix(Damage(pattern, 40, seed), &r)) << seed;
        EXPECT_FALSE(r.valid);
    }
}

TEST(DataMatrix, ReedSolomonCorrectsUpToHalfTheCheckCodewords)
{
    int const data[] = {142, 164, 186, 66, 67, 68, 129, 70, 71, 72, 73, 74};
    int const dataCount = 12, ecc = 12, n = dataCount + ecc;
    int block[n];
    for (int i = 0; i < dataCount; ++i)
        block[i] = data[i];
    CBarCodeDataMatrix::ComputeErrorCorrection(data, dataCount, ecc, block + dataCount);
    int clean[n];
    std::copy(block, block + n, clean);
    EXPECT_TRUE(CBarCodeDataMatrix::CorrectBlock(block, n, ecc));
    // Six errors, in data and check codewords alike, are repaired.
    int positions[] = {0, 5, 11, 12, 18, 23};
    for (int p : positions)
        block[p] ^= 0x5A + p;
    ASSERT_TRUE(CBarCodeDataMatrix::CorrectBlock(block, n, ecc));
    EXPECT_EQ(std::vector<int>(block, block + n), std::vector<int>(clean, clean + n));
    // Seven are not.
    for (int p : {1, 3, 6, 8, 14, 17, 20})
        block[p] ^= 0x33;
    EXPECT_FALSE(CBarCodeDataMatrix::CorrectBlock(block, n, ecc));
}

TEST(DataMatrix, ZintCheckCodewordsMatchOurs)
{
    // The 10 x 10 symbol of "123456": 142 164 186 then zint's five codewords.
    int const data[] = {142, 164, 186};
    int ecc[5];
    CBarCodeDataMatrix::ComputeErrorCorrection(data, 3, 5, ecc);
    EXPECT_EQ(std::vector<int>(ecc, ecc + 5), (std::vector<int>{114, 25, 5, 88, 102}));
}

TEST(DataMatrix, SymbolsItCannotReadGiveNothing)
{
    BarcodePattern big;
    QV_ZINT_PATTERN(kZintDataMatrix, "four data regions", &big, "--vers=10"); // 32 x 32
    CUIBarCode r;
    EXPECT_FALSE(DecodeMatrix(big, &r));

    BarcodePattern pattern;
    QV_ZINT_PATTERN(kZintDataMatrix, "123456", &pattern);
    RasterOptions noTop = MatrixOptions();
    noTop.marginTop = 0;
    EXPECT_FALSE(DecodeMatrix(pattern, &r, noTop));
    RasterOptions mirrored = MatrixOptions();
    mirrored.mirror = true;
    EXPECT_FALSE(DecodeMatrix(pattern, &r, mirrored));
    // Upside down, and turned by 90 degrees.
    BarcodePattern upsideDown = pattern;
    std::reverse(upsideDown.rows.begin(), upsideDown.rows.end());
    for (auto& row : upsideDown.rows)
        std::reverse(row.begin(), row.end());
    EXPECT_FALSE(DecodeMatrix(upsideDown, &r));
    BarcodePattern turned = pattern;
    for (int y = 0; y < pattern.width; ++y)
        for (int x = 0; x < pattern.width; ++x)
            turned.rows[y][x] = pattern.rows[pattern.width - 1 - x][y];
    EXPECT_FALSE(DecodeMatrix(turned, &r));
    // A linear symbol is no matrix.
    BarcodePattern ean;
    ASSERT_TRUE(EncodeEAN13("590123412345", &ean));
    EXPECT_FALSE(DecodeMatrix(ean, &r, LinearOptions()));
}

// ---------------------------------------------------------------------------
// Codeword sequences

struct CodewordCase {
    char const* name;
    std::vector<int> codewords;
    bool decodes;
    std::vector<int> chars;
};

class DataMatrixCodewords : public ::testing::TestWithParam<CodewordCase> {};

TEST_P(DataMatrixCodewords, DecodesModes)
{
    CodewordCase const& c = GetParam();
    CBarCodeRaw raw;
    CBarCodeDataMatrix decoder(&raw);
    CUIBarCode r;
    decoder.SetResult(&r);
    ASSERT_TRUE(decoder.SetCodewords(c.codewords.data(), static_cast<int>(c.codewords.size()),
        static_cast<int>(c.codewords.size())));
    EXPECT_EQ(decoder.DecodeCodewords(), c.decodes);
    if (c.decodes) {
        EXPECT_EQ(Chars(r), c.chars);
    }
}

int B256(int value, int position)
{
    return (value + ((149 * (position + 1)) % 255) + 1) % 256;
}

INSTANTIATE_TEST_SUITE_P(Sequences, DataMatrixCodewords,
    ::testing::Values(CodewordCase{"DigitPairs", {142, 164, 186}, true, {'1', '2', '3', '4', '5', '6'}},
        CodewordCase{"UpperShift", {235, 66}, true, {193}},
        CodewordCase{"FNC1First", {232, 66}, true, {kBarCodeFNC1, 'A'}},
        // C40 "A", "B", "Z": 1600 * 14 + 40 * 15 + 39 + 1 = 23040.
        CodewordCase{"C40Triple", {230, 23040 / 256, 23040 % 256, 254, 66}, true, {'A', 'B', 'Z', 'A'}},
        CodewordCase{"X12CrStarA", {238, 0, 55, 254}, true, {13, '*', 'A'}},
        CodewordCase{"C40Shift1Fails", {230, 0, 56}, false, {}},
        // Text: shift 3, value 1 is "A" (upper case in Text), then "0".
        CodewordCase{"TextShift3Upper", {239, (2 * 1600 + 1 * 40 + 4 + 1) / 256, (2 * 1600 + 1 * 40 + 4 + 1) % 256},
            true, {'A', '0'}},
        // Shift 2, value 27 is FNC1 inside C40.
        CodewordCase{"C40FNC1", {230, (1 * 1600 + 27 * 40 + 14 + 1) / 256, (1 * 1600 + 27 * 40 + 14 + 1) % 256},
            true, {kBarCodeFNC1, 'A'}},
        CodewordCase{"SingleAsciiAfterC40", {230, 23040 / 256, 23040 % 256, 67}, true, {'A', 'B', 'Z', 'B'}},
        CodewordCase{"Base256ThenAscii", {231, B256(3, 1), B256(0xAA, 2), B256(0, 3), B256(0xFF, 4), 66}, true,
            {0xAA, 0, 0xFF, 'A'}},
        CodewordCase{"Base256ToEnd", {231, B256(0, 1), B256(1, 2), B256(2, 3)}, true, {1, 2}},
        CodewordCase{"PaddingIgnoresTheRest", {66, 129, 0, 255}, true, {'A'}},
        CodewordCase{"IgnoredCodewords", {233, 66, 241}, true, {'A'}},
        CodewordCase{"ZeroFails", {66, 0}, false, {}},
        CodewordCase{"ReservedFails", {242}, false, {}}),
    [](auto const& info) { return std::string(info.param.name); });

TEST(DataMatrix, OutputBeyondCharsOrTextFailsCleanly)
{
    CBarCodeRaw raw;
    CBarCodeDataMatrix decoder(&raw);
    // 200 digit pairs would be 400 characters: more than chars holds.
    std::vector<int> pairs(200, 130 + 12);
    CUIBarCode r;
    decoder.SetResult(&r);
    ASSERT_TRUE(decoder.SetCodewords(pairs.data(), 200, 200));
    EXPECT_FALSE(decoder.DecodeCodewords());
    EXPECT_LE(r.charCount, kBarCodeMaxChars);
    // 130 characters above 127 fit chars but take two bytes each of text.
    std::vector<int> high(260);
    for (int i = 0; i < 130; ++i) {
        high[2 * i] = 235;
        high[2 * i + 1] = 66;
    }
    CUIBarCode t;
    decoder.SetResult(&t);
    ASSERT_TRUE(decoder.SetCodewords(high.data(), 260, 260));
    EXPECT_FALSE(decoder.DecodeCodewords());
    EXPECT_EQ(t.GetTextLength(), 0);
    EXPECT_EQ(t.GetText()[0], 0);
}

} // namespace

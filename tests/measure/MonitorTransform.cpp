// The colour transform's profiles and Lab transforms, and the monitor
// transform of packed Lab and XYZ bitmaps with its cache, gamut colour and
// grey view.
#include "database/Color.h"
#include "measure/colour/ColorTransform.h"
#include "measure/colour/MonitorTransform.h"
#include "raster/BitMap.h"
#include "support/FilesTestSupport.h"
#include "support/IccProfiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

using namespace qvtest;

namespace {

// Clamped, because the callers pass XYZ values computed from Lab, and extreme a* or b* can leave
// the 16-bit range. A plain cast would then be undefined.
uint16_t Encode(double v)
{
    double e = std::floor(v * 32768.0 + 0.5);
    return uint16_t(std::clamp(e, 0.0, 65535.0));
}

// CIE L*a*b* to XYZ against D50, written out.
void LabToXYZByFormula(double L, double a, double b, double* X, double* Y, double* Z)
{
    // The inverse of the Lab function: a cube above 6/29 and a straight line below. For dark
    // colours with a large b* or a negative a* the line goes below zero, which is no possible XYZ,
    // so it is held at 0.
    auto finv = [](double t) {
        double v = t > 6.0 / 29.0 ? t * t * t : 3.0 * (6.0 / 29.0) * (6.0 / 29.0) * (t - 4.0 / 29.0);
        return v < 0.0 ? 0.0 : v;
    };
    double fy = (L + 16.0) / 116.0;
    *X = 0.9642 * finv(fy + a / 500.0);
    *Y = finv(fy);
    *Z = 0.8249 * finv(fy - b / 200.0);
}

CColor MakeColor(float r, float g, float b)
{
    CColor c;
    c.SetRGB(r, g, b);
    return c;
}

// Builds the packed form that method 5 reads: LabWord(50, 0, 0) is 0x00328080. a and b must lie in
// -128 to 127, since anything beyond spills into the neighbouring byte.
uint32_t LabWord(int L, int a, int b) { return uint32_t(L) << 16 | uint32_t(a + 128) << 8 | uint32_t(b + 128); }

// A single row of four-byte pixels, so the pixel index equals the index in the list. EXPECT is
// used because googletest's ASSERT macros need a function that returns void.
std::unique_ptr<CBitMap> PackedBitmap(std::vector<uint32_t> const& words)
{
    auto bm = std::make_unique<CBitMap>(false);
    EXPECT_TRUE(bm->Allocate(int(words.size()), 1, 4));
    for (size_t i = 0; i < words.size(); ++i)
        bm->Words()[i] = words[i];
    return bm;
}

// QUARRYVIEW_HOME has to be set before this is called, since building a string from a null pointer
// is undefined.
std::string DataRootFile(char const* name) { return std::string(std::getenv("QUARRYVIEW_HOME")) + "/" + name; }

// The PU-Lab profile the tests place in the data folder: an abstract Lab
// profile that lightens and turns hues, so that the transform moves colours.
void InstallPULabProfile()
{
    // The file outlives the test that writes it, so later callers find it and return. Whichever
    // test needs the profile can call this without regard to order.
    if (std::filesystem::exists(DataRootFile("CIEPULab.icc")))
        return;
    ASSERT_TRUE(SaveProfile(cmsCreateBCHSWabstractProfile(17, 10.0, 1.2, 30.0, 1.0, 6504, 6504), "PU Lab",
                            DataRootFile("CIEPULab.icc")));
}

class MonitorTransformTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fRoot.Valid());
        ASSERT_TRUE(fFolders.Install(MakeSRGBProfile(), kTestSRGBName, "p/srgb.icc"));
        ASSERT_TRUE(fFolders.Install(MakeNarrowProfile(), kTestNarrowName, "p/narrow.icc"));
    }

    // The monitor bytes of one XYZ through the test's own unoptimised
    // transform from 16-bit XYZ, relative colorimetric.
    uint32_t Expected(char const* file, double X, double Y, double Z) const
    {
        // Opens and closes everything on each call, so no state is carried from one colour to the
        // next. The high byte of each 16-bit channel is kept, and the result has the form
        // 0x00RRGGBB.
        cmsHPROFILE xyz = cmsCreateXYZProfile();
        cmsHPROFILE monitor = cmsOpenProfileFromFile(fFolders.Path(std::string("p/") + file).c_str(), "r");
        cmsHTRANSFORM t = cmsCreateTransform(xyz, TYPE_XYZ_16, monitor, TYPE_RGB_16, INTENT_RELATIVE_COLORIMETRIC,
                                             cmsFLAGS_NOOPTIMIZE);
        uint16_t in[3] = {Encode(X), Encode(Y), Encode(Z)}, out[3];
        cmsDoTransform(t, in, out, 1);
        cmsDeleteTransform(t);
        cmsCloseProfile(monitor);
        cmsCloseProfile(xyz);
        return uint32_t(out[0] >> 8) << 16 | uint32_t(out[1] >> 8) << 8 | uint32_t(out[2] >> 8);
    }

    CScratchFolder fRoot;
    CProfileFolders fFolders{fRoot.Posix(), {"p"}};
    std::unique_ptr<CMonitorTransform> fMt = std::make_unique<CMonitorTransform>();
};

// Compares channel by channel, because a difference of one in red is 0x10000 in the whole word.
// The top byte gets no tolerance and has to be zero.
void ExpectWordNear(uint32_t got, uint32_t want, int tolerance, char const* what)
{
    for (int shift : {16, 8, 0}) {
        int g = int((got >> shift) & 0xFF), w = int((want >> shift) & 0xFF);
        EXPECT_LE(std::abs(g - w), tolerance) << what << std::hex << " got " << got << " want " << want;
    }
    EXPECT_EQ(got >> 24, 0u) << what;
}

} // namespace

// Runs first in this program: nothing has placed "CIEPULab.icc" yet.
TEST(PULab, OnlyTheLabTransformsNeedTheProfileFile)
{
    // States the order this test depends on. If another test had installed the file first, the
    // failures below would be misleading, so it stops here with a reason.
    ASSERT_EQ(SharedPULabProfile(), nullptr) << "a test before this one installed the PU-Lab profile";
    CColorTransform without;
    double L = 50, a = 20, b = -30;
    // A failing conversion has to leave its arguments alone, since the same L, a and b are used
    // again further down.
    EXPECT_FALSE(without.LabToPULab(&L, &a, &b));
    EXPECT_FALSE(without.PULabToLab(&L, &a, &b));
    EXPECT_EQ(L, 50);
    EXPECT_NE(SharedXYZProfile(), nullptr);
    EXPECT_NE(SharedLabProfile(), nullptr);

    // Each construction tries again.
    InstallPULabProfile();
    CColorTransform with;
    ASSERT_NE(SharedPULabProfile(), nullptr);
    cmsHPROFILE lab = cmsCreateLab2Profile(nullptr);
    cmsHPROFILE pu = cmsOpenProfileFromFile(DataRootFile("CIEPULab.icc").c_str(), "r");
    // The absolute intent keeps the white points from being adapted, and the missing optimisation
    // keeps table errors out. Both are needed for the agreement to 1e-9 required below.
    cmsHTRANSFORM there =
        cmsCreateTransform(lab, TYPE_Lab_DBL, pu, TYPE_Lab_DBL, INTENT_ABSOLUTE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
    cmsHTRANSFORM back =
        cmsCreateTransform(pu, TYPE_Lab_DBL, lab, TYPE_Lab_DBL, INTENT_ABSOLUTE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
    cmsCIELab want{50, 20, -30}, wantBack{60, -10, 5};
    // Input and output are the same variable, which works because both sides have the same pixel
    // format.
    cmsDoTransform(there, &want, &want, 1);
    cmsDoTransform(back, &wantBack, &wantBack, 1);
    ASSERT_TRUE(with.LabToPULab(&L, &a, &b));
    EXPECT_NEAR(L, want.L, 1e-9);
    EXPECT_NEAR(a, want.a, 1e-9);
    EXPECT_NEAR(b, want.b, 1e-9);
    // Guards against a profile that does nothing. With an identity transform the comparisons above
    // would pass even if no conversion took place.
    EXPECT_GT(std::fabs(a - 20) + std::fabs(b + 30), 0.5) << "the profile should move the colour";
    double L2 = 60, a2 = -10, b2 = 5;
    ASSERT_TRUE(with.PULabToLab(&L2, &a2, &b2));
    EXPECT_NEAR(L2, wantBack.L, 1e-9);
    EXPECT_NEAR(a2, wantBack.a, 1e-9);
    EXPECT_NEAR(b2, wantBack.b, 1e-9);
    cmsDeleteTransform(there);
    cmsDeleteTransform(back);
    cmsCloseProfile(pu);
    cmsCloseProfile(lab);
}

TEST_F(MonitorTransformTest, EmptyNameDropsTheMonitorAndKeepsPULab)
{
    InstallPULabProfile();
    CColorTransform ct;
    ASSERT_TRUE(ct.SetMonitorProfile(kTestSRGBName, 0, true));
    double L = 40, a = 5, b = 5;
    ASSERT_TRUE(ct.LabToPULab(&L, &a, &b));
    ASSERT_TRUE(ct.PULabToLab(&L, &a, &b));
    // The handles are kept to compare them after the monitor is dropped. Equal pointers mean that
    // the transforms were kept and not merely made again.
    cmsHTRANSFORM there = ct.LabToPULabTransform(), back = ct.PULabToLabTransform();
    ASSERT_NE(there, nullptr);
    ASSERT_NE(back, nullptr);
    ASSERT_NE(ct.MonitorProfile(), nullptr);
    ASSERT_NE(ct.ToMonitor(), nullptr);
    ASSERT_NE(ct.FromMonitor(), nullptr);

    // Returns false although it does its work: no monitor profile is set afterwards, and that is
    // what the result reports.
    EXPECT_FALSE(ct.SetMonitorProfile("", 0, true));
    EXPECT_EQ(ct.MonitorProfile(), nullptr);
    EXPECT_EQ(ct.ToMonitor(), nullptr);
    EXPECT_EQ(ct.FromMonitor(), nullptr);
    EXPECT_EQ(ct.LabToPULabTransform(), there);
    EXPECT_EQ(ct.PULabToLabTransform(), back);

    // The monitor transform refuses to convert until a profile is set again.
    auto bm = PackedBitmap({LabWord(50, 0, 0)});
    EXPECT_FALSE(fMt->SetColorMethod(5, "", 0));
    EXPECT_FALSE(fMt->ConvertBitMap(bm.get(), nullptr, false));
    EXPECT_EQ(bm->Words()[0], LabWord(50, 0, 0));
}

TEST_F(MonitorTransformTest, PackedXYZAndLabAsTheProfileConvertsThem)
{
    // Packed XYZ: bytes x 0.005; bits 24-31 are not decoded.
    ASSERT_TRUE(fMt->SetColorMethod(4, kTestSRGBName, 0));
    // The second and third words differ only in the top byte. They have to give the same colour
    // but take two cache entries, since the whole word is the key. In the first word 0xC8 is 200,
    // so Y = 200 x 0.005 = 1.0.
    std::vector<uint32_t> xyz = {0x00C0C8A4, 0x00102030, 0xAB102030, 0x00FF0000, 0x00000000, 0x00507090};
    auto bm = PackedBitmap(xyz);
    ASSERT_TRUE(fMt->ConvertBitMap(bm.get(), nullptr, false));
    for (size_t i = 0; i < xyz.size(); ++i) {
        uint32_t k = xyz[i];
        EXPECT_EQ(bm->Words()[i], Expected("srgb.icc", ((k >> 16) & 0xFF) * 0.005, ((k >> 8) & 0xFF) * 0.005,
                                           (k & 0xFF) * 0.005))
            << std::hex << k;
    }
    // The word with a top byte is a key of its own.
    EXPECT_EQ(fMt->CacheCount(), 6);

    // Packed Lab: L*, a* + 128, b* + 128 against D50.
    ASSERT_TRUE(fMt->SetColorMethod(5, kTestSRGBName, 0));
    // The same word means another colour under another method, so entries from method 4 must not
    // survive the change.
    EXPECT_EQ(fMt->CacheCount(), 0);
    // The last entry uses the ends of the range: a* = 127 is stored as 255 and b* = -128 as 0.
    struct {
        int L, a, b;
    } const labs[] = {{50, 0, 0}, {75, 20, -40}, {30, -60, 50}, {90, 5, 80}, {5, 10, 10}, {62, 127, -128}};
    std::vector<uint32_t> words;
    for (auto const& l : labs)
        words.push_back(LabWord(l.L, l.a, l.b));
    bm = PackedBitmap(words);
    ASSERT_TRUE(fMt->ConvertBitMap(bm.get(), nullptr, false));
    for (size_t i = 0; i < words.size(); ++i) {
        double X, Y, Z;
        LabToXYZByFormula(labs[i].L, labs[i].a, labs[i].b, &X, &Y, &Z);
        // One unit is allowed because the expected value passes through the written-out formula
        // and a 16-bit XYZ, and the rounding there can tip a channel over to the next byte.
        ExpectWordNear(bm->Words()[i], Expected("srgb.icc", X, Y, Z), 1, "Lab");
    }
}

TEST_F(MonitorTransformTest, LStar100IsTheD50White)
{
    ASSERT_TRUE(fMt->SetColorMethod(5, kTestSRGBName, 0));
    auto bm = PackedBitmap({LabWord(100, 0, 0)});
    ASSERT_TRUE(fMt->ConvertBitMap(bm.get(), nullptr, false));
    EXPECT_EQ(bm->Words()[0], Expected("srgb.icc", 0.9642, 1.0, 0.8249));
    EXPECT_EQ(bm->Words()[0], 0x00FFFFFFu); // relative colorimetric: the monitor's white
    // Under method 4 the same word is X = 0.5, Y = 0.64, Z = 0.64: not white.
    ASSERT_TRUE(fMt->SetColorMethod(4, kTestSRGBName, 0));
    bm = PackedBitmap({LabWord(100, 0, 0)});
    ASSERT_TRUE(fMt->ConvertBitMap(bm.get(), nullptr, false));
    EXPECT_EQ(bm->Words()[0], Expected("srgb.icc", 0.5, 0.64, 0.64));
}

TEST_F(MonitorTransformTest, RunsAndRepeatsMakeOneEntryPerDistinctWord)
{
    ASSERT_TRUE(fMt->SetColorMethod(5, kTestSRGBName, 0));
    // One long run of a single word. It has to be converted once and then copied to all the
    // pixels.
    std::vector<uint32_t> same(1000, LabWord(60, 10, -20));
    auto bm = PackedBitmap(same);
    ASSERT_TRUE(fMt->ConvertBitMap(bm.get(), nullptr, false));
    EXPECT_EQ(fMt->CacheCount(), 1);
    for (uint32_t w : std::vector<uint32_t>(bm->Words(), bm->Words() + 1000))
        ASSERT_EQ(w, bm->Words()[0]);

    // Alternating words are found in the cache, not added again.
    std::vector<uint32_t> alternating;
    for (int i = 0; i < 100; ++i)
        alternating.push_back(i % 2 ? LabWord(60, 10, -20) : LabWord(20, 30, 40));
    bm = PackedBitmap(alternating);
    ASSERT_TRUE(fMt->ConvertBitMap(bm.get(), nullptr, false));
    EXPECT_EQ(fMt->CacheCount(), 2);
    // Index 0 holds LabWord(20, 30, 40), as even positions take that word. Converting it singly
    // and computing it directly have to agree with what the bitmap received.
    EXPECT_EQ(fMt->ConvertColor(LabWord(20, 30, 40)), bm->Words()[0]);
    EXPECT_EQ(fMt->ComputeColor(LabWord(20, 30, 40)), bm->Words()[0]);
}

TEST_F(MonitorTransformTest, CacheHoldsExactly131072Colours)
{
    ASSERT_TRUE(fMt->SetColorMethod(4, kTestSRGBName, 0));
    // Exactly as many words as the cache may hold. Multiplying by an odd number is reversible in
    // 32 bits, so no two indices give the same word and the cache fills without being cleared.
    std::vector<uint32_t> words(CMonitorTransform::kCacheLimit);
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = uint32_t(i) * 0x9E3779B1u; // distinct, all buckets
    auto bm = PackedBitmap(words);
    ASSERT_TRUE(fMt->ConvertBitMap(bm.get(), nullptr, false));
    EXPECT_EQ(fMt->CacheCount(), CMonitorTransform::kCacheLimit);
    // The next distinct word clears the cache and is its only entry.
    auto one = PackedBitmap({0x00123456u});
    // Clearing has to come before the new entry is added, or the count below would be 0, and the
    // converted word has to reach the bitmap in spite of it.
    ASSERT_TRUE(fMt->ConvertBitMap(one.get(), nullptr, false));
    EXPECT_EQ(fMt->CacheCount(), 1);
    EXPECT_EQ(one->Words()[0], Expected("srgb.icc", 0x12 * 0.005, 0x34 * 0.005, 0x56 * 0.005));
}

TEST_F(MonitorTransformTest, NewWordsConvertedTogetherAgreeWithOneAtATime)
{
    // More distinct words than the cache holds, in one bitmap: runs, words
    // seen a little and a long time before, and the cache filling up while
    // new words wait for their colour.
    ASSERT_TRUE(fMt->SetColorMethod(5, kTestNarrowName, 0));
    CColor red = MakeColor(1.0f, 0.0f, 0.0f);
    int const limit = CMonitorTransform::kCacheLimit, extra = 777;
    // The product wraps at 32 bits and the shift then drops the low 8, which leaves a word with a
    // zero top byte.
    auto word = [](int i) { return uint32_t(i) * 2654435761u >> 8; }; // 24 bits, distinct for i < 2^24
    std::vector<uint32_t> words;
    for (int i = 0; i < limit; ++i) {
        words.push_back(word(i));
        if (i % 5 == 0)
            words.push_back(word(i)); // a run
        if (i % 7 == 0 && i > 100)
            words.push_back(word(i - 100)); // seen before
        if (i % 1000 == 999)
            words.push_back(word(i / 2)); // seen long before
    }
    // At the first i here the cache is full. The repeats use i - 1 where i divides by 3, which
    // first happens at limit + 1, so they point only to words added after the cache was cleared.
    for (int i = limit; i < limit + extra; ++i) {
        words.push_back(word(i));
        if (i % 3 == 0)
            words.push_back(word(i - 1));
    }
    auto bm = PackedBitmap(words);
    ASSERT_TRUE(fMt->ConvertBitMap(bm.get(), &red, false));
    // The first part fills the cache to its limit, the next new word clears it, and the 777
    // distinct words of the second part remain.
    EXPECT_EQ(fMt->CacheCount(), extra);
    int outOfGamut = 0;
    for (size_t i = 0; i < words.size(); ++i) {
        // Computed singly after the bitmap is done, under the same gamut colour. A word given its
        // neighbour's colour, or one lost when the cache was cleared, shows up with its index.
        uint32_t want = fMt->ComputeColor(words[i]);
        ASSERT_EQ(bm->Words()[i], want) << i << std::hex << " word " << words[i];
        outOfGamut += want == 0x00FF0000u;
    }
    // Both kinds of colour have to occur, so that the batch is tested with pixels replaced by the
    // gamut colour and with pixels that are not.
    EXPECT_GT(outOfGamut, 0);
    EXPECT_LT(outOfGamut, int(words.size()));
}

TEST_F(MonitorTransformTest, GamutColourAndGreyView)
{
    ASSERT_TRUE(fMt->SetColorMethod(5, kTestNarrowName, 0));
    // The saturated colour lies outside the narrow profile and the near-grey inside. Both are
    // repeated, so cached answers are tested as well as new ones.
    uint32_t const grey = LabWord(55, 2, -3), saturated = LabWord(50, 80, 60);
    std::vector<uint32_t> words = {grey, saturated, grey, saturated, saturated};
    double X, Y, Z;
    LabToXYZByFormula(55, 2, -3, &X, &Y, &Z);
    uint32_t const greyColour = Expected("narrow.icc", X, Y, Z);

    CColor green = MakeColor(0.0f, 1.0f, 0.0f), blue = MakeColor(0.0f, 0.0f, 1.0f);
    auto bm = PackedBitmap(words);
    ASSERT_TRUE(fMt->ConvertBitMap(bm.get(), &green, false));
    EXPECT_EQ(fMt->GamutColor(), 0x0000FF00u);
    ExpectWordNear(bm->Words()[0], greyColour, 1, "in gamut");
    EXPECT_EQ(bm->Words()[1], 0x0000FF00u);
    EXPECT_EQ(bm->Words()[4], 0x0000FF00u);
    EXPECT_EQ(fMt->CacheCount(), 2);

    // A new gamut colour clears the cache and shows.
    bm = PackedBitmap(words);
    ASSERT_TRUE(fMt->ConvertBitMap(bm.get(), &blue, false));
    EXPECT_EQ(bm->Words()[1], 0x000000FFu);
    EXPECT_EQ(fMt->CacheCount(), 2);

    // Grey view: in-gamut pixels grey by (30 R + 59 G + 11 B) / 100, the
    // gamut colour stays in colour.
    uint32_t r = (bm->Words()[0] >> 16) & 0xFF, g = (bm->Words()[0] >> 8) & 0xFF, b = bm->Words()[0] & 0xFF;
    // The weights add up to 100, so the level cannot exceed 255. The division truncates, as the
    // code under test has to.
    uint32_t const greyLevel = (r * 30 + g * 59 + b * 11) / 100;
    bm = PackedBitmap(words);
    ASSERT_TRUE(fMt->ConvertBitMap(bm.get(), &blue, true));
    // The multiplication copies the level into all three channels: 0x80 becomes 0x00808080.
    EXPECT_EQ(bm->Words()[0], greyLevel * 0x010101u);
    EXPECT_EQ(bm->Words()[2], greyLevel * 0x010101u);
    EXPECT_EQ(bm->Words()[1], 0x000000FFu);
    EXPECT_EQ(fMt->CacheCount(), 2);

    // Without a gamut colour no check is made: the saturated colour shows
    // as the monitor clips it.
    bm = PackedBitmap(words);
    ASSERT_TRUE(fMt->ConvertBitMap(bm.get(), nullptr, false));
    // No gamut colour may be left over from the call before. A null colour has to reset it, or
    // saturated pixels would still turn blue.
    EXPECT_EQ(fMt->GamutColor(), CMonitorTransform::kNoGamutCheck);
    LabToXYZByFormula(50, 80, 60, &X, &Y, &Z);
    ExpectWordNear(bm->Words()[1], Expected("narrow.icc", X, Y, Z), 1, "unchecked");
}

TEST(MonitorTransformGamutWord, ComponentsRoundAndClamp)
{
    // The scale is 256, not 255: 0.75 gives 192 (0xC0), where 255 would give 191. 1.0 is held at
    // 255, values outside 0 to 1 are clamped, and NaN becomes 0.
    struct {
        float r, g, b;
        uint32_t word;
    } const cases[] = {
        {1.0f, 0.5f, 0.0f, 0x00FF8000u},
        {1.5f, -0.2f, 0.25f, 0x00FF0040u},
        {0.0f, 0.0f, 0.0f, 0x00000000u},
        {std::numeric_limits<float>::quiet_NaN(), 2.0f, 0.75f, 0x0000FFC0u},
    };
    for (auto const& c : cases) {
        CColor color = MakeColor(c.r, c.g, c.b);
        EXPECT_EQ(CMonitorTransform::GamutColorWord(&color), c.word) << c.r << " " << c.g << " " << c.b;
    }
    // The marker for no check has its top byte set, while the colour words here leave it zero.
    // Black as a gamut colour therefore stays distinct from no colour at all.
    EXPECT_EQ(CMonitorTransform::GamutColorWord(nullptr), 0xFFFFFFFFu);
}

TEST_F(MonitorTransformTest, RefusesAllButPackedBitmapsOfDepthFour)
{
    ASSERT_TRUE(fMt->SetColorMethod(5, kTestSRGBName, 0));
    CBitMap planar(true);
    ASSERT_TRUE(planar.Allocate(2, 2, 4));
    // The bits are cleared so that the first byte has a known value, and a bitmap that was refused
    // can be seen to be unchanged.
    planar.ZeroBits();
    EXPECT_FALSE(fMt->ConvertBitMap(&planar, nullptr, false));
    EXPECT_EQ(planar.Bytes()[0], 0);
    CBitMap shallow(false);
    // Packed, but with three bytes per pixel. Reading it as 32-bit words would mix neighbouring
    // pixels and run past the end.
    ASSERT_TRUE(shallow.Allocate(2, 2, 3));
    shallow.ZeroBits();
    EXPECT_FALSE(fMt->ConvertBitMap(&shallow, nullptr, false));
    EXPECT_EQ(shallow.Bytes()[0], 0);
    EXPECT_FALSE(fMt->ConvertBitMap(nullptr, nullptr, false));
    CBitMap empty(false);
    // An empty bitmap of the right kind is a success with nothing to convert, unlike the null
    // pointer, which is refused.
    EXPECT_TRUE(empty.Allocate(0, 0, 4));
    EXPECT_TRUE(fMt->ConvertBitMap(&empty, nullptr, false));

    // A transform that never received a colour method has to refuse even a suitable bitmap and
    // leave its pixels as they are.
    auto unset = std::make_unique<CMonitorTransform>();
    auto bm = PackedBitmap({LabWord(50, 0, 0)});
    EXPECT_FALSE(unset->ConvertBitMap(bm.get(), nullptr, false));
    EXPECT_EQ(bm->Words()[0], LabWord(50, 0, 0));
}

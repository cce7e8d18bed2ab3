// Monitor profile lookup, the single-colour conversions to the monitor
// (exact and precalculated), their encodings and gamut test, and the display
// colour of one XYZ or spectral colour.
#include "measure/colour/ColorTransform.h"
#include "measure/colour/ColourEncoding.h"
#include "measure/colour/DisplayColor.h"
#include "measure/colour/MonitorMatch.h"
#include "measure/colour/ProfileLookup.h"
#include "measure/spectral/LightSources.h"
#include "platform/Volumes.h"
#include "support/FilesTestSupport.h"
#include "support/IccProfiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

using namespace qvtest;

namespace {

// NaN compares unequal to everything, itself included, so it is used here only as an input. The
// results are checked through the integer channels, where the conversion has to have made a
// definite choice.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// 1.15 fixed point as LittleCMS takes XYZ: floor(v x 32768 + 0.5) in range.
uint16_t Encode(double v) { return uint16_t(std::floor(v * 32768.0 + 0.5)); }

// Leaves the gamut flag out on purpose. Callers compare a colour made from a NaN or an infinity
// with its finite twin, and there only the three channels have to agree, because the non-finite
// input forces the flag.
void ExpectSameBytes(CRIPColor const& got, CRIPColor const& want)
{
    EXPECT_EQ(got.red, want.red);
    EXPECT_EQ(got.green, want.green);
    EXPECT_EQ(got.blue, want.blue);
}

// Expected paths are compared in canonical form because the lookup returns a path with its links
// resolved, and the scratch folder may itself lie below a link. canonical throws when the file
// does not exist, so call this while the file is still in place.
std::string Resolved(std::filesystem::path const& p) { return std::filesystem::canonical(p).string(); }

// Folds a miss into a string so that hits and misses can be tested with the same comparison.
// "(none)" cannot be mistaken for a hit, since a resolved path begins with a slash.
std::string FoundFile(char const* name)
{
    std::string posix;
    return FindMonitorProfileFile(name, &posix) ? posix : std::string("(none)");
}

} // namespace

// --- Lookup ------------------------------------------------------------------

TEST(ProfileLookup, FolderOrderThenDepthFirstInByteOrder)
{
    // Declared before the folders object, which takes its path, and so destroyed after it. Keep
    // this order in each test that uses the pair.
    CScratchFolder root;
    ASSERT_TRUE(root.Valid());
    // "second" is listed first in the path, so it is searched first.
    CProfileFolders folders(root.Posix(), {"second", "first"});
    // Both files carry the same description, so only the folder order can decide between them. A
    // lookup that sorted the folders by name, or searched "first" before "second", would return
    // a.icc.
    ASSERT_TRUE(folders.Install(MakeSRGBProfile(), kTestSRGBName, "first/a.icc"));
    ASSERT_TRUE(folders.Install(MakeSRGBProfile(), kTestSRGBName, "second/b.icc"));
    EXPECT_EQ(FoundFile(kTestSRGBName), Resolved(folders.Path("second/b.icc")));

    // Within a folder: a sub-folder is searched where its name sorts, before
    // the names after it; upper case sorts before lower case.
    ASSERT_TRUE(folders.Install(MakeSRGBProfile(), kTestNarrowName, "first/m.icc"));
    // The three candidates are installed out of order, so neither creation order nor plain
    // directory order can pass by design. In byte order 'C' is 0x43, 'd' is 0x64 and 'm' is 0x6D,
    // which makes the sequence C.ICC, d/z.icm, m.icc. The upper-case extension has to be accepted
    // as well.
    ASSERT_TRUE(folders.Install(MakeSRGBProfile(), kTestNarrowName, "first/d/z.icm"));
    ASSERT_TRUE(folders.Install(MakeSRGBProfile(), kTestNarrowName, "first/C.ICC"));
    EXPECT_EQ(FoundFile(kTestNarrowName), Resolved(folders.Path("first/C.ICC")));
    // Each removal takes away the current winner so that the next candidate in the order shows.
    // The expectation before it has to run first, because Resolved needs the file on disk.
    std::filesystem::remove(folders.Path("first/C.ICC"));
    EXPECT_EQ(FoundFile(kTestNarrowName), Resolved(folders.Path("first/d/z.icm")));
    std::filesystem::remove(folders.Path("first/d/z.icm"));
    EXPECT_EQ(FoundFile(kTestNarrowName), Resolved(folders.Path("first/m.icc")));
}

// Each decoy breaks one condition of the lookup, and its leading digit sorts it before the valid
// profile. If a condition were dropped, the matching decoy would be returned instead of
// 6-real.icc, and the path in the failure message would name it.
TEST(ProfileLookup, OnlyRGBDisplayProfilesOfExactlyThatName)
{
    CScratchFolder root;
    CProfileFolders folders(root.Posix(), {"p"});
    // Sorted before the real one: an output-class RGB and a grey display
    // profile with the same description, and files that are not profiles.
    ASSERT_TRUE(folders.Install(MakeOutputClassProfile(), kTestSRGBName, "p/1-output.icc"));
    ASSERT_TRUE(folders.Install(MakeGreyDisplayProfile(), kTestSRGBName, "p/2-grey.icc"));
    // 300 bytes is more than the 128-byte header of an ICC profile, so this file is turned down
    // for what it contains and not for being short. The empty file after it covers the other case.
    WriteWholeFile(folders.Path("p/3-garbage.icc").string(), std::string(300, 'x'));
    WriteWholeFile(folders.Path("p/4-empty.icm").string(), "");
    // A valid display profile with the right description, kept out only by its extension. It sorts
    // just before the real one, so a search that ignored extensions would stop here.
    ASSERT_TRUE(folders.Install(MakeSRGBProfile(), kTestSRGBName, "p/5-wrong-extension.txt"));
    ASSERT_TRUE(folders.Install(MakeSRGBProfile(), kTestSRGBName, "p/6-real.icc"));
    EXPECT_EQ(FoundFile(kTestSRGBName), Resolved(folders.Path("p/6-real.icc")));

    // Wrong case in both directions, a trailing space, a mere prefix and an empty name. Together
    // they require a comparison of the whole description, byte for byte, with no trimming and no
    // folding of case.
    struct {
        char const* name;
    } const misses[] = {{"qv test srgb"}, {"QV TEST SRGB"}, {"QV Test sRGB "}, {"QV Test"}, {""}};
    for (auto const& m : misses) {
        std::string hfs;
        EXPECT_FALSE(FindMonitorProfilePath(m.name, &hfs)) << '"' << m.name << '"';
        // The path form and the opening form are both tried, so that the two entry points cannot
        // differ in what they accept.
        cmsHPROFILE p = FindMonitorProfile(m.name);
        EXPECT_EQ(p, nullptr) << '"' << m.name << '"';
        // EXPECT_EQ lets the test go on after a failure, so a profile opened by mistake is still
        // closed here.
        if (p != nullptr)
            cmsCloseProfile(p);
    }
    // A null name counts as a miss, like the empty one, and must not be read.
    EXPECT_EQ(FindMonitorProfile(nullptr), nullptr);
}

TEST(ProfileLookup, HFSPathLeadsBackToTheFileAndOpens)
{
    CScratchFolder root;
    CProfileFolders folders(root.Posix(), {"p"});
    ASSERT_TRUE(folders.Install(MakeNarrowProfile(), kTestNarrowName, "p/deep/er/narrow.icc"));
    std::string hfs;
    // The HFS spelling is not compared directly. It is turned back into a POSIX path and has to
    // lead to the installed file, so the test depends on the round trip and not on how volumes are
    // written. The nested folders make sure that more than one separator is translated.
    ASSERT_TRUE(FindMonitorProfilePath(kTestNarrowName, &hfs));
    std::string posix;
    ASSERT_TRUE(PlatformHFSToPOSIX(hfs.c_str(), &posix));
    EXPECT_EQ(posix, Resolved(folders.Path("p/deep/er/narrow.icc")));

    std::string viaMember;
    // The static member and the free function have to return the same string, so callers may use
    // either.
    ASSERT_TRUE(CColorTransform::FindMonitorProfilePath(kTestNarrowName, &viaMember));
    EXPECT_EQ(viaMember, hfs);

    cmsHPROFILE opened = FindMonitorProfile(kTestNarrowName);
    // A fatal check, because the handle is read in the lines that follow. The caller owns the
    // opened profile and closes it.
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(ProfileDescription(opened), kTestNarrowName);
    EXPECT_EQ(cmsGetDeviceClass(opened), cmsSigDisplayClass);
    cmsCloseProfile(opened);
}

TEST(ProfileLookup, PathsLongerThanAClassicBufferSurvive)
{
    CScratchFolder root;
    std::string deep = "p";
    // Each pass adds 39 characters to the single "p". Ten passes give 391, still below 400, and
    // the eleventh gives 430. Each folder name is only 38 characters long, so it is the whole path
    // that is long and not one component.
    while (deep.size() < 400)
        deep += "/a-rather-long-folder-name-for-the-test";
    CProfileFolders folders(root.Posix(), {"p"});
    ASSERT_TRUE(folders.Install(MakeSRGBProfile(), kTestSRGBName, deep + "/srgb.icc"));
    std::string hfs;
    ASSERT_TRUE(FindMonitorProfilePath(kTestSRGBName, &hfs));
    // A path cut to fit a 256-byte buffer fails here. The conversion back then shows that the long
    // path is also correct to its end.
    EXPECT_GT(hfs.size(), 400u);
    std::string posix;
    ASSERT_TRUE(PlatformHFSToPOSIX(hfs.c_str(), &posix));
    EXPECT_EQ(posix, Resolved(folders.Path(deep + "/srgb.icc")));
    // Opening is tested apart from finding, because it has to carry the long path through to the
    // file as well.
    cmsHPROFILE p = CColorTransform::OpenMonitorProfile(kTestSRGBName);
    EXPECT_NE(p, nullptr);
    if (p != nullptr)
        cmsCloseProfile(p);
}

TEST(ProfileLookup, LinksDoNotLeaveTheFolder)
{
    CScratchFolder root;
    CProfileFolders folders(root.Posix(), {"p"});
    // "outside" is a sibling of "p" and is not in the search list, so this profile can be reached
    // only through the links made below. A hit therefore proves that a link was followed out of
    // the folder.
    ASSERT_TRUE(folders.Install(MakeSRGBProfile(), kTestSRGBName, "outside/srgb.icc"));
    ASSERT_TRUE(folders.Install(MakeNarrowProfile(), kTestNarrowName, "p/real/narrow.icc"));
    std::filesystem::create_symlink(folders.Path("outside/srgb.icc"), folders.Path("p/a-link-out.icc"));
    // The folder link is a separate case from the file link above: it tests the descent into
    // sub-folders, while the other tests the candidate file itself.
    std::filesystem::create_directory_symlink(folders.Path("outside"), folders.Path("p/a-folder-link"));
    // This link sorts before "real", so the search meets it ahead of the file it points to. The
    // expected answer is still the target's own path.
    std::filesystem::create_symlink(folders.Path("p/real/narrow.icc"), folders.Path("p/a-link-in.icc"));
    EXPECT_EQ(FoundFile(kTestSRGBName), "(none)");
    // A link inside the folder is taken, by the file it names.
    EXPECT_EQ(FoundFile(kTestNarrowName), Resolved(folders.Path("p/real/narrow.icc")));
}

TEST(ProfileLookup, FolderList)
{
    CScratchFolder root;
    CProfileFolders folders(root.Posix(), {"x", "y"});
    // This one folder serves as both the user's data folder and the home folder. While
    // XDG_DATA_HOME is set, its profiles are expected in empty/icc. Once it is unset, the default
    // below the home folder gives empty/.local/share/icc.
    std::string empty = folders.Path("empty").string();
    // The entry "relative" has to be dropped, because the XDG rules accept absolute paths only,
    // and the trailing slash of "/two/" must not appear doubled in the result. The remaining
    // entries keep their order.
    setenv("XDG_DATA_DIRS", "/one:relative:/two/", 1);
    std::vector<std::string> expected = {folders.Path("x").string(), folders.Path("y").string(),
                                         empty + "/icc",             empty + "/.color/icc",
                                         "/one/color/icc",           "/two/color/icc",
                                         "/var/lib/colord/icc"};
    // The vectors are compared element by element, so the order counts too: the folders given by
    // the test, then those of the user, then those of the system. The lookup takes the first
    // match, which makes this order the precedence.
    EXPECT_EQ(MonitorProfileFolders(), expected);

    // Unset XDG folders fall back to their defaults.
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_DATA_DIRS");
    std::vector<std::string> fallback = {folders.Path("x").string(),   folders.Path("y").string(),
                                         empty + "/.local/share/icc",  empty + "/.color/icc",
                                         "/usr/local/share/color/icc", "/usr/share/color/icc",
                                         "/var/lib/colord/icc"};
    EXPECT_EQ(MonitorProfileFolders(), fallback);
}

// --- Encodings ---------------------------------------------------------------

TEST(ColourEncoding, IntegersFromDoublesClampAndTakeNaNAsZero)
{
    // The 16-bit form is floor(v x 32768 + 0.5) and the display byte is round(v x 256 - 0.5), both
    // clamped. For 0.5 they give 16384 and round(127.5) = 128. For 1.0 the byte would be
    // round(255.5) = 256 and is held at 255. 1/65536 is the smallest power of two that still
    // reaches 1 in 16 bits.
    struct {
        double v;
        uint16_t xyz16;
        uint8_t display;
    } const cases[] = {
        {0.0, 0, 0},         {1.0, 32768, 255},     {0.5, 16384, 128},      {1.99997, 65535, 255},
        {3.0, 65535, 255},   {-0.5, 0, 0},          {kNaN, 0, 0},           {1.0 / 65536, 1, 0},
        {0.25, 8192, 64},    {0.9999, 32765, 255},  {0.00195, 64, 0},       {0.001953125, 64, 0},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(EncodeXYZ16(c.v), c.xyz16) << c.v;
        EXPECT_EQ(DisplayByte(c.v), c.display) << c.v;
    }
    // Halves round away from zero: 1.5 gives 2, -0.5 gives -1 (clamped to 0).
    EXPECT_EQ(DisplayByte(2.0 / 256.0), 2);
}

TEST(ColourEncoding, MatchedAndHighBytes)
{
    // The matched byte is v / 257 and the high byte is v / 256, both truncated. 32768 / 257 is
    // 127.5 and gives 127, while its high byte is 128. 65534 also separates them, with 254 against
    // 255. The two agree at both ends of the range.
    struct {
        uint16_t v;
        uint8_t matched, high;
    } const cases[] = {{65535, 255, 255}, {257, 1, 1}, {256, 0, 1}, {0, 0, 0}, {32768, 127, 128}, {65534, 254, 255}};
    for (auto const& c : cases) {
        EXPECT_EQ(MatchedByte(c.v), c.matched) << c.v;
        EXPECT_EQ(HighByte(c.v), c.high) << c.v;
    }
}

TEST(ColourEncoding, PackedWords)
{
    // X x 200 truncated per byte, clamped; NaN 0.
    EXPECT_EQ(PackXYZWord(0.9642, 1.0, 0.8249), (192u << 16) | (200u << 8) | 164u);
    EXPECT_EQ(PackXYZWord(3.0, -0.5, kNaN), 255u << 16);
    // Values on either side of a step: 0.004999 x 200 = 0.9998 gives 0, 0.005 x 200 gives 1, and
    // 1.2749 x 200 = 254.98 gives 254. Rounding instead of truncating would change the first and
    // the last.
    EXPECT_EQ(PackXYZWord(0.004999, 0.005, 1.2749), (0u << 16) | (1u << 8) | 254u);
    // L* + 0.5, a* + 128.5, b* + 128.5 truncated, clamped (a* = 130 is not -126).
    EXPECT_EQ(PackLabWord(100.0, 0.0, 0.0), (100u << 16) | (128u << 8) | 128u);
    // The added half makes truncation round: 50.1 gives 50, 127.9 gives 127 and 128.99 gives 128.
    EXPECT_EQ(PackLabWord(49.6, -0.6, 0.49), (50u << 16) | (127u << 8) | 128u);
    // 130 + 128.5 = 258.5 is held at 255 and -140 + 128.5 = -11.5 at 0. Without the clamp the
    // bytes would wrap, and a strong red would be stored as a green.
    EXPECT_EQ(PackLabWord(50.0, 130.0, -140.0), (50u << 16) | (255u << 8) | 0u);
    EXPECT_EQ(PackLabWord(-3.0, kNaN, 127.0), (0u << 16) | (0u << 8) | 255u);
    // (30 R + 59 G + 11 B) / 100 truncated: 152.02 and 0.55 give 152 and 0.
    EXPECT_EQ(GreyWord(255, 128, 0), 0x00989898u);
    EXPECT_EQ(GreyWord(0, 0, 5), 0u);
}

TEST(StoreDisplayRGB, BytesAndFlag)
{
    CRIPColor c;
    // Preset to a value other than the expected one, so that the check below shows the call writes
    // the flag and does not leave it alone.
    c.gamut = 0;
    EXPECT_TRUE(StoreDisplayRGB(1.0, 0.5, 0.0, &c));
    EXPECT_EQ(c.red, 255);
    EXPECT_EQ(c.green, 128);
    EXPECT_EQ(c.blue, 0);
    EXPECT_EQ(c.gamut, kGamutNotChecked);
    // Input out of range and NaN still count as success. The return value does not tell the caller
    // that a channel was clamped.
    EXPECT_TRUE(StoreDisplayRGB(-0.3, kNaN, 7.0, &c));
    EXPECT_EQ(c.red, 0);
    EXPECT_EQ(c.green, 0);
    EXPECT_EQ(c.blue, 255);
}

// --- Gamut -------------------------------------------------------------------

TEST(GamutTest, SquaredDifferenceOfOneIsOut)
{
    // The limit applies to the sum of the three squared differences and belongs to the outside.
    // 0.999 squared is 0.998 and stays inside. Three halves give 0.75, inside, but replacing the
    // last with 0.75 gives 0.25 + 0.25 + 0.5625 = 1.0625, outside, although no single difference
    // reaches 1.
    struct {
        LABTRISTIMULUS back;
        uint8_t gamut;
    } const cases[] = {
        {{51.0, 10.0, -10.0}, kGamutOutside},  {{50.0, 11.0, -10.0}, kGamutOutside},
        {{50.0, 10.0, -11.0}, kGamutOutside},  {{50.999, 10.0, -10.0}, kGamutInside},
        {{50.5, 10.5, -9.5}, kGamutInside},    {{50.5, 10.5, -10.75}, kGamutOutside},
        {{50.0, 10.0, -10.0}, kGamutInside},
    };
    LABTRISTIMULUS sent{50.0, 10.0, -10.0};
    for (auto const& c : cases)
        EXPECT_EQ(GamutOfDifference(sent, c.back), c.gamut) << c.back.L << " " << c.back.a << " " << c.back.b;
}

// Installs two display profiles where the lookup finds them by description. The tests can open the
// same files by path and run LittleCMS on them directly, which gives expected values that do not
// pass through the code under test.
class MonitorConversion : public testing::Test {
protected:
    // The assertions are fatal, and googletest skips the test body after a fatal failure in SetUp.
    // The tests may therefore rely on both profiles being present.
    void SetUp() override
    {
        ASSERT_TRUE(fRoot.Valid());
        ASSERT_TRUE(fFolders.Install(MakeSRGBProfile(), kTestSRGBName, "p/srgb.icc"));
        ASSERT_TRUE(fFolders.Install(MakeNarrowProfile(), kTestNarrowName, "p/narrow.icc"));
    }
    // Goes round the lookup and opens by file name. The handle belongs to the caller, who has to
    // close it.
    cmsHPROFILE OpenTestProfile(char const* file) const
    {
        return cmsOpenProfileFromFile(fFolders.Path(std::string("p/") + file).c_str(), "r");
    }

    // Members are initialised in the order of declaration and fFolders reads fRoot's path, so
    // fRoot has to stay first.
    CScratchFolder fRoot;
    CProfileFolders fFolders{fRoot.Posix(), {"p"}};
};

// A saturated red (sRGB red, D50) and a mid grey (D50 white x 0.4).
constexpr XYZTRISTIMULUS kSaturatedRed{0.4361, 0.2225, 0.0139};
constexpr XYZTRISTIMULUS kMidGrey{0.9642 * 0.4, 0.4, 0.8249 * 0.4};

TEST_F(MonitorConversion, ExactConversionKeepsTheHighByteOfTheProfilesPipeline)
{
    cmsHPROFILE xyz = cmsCreateXYZProfile();
    cmsHPROFILE monitor = OpenTestProfile("srgb.icc");
    // Option 1 selects the absolute intent. Option 7 stands for a value with no meaning of its own
    // and has to fall back to relative colorimetric, as 0 does.
    struct {
        int intentOption;
        cmsUInt32Number intent;
    } const intents[] = {{0, INTENT_RELATIVE_COLORIMETRIC}, {1, INTENT_ABSOLUTE_COLORIMETRIC},
                         {7, INTENT_RELATIVE_COLORIMETRIC}};
    XYZTRISTIMULUS const colours[] = {kMidGrey, kSaturatedRed, {0.2, 0.3, 0.5}, {0.9642, 1.0, 0.8249},
                                      {0.05, 0.04, 0.03}, {0.6, 0.5, 0.1}};
    // Counts the channels in which the high byte and the division by 257 differ, for example 32768
    // with 128 and 127. If there were none, the comparisons below would pass for either rule and
    // prove nothing, so the test requires at least one at its end.
    int differsFromDivision = 0;
    for (auto const& in : intents) {
        // The optimisation of LittleCMS is switched off so that the expected values come from the
        // profile's full pipeline and not from a table precalculated for speed. An exact match of
        // bytes is only reasonable against that.
        cmsHTRANSFORM t = cmsCreateTransform(xyz, TYPE_XYZ_16, monitor, TYPE_RGB_16, in.intent, cmsFLAGS_NOOPTIMIZE);
        ASSERT_NE(t, nullptr);
        CColorTransform ct;
        ASSERT_TRUE(ct.SetMonitorProfile(kTestSRGBName, in.intentOption, false));
        // The last argument of SetMonitorProfile asked for no gamut check, so no reverse transform
        // may have been made.
        EXPECT_EQ(ct.FromMonitor(), nullptr);
        for (auto const& c : colours) {
            uint16_t enc[3] = {Encode(c.X), Encode(c.Y), Encode(c.Z)}, rgb[3];
            cmsDoTransform(t, enc, rgb, 1);
            CRIPColor got;
            ASSERT_TRUE(ct.XYZToMonitorRGB(c.X, c.Y, c.Z, &got, false));
            EXPECT_EQ(got.red, rgb[0] >> 8);
            EXPECT_EQ(got.green, rgb[1] >> 8);
            EXPECT_EQ(got.blue, rgb[2] >> 8);
            EXPECT_EQ(got.gamut, kGamutNotChecked);
            for (uint16_t v : rgb)
                differsFromDivision += (v >> 8) != (v / 257);

            // The one-shot function looks up the profile and converts in a single call. It has to
            // give the same bytes as the transform object that is kept and used again.
            CRIPColor once;
            ASSERT_TRUE(ConvertXYZToMonitor(c.X, c.Y, c.Z, &once, false, kTestSRGBName, in.intentOption));
            EXPECT_EQ(once.red, got.red);
            EXPECT_EQ(once.green, got.green);
            EXPECT_EQ(once.blue, got.blue);
        }
        cmsDeleteTransform(t);
    }
    EXPECT_GT(differsFromDivision, 0) << "the colours do not tell the high byte from the division";
    cmsCloseProfile(monitor);
    cmsCloseProfile(xyz);
}

// The fallback runs the profile's own pipeline, as the exact conversion
// does, and divides its 16-bit result by 257.
TEST_F(MonitorConversion, FallbackMatchDividesTheExactPipelineBy257)
{
    cmsHPROFILE xyz = cmsCreateXYZProfile();
    cmsHPROFILE monitor = OpenTestProfile("srgb.icc");
    cmsHTRANSFORM t =
        cmsCreateTransform(xyz, TYPE_XYZ_16, monitor, TYPE_RGB_16, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
    CMonitorMatch match;
    ASSERT_TRUE(match.SetMonitorProfile(kTestSRGBName, 0, false));
    // The last two colours are very dark: 0.01 encodes as 328, and 0.002, 0.001 and 0.004 as 66,
    // 33 and 131. At such small codes a precalculated table would be coarse, so they show whether
    // the real pipeline is used.
    for (XYZTRISTIMULUS const& c : {kMidGrey, XYZTRISTIMULUS{0.2, 0.3, 0.5}, XYZTRISTIMULUS{0.6, 0.5, 0.1},
                                    XYZTRISTIMULUS{0.01, 0.01, 0.01}, XYZTRISTIMULUS{0.002, 0.001, 0.004}}) {
        uint16_t enc[3] = {Encode(c.X), Encode(c.Y), Encode(c.Z)}, rgb[3];
        cmsDoTransform(t, enc, rgb, 1);
        CRIPColor got;
        // Asks for the check although the profile was set without a reverse transform, which is
        // the case the flag test below needs.
        ASSERT_TRUE(match.MatchXYZ(c.X, c.Y, c.Z, &got, true));
        EXPECT_EQ(got.red, rgb[0] / 257) << c.X;
        EXPECT_EQ(got.green, rgb[1] / 257) << c.X;
        EXPECT_EQ(got.blue, rgb[2] / 257) << c.X;
        // No reverse transform was asked for: the check cannot be made.
        EXPECT_EQ(got.gamut, kGamutNotChecked);
    }
    cmsDeleteTransform(t);
    cmsCloseProfile(monitor);
    cmsCloseProfile(xyz);
}

// Over a grid of dark and saturated colours, on both profiles and both
// intents, the fallback shows what the exact conversion shows, to one unit.
TEST_F(MonitorConversion, FallbackAgreesWithTheExactConversionOnDarkAndSaturatedColours)
{
    std::vector<XYZTRISTIMULUS> grid;
    // All combinations of these seven levels are used, 343 in total. Many of them, such as a high
    // X with zero Y, are no real colours and make the monitor side clip.
    double const dark[] = {0.0, 0.001, 0.003, 0.006, 0.01, 0.02, 0.04};
    for (double X : dark)
        for (double Y : dark)
            for (double Z : dark)
                grid.push_back({X, Y, Z});
    // Saturated: near the primaries and secondaries of a display, at three levels.
    XYZTRISTIMULUS const primaries[] = {{0.4361, 0.2225, 0.0139}, {0.3851, 0.7169, 0.0971}, {0.1431, 0.0606, 0.7141},
                                        {0.8212, 0.9394, 0.1110}, {0.5792, 0.2831, 0.7280}, {0.5282, 0.7775, 0.8112},
                                        {0.15, 0.06, 0.75},         {0.05, 0.3, 0.02}};
    for (XYZTRISTIMULUS const& p : primaries)
        for (double level : {0.1, 0.5, 1.0})
            grid.push_back({p.X * level, p.Y * level, p.Z * level});
    int compared = 0;
    // Each pair of profile and intent gets one exact and one fallback object, used for the whole
    // grid, so the repeated use of a single object is tested too.
    for (char const* profile : {kTestSRGBName, kTestNarrowName}) {
        for (int intent : {0, 1}) {
            CColorTransform exact;
            ASSERT_TRUE(exact.SetMonitorProfile(profile, intent, false));
            CMonitorMatch fallback;
            ASSERT_TRUE(fallback.SetMonitorProfile(profile, intent, false));
            for (XYZTRISTIMULUS const& c : grid) {
                CRIPColor a, b;
                ASSERT_TRUE(exact.XYZToMonitorRGB(c.X, c.Y, c.Z, &a, false));
                ASSERT_TRUE(fallback.MatchXYZ(c.X, c.Y, c.Z, &b, false));
                // One unit is the largest difference the two roundings can cause: v / 256 and v /
                // 257 are less than 1 apart for a 16-bit v, so their truncated values differ by 0
                // or 1. Anything larger means that the pipelines themselves disagree.
                EXPECT_LE(std::abs(a.red - b.red), 1) << profile << " " << c.X << " " << c.Y << " " << c.Z;
                EXPECT_LE(std::abs(a.green - b.green), 1) << profile << " " << c.X << " " << c.Y << " " << c.Z;
                EXPECT_LE(std::abs(a.blue - b.blue), 1) << profile << " " << c.X << " " << c.Y << " " << c.Z;
                ++compared;
            }
        }
    }
    // The one-shot forms agree too, on the colour that started it.
    CRIPColor a, b;
    ASSERT_TRUE(ConvertXYZToMonitor(0.01, 0.01, 0.01, &a, true, kTestSRGBName, 0));
    ASSERT_TRUE(MatchXYZToMonitor(0.01, 0.01, 0.01, &b, true, kTestSRGBName, 0));
    EXPECT_LE(std::abs(a.red - b.red), 1);
    EXPECT_LE(std::abs(a.green - b.green), 1);
    EXPECT_LE(std::abs(a.blue - b.blue), 1);
    // The tolerance is for the channels only. The gamut flag has to be the same on both routes.
    EXPECT_EQ(a.gamut, b.gamut);
    // The grid has 343 dark and 8 x 3 saturated colours, 367 in all. Two profiles and two intents
    // make 1468 comparisons, so a grid that lost a good part of its colours fails here.
    EXPECT_GT(compared, 1400);
}

// An XYZ with a component that is not a finite number is flagged out of
// gamut on every way to the monitor, with the gamut check or without; its
// colour is that of the clamped encoding (NaN and -inf as 0, +inf as the
// largest 16-bit value), which the finite twin of each case shows.
TEST_F(MonitorConversion, ColoursThatAreNotNumbersAreFlaggedOutOfGamut)
{
    double const kInf = std::numeric_limits<double>::infinity();
    // The value whose encoding is exactly 65535, about 1.99997. It stands in the twins for +inf.
    double const kTop = 65535.0 / 32768.0;
    struct SCase {
        XYZTRISTIMULUS in;
        XYZTRISTIMULUS twin; // what reaches the library
    } const cases[] = {
        {{kNaN, 0.3, 0.3}, {0.0, 0.3, 0.3}},
        {{0.0, -kInf, 0.0}, {0.0, 0.0, 0.0}},
        {{kInf, 0.0, 0.0}, {kTop, 0.0, 0.0}},
        {{0.2, 0.3, kInf}, {0.2, 0.3, kTop}},
        {{kNaN, kNaN, kNaN}, {0.0, 0.0, 0.0}},
    };
    CColorTransform exact;
    // The reverse transform is asked for, so that the pass with the check on really makes a round
    // trip.
    ASSERT_TRUE(exact.SetMonitorProfile(kTestSRGBName, 0, true));
    CMonitorMatch fallback;
    ASSERT_TRUE(fallback.SetMonitorProfile(kTestSRGBName, 0, true));
    for (SCase const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in.X << " " << c.in.Y << " " << c.in.Z);
        // With the check on, the round trip of the clamped colour could come out as inside, as it
        // does for black. With it off, the flag would normally say not checked. In both cases the
        // non-finite input has to take precedence.
        for (bool check : {true, false}) {
            CRIPColor got, twin;
            ASSERT_TRUE(exact.XYZToMonitorRGB(c.in.X, c.in.Y, c.in.Z, &got, check));
            ASSERT_TRUE(exact.XYZToMonitorRGB(c.twin.X, c.twin.Y, c.twin.Z, &twin, check));
            ExpectSameBytes(got, twin);
            EXPECT_EQ(got.gamut, kGamutOutside) << "exact, check " << check;

            ASSERT_TRUE(fallback.MatchXYZ(c.in.X, c.in.Y, c.in.Z, &got, check));
            ASSERT_TRUE(fallback.MatchXYZ(c.twin.X, c.twin.Y, c.twin.Z, &twin, check));
            ExpectSameBytes(got, twin);
            EXPECT_EQ(got.gamut, kGamutOutside) << "fallback, check " << check;
        }
        CRIPColor once, twin;
        ASSERT_TRUE(ConvertXYZToMonitor(c.in.X, c.in.Y, c.in.Z, &once, true, kTestSRGBName, 0));
        ASSERT_TRUE(ConvertXYZToMonitor(c.twin.X, c.twin.Y, c.twin.Z, &twin, true, kTestSRGBName, 0));
        ExpectSameBytes(once, twin);
        EXPECT_EQ(once.gamut, kGamutOutside);
        ASSERT_TRUE(MatchXYZToMonitor(c.in.X, c.in.Y, c.in.Z, &once, true, kTestSRGBName, 0));
        EXPECT_EQ(once.gamut, kGamutOutside);
        // XYZToRGB takes a pointer to non-const data and the case is const, so it is given a copy.
        XYZTRISTIMULUS in = c.in;
        CRIPColor shown = XYZToRGB(&in, kTestSRGBName, 0);
        // The twin compared here is the one from the one-shot exact conversion, which shows that
        // the general entry point takes the monitor route for such colours too.
        ExpectSameBytes(shown, twin);
        EXPECT_EQ(shown.gamut, kGamutOutside);
    }
    // The black that the clamped encoding gives is in gamut when it is real.
    CRIPColor black;
    ASSERT_TRUE(exact.XYZToMonitorRGB(0.0, 0.0, 0.0, &black, true));
    EXPECT_EQ(black.gamut, kGamutInside);
}

TEST_F(MonitorConversion, GamutOnTheNarrowProfile)
{
    struct {
        XYZTRISTIMULUS c;
        char const* profile;
        uint8_t gamut;
    } const cases[] = {
        {kSaturatedRed, kTestNarrowName, kGamutOutside},
        {kMidGrey, kTestNarrowName, kGamutInside},
        {kMidGrey, kTestSRGBName, kGamutInside},
        {{0.9642 * 0.8, 0.8, 0.8249 * 0.8}, kTestNarrowName, kGamutInside},
        {{0.15, 0.06, 0.75}, kTestNarrowName, kGamutOutside},
    };
    // The saturated red and blue lie beyond what the narrow profile can show. They are clipped on
    // the way there and come back changed, which sets the flag. The greys survive the round trip.
    // Both routes have to reach the same verdict.
    for (auto const& c : cases) {
        CRIPColor exact, matched;
        ASSERT_TRUE(ConvertXYZToMonitor(c.c.X, c.c.Y, c.c.Z, &exact, true, c.profile, 0));
        EXPECT_EQ(exact.gamut, c.gamut) << c.profile << " " << c.c.X;
        ASSERT_TRUE(MatchXYZToMonitor(c.c.X, c.c.Y, c.c.Z, &matched, true, c.profile, 0));
        EXPECT_EQ(matched.gamut, c.gamut) << c.profile << " " << c.c.X;
    }
}

TEST_F(MonitorConversion, RoundTripDecidesTheFlagLikeTheTestsOwnRoundTrip)
{
    cmsHPROFILE xyz = cmsCreateXYZProfile();
    cmsHPROFILE monitor = OpenTestProfile("narrow.icc");
    // Forward and reverse transforms of the test's own, both with 16-bit channels. Going through
    // bytes would add a rounding error to the round trip and could move colours across the limit.
    cmsHTRANSFORM to =
        cmsCreateTransform(xyz, TYPE_XYZ_16, monitor, TYPE_RGB_16, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
    cmsHTRANSFORM from =
        cmsCreateTransform(monitor, TYPE_RGB_16, xyz, TYPE_XYZ_16, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
    CColorTransform ct;
    ASSERT_TRUE(ct.SetMonitorProfile(kTestNarrowName, 0, true));
    int in = 0, out = 0;
    for (int i = 0; i < 64; ++i) {
        // 7 and 13 have no factor in common with 64, so Y and Z each take all their 64 levels
        // once, in an order unrelated to X. That spreads the colours over the space and not along
        // one line. The largest component is about 0.87, so the unclamped Encode stays in range.
        double X = 0.05 + 0.013 * i, Y = 0.04 + 0.0121 * ((i * 7) % 64), Z = 0.03 + 0.011 * ((i * 13) % 64);
        uint16_t enc[3] = {Encode(X), Encode(Y), Encode(Z)}, rgb[3], back[3];
        cmsDoTransform(to, enc, rgb, 1);
        cmsDoTransform(from, rgb, back, 1);
        // CIE 1976 difference against D50, written out here.
        auto lab = [](uint16_t const* e, double* L, double* a, double* b) {
            // The cube root applies above 216/24389 and a straight line below it. The two meet at
            // 24/116, about 0.207, so there is no jump between them.
            auto f = [](double t) { return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0; };
            // Dividing by 32768 undoes the encoding, and dividing by the D50 white makes white
            // come out as 1 in each component.
            double fx = f(e[0] / 32768.0 / 0.9642), fy = f(e[1] / 32768.0), fz = f(e[2] / 32768.0 / 0.8249);
            *L = 116.0 * fy - 16.0;
            *a = 500.0 * (fx - fy);
            *b = 200.0 * (fy - fz);
        };
        double L1, a1, b1, L2, a2, b2;
        // Starts from the encoded values and not from X, Y and Z, so that the rounding to 16 bits
        // is in both sides and does not count as a difference.
        lab(enc, &L1, &a1, &b1);
        lab(back, &L2, &a2, &b2);
        double d = (L1 - L2) * (L1 - L2) + (a1 - a2) * (a1 - a2) + (b1 - b2) * (b1 - b2);
        if (std::fabs(d - 1.0) < 1e-3)
            continue; // too close to the edge for two Lab formulas to agree
        CRIPColor got;
        ASSERT_TRUE(ct.XYZToMonitorRGB(X, Y, Z, &got, true));
        EXPECT_EQ(got.gamut, d >= 1.0 ? kGamutOutside : kGamutInside) << i << " d=" << d;
        (d >= 1.0 ? out : in)++;
    }
    // Requires that both verdicts occurred. A flag stuck at one value could otherwise pass on a
    // one-sided set of colours.
    EXPECT_GT(in, 0);
    EXPECT_GT(out, 0);
    cmsDeleteTransform(to);
    cmsDeleteTransform(from);
    cmsCloseProfile(monitor);
    cmsCloseProfile(xyz);
}

TEST_F(MonitorConversion, FailuresLeaveTheColourUntouched)
{
    // Values that no conversion here would produce together, so that a partial write by a failing
    // call is noticed.
    CRIPColor c{1, 2, 3, 0};
    EXPECT_FALSE(ConvertXYZToMonitor(0.3, 0.3, 0.3, &c, true, "No Such Monitor", 0));
    EXPECT_FALSE(MatchXYZToMonitor(0.3, 0.3, 0.3, &c, true, "No Such Monitor", 0));
    EXPECT_FALSE(ConvertXYZToMonitor(0.3, 0.3, 0.3, &c, true, "", 0));
    EXPECT_EQ(c.red, 1);
    EXPECT_EQ(c.green, 2);
    EXPECT_EQ(c.blue, 3);
    EXPECT_EQ(c.gamut, 0);

    // Objects that were never given a profile have to refuse as well, and without writing to the
    // colour.
    CColorTransform never;
    EXPECT_FALSE(never.XYZToMonitorRGB(0.3, 0.3, 0.3, &c, false));
    CMonitorMatch unset;
    EXPECT_FALSE(unset.MatchXYZ(0.3, 0.3, 0.3, &c, false));
    EXPECT_EQ(c.red, 1);
}

TEST_F(MonitorConversion, OutOfRangeXYZIsClampedBeforeTheLibrary)
{
    // X = 3, -0.5 and NaN reach the library as 65535, 0 and 0.
    CColorTransform ct;
    ASSERT_TRUE(ct.SetMonitorProfile(kTestSRGBName, 0, true));
    CRIPColor wild, clamped;
    ASSERT_TRUE(ct.XYZToMonitorRGB(3.0, -0.5, kNaN, &wild, true));
    // The first component encodes as exactly 65535, so both calls should hand the library the same
    // three numbers.
    ASSERT_TRUE(ct.XYZToMonitorRGB(65535.0 / 32768.0, 0.0, 0.0, &clamped, true));
    EXPECT_EQ(wild.red, clamped.red);
    EXPECT_EQ(wild.green, clamped.green);
    EXPECT_EQ(wild.blue, clamped.blue);
    // The flags agree for different reasons: the NaN forces the first to outside, while the second
    // has to fail its round trip.
    EXPECT_EQ(wild.gamut, clamped.gamut);
}

TEST(XYZSourceProfile, CarriesTheIntentOfTheOption)
{
    // Only option 1 means absolute. The value 2 shows that any nonzero option is not enough.
    struct {
        int option;
        cmsUInt32Number intent;
    } const cases[] = {{0, INTENT_RELATIVE_COLORIMETRIC}, {1, INTENT_ABSOLUTE_COLORIMETRIC}, {2, INTENT_RELATIVE_COLORIMETRIC}};
    for (auto const& c : cases) {
        cmsHPROFILE p = OpenXYZSourceProfile(c.option);
        ASSERT_NE(p, nullptr);
        // The intent is read from the profile's header, where code that receives only the handle
        // can find it.
        EXPECT_EQ(cmsGetHeaderRenderingIntent(p), c.intent);
        EXPECT_EQ(cmsGetColorSpace(p), cmsSigXYZData);
        cmsCloseProfile(p);
    }
}

// --- Display colour of one colour --------------------------------------------

namespace {

// The sRGB formula, written out: matrix, companding, round(v x 256 - 0.5).
CRIPColor SRGBByFormula(double X, double Y, double Z)
{
    // The matrix from XYZ to linear sRGB. No adaptation to another white is done before it.
    double lin[3] = {3.2406 * X - 1.5372 * Y - 0.4986 * Z, -0.9689 * X + 1.8758 * Y + 0.0415 * Z,
                     0.0557 * X - 0.2040 * Y + 1.0570 * Z};
    uint8_t out[3];
    for (int i = 0; i < 3; ++i) {
        double v = lin[i];
        // Each branch needs only one bound: values on the power curve can be too high but not
        // negative, and values on the straight part can be negative but not too high.
        v = v > 0.0031308 ? std::min(1.055 * std::pow(v, 1.0 / 2.4) - 0.055, 1.0) : std::max(12.92 * v, 0.0);
        // The clamp is still needed after the one above: 1.0 gives round(255.5) = 256 and 0.0
        // gives round(-0.5) = -1. It has to come before the cast, because converting a double
        // outside the range of uint8_t is undefined.
        out[i] = uint8_t(std::clamp(std::round(v * 256.0 - 0.5), 0.0, 255.0));
    }
    return CRIPColor{out[0], out[1], out[2], kGamutNotChecked};
}

// Unlike ExpectSameBytes this compares the flag too, because the flag tells whether the monitor
// profile or the formula made the colour.
void ExpectColour(CRIPColor const& got, CRIPColor const& want, char const* what)
{
    EXPECT_EQ(got.red, want.red) << what;
    EXPECT_EQ(got.green, want.green) << what;
    EXPECT_EQ(got.blue, want.blue) << what;
    EXPECT_EQ(got.gamut, want.gamut) << what;
}

} // namespace

TEST(DisplayColour, SRGBFormulaWithoutAMonitorProfile)
{
    CScratchFolder root;
    // Nothing is installed in this folder, so each lookup misses and the colour has to come from
    // the sRGB formula.
    CProfileFolders folders(root.Posix(), {"none"});
    CSpectralDataData paper, black;
    paper.FillSpectralValues(1.0);
    black.FillSpectralValues(0.0);
    // The 2 is the flag for a gamut that was not checked: without a monitor profile there is
    // nothing to check against.
    ExpectColour(SpectralDataToRGB(&paper, kObserver1931, "Missing Monitor", 0), {255, 255, 255, 2}, "paper");
    ExpectColour(SpectralDataToRGB(&black, kObserver1931, "Missing Monitor", 0), {0, 0, 0, 2}, "black");

    // Each case aims at one branch. The first gives a linear red of about -0.49 and the second
    // about 2.58, so one is clamped at each end. For the dark grey all three linear values lie
    // near 0.001, below 0.0031308, and take the straight segment.
    struct {
        XYZTRISTIMULUS xyz;
        char const* what;
    } const cases[] = {
        {{0.1, 0.5, 0.1}, "negative linear red"},
        {{0.9, 0.2, 0.05}, "linear red above 1"},
        {{0.2, 0.3, 0.5}, "blue-green"},
        {{0.001, 0.001, 0.001}, "linear segment"},
        {{0.4, 0.35, 0.2}, "warm"},
    };
    for (auto const& c : cases) {
        XYZTRISTIMULUS xyz = c.xyz;
        CRIPColor want = SRGBByFormula(xyz.X, xyz.Y, xyz.Z);
        ExpectColour(XYZToRGB(&xyz, "", 0), want, c.what);
    }
    // Fixed numbers for the two clamped cases, so that they do not rest on the test's own formula
    // alone.
    XYZTRISTIMULUS negRed{0.1, 0.5, 0.1}, hotRed{0.9, 0.2, 0.05};
    EXPECT_EQ(XYZToRGB(&negRed, "", 0).red, 0);
    EXPECT_EQ(XYZToRGB(&hotRed, "", 0).red, 255);

    // Components that are not finite: each linear value by IEEE arithmetic
    // (an infinite term makes its sum infinite, NaN makes it NaN), NaN and
    // below 0 shown as 0, above 1 as 255; the colour flagged out of gamut.
    double const kInf = std::numeric_limits<double>::infinity();
    // For X = +inf the signs of the first matrix column, plus, minus, plus, decide the result:
    // 255, 0, 255. This differs from the monitor route, which clamps the XYZ components before
    // converting them.
    struct {
        XYZTRISTIMULUS xyz;
        CRIPColor want;
    } const undefined[] = {
        {{kNaN, 0.3, 0.3}, {0, 0, 0, kGamutOutside}},
        {{kInf, 0.0, 0.0}, {255, 0, 255, kGamutOutside}},
        {{0.0, -kInf, 0.0}, {255, 0, 255, kGamutOutside}},
        {{0.2, 0.3, kInf}, {0, 255, 255, kGamutOutside}},
        {{-kInf, 0.0, 0.0}, {0, 255, 0, kGamutOutside}},
    };
    for (auto const& c : undefined) {
        XYZTRISTIMULUS xyz = c.xyz;
        ExpectColour(XYZToRGB(&xyz, "", 0), c.want, "not finite");
    }
}

TEST(DisplayColour, MonitorProfileFirst)
{
    CScratchFolder root;
    CProfileFolders folders(root.Posix(), {"p"});
    ASSERT_TRUE(folders.Install(MakeSRGBProfile(), kTestSRGBName, "p/srgb.icc"));
    ASSERT_TRUE(folders.Install(MakeNarrowProfile(), kTestNarrowName, "p/narrow.icc"));
    XYZTRISTIMULUS grey = kMidGrey, red = kSaturatedRed;
    CRIPColor viaMonitor;
    ASSERT_TRUE(ConvertXYZToMonitor(grey.X, grey.Y, grey.Z, &viaMonitor, true, kTestSRGBName, 0));
    // The comparison includes the flag, so a result that fell back to the formula would fail even
    // where its bytes happened to agree.
    ExpectColour(XYZToRGB(&grey, kTestSRGBName, 0), viaMonitor, "grey on sRGB");
    EXPECT_EQ(XYZToRGB(&grey, kTestSRGBName, 0).gamut, kGamutInside);
    EXPECT_EQ(XYZToRGB(&red, kTestNarrowName, 1).gamut, kGamutOutside);

    // The three spectral forms agree with SpectralDataToXYZ followed by XYZToRGB.
    CSpectralDataData ink;
    // A sawtooth from 0.1 to 0.9 that repeats every nine samples. A flat spectrum would only show
    // the colour of the light, while this one depends on how light and observer are weighted over
    // the wavelengths.
    for (int i = 0; i < kSpectralSamples; ++i)
        ink.SetSpectralValue(i, 0.1 + 0.8 * (i % 9) / 8.0);
    CSpectralDataData light;
    // Copies the built-in source 3, so that passing the light as a spectrum and passing its index
    // have to give the same colour.
    for (int i = 0; i < kSpectralSamples; ++i)
        light.SetSpectralValue(i, BuiltInLightSource(3)->spectrum[i]);
    XYZTRISTIMULUS underD65, underD50;
    SpectralDataToXYZ(&underD65, &ink, kLightSourceD65, kObserver1964);
    SpectralDataToXYZ(&underD50, &ink, 3, kObserver1964);
    // Without a light argument D65 has to be used. The other two forms are compared with source 3.
    ExpectColour(SpectralDataToRGB(&ink, kObserver1964, kTestSRGBName, 0), XYZToRGB(&underD65, kTestSRGBName, 0),
                 "default light");
    ExpectColour(SpectralDataToRGB(&ink, 3, kObserver1964, kTestSRGBName, 0), XYZToRGB(&underD50, kTestSRGBName, 0),
                 "light by index");
    ExpectColour(SpectralDataToRGB(&ink, &light, kObserver1964, kTestSRGBName, 0),
                 XYZToRGB(&underD50, kTestSRGBName, 0), "light colour");
    EXPECT_TRUE(CColorUtilsHelper::ConvertColorXYZ());
}

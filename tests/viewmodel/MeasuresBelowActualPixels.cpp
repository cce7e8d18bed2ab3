// The measurements that mean the page's own pixels, below actual pixels, as
// the operator meets them: a TIFF job of four 1-bit plates screened at
// 150 lpi, 1200 dpi (the sample page's screen at its four angles, a 40 %
// tint), reduced into the disk cache through the TIFF kind and viewed at the
// levels of the extended ladder. A level pixel there is the mean of 2 x 2 to
// 8 x 8 of the page's: the screen's 8-pixel period aliases into another,
// false ruling, and a pixel is no longer one bit of a pattern.
#include "../../tools/sample_page.h"

#include "viewmodel/RoamManagers.h"

#include "foundation/Memory.h"
#include "inputs/cache/DiskGarbageCollector.h"
#include "support/FilesTestSupport.h"
#include "support/TiffFixture.h"
#include "viewmodel/RoamFixtures.h"
#include "viewmodel/ScreenFixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using qvtest::AngleDifference;
using qvtest::CScratchFolder;
using qvtest::ReduceAll;

constexpr int kDPI = 1200;
constexpr double kLPI = 150.0;
// Wide enough for the halves' ladder to reach 1:8 (a quarter above 511
// pixels), so that the thirds, fifths and sevenths above it are kept.
constexpr int kWidth = 2048, kHeight = 512;
constexpr size_t kRowBytes = kWidth / 8;
char const* const kInks[] = {"Cyan", "Magenta", "Yellow", "Black"};
double const kAngles[] = {15, 75, 0, 45};
constexpr double kTint = 0.4;

// One plate, 1 for ink, rows of whole bytes.
std::vector<uint8_t> Plate(double angle)
{
    sample_page::Screen const screen(kLPI, angle, kDPI);
    std::vector<uint8_t> bits(kRowBytes * kHeight, 0);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (screen.Inked(kTint, x, y))
                bits[size_t(y) * kRowBytes + size_t(x / 8)] |= uint8_t(0x80u >> (x % 8));
    return bits;
}

bool Inked(std::vector<uint8_t> const& plate, int x, int y)
{
    return (plate[size_t(y) * kRowBytes + size_t(x / 8)] & (0x80u >> (x % 8))) != 0;
}

// The job, written and reduced once for the suite.
struct SReducedJob {
    CScratchFolder input, work;
    CDiskGarbageCollector cache;
    CTestJobManager jobs;
    std::array<std::vector<uint8_t>, 4> plates;
    std::unique_ptr<CTIFFRoamManager> roam;

    bool Open()
    {
        if (!cache.SetWorkSpace(work.HFS().c_str(), 1 << 20))
            return false;
        std::vector<std::string> files;
        for (int i = 0; i < 4; ++i) {
            plates[size_t(i)] = Plate(kAngles[i]);
            qvtest::STiffPage page;
            page.width = kWidth;
            page.height = kHeight;
            page.rowsPerStrip = 64;
            page.xResolution = page.yResolution = float(kDPI);
            page.data = plates[size_t(i)];
            files.push_back(std::string("Job7-") + kInks[i] + ".tif");
            if (!qvtest::WriteTiff(input.Posix(files.back()), page))
                return false;
        }
        qvtest::SRoamPage page = qvtest::RoamPageOf(files, kWidth, kHeight);
        page.xResolution = page.yResolution = kDPI;
        qvtest::AddRoamJob(jobs, 7, {page});
        roam = std::make_unique<CTIFFRoamManager>(&cache);
        // The extended views (1:2, 1:3 and 1:4 read from the page), every
        // reduction built.
        roam->Initialize(&jobs, input.HFS().c_str(), 4, 0, true, 0, 0, "", 0, 1400, 1000, 0, 3, work.HFS().c_str());
        return roam->SyncViewedSeparations() && ReduceAll(*roam) == kRoamIdle;
    }
    // The level of a reduction factor; -1 when the ladder has none.
    int LevelOf(int factor) const
    {
        for (int l = roam->ZoomInLevels(); l < roam->ZoomLevelCount(); ++l)
            if (std::fabs(roam->LevelZoom(l) - 100.0 / factor) < 1e-9)
                return l;
        return -1;
    }
    bool ViewAt(int factor)
    {
        int const level = LevelOf(factor);
        return level >= 0 && roam->SetDownSampleLevel(level, false, false, true, true);
    }
};

class MeasuresBelowActualPixels : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_Job = new SReducedJob;
        s_Ready = s_Job->Open();
    }
    static void TearDownTestSuite()
    {
        delete s_Job;
        s_Job = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_Ready) << "the job could not be written or reduced";
        s_Job->roam->SetOrientation(0);
    }
    static SReducedJob* s_Job;
    static bool s_Ready;
};

SReducedJob* MeasuresBelowActualPixels::s_Job = nullptr;
bool MeasuresBelowActualPixels::s_Ready = false;

// The automatic screen over a square of 256 page pixels from (x, y),
// dragged in the level's pixels as the page view passes it and called again
// while sizes remain.
bool MeasureScreen(CRoamManager& roam, int factor, SScreenResult* res, int* status, int x = 896, int y = 128)
{
    int const x0 = x / factor, y0 = y / factor;
    int const x1 = (x + 255) / factor, y1 = (y + 255) / factor;
    int calls = 0;
    bool ok = true;
    do {
        ok = roam.MeasureScreenAuto(x0, y0, x1, y1, res, status);
    } while (ok && *status == 1 && ++calls < 100000);
    return ok;
}

TEST_F(MeasuresBelowActualPixels, AutomaticScreenAtEachCachedLevelReadsThePageScreenOrGivesTheNote)
{
    CFakeTicks clock(1000, 0); // slices end at the checkpoints only, however slow the machine
    CRoamManager& roam = *s_Job->roam;
    // The cached levels of the extended ladder: 20, 16.7, 14.3 and 12.5 %.
    struct SLevelCase {
        int factor;
        char const* label;
    };
    SLevelCase const cases[] = {{5, "20.0%"}, {6, "16.7%"}, {7, "14.3%"}, {8, "12.5%"}};
    for (SLevelCase const& c : cases) {
        SCOPED_TRACE(c.label);
        int const level = s_Job->LevelOf(c.factor);
        ASSERT_GE(level, 0);
        ASSERT_TRUE(roam.CachedLevel(level));
        SLevelInfo info;
        roam.GetLevelInfo(level, &info);
        EXPECT_STREQ(info.label, c.label);
        ASSERT_TRUE(info.complete);
        ASSERT_TRUE(s_Job->ViewAt(c.factor));
        SScreenResult res[kScreenResults];
        int status = 0;
        ASSERT_TRUE(MeasureScreen(roam, c.factor, res, &status));
        int numbers = 0;
        for (int j = 0; j < 4; ++j) {
            ASSERT_NE(res[j].colorName, nullptr) << kInks[j] << ": every ink is listed";
            if (res[j].ruling == kScreenNeedsActualPixels)
                continue; // no number, and the note
            EXPECT_NEAR(res[j].ruling, kLPI, 1.0) << kInks[j] << " read " << res[j].ruling << " at " << res[j].angle;
            EXPECT_LE(AngleDifference(res[j].angle, kAngles[j], 90.0), 0.5) << kInks[j] << " read " << res[j].angle;
            ++numbers;
        }
        // An upright page of square pixels: its own pixels under the drag are
        // there to be read at every level.
        EXPECT_EQ(numbers, 4);
        EXPECT_EQ(status, 2);
    }

    // Turned a quarter, the page's pixels no longer lie under the level's
    // as the factor maps them: every ink without a number, and the note.
    ASSERT_TRUE(s_Job->ViewAt(6));
    roam.RotateView(90, false);
    SScreenResult res[kScreenResults];
    int status = -1;
    ASSERT_TRUE(MeasureScreen(roam, 6, res, &status, 100, 128));
    EXPECT_EQ(status, 0);
    for (int j = 0; j < 4; ++j) {
        ASSERT_NE(res[j].colorName, nullptr) << kInks[j];
        EXPECT_EQ(res[j].ruling, kScreenNeedsActualPixels) << kInks[j] << " read " << res[j].ruling;
    }
}

// The surface pattern text of a plate's pixels, written out plainly: a bit
// of 1 for each pixel without ink, two hexadecimal digits per row of 8.
std::string PatternText(std::vector<uint8_t> const& plate, int x0, int y0, int rows)
{
    std::string text = "<FF ";
    for (int y = y0; y < y0 + rows; ++y) {
        unsigned value = 0;
        for (int x = x0; x < x0 + 8; ++x)
            value = value << 1 | (Inked(plate, x, y) ? 0u : 1u);
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", value);
        text += digits;
        if (y + 1 < y0 + rows)
            text += ' ';
    }
    return text + ">";
}

TEST_F(MeasuresBelowActualPixels, SurfacePatternAtEachReductionIsThePagesOwnPixels)
{
    CRoamManager& roam = *s_Job->roam;
    // An 8 x 2 pattern dragged at level pixel (150, 40): the page's 8 x 2
    // pixels from where that level pixel starts, of the first separation
    // that is not uniform there (cyan, ink and paper mixed at 40 %).
    int const lx = 150, ly = 40;
    for (int factor : {2, 3, 4, 5, 6, 7, 8}) {
        SCOPED_TRACE(factor);
        ASSERT_TRUE(s_Job->ViewAt(factor));
        int const px = lx * factor, py = ly * factor;
        std::string const expected = PatternText(s_Job->plates[0], px, py, 2);
        ASSERT_NE(expected, "<FF FF FF>");
        ASSERT_NE(expected, "<FF 00 00>");
        std::vector<char> text(CRoamManager::SurfacePatternTextSize(8, 2, 1), '\0');
        ASSERT_TRUE(roam.MeasureSurfacePattern(lx, ly, lx + 7, ly + 1, 8, 2, 1, text.data(), text.size()));
        EXPECT_EQ(std::string(text.data()), expected);
    }
    // A turned page's pixels do not lie under the level's as the factor maps
    // them: no pattern rather than one of the level's means.
    ASSERT_TRUE(s_Job->ViewAt(5));
    roam.RotateView(90, false);
    std::vector<char> text(CRoamManager::SurfacePatternTextSize(8, 2, 1), '\0');
    EXPECT_FALSE(roam.MeasureSurfacePattern(50, ly, 57, ly + 1, 8, 2, 1, text.data(), text.size()));
}

} // namespace

// The operator's goal on plates rendered by Ghostscript (tools/screen_plates):
// for every separation of every plate, 512 x 512 pixels at 1:1 measure within
// 1 lpi and 0.5 degrees of the screen actually rendered, which is found here
// by one plain transform of the whole separation (Ghostscript snaps the
// screens it is asked for). Angles compare modulo 90, modulo 180 for line
// screens off the axes.
#include "foundation/Memory.h"
#include "viewmodel/RoamManager.h"

#include "viewmodel/ScreenFixtures.h"
#include "viewmodel/ScreenPlateFiles.h"
#include "viewmodel/ScreenPlatesCached.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "qv_test_paths.h"

namespace {

using namespace qvtest;

struct SPlateCase {
    char const* plate;
    int dpi;
    double period; // of the angle
    int drag = 512; // side of the square dragged round the centre
};

void PrintTo(SPlateCase const& c, std::ostream* os) { *os << c.plate << " at " << c.dpi << ", " << c.drag; }

class Plates : public testing::TestWithParam<SPlateCase> {};

TEST_P(Plates, EverySeparationWithinOneLpiAndHalfADegree)
{
    SPlateCase const c = GetParam();
    std::string const dir = QV_SCREEN_PLATES_DIR;
    std::string const base = dir + "/" + c.plate + "-" + std::to_string(c.dpi);
    switch (RenderPlatesOnce(base)) {
    case kPlatesReady:
        break;
    case kNoGhostscript:
        GTEST_SKIP() << "Ghostscript is not installed: the plates cannot be rendered";
    case kPlatesFailed:
        return;
    }
    char const* const names[] = {"Cyan", "Magenta", "Yellow", "Black"};
    std::vector<ScreenPlane> seps;
    std::vector<double> rulings, angles;
    int side = 0;
    for (char const* name : names) {
        auto sep = std::make_shared<SSeparation>();
        std::string const tif = base + "(" + name + ").tif";
        ASSERT_TRUE(ReadSeparation(tif, sep.get())) << name;
        ASSERT_EQ(sep->width, sep->height);
        side = sep->width;
        double r = 0, a = 0;
        RenderedScreenOnce(tif, *sep, c.dpi, &r, &a);
        rulings.push_back(r);
        angles.push_back(a);
        seps.push_back(ScreenPlane(sep, &sep->pixels));
    }
    SScreenView v(seps, side, side, c.dpi);
    ASSERT_TRUE(v.Open());
    CFakeTicks clock(1000, 0); // slices end at the checkpoints only, however slow the machine
    SScreenResult res[kScreenResults];
    int status = 0;
    int const x0 = side / 2 - c.drag / 2;
    ASSERT_TRUE(v.MeasureAll(x0, x0, x0 + c.drag - 1, x0 + c.drag - 1, res, &status));
    EXPECT_EQ(status, 2);
    for (int j = 0; j < 4; ++j) {
        EXPECT_NEAR(res[j].ruling, rulings[size_t(j)], 1.0) << names[j] << " rendered " << rulings[size_t(j)] << " at "
                                                            << angles[size_t(j)];
        // A component on either frequency axis reads 0 by design (the
        // measurement does not tell vertical lines from horizontal ones).
        double const period = AngleDifference(angles[size_t(j)], 0.0, 90.0) <= 0.5 ? 90.0 : c.period;
        EXPECT_LE(AngleDifference(res[j].angle, angles[size_t(j)], period), 0.5)
            << names[j] << " measured " << res[j].angle << " rendered " << angles[size_t(j)];
    }
}

// A suite per plate, so that CTest runs them side by side; the largest drag
// on four overprinted screens with the 133 and 175 lpi plates.
INSTANTIATE_TEST_SUITE_P(Rendered133, Plates,
                         testing::Values(SPlateCase{"cmyk133", 1200, 90}, SPlateCase{"cmyk133", 2400, 90},
                                         SPlateCase{"cmyk133", 1200, 90, 1024}));
INSTANTIATE_TEST_SUITE_P(Rendered150, Plates,
                         testing::Values(SPlateCase{"cmyk150", 1200, 90}, SPlateCase{"cmyk150", 2400, 90}));
INSTANTIATE_TEST_SUITE_P(Rendered175, Plates,
                         testing::Values(SPlateCase{"cmyk175", 1200, 90}, SPlateCase{"cmyk175", 2400, 90},
                                         SPlateCase{"cmyk175", 2400, 90, 1024}));
INSTANTIATE_TEST_SUITE_P(RenderedElliptic150, Plates,
                         testing::Values(SPlateCase{"elliptic150", 1200, 90}, SPlateCase{"elliptic150", 2400, 90}));
INSTANTIATE_TEST_SUITE_P(RenderedLines, Plates,
                         testing::Values(SPlateCase{"lines", 1200, 180}, SPlateCase{"lines", 2400, 180}));


// Tint patches (tools/screen-plates: round150, round175, elliptic133): rows
// of cyan, magenta, yellow, black and a spot colour at 10 .. 90 %, a column
// of registration marks and a row of text in every ink, six cells across the
// page. A square dragged round a patch also takes in its neighbours (other
// tints of the same screen, other inks, the page's edge); the squares grow
// from the corner where the drag starts, so the small ones may hold no ink
// of the patch at all. The patch's ink must read the screen its spectrum
// shows, 512 as 1024; the marks and text of the corner cell read as no
// screen in the inks that have no patch within the square.
struct SPatchCase {
    char const* plate;
    int ink;    // cyan, magenta, yellow, black, spot
    int column; // 0 .. 4: 10 .. 90 %; 5: the registration marks
    int row;    // 0 .. 4: the inks' patches; 5: the text
    int drag = 512;
    bool screen = true; // the ink reads a screen here
};

char const* const kPatchInks[] = {"Cyan", "Magenta", "Yellow", "Black", "Spot"};

void PrintTo(SPatchCase const& c, std::ostream* os)
{
    *os << c.plate << " " << kPatchInks[c.ink] << " in cell " << c.column << ", " << c.row << " (";
    if (c.column < 5 && c.row < 5)
        *os << 10 + 20 * c.column << " %";
    else
        *os << "marks and text";
    *os << "), " << c.drag;
}

struct SPatchPlate {
    std::vector<std::shared_ptr<SSeparation>> seps;
    std::vector<double> rulings, angles; // each the first time it is asked for
};

// Every separation of a patch plate at 1200 dpi, read once per plate.
SPatchPlate* PatchPlate(std::string const& base)
{
    static std::map<std::string, SPatchPlate> plates;
    auto found = plates.find(base);
    if (found != plates.end())
        return &found->second;
    SPatchPlate p;
    for (char const* name : kPatchInks) {
        auto sep = std::make_shared<SSeparation>();
        if (!ReadSeparation(base + "(" + name + ").tif", sep.get()) || sep->width != sep->height)
            return nullptr;
        p.seps.push_back(sep);
        p.rulings.push_back(0.0);
        p.angles.push_back(0.0);
    }
    return &(plates[base] = std::move(p));
}

class Patches : public testing::TestWithParam<SPatchCase> {};

TEST_P(Patches, TheInkReadsTheScreenItCarries)
{
    SPatchCase const c = GetParam();
    int const dpi = 1200;
    std::string const base = std::string(QV_SCREEN_PLATES_DIR) + "/" + c.plate + "-" + std::to_string(dpi);
    switch (RenderPlatesOnce(base)) {
    case kPlatesReady:
        break;
    case kNoGhostscript:
        GTEST_SKIP() << "Ghostscript is not installed: the plates cannot be rendered";
    case kPlatesFailed:
        return;
    }
    SPatchPlate* plate = PatchPlate(base);
    ASSERT_NE(plate, nullptr);
    // The page on view is the crop of the dragged square (the measurement
    // reads nothing outside it), dragged from its top left corner.
    int const side = plate->seps[0]->width, unit = side / 6;
    auto origin = [&](int centre) { return std::clamp(centre - c.drag / 2, 0, side - c.drag); };
    int const x0 = origin(c.column * unit + unit / 2), y0 = origin(c.row * unit + unit / 2);
    std::vector<ScreenPixel> seps;
    for (auto const& sep : plate->seps)
        seps.push_back([sep, x0, y0](int x, int y) {
            return sep->pixels[size_t(y0 + y) * size_t(sep->width) + size_t(x0 + x)];
        });
    SScreenView v(seps, c.drag, c.drag, dpi);
    ASSERT_TRUE(v.Open());
    CFakeTicks clock(1000, 0);
    SScreenResult res[kScreenResults];
    int status = 0;
    ASSERT_TRUE(v.MeasureAll(0, 0, c.drag - 1, c.drag - 1, res, &status));
    EXPECT_EQ(status, 2);
    ASSERT_NE(res[c.ink].colorName, nullptr);
    RecordProperty("read", std::to_string(res[c.ink].ruling) + " lpi " + std::to_string(res[c.ink].angle) + " deg");
    if (!c.screen) {
        EXPECT_EQ(res[c.ink].ruling, 0.0f) << "read " << res[c.ink].ruling << " lpi at " << res[c.ink].angle;
        EXPECT_EQ(res[c.ink].angle, 0.0f);
        EXPECT_GT(v.roam.ScreenTransforms(), 0); // the spectrum said no, not the coverage gate
        return;
    }
    // The screen actually rendered: the strongest component of the whole
    // separation in the quadrant the measurement searches.
    size_t const k = size_t(c.ink);
    if (plate->rulings[k] == 0.0)
        RenderedScreenOnce(base + "(" + kPatchInks[k] + ").tif", *plate->seps[k], dpi, &plate->rulings[k],
                           &plate->angles[k], true);
    RecordProperty("rendered", std::to_string(plate->rulings[k]) + " lpi " + std::to_string(plate->angles[k]) + " deg");
    EXPECT_NEAR(res[c.ink].ruling, plate->rulings[k], 1.0) << "rendered " << plate->rulings[k] << " at "
                                                          << plate->angles[k];
    EXPECT_LE(AngleDifference(res[c.ink].angle, plate->angles[k], 90.0), 0.5)
        << "measured " << res[c.ink].angle << " rendered " << plate->angles[k];
}

// The cases of one plate and drag size (each a suite of its own, so that
// CTest runs them side by side).
std::vector<SPatchCase> PatchCases(char const* name, int drag)
{
    std::string const plate = name;
    std::vector<SPatchCase> cases;
    {
        // The 70 % patch of every ink, with the 50 and 90 % beside it.
        for (int ink = 0; ink < 5; ++ink)
            cases.push_back({"", ink, 3, ink, drag, true});
        // Small dots and small holes, whose lattice's harmonics rival the
        // fundamental; a screen on the frequency axis; the page's corner.
        std::vector<SPatchCase> more;
        if (plate == "round150")
            more = {{"", 1, 2, 1}, {"", 2, 1, 2}};
        else if (plate == "round175")
            more = {{"", 3, 0, 3}};
        else
            more = {{"", 0, 0, 0}, {"", 3, 1, 3}, {"", 3, 4, 3}};
        for (SPatchCase p : more) {
            p.drag = drag;
            cases.push_back(p);
        }
        // Marks and text: every ink at 512; at 1024 the square takes in
        // the black and spot patches, the other inks have only line art.
        if (plate != "round175")
            for (int ink = 0; ink < (drag == 512 ? 4 : 3); ++ink)
                cases.push_back({"", ink, 5, 5, drag, false});
    }
    for (SPatchCase& c : cases)
        c.plate = name;
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Round150, Patches, testing::ValuesIn(PatchCases("round150", 512)));
INSTANTIATE_TEST_SUITE_P(Round150At1024, Patches, testing::ValuesIn(PatchCases("round150", 1024)));
INSTANTIATE_TEST_SUITE_P(Round175, Patches, testing::ValuesIn(PatchCases("round175", 512)));
INSTANTIATE_TEST_SUITE_P(Round175At1024, Patches, testing::ValuesIn(PatchCases("round175", 1024)));
INSTANTIATE_TEST_SUITE_P(Elliptic133, Patches, testing::ValuesIn(PatchCases("elliptic133", 512)));
INSTANTIATE_TEST_SUITE_P(Elliptic133At1024, Patches, testing::ValuesIn(PatchCases("elliptic133", 1024)));

} // namespace

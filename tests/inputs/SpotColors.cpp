// The colour of a spot colorant that its file leaves black: which names keep
// their black, when the library's colour stands for the colorant instead,
// and a scanned one-channel TIFF separation named by the input's filter.
#include "inputs/LibraryColors.h"

#include "database/ColorLibrary.h"
#include "database/Filters.h"
#include "inputs/ScanManager.h"
#include "inputs/tiff/TIFFConnection.h"
#include "inputs/tiff/TIFFScanManager.h"

#include "support/FilesTestSupport.h"
#include "support/FolderTree.h"
#include "support/TiffFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

using RGB = std::array<int, 3>;
constexpr RGB kOrange = {255, 128, 0};
constexpr RGB kBlack = {0, 0, 0};

enum class Library { None, UsedWithSpot, UnusedWithSpot, UsedWithoutSpot };

void Prepare(CColorManager* colors, Library library)
{
    // Without a database the manager starts empty; the built-in colours are
    // what a first start holds.
    colors->Load();
    if (library == Library::UsedWithSpot || library == Library::UnusedWithSpot) {
        CColor spot;
        spot.SetColorName("PANTONE 185 C");
        spot.SetRGB(0.75f, 0.0625f, 0.125f);
        ASSERT_TRUE(colors->InsertColor(colors->NumberColors(), &spot));
    }
    colors->SetUseLibraryColors(library != Library::UnusedWithSpot);
}

TEST(UnknownSpotColor, OnlyASpotThatNothingColoursTakesTheFallback)
{
    struct SCase {
        char const* name;
        RGB given;
        Library library;
        RGB shown;
    } const cases[] = {
        {"PANTONE 185 C", kBlack, Library::None, kOrange},
        {"PANTONE 185 C", kBlack, Library::UsedWithoutSpot, kOrange},
        {"PANTONE 185 C", kBlack, Library::UsedWithSpot, kBlack}, // the library's colour follows
        {"pantone 185 c", kBlack, Library::UsedWithSpot, kBlack}, // found ignoring case
        {"PANTONE 185 C", kBlack, Library::UnusedWithSpot, kOrange},
        {"PANTONE 185 C", {200, 16, 46}, Library::None, {200, 16, 46}}, // the file's own colour
        {"Channel 1", kBlack, Library::None, kOrange},
        {"Channel 1", {0, 0, 1}, Library::None, {0, 0, 1}},
        {"Cyan", kBlack, Library::UsedWithoutSpot, kBlack}, // a built-in library colour
        {"Cyan", kBlack, Library::None, kBlack},            // process inks keep the file's colour
        {"magenta", kBlack, Library::None, kBlack},
        {"Y", kBlack, Library::None, kBlack},
        {"Cyan 2", kBlack, Library::None, kOrange}, // a second cyan is a spot of its own
        {"Black", kBlack, Library::None, kBlack},
        {"black", kBlack, Library::None, kBlack},
        {"K", kBlack, Library::None, kBlack},
        {"blk", kBlack, Library::None, kBlack},
        {"Gray", kBlack, Library::None, kBlack},
        {"Grey", kBlack, Library::None, kBlack},
        {"PANTONE Black 6 C", kBlack, Library::None, kBlack},
        {"Process Black", kBlack, Library::None, kBlack},
        {"Cool Gray 11", kBlack, Library::None, kBlack},
        {"Kiwi", kBlack, Library::None, kOrange}, // a K that is not the black
        {"(missing colorant)", kBlack, Library::None, kBlack},
        {"", kBlack, Library::None, kBlack},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.name + "\" library " + std::to_string(int(c.library)));
        CColorManager library;
        CColorManager* colors = nullptr;
        if (c.library != Library::None) {
            Prepare(&library, c.library);
            colors = &library;
        }
        uint8_t rgb[3] = {uint8_t(c.given[0]), uint8_t(c.given[1]), uint8_t(c.given[2])};
        bool const changed = GiveUnknownSpotColor(colors, c.name, rgb);
        EXPECT_EQ((RGB{rgb[0], rgb[1], rgb[2]}), c.shown);
        EXPECT_EQ(changed, c.shown != c.given);
    }
}

// ---- Scanned separations ---------------------------------------------------------------------

// A one-channel 1-bit separation as tiffsep1 writes it (no ink colour in the
// file), named by the input's filter from the file name; with new colours
// added to the library, the spot joins it in the colour it is shown in, so
// that the operator finds it there to change.
TEST(UnknownSpotColor, AScannedSpotPlateIsShownAndAddedInTheFallback)
{
    qvtest::CScratchFolder scratch;
    CFolderTree tree(scratch.Posix("Separations"));
    qvtest::STiffPage page;
    page.width = 36;
    page.height = 18;
    page.photometric = PHOTOMETRIC_MINISBLACK;
    page.compression = COMPRESSION_CCITTFAX4;
    page.software = "GPL Ghostscript";
    page.data = qvtest::PatternRows(page, 5);
    for (char const* name : {"job(PANTONE 185 C).tif", "job(Black).tif", "job(Cyan).tif"}) {
        ASSERT_TRUE(qvtest::WriteTiff(tree.Posix(name), page));
        tree.Age(name, 3600);
    }

    CFilterManager filters;
    CFilter filter;
    filter.SetName("Separations");
    filter.SetString("%j(%c).tif");
    ASSERT_TRUE(filters.InsertFilter(&filter, filters.NumberFilters()));
    CTIFFConnection input;
    input.SetFilterID(filters.GetFilter(filters.NumberFilters() - 1)->ID());
    input.SetImagePath(tree.HFS().c_str());

    CColorManager colors;
    colors.Load(); // the built-in colours
    colors.SetUseLibraryColors(true);
    colors.SetAddNewColors(true);
    int const before = colors.NumberColors();

    CTIFFScanManager scan;
    scan.SetContext(&colors, &filters, nullptr, &input);
    bool newFiles = false;
    ASSERT_TRUE(scan.ScanFolder(tree.HFS().c_str(), false, &newFiles));
    ASSERT_TRUE(scan.ReadEntries(tree.HFS().c_str(), "Back", -1, nullptr));
    struct SWant {
        char const* file;
        char const* name;
        RGB rgb;
    } const wants[] = {
        {"job(PANTONE 185 C).tif", "PANTONE 185 C", kOrange},
        {"job(Black).tif", "Black", kBlack},
        {"job(Cyan).tif", "Cyan", {0, 255, 255}}, // the library's Cyan
    };
    for (SWant const& w : wants) {
        SCOPED_TRACE(w.file);
        int const at = scan.FindEntry(w.file);
        ASSERT_GE(at, 0);
        CRIPPGB const* e = scan.GetEntry(at);
        ASSERT_EQ(e->channelNames.size(), 1u);
        EXPECT_EQ(e->channelNames[0], w.name);
        EXPECT_EQ((RGB{e->channelColors[0][0], e->channelColors[0][1], e->channelColors[0][2]}), w.rgb);
    }
    ASSERT_EQ(colors.NumberColors(), before + 1) << "only the spot was new";
    CColor added;
    ASSERT_TRUE(colors.FindColorName("PANTONE 185 C", &added));
    EXPECT_FLOAT_EQ(added.fRed, 1.0f);
    EXPECT_FLOAT_EQ(added.fGreen, 128 / 255.0f);
    EXPECT_FLOAT_EQ(added.fBlue, 0.0f);
}

} // namespace

// A spot plate of Ghostscript's tiffsep1 device through a TIFF input whose
// job-name filter takes the colour from the file name: the plate must not
// be shown (nor printed) as black, and the colour the operator gives it must
// reach the page on view and stay through a refresh.
#include "core/Quarryview.h"

#include "database/ColorLibrary.h"
#include "database/Filters.h"
#include "inputs/JobManager.h"
#include "inputs/MultiConnectionManager.h"
#include "inputs/tiff/TIFFConnection.h"
#include "raster/BitMap.h"
#include "viewmodel/RoamManager.h"

#include "support/FilesTestSupport.h"
#include "support/FolderTree.h"
#include "support/InputsCore.h"

#include "qv_test_paths.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using qvtest::CInputsFixture;

namespace {

// The text between the brackets of the second fixture's file name; SpotIndex compares it exactly,
// letter case included.
constexpr char kSpot[] = "PANTONE 185 C";
// The fixture: 36 x 18 pixels, the spot plate inked on its left half.
constexpr int kWidth = 36, kHeight = 18;
// Sample points: x 5 lies in the inked half, columns 0 to 17, x 30 in the blank half, and row 9 is
// halfway down.
constexpr int kInkedX = 5, kBlankX = 30, kRow = 9;

// Packs as ComposeView does: 191, 15, 31 becomes 0x00BF0F1F.
uint32_t Pixel(uint8_t r, uint8_t g, uint8_t b) { return uint32_t(r) << 16 | uint32_t(g) << 8 | b; }

// The composite of whatever the view shows, as packed 0x00RRGGBB pixels.
std::vector<uint32_t> ComposeView(CRoamManager* roam)
{
    // Copied pixels are masked to 24 bits, so a pixel that no tile covers keeps its high byte and
    // cannot equal an expected colour, not even white paper.
    std::vector<uint32_t> out(size_t(kWidth) * kHeight, 0xFFFFFFFFu);
    CBitMap* tiles[122];
    CBitMap* data[122];
    int done = 0, result = 3;
    while (result == 3) {
        // The area comes in portions: result 3 asks for another round, 2 ends the loop after its
        // tiles are copied. The same done variable goes into each round, so it must not be reset
        // in between.
        result = roam->GetAreaTiles(0, 0, kWidth - 1, kHeight - 1, tiles, data, &done);
        EXPECT_TRUE(result == 2 || result == 3) << result;
        if (result != 2 && result != 3)
            break;
        // The tile list ends at a null pointer, not at a returned count.
        for (int i = 0; tiles[i] != nullptr; ++i) {
            CBitMap const* t = tiles[i];
            for (int y = 0; y < t->Height(); ++y)
                for (int x = 0; x < t->Width(); ++x) {
                    // Tile pixels are placed by the tile's origin; a tile may reach past the
                    // page's edges, so what lies outside is dropped.
                    int const X = t->OriginX() + x, Y = t->OriginY() + y;
                    if (X >= 0 && Y >= 0 && X < kWidth && Y < kHeight)
                        out[size_t(Y) * kWidth + X] = t->Words()[size_t(y) * t->Width() + x] & 0xFFFFFFu;
                }
        }
    }
    return out;
}

// Grey means the three channels lie less than 32 apart pairwise. The fallback 255, 128, 0 differs
// by 127, 128 and 255, so it does not pass.
bool Greyish(uint32_t p)
{
    int const r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
    return std::abs(r - g) < 32 && std::abs(g - b) < 32 && std::abs(r - b) < 32;
}

// The colour dialog's answer for the spot (one separation, or every one of
// its name in the selected jobs): shown at once, kept by a refresh and by
// the job list a later start reads. Library colours are off, so the
// separation's own colour must carry it.
void GiveColourThroughTheDialog(CInputsFixture& f, int what, int spotIndex)
{
    CColor chosen;
    chosen.SetColorName("Warm Red");
    // 0.0625 x 255 is 15.94 and 0.125 x 255 is 31.88, so rounding would give 16 and 32; the
    // expected 15 and 31 pin down the cut.
    chosen.SetRGB(0.75f, 0.0625f, 0.125f); // 191, 15, 31 once truncated to bytes
    CColorManager* colors = f.core.ColorManager();
    ASSERT_TRUE(colors->InsertColor(colors->NumberColors(), &chosen));
    colors->SetUseLibraryColors(false);
    // The colour was inserted at the end, so the last index is the one to select.
    colors->SelectColor(colors->NumberColors() - 1);
    // The answer has to be queued before OpenColorManager, which asks the dialog while it runs.
    f.core.Script("UIRunColorDialog", {true, "", "", 0});
    f.core.OpenColorManager(what, 0, 0, spotIndex, 2); // a colour was chosen
}

std::vector<int> ColourOf(CRIPSep const* sep) { return {sep->Color()[0], sep->Color()[1], sep->Color()[2]}; }

class SpotPlate : public testing::Test {
protected:
    void SetUp() override
    {
        fs::path const folder = f.scratch.Posix("Separations");
        fs::create_directories(folder);
        fs::path const fixtures = fs::path(QV_SOURCE_DIR) / "tests/core/fixtures";
        for (char const* name : {"job(Black).tif", "job(PANTONE 185 C).tif"}) {
            fs::copy_file(fixtures / name, folder / name);
            CFolderTree(folder.string()).Age(name, 3600);
        }
        CFilter filter;
        filter.SetName("Separations");
        // Both fixture names give the job name "job" and differ in the colour part, so the scan
        // makes one job whose page has two separations.
        filter.SetString("%j(%c).tif");
        ASSERT_TRUE(f.core.FilterManager()->InsertFilter(&filter, f.core.FilterManager()->NumberFilters()));
        // Read back from the manager's own entry, since the input refers to the filter by this
        // identifier.
        int const filterID = f.core.FilterManager()->GetFilter(f.core.FilterManager()->NumberFilters() - 1)->ID();

        CTIFFConnection tiff;
        tiff.SetID(CInputsFixture::NewID());
        tiff.SetName("Separations");
        tiff.SetFilterID(filterID);
        tiff.SetImagePath(qvtest::HFSOf(folder.string(), true).c_str());
        ASSERT_TRUE(f.core.AllInputs()->InsertConnection(0, &tiff, kConnectionTIFF));
        f.core.BuildVisibleInputs();
        f.core.SelectInput(0);
        // Jobs exist once the scan has run on the selected input; Page and SpotIndex depend on
        // that.
        f.RunScan();
        ASSERT_EQ(f.core.CurrentJobManager()->GetJobCount(), 1);
        ASSERT_EQ(Page()->GetSepCount(), 2);
        ASSERT_GE(SpotIndex(), 0);
    }

    // Looked up anew on each call, so tests can go on using it after a refresh without keeping a
    // pointer into an earlier job list.
    CRIPPage* Page() { return f.core.CurrentJobManager()->GetJob(0)->GetPage(0); }

    int SpotIndex()
    {
        for (int s = 0; s < Page()->GetSepCount(); ++s)
            if (std::string(Page()->GetSep(s)->ColorName()) == kSpot)
                return s;
        ADD_FAILURE() << "no separation named " << kSpot;
        return -1;
    }

    // Views the job with the spot plate alone selected.
    std::vector<uint32_t> ViewSpot()
    {
        f.core.CurrentJobManager()->GetJob(0)->Select();
        Page()->Select();
        for (int s = 0; s < Page()->GetSepCount(); ++s) {
            CRIPSep* sep = Page()->GetSep(s);
            // With the black plate deselected, the composite shows the spot's colour alone.
            if (s == SpotIndex())
                sep->Select();
            else
                sep->Deselect();
        }
        f.core.SetViewSize(400, 300);
        f.core.ViewPage();
        EXPECT_TRUE(f.core.PageOnView());
        // An empty result makes the callers' size assertion fail before they index into it.
        if (f.core.RoamManager() == nullptr)
            return {};
        return ComposeView(f.core.RoamManager());
    }

    void ChosenColourIsShownAndKept(int what);

    CInputsFixture f;
};

} // namespace

TEST_F(SpotPlate, AnUnknownSpotIsShownInTheSpotFallbackNotInBlack)
{
    CRIPSep* spot = Page()->GetSep(SpotIndex());
    EXPECT_EQ(std::vector<int>(spot->Color(), spot->Color() + 3), (std::vector<int>{255, 128, 0}));
    // SetUp asserts two separations, so 1 minus the spot's index is the other one.
    CRIPSep* black = Page()->GetSep(1 - SpotIndex());
    EXPECT_STREQ(black->ColorName(), "Black");
    EXPECT_EQ(std::vector<int>(black->Color(), black->Color() + 3), (std::vector<int>{0, 0, 0}))
        << "the black plate stays black";

    std::vector<uint32_t> const view = ViewSpot();
    ASSERT_EQ(view.size(), size_t(kWidth) * kHeight);
    uint32_t const inked = view[size_t(kRow) * kWidth + kInkedX];
    EXPECT_EQ(inked, Pixel(255, 128, 0)) << std::hex << inked;
    EXPECT_FALSE(Greyish(inked));
    EXPECT_EQ(view[size_t(kRow) * kWidth + kBlankX], Pixel(255, 255, 255)) << "paper";

    // Printing renders the page at the printer's scale through the same tiles.
    CRoamManager* roam = f.core.RoamManager();
    double xr = 0, yr = 0;
    // Printing at the resolution reported here keeps the pixel grid, so the same sample index can
    // be used on the printed tiles.
    roam->GetResolution(&xr, &yr, false);
    ASSERT_TRUE(roam->PreparePrintScale(xr, yr));
    bool switched = false;
    // BeginPrinting fills in switched, and EndPrinting must get that value back; the tiles are
    // fetched between the two.
    ASSERT_TRUE(roam->BeginPrinting(&switched));
    std::vector<uint32_t> const printed = ComposeView(roam);
    roam->EndPrinting(switched);
    EXPECT_EQ(printed[size_t(kRow) * kWidth + kInkedX], Pixel(255, 128, 0));
}

// Follows the chosen colour through four places: the open view, the job list after a refresh and
// scan, a list loaded from the job cache, and a list refreshed from that one. The parameter is
// passed on to OpenColorManager: 1 for this separation, 2 for every one of its name.
void SpotPlate::ChosenColourIsShownAndKept(int what)
{
    {
        std::vector<uint32_t> view = ViewSpot();
        ASSERT_EQ(view.size(), size_t(kWidth) * kHeight);
        GiveColourThroughTheDialog(f, what, SpotIndex());
        ASSERT_EQ(ColourOf(Page()->GetSep(SpotIndex())), (std::vector<int>{191, 15, 31}));
        // The view has stayed open since before the dialog, so this shows that the new colour
        // reaches it without viewing the page again.
        view = ComposeView(f.core.RoamManager());
        EXPECT_EQ(view[size_t(kRow) * kWidth + kInkedX], Pixel(191, 15, 31))
            << std::hex << view[size_t(kRow) * kWidth + kInkedX];

        f.core.CloseView();
        f.core.IncrementalRefresh();
        f.RunScan();
        ASSERT_EQ(f.core.CurrentJobManager()->GetJobCount(), 1);
        EXPECT_EQ(ColourOf(Page()->GetSep(SpotIndex())), (std::vector<int>{191, 15, 31}));
        view = ViewSpot();
        ASSERT_EQ(view.size(), size_t(kWidth) * kHeight);
        EXPECT_EQ(view[size_t(kRow) * kWidth + kInkedX], Pixel(191, 15, 31));
        f.core.CloseView();

        // A later start reads the job list from the input's job cache and
        // refreshes it from there.
        CConnection* input = f.core.Current();
        // A separate manager that shares nothing with the core's current list but the disk cache,
        // so a colour found here must have been stored.
        std::unique_ptr<CJobManager> stored(input->NewJobManager(f.core.DiskCache()));
        stored->SetContext(f.core.DataBase(), input, f.core.ColorManager(), f.core.FilterManager(), nullptr,
                           kSortByJobNumber);
        ASSERT_TRUE(stored->LoadJobList());
        std::unique_ptr<CJobManager> refreshed(input->NewJobManager(f.core.DiskCache()));
        refreshed->SetContext(f.core.DataBase(), input, f.core.ColorManager(), f.core.FilterManager(), nullptr,
                              kSortByJobNumber);
        // The loaded list serves as the former state, so it has to stay alive through this call.
        ASSERT_TRUE(refreshed->Refresh(stored.get(), false, false));
        for (CJobManager* jobs : {stored.get(), refreshed.get()}) {
            SCOPED_TRACE(jobs == stored.get() ? "as stored" : "refreshed from it");
            ASSERT_EQ(jobs->GetJobCount(), 1);
            CRIPPage* page = jobs->GetJob(0)->GetPage(0);
            // Without this flag a list that had lost the spot would pass, since the comparison in
            // the loop would not run.
            bool found = false;
            for (int s = 0; s < page->GetSepCount(); ++s)
                if (std::string(page->GetSep(s)->ColorName()) == kSpot) {
                    found = true;
                    EXPECT_EQ(ColourOf(page->GetSep(s)), (std::vector<int>{191, 15, 31}));
                }
            EXPECT_TRUE(found);
        }
    }
}

TEST_F(SpotPlate, TheColourChosenForThisSeparationIsShownAndKept)
{
    ChosenColourIsShownAndKept(1);
}

TEST_F(SpotPlate, TheColourChosenForEverySeparationOfItsNameIsShownAndKept)
{
    ChosenColourIsShownAndKept(2);
}

TEST_F(SpotPlate, ALibraryColourOfTheSpotsNameIsTakenAtTheNextRefresh)
{
    CColor chosen;
    // Here the library colour bears the spot's own name, where the dialog test used another, so
    // the match by name can supply the colour.
    chosen.SetColorName(kSpot);
    chosen.SetRGB(0.75f, 0.0625f, 0.125f);
    CColorManager* colors = f.core.ColorManager();
    ASSERT_TRUE(colors->InsertColor(colors->NumberColors(), &chosen));
    colors->SetUseLibraryColors(true);
    f.core.IncrementalRefresh();
    f.RunScan();
    // SpotIndex has already reported a missing spot when it gives -1; index 0 just keeps the
    // lookup in range.
    CRIPSep* spot = Page()->GetSep(SpotIndex() < 0 ? 0 : SpotIndex());
    EXPECT_EQ(std::vector<int>(spot->Color(), spot->Color() + 3), (std::vector<int>{191, 15, 31}));
}

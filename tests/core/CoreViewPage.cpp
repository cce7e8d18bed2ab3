// The View command on real inputs: the roam manager of the job's place, the
// view settings each job keeps, and a view that cannot open.
#include "core/Quarryview.h"

#include "database/ColorLibrary.h"
#include "database/Options.h"
#include "database/Status.h"
#include "inputs/JobManager.h"
#include "inputs/MultiConnectionManager.h"
#include "inputs/rip/RIPConnection.h"
#include "inputs/tiff/TIFFConnection.h"
#include "measure/spectral/SpectralDataManager.h"
#include "viewmodel/RoamManager.h"
#include "viewmodel/RoamManagers.h"

#include "support/FilesTestSupport.h"
#include "support/FolderTree.h"
#include "support/InputsCore.h"
#include "support/PGBBytes.h"
#include "support/RIPFolder.h"
#include "support/TiffFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using qvtest::CInputsFixture;

namespace {

// Selects every page and separation of the current job, as the page list
// leaves them before the View command.
void SelectWholeJob(CJobManager* jobs, int index)
{
    CRIPJob* job = jobs->GetJob(index);
    for (int p = 0; p < job->GetPageCount(); ++p) {
        // Pages and separations each carry their own selection, so both levels are set.
        job->GetPage(p)->Select();
        for (int s = 0; s < job->GetPage(p)->GetSepCount(); ++s)
            job->GetPage(p)->GetSep(s)->Select();
    }
}

// A TIFF input whose one job lies in the folder given ("" the input folder,
// "BKWApproved" ...), scanned and current.
class CoreViewTiff : public testing::Test {
protected:
    // The steps depend on each other: the file must exist before the scan, the input must be in
    // the visible list before it is selected, and the job must be found before its pages can be
    // selected. A failed ASSERT here ends only this method, not the test.
    void Make(std::string const& sub)
    {
        fs::path const root = f.scratch.Posix("Tiffs");
        // The input's path stays the outer folder even when the file lies in a subfolder, so the
        // scan has to work out the job's location from the subfolder it finds the file in.
        fs::path const folder = sub.empty() ? root : root / sub;
        fs::create_directories(folder);
        qvtest::STiffPage page;
        page.width = 64;
        page.height = 16;
        // Filled last, because the pattern is made from the page and needs the width and height
        // set above.
        page.data = qvtest::PatternRows(page, 3);
        file = (folder / "Proof.tif").string();
        ASSERT_TRUE(qvtest::WriteTiff(file, page));
        CFolderTree(folder.string()).Age("Proof.tif", 3600);
        CTIFFConnection tiff;
        tiff.SetID(CInputsFixture::NewID());
        tiff.SetName("Tiffs");
        tiff.SetImagePath(qvtest::HFSOf(root.string(), true).c_str());
        // The manager is given a pointer to a local object, so later steps reach the input through
        // the core and not through this variable.
        ASSERT_TRUE(f.core.AllInputs()->InsertConnection(0, &tiff, kConnectionTIFF));
        f.core.BuildVisibleInputs();
        f.core.SelectInput(0);
        f.RunScan();
        // The tests address the job as number 0, so exactly one has to be found.
        ASSERT_EQ(f.core.CurrentJobManager()->GetJobCount(), 1);
        SelectWholeJob(f.core.CurrentJobManager(), 0);
        f.core.SetViewSize(400, 300);
    }

    CInputsFixture f;
    std::string file;
};

} // namespace

TEST_F(CoreViewTiff, AJobInTheApprovedFolderIsViewedWithTheInputsKind)
{
    Make("BKWApproved");
    ASSERT_EQ(f.core.CurrentJobManager()->GetJob(0)->Location(), kScanPathApproved);
    f.core.ViewPage();
    ASSERT_TRUE(f.core.PageOnView());
    // The cast gives null for any other kind of manager, so this checks the concrete class: a job
    // in the approved folder still gets the class that fits its input.
    EXPECT_NE(dynamic_cast<CTIFFRoamManager*>(f.core.RoamManager()), nullptr);
    auto attach = f.core.CallsOf("UIAttachRoamManager");
    ASSERT_EQ(attach.size(), 1u);
    // The hook's argument is recorded as %p text, so the manager's address is printed the same way
    // for the comparison.
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<void*>(f.core.RoamManager()));
    EXPECT_EQ(attach[0].args[0], address);
    // Levels are counted from the largest magnification down, so the number of enlarging levels is
    // also the index of actual size.
    EXPECT_EQ(f.core.ZoomLevel(), f.core.RoamManager()->ZoomInLevels()) << "opens at 100 %";
}

TEST_F(CoreViewTiff, AViewThatCannotOpenLeavesNothingOnView)
{
    Make("");
    // The file goes only after the scan, so the job is still listed and selected and the failure
    // comes when the view tries to open it.
    fs::remove(file);
    f.core.ViewPage();
    EXPECT_FALSE(f.core.PageOnView());
    EXPECT_EQ(f.core.RoamManager(), nullptr);
    EXPECT_TRUE(f.core.CallsOf("UIAttachRoamManager").empty());
}

TEST_F(CoreViewTiff, AFirstViewOfHeavyCoverageIsNegativeAndRemembered)
{
    Make("");
    CRIPJob* job = f.core.CurrentJobManager()->GetJob(0);
    // Every separation is given 75 percent, so the result does not depend on which of them the
    // view looks at.
    for (int s = 0; s < job->GetPage(0)->GetSepCount(); ++s)
        job->GetPage(0)->GetSep(s)->SetAreaCoverage(75.0);
    job->GetPage(0)->SetThumbnailID(12);
    // Zero means that the job has no mode of its own yet; the choice by coverage is made for such
    // a job.
    ASSERT_EQ(job->ViewSettings().negative, 0);
    // The present mode starts as 1, so the 2 found below can only come from the view itself.
    f.core.StatusManager()->ShowNegative = 1;
    f.core.ViewPage();
    EXPECT_EQ(job->ViewSettings().negative, 2);
    EXPECT_EQ(f.core.StatusManager()->ShowNegative, 2);
    // The sign marks the thumbnail as out of date while the number is kept: 12 becomes -12.
    EXPECT_EQ(job->GetPage(0)->ThumbnailID(), -12) << "its thumbnail is made again";
    ASSERT_NE(f.core.RoamManager(), nullptr);
    EXPECT_TRUE(f.core.RoamManager()->ShowNegative());
}

TEST_F(CoreViewTiff, StoredSettingsAreRestoredAndAJobWithoutOrientationTakesThePresentOne)
{
    Make("");
    CColor paper;
    paper.SetColorName("Cream");
    paper.SetRGB(0.9f, 0.8f, 0.7f);
    ASSERT_TRUE(f.core.ColorManager()->InsertColor(0, &paper));
    // The ID is read back from the manager because the job's settings refer to a colour by ID and
    // not by its place in the list.
    int const paperID = f.core.ColorManager()->GetColor(0)->ID();

    CRIPJob* job = f.core.CurrentJobManager()->GetJob(0);
    // This is a copy. The changes reach the job only through SetViewSettings below.
    SJobViewSettings s = job->ViewSettings();
    s.paperColor = paperID;
    s.negative = 1;
    job->SetViewSettings(s);
    // The job's orientation was left as it was, without a value, so the view has to take this 5
    // and store it in the job. The mode is the opposite case: the job has 1, and that has to win
    // over the present 2.
    f.core.StatusManager()->Orientation = 5;
    f.core.StatusManager()->ShowNegative = 2;
    f.core.ViewPage();
    ASSERT_TRUE(f.core.PageOnView());
    EXPECT_EQ(job->ViewSettings().orientation, 5);
    EXPECT_EQ(f.core.RoamManager()->Orientation(), 5);
    EXPECT_EQ(f.core.StatusManager()->ShowNegative, 1) << "the job's own mode";
    EXPECT_FALSE(f.core.RoamManager()->ShowNegative());
    EXPECT_EQ(f.core.StatusManager()->PaperColor.ID(), paperID);
    EXPECT_EQ(f.core.CallsOf("UIShowPaperColor").size(), 1u);
    EXPECT_EQ(f.core.CallsOf("UIUpdatePaperColorSubsetMenu").size(), 1u);
}

TEST(CoreViewRIP, AJobInTheHoldFolderIsViewedWithTheRIPRoamManager)
{
    CInputsFixture f;
    qvtest::CRIPFolder rip(f.scratch.Posix("PageBuffers"));
    qvtest::SPGBPageLayout layout;
    qvtest::SPGBKeys keys = qvtest::PGBLayoutKeys(layout);
    keys.Set("/JobNumber", "42");
    // The file name is the job number in eight hexadecimal digits: 42 is 2A.
    rip.Control().ScanFolders().File("BKWHold/0000002A.PGB", qvtest::BuildPGBPage(layout, keys).bytes);
    CFolderTree(rip.Posix()).Age("BKWHold/0000002A.PGB", 3600);
    CRIPConnection input;
    input.SetID(CInputsFixture::NewID());
    input.SetName("RIP");
    input.SetMachineName("localhost");
    input.SetImagePath(rip.HFS().c_str());
    ASSERT_TRUE(f.core.AllInputs()->InsertConnection(0, &input, kConnectionRIP));
    f.core.BuildVisibleInputs();
    f.core.SelectInput(0);
    f.RunScan();
    ASSERT_EQ(f.core.CurrentJobManager()->GetJobCount(), 1);
    ASSERT_EQ(f.core.CurrentJobManager()->GetJob(0)->Location(), kScanPathHold);
    SelectWholeJob(f.core.CurrentJobManager(), 0);
    f.core.SetViewSize(400, 300);
    f.core.ViewPage();
    ASSERT_TRUE(f.core.PageOnView());
    EXPECT_NE(dynamic_cast<CRIPRoamManager*>(f.core.RoamManager()), nullptr);
}

TEST_F(CoreViewTiff, TheJobsDotGainAndSpectralSetsAreFoundByIDAndMarker99TakesThePresentOnes)
{
    Make("");
    CDotGainSet gain;
    ASSERT_TRUE(f.core.DotGainManager()->InsertDotGain(0, gain));
    // Two equal sets are inserted and the job gets the ID of the second. The core starts with 0
    // selected, so an index of 1 after the view shows that the set was found by its ID.
    ASSERT_TRUE(f.core.DotGainManager()->InsertDotGain(1, gain));
    int const gainID = f.core.DotGainManager()->GetDotGain(1)->ID();
    CSpectralDataSet spectral;
    ASSERT_TRUE(f.core.SpectralDataManager()->InsertSpectralDataSet(0, &spectral));
    ASSERT_TRUE(f.core.SpectralDataManager()->InsertSpectralDataSet(1, &spectral));
    int const spectralID = f.core.SpectralDataManager()->GetSpectralDataSet(1)->ID();

    CRIPJob* job = f.core.CurrentJobManager()->GetJob(0);
    ASSERT_EQ(job->GetPage(0)->RasterDepth(), 1) << "a 1-bit page: dot gain applies";
    SJobViewSettings s = job->ViewSettings();
    s.ownDotGainSet = 1;
    s.dotGainSet = gainID;
    // The spectral set is tested the same way: 0 lets the stored ID be used, in contrast to the 99
    // further down.
    s.spectralSetting = 0;
    s.spectralDataSet = spectralID;
    job->SetViewSettings(s);
    f.core.ViewPage();
    ASSERT_TRUE(f.core.PageOnView());
    EXPECT_EQ(f.core.DotGainSelected(), 1);
    EXPECT_EQ(f.core.StatusManager()->DotGain, 1);
    EXPECT_TRUE(f.core.RoamManager()->DotGainOn());
    EXPECT_EQ(f.core.SpectralSelected(), 1);
    auto menu = f.core.CallsOf("UIUpdateSpectralDataSetMenu");
    ASSERT_EQ(menu.size(), 1u);
    // The second argument is the index of the set that was found, the same number the core reports
    // as selected.
    EXPECT_EQ(menu[0].args[1], "1");

    // The marker: no set of the job's own, the present ones stay.
    f.core.CloseViewIfOpen();
    f.core.SetPageOnView(false);
    // The old manager is freed by hand and the core's pointer cleared right after it, or the core
    // would still hold a freed object when the next view opens.
    delete f.core.RoamManager();
    f.core.SetRoamManagerForTest(nullptr);
    s.spectralSetting = 99;
    // With the marker set this ID must not be looked up, so -7 may match nothing: the selection
    // stays at 1.
    s.spectralDataSet = -7;
    job->SetViewSettings(s);
    // The first view did call the menu hook. Clearing the record makes the check below speak of
    // the second view alone.
    f.core.ClearCalls();
    f.core.ViewPage();
    EXPECT_EQ(f.core.SpectralSelected(), 1);
    EXPECT_TRUE(f.core.CallsOf("UIUpdateSpectralDataSetMenu").empty());
}

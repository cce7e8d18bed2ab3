// The refresh of a job list from folders of the test kind: grouping into
// jobs, pages and separations (and the cases that start a new job), the
// carry-over of the user's marks into the next refresh, stale pictures, the
// first scan's auto-selection, which folders are scanned, the state word as
// the main thread sees it while the refresh runs on its own thread, and the
// single-file scan.
#include "inputs/JobManager.h"

#include "database/DataBase.h"
#include "database/Filters.h"
#include "foundation/BKWArray.h"
#include "foundation/CoreHelper.h"
#include "platform/RecordingDialogs.h"
#include "platform/Threads.h"

#include "support/DatabaseFakes.h"
#include "support/FilesTestSupport.h"
#include "support/FolderTree.h"
#include "support/TestKind.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using qvtest::CScratchFolder;
using qvtest::STestPageFile;

namespace {

STestPageFile PageFile(int jobNumber, char const* job, int page, std::vector<char const*> const& inks)
{
    STestPageFile file;
    file.jobNumber = jobNumber;
    file.job = job;
    file.pageNumber = page;
    file.device = "Proofer";
    file.channels.clear();
    for (char const* ink : inks)
        file.channels.push_back({ink, 10, 20, 30, 12.5});
    if (inks.size() > 1)
        file.style = 4; // one band per channel
    return file;
}

class RefreshTest : public testing::Test {
protected:
    void SetUp() override
    {
        static int user = 7000;
        db.SetUserSpace(user++);
        input.SetID(3);
        input.SetImagePath(tree.HFS().c_str());
    }

    // A page file an hour old at a path relative to the input folder ("/" between names).
    void Put(std::string const& relative, STestPageFile const& page)
    {
        fs::create_directories(fs::path(tree.Posix(relative)).parent_path());
        qvtest::WriteTestPageFile(tree.Posix(relative), page);
        tree.Age(relative, 3600);
    }

    std::unique_ptr<CTestJobManager> NewManager(int sortKey = kSortByJobNumber)
    {
        auto manager = std::make_unique<CTestJobManager>();
        manager->SetContext(&db, &input, nullptr, filters, nullptr, sortKey);
        return manager;
    }

    // A refresh on a new manager after the current one, which it replaces.
    bool Refresh(bool hideOutput = false, bool hideBackup = false)
    {
        auto next = NewManager();
        bool ok = next->Refresh(current.get(), hideOutput, hideBackup);
        current = std::move(next);
        return ok;
    }
    // The same after another list (a list loaded from the job cache).
    bool Refresh(CJobManager* previous)
    {
        auto next = NewManager();
        bool ok = next->Refresh(previous, false, false);
        current = std::move(next);
        return ok;
    }

    // "number name location: page(seps) page(seps) ..." per job, in list order.
    std::vector<std::string> Jobs() const
    {
        std::vector<std::string> out;
        for (int j = 0; j < current->GetJobCount(); ++j) {
            CRIPJob const* job = current->GetJob(j);
            std::string text = std::to_string(job->JobNumber()) + " " + job->JobName() + " " +
                               std::to_string(job->Location()) + ":";
            for (int p = 0; p < job->GetPageCount(); ++p) {
                CRIPPage const* page = job->GetPage(p);
                text += " " + std::to_string(page->PageNumber()) + "(";
                for (int s = 0; s < page->GetSepCount(); ++s)
                    text += std::string(s > 0 ? "," : "") + page->GetSep(s)->ColorName();
                text += ")";
            }
            out.push_back(text);
        }
        return out;
    }

    CRIPJob* Job(int number, int location = kScanPathInput)
    {
        for (int j = 0; j < current->GetJobCount(); ++j)
            if (current->GetJob(j)->JobNumber() == number && current->GetJob(j)->Location() == location)
                return current->GetJob(j);
        ADD_FAILURE() << "no job " << number << " in location " << location;
        return current->GetJob(-1);
    }

    CScratchFolder scratch;
    CFolderTree tree{scratch.Posix("Input")};
    CDataBase db;
    CTestConnection input;
    CFilterManager jobNameFilters;
    CFilterManager* filters = nullptr; // the input's job-name filters, none unless a test gives them
    std::unique_ptr<CTestJobManager> current;
};

// ---- Grouping ------------------------------------------------------------------------------

TEST_F(RefreshTest, RecordsAreGroupedIntoJobsPagesAndSeparations)
{
    Put("Brochure 1 C.qvt", PageFile(12, "Brochure", 1, {"Cyan"}));
    Put("Brochure 1 M.qvt", PageFile(12, "Brochure", 1, {"Magenta"}));
    Put("Brochure 2.qvt", PageFile(12, "Brochure", 2, {"Black"}));
    Put("Flyer.qvt", PageFile(7, "Flyer", 1, {"Cyan", "Magenta", "Yellow", "Black"}));
    Put("BKWApproved/Old.qvt", PageFile(3, "Old", 1, {"Black"}));
    Put("BKWRejected/Bad.qvt", PageFile(9, "Bad", 4, {"Red"}));

    ASSERT_TRUE(Refresh());
    EXPECT_EQ(current->ScanState(), kScanDone);
    EXPECT_EQ(current->ScanTotal(), 6);
    EXPECT_EQ(current->ScanProgress(), 6);
    EXPECT_TRUE(current->NewJobsFound());
    EXPECT_EQ(Jobs(), (std::vector<std::string>{"12 Brochure 1: 1(Cyan,Magenta) 2(Black)", "9 Bad 7: 4(Red)",
                                                "7 Flyer 1: 1(Cyan,Magenta,Yellow,Black)", "3 Old 6: 1(Black)"}));

    CRIPPage const* page = Job(12)->GetPage(0);
    EXPECT_STREQ(page->GetSep(0)->FileName(), "Brochure 1 C.qvt");
    EXPECT_STREQ(page->GetSep(1)->FileName(), "Brochure 1 M.qvt");
    EXPECT_EQ(page->GetSep(1)->Channel(), 0);
    EXPECT_EQ(page->ChannelsPerFile(), 1);
    EXPECT_EQ(page->GetSep(0)->AreaCoverage(), 12.5);
    EXPECT_EQ(page->GetSep(0)->Color()[1], 20);
    EXPECT_STREQ(Job(12)->DevName(), "Proofer");
    CRIPPage const* composite = Job(7)->GetPage(0);
    EXPECT_EQ(composite->ChannelsPerFile(), 4);
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(composite->GetSep(c)->Channel(), c);
        EXPECT_STREQ(composite->GetSep(c)->FileName(), "Flyer.qvt");
    }
    // Every file was listed with copies 1.
    EXPECT_EQ(Job(12)->Copies(), 1);
    EXPECT_EQ(Job(12)->GetPage(1)->Copies(), 1);

    // The list went into the job cache.
    auto reloaded = NewManager();
    ASSERT_TRUE(reloaded->LoadJobList());
    EXPECT_EQ(reloaded->GetJobCount(), 4);
}

TEST_F(RefreshTest, TwoResolutionsOfOneJobMakeTwoJobs)
{
    STestPageFile fine = PageFile(5, "Poster", 1, {"Black"});
    STestPageFile coarse = PageFile(5, "Poster", 2, {"Black"});
    coarse.xResolution = coarse.yResolution = 1200;
    Put("Poster 1.qvt", fine);
    Put("Poster 2.qvt", coarse);
    ASSERT_TRUE(Refresh());
    EXPECT_EQ(Jobs(), (std::vector<std::string>{"5 Poster 1: 1(Black)", "5 Poster 1: 2(Black)"}));
}

TEST_F(RefreshTest, TheFirstRecordOfEachFolderStartsAJob)
{
    // The approved folder's record would continue the input folder's last job.
    Put("Same.qvt", PageFile(5, "Same", 1, {"Cyan"}));
    Put("BKWApproved/Same.qvt", PageFile(5, "Same", 1, {"Magenta"}));
    ASSERT_TRUE(Refresh());
    EXPECT_EQ(Jobs(), (std::vector<std::string>{"5 Same 1: 1(Cyan)", "5 Same 6: 1(Magenta)"}));
}

TEST_F(RefreshTest, JobsSplitByNameDeviceAndPageSide)
{
    STestPageFile back = PageFile(5, "Leaflet", 1, {"Black"});
    back.side = "Back";
    STestPageFile otherDevice = PageFile(5, "Leaflet", 2, {"Black"});
    otherDevice.device = "Other";
    Put("L1 front.qvt", PageFile(5, "Leaflet", 1, {"Black"}));
    Put("L1 back.qvt", back);
    Put("L2.qvt", otherDevice);
    Put("M.qvt", PageFile(5, "Mailing", 1, {"Black"}));
    ASSERT_TRUE(Refresh());
    EXPECT_EQ(Jobs(), (std::vector<std::string>{"5 Leaflet 1: 1(Black) 1(Black)", "5 Leaflet 1: 2(Black)",
                                                "5 Mailing 1: 1(Black)"}));
    // A side sorts before no side.
    CRIPJob const* leaflet = current->GetJob(0);
    EXPECT_TRUE(leaflet->GetPage(0)->BackSide());
    EXPECT_STREQ(leaflet->GetPage(0)->PageSide(), "Back");
    EXPECT_FALSE(leaflet->GetPage(1)->BackSide());
}

TEST_F(RefreshTest, AFileWhoseNameTheListCannotHoldIsLeftOutAloneAndTold)
{
    // The input's filter takes the colour out of the file name, as far as
    // the list holds one; a longer colour is no match and the header's
    // values stay.
    CFilter filter;
    filter.SetName("ink");
    filter.SetString("%j_%n(%c).qvt");
    ASSERT_TRUE(jobNameFilters.InsertFilter(&filter, 0));
    input.SetFilterID(jobNameFilters.GetFilter(0)->ID());
    filters = &jobNameFilters;
    Put("Kept.qvt", PageFile(5, "Kept", 1, {"Black"}));
    Put("Other.qvt", PageFile(6, "Other", 1, {"Black"}));

    std::string const ink = "PANTONE Metallic Silver Overprint Varnish Gloss Finish 2024 v01";
    ASSERT_EQ(ink.size(), 63u);
    std::string const long126 = "L" + std::string(121, 'l') + ".qvt";
    std::string const long127 = "L" + std::string(122, 'l') + ".qvt";
    auto page = [](std::string const& job, std::string const& side, std::string const& device,
                   std::string const& color) {
        STestPageFile file = PageFile(8, job.c_str(), 1, {color.c_str()});
        file.side = side;
        file.device = device;
        return file;
    };
    std::string const none;
    struct SCase {
        std::string file;
        STestPageFile header;
        std::string listed; // the file's job as listed, or none
        std::string said;   // what the refresh says after the file's name, or none
    } const cases[] = {
        // Names the list holds, at their limits.
        {"job_43(" + ink.substr(1) + ").qvt", page("Header", "", "Proofer", "Black"),
         "43 job 1: 1(" + ink.substr(1) + ")", none},
        {"Side.qvt", page("Side", std::string(14, 's'), "Proofer", "Black"), "8 Side 1: 1(Black)", none},
        {"Ink.qvt", page("Ink", "", "Proofer", ink.substr(1)), "8 Ink 1: 1(" + ink.substr(1) + ")", none},
        {"Job.qvt", page(std::string(126, 'j'), "", std::string(126, 'd'), "Black"),
         "8 " + std::string(126, 'j') + " 1: 1(Black)", none},
        {long126, page("Named", "", "Proofer", "Black"), "8 Named 1: 1(Black)", none},
        // A colour in the name beyond the list: the filter finds nothing there.
        {"job_43(" + ink + ").qvt", page("Header", "", "Proofer", "Black"), "8 Header 1: 1(Black)", none},
        // Names beyond the list, from the header: that file alone is left out.
        {"Side.qvt", page("Side", std::string(15, 's'), "Proofer", "Black"), none,
         ": Page side longer than the list holds (14) '" + std::string(15, 's') + "'"},
        {"Ink.qvt", page("Ink", "", "Proofer", ink), none,
         ": Colour name longer than the list holds (62) '" + ink + "'"},
        {"Job.qvt", page(std::string(127, 'j'), "", "Proofer", "Black"), none,
         ": Job name longer than the list holds (126) '" + std::string(127, 'j') + "'"},
        {"Device.qvt", page("Device", "", std::string(127, 'd'), "Black"), none,
         ": Device name longer than the list holds (126) '" + std::string(127, 'd') + "'"},
        // A file name beyond the list: its job is listed in part (a page
        // without the file, which no decision takes), and told.
        {long127, page("Named", "", "Proofer", "Black"), "8 Named 1: 1()",
         ": File name longer than the list holds (126)"},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.file.substr(0, 40) + " " + (c.listed.empty() ? c.said.substr(0, 40) : c.listed.substr(0, 40)));
        Put(c.file, c.header);
        CRecordingDialogs dialogs;
        ASSERT_TRUE(Refresh());
        EXPECT_EQ(current->ScanState(), kScanDone);
        std::vector<std::string> const jobs = Jobs();
        std::vector<std::string> expected = {"5 Kept 1: 1(Black)", "6 Other 1: 1(Black)"};
        if (!c.listed.empty())
            expected.push_back(c.listed);
        std::vector<std::string> sorted = jobs;
        std::sort(sorted.begin(), sorted.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(sorted, expected);
        if (c.said.empty()) {
            EXPECT_EQ(dialogs.Texts().size(), 0u) << ::testing::PrintToString(dialogs.Texts());
        } else {
            ASSERT_EQ(dialogs.Texts().size(), 1u) << ::testing::PrintToString(dialogs.Texts());
            EXPECT_EQ(dialogs.Texts()[0], "File left out of the Job list, a name too long for it. " + c.file + c.said);
        }
        if (c.file == long127) {
            CRIPJob const* named = Job(8);
            EXPECT_TRUE(named->ListedInPart());
        }
        fs::remove(tree.Posix(c.file));
    }
}

// ---- First scan, carry-over, stale pictures -----------------------------------------------------

TEST_F(RefreshTest, TheFirstScanOpensEveryOnePageJobWithItsSeparationsSelected)
{
    Put("One C.qvt", PageFile(1, "One", 1, {"Cyan"}));
    Put("One K.qvt", PageFile(1, "One", 1, {"Black"}));
    Put("Two 1.qvt", PageFile(2, "Two", 1, {"Cyan"}));
    Put("Two 2.qvt", PageFile(2, "Two", 2, {"Cyan"}));
    ASSERT_TRUE(Refresh());
    CRIPPage const* one = Job(1)->GetPage(0);
    EXPECT_TRUE(one->Expanded());
    EXPECT_TRUE(one->GetSep(0)->Selected());
    EXPECT_TRUE(one->GetSep(1)->Selected());
    for (int p = 0; p < 2; ++p) {
        EXPECT_FALSE(Job(2)->GetPage(p)->Expanded()) << p;
        EXPECT_FALSE(Job(2)->GetPage(p)->GetSep(0)->Selected()) << p;
    }

    // Later scans keep the operator's choices, and a new job comes up closed.
    one = nullptr;
    Job(1)->GetPage(0)->Collapse();
    Job(1)->GetPage(0)->GetSep(0)->Deselect();
    Put("Three.qvt", PageFile(3, "Three", 1, {"Cyan"}));
    ASSERT_TRUE(Refresh());
    EXPECT_FALSE(Job(1)->GetPage(0)->Expanded());
    EXPECT_FALSE(Job(1)->GetPage(0)->GetSep(0)->Selected());
    EXPECT_TRUE(Job(1)->GetPage(0)->GetSep(1)->Selected());
    EXPECT_FALSE(Job(3)->GetPage(0)->Expanded());
    EXPECT_FALSE(Job(3)->GetPage(0)->GetSep(0)->Selected());
}

TEST_F(RefreshTest, TheOperatorsMarksSurviveTheNextRefresh)
{
    Put("Job C.qvt", PageFile(4, "Job", 1, {"Cyan"}));
    Put("Job K.qvt", PageFile(4, "Job", 1, {"Black"}));
    Put("Job 2.qvt", PageFile(4, "Job", 2, {"Cyan"}));
    // Four channels in one file: not the geometry of job 4's pages, so a job of its own.
    Put("Four.qvt", PageFile(4, "Job", 3, {"Cyan", "Magenta", "Yellow", "Black"}));
    ASSERT_TRUE(Refresh());
    CRIPJob* job = Job(4);
    job->Select();
    job->SetNewJob(false);
    job->SetReservedFlag(5);
    SJobViewSettings view;
    view.dotGainSet = 3;
    view.paperColor = 0x123456;
    view.negative = 2;
    view.orientation = 5;
    job->SetViewSettings(view);
    CRIPPage* first = job->GetPage(0);
    first->Select();
    first->GetSep(1)->SetOpaqueInk(true);
    first->GetSep(1)->SetDownSampled(true);
    first->GetSep(1)->SetColorName("House Black");
    first->GetSep(1)->SetColor(1, 2, 3);
    first->GetSep(1)->SetAreaCoverage(66.0);
    job->GetPage(1)->SetThumbnailID(40);
    ASSERT_EQ(current->GetJobCount(), 2);
    CRIPPage* composite = current->GetJob(1)->GetPage(0);
    ASSERT_EQ(composite->ChannelsPerFile(), 4);
    job->GetPage(1)->Expand();
    // The first scan opened the one-page job with every separation selected.
    for (int c : {0, 1, 3})
        composite->GetSep(c)->Deselect(); // Yellow, channel 2 of the file, stays
    composite->SetThumbnailID(41);
    composite->SetPageCacheID(42);

    ASSERT_TRUE(Refresh());
    EXPECT_FALSE(current->NewJobsFound());
    job = Job(4);
    EXPECT_TRUE(job->Selected());
    EXPECT_FALSE(job->NewJob());
    EXPECT_EQ(job->ReservedFlag(), 5);
    EXPECT_TRUE(job->ViewSettings() == view);
    ASSERT_EQ(job->GetPageCount(), 2);
    first = job->GetPage(0);
    EXPECT_TRUE(first->Selected());
    EXPECT_FALSE(first->Expanded());
    EXPECT_FALSE(first->GetSep(0)->OpaqueInk());
    EXPECT_TRUE(first->GetSep(1)->OpaqueInk());
    EXPECT_TRUE(first->GetSep(1)->DownSampled());
    EXPECT_STREQ(first->GetSep(1)->ColorName(), "House Black");
    EXPECT_EQ(first->GetSep(1)->Color()[2], 3);
    EXPECT_EQ(first->GetSep(1)->AreaCoverage(), 66.0);
    EXPECT_EQ(job->GetPage(1)->ThumbnailID(), 40);
    EXPECT_TRUE(job->GetPage(1)->Expanded());
    ASSERT_EQ(current->GetJobCount(), 2);
    composite = current->GetJob(1)->GetPage(0);
    EXPECT_TRUE(composite->Expanded());
    ASSERT_EQ(composite->GetSepCount(), 4);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(composite->GetSep(c)->Selected(), c == 2) << c;
    EXPECT_EQ(composite->ThumbnailID(), 41);
    EXPECT_EQ(composite->PageCacheID(), 42);
    EXPECT_EQ(current->HighestPageCacheID(), 42);
}

TEST_F(RefreshTest, APageThatLostASeparationHasStalePictures)
{
    for (char const* ink : {"Cyan", "Magenta", "Yellow", "Black"})
        Put(std::string("Four ") + ink + ".qvt", PageFile(8, "Four", 1, {ink}));
    Put("Two C.qvt", PageFile(9, "Two", 1, {"Cyan"}));
    Put("Two K.qvt", PageFile(9, "Two", 1, {"Black"}));
    ASSERT_TRUE(Refresh());
    Job(8)->GetPage(0)->SetThumbnailID(77);
    Job(8)->GetPage(0)->SetPageCacheID(55);
    Job(9)->GetPage(0)->SetThumbnailID(88);
    Job(9)->GetPage(0)->SetPageCacheID(66);

    fs::remove(tree.Posix("Four Yellow.qvt"));
    ASSERT_TRUE(Refresh());
    CRIPPage const* four = Job(8)->GetPage(0);
    EXPECT_EQ(four->GetSepCount(), 3);
    EXPECT_EQ(four->ThumbnailID(), -77);
    EXPECT_EQ(four->PageCacheID(), 0);
    EXPECT_EQ(Job(9)->GetPage(0)->ThumbnailID(), 88);
    EXPECT_EQ(Job(9)->GetPage(0)->PageCacheID(), 66);
}

// ---- Which folders are scanned ------------------------------------------------------------------

TEST_F(RefreshTest, BackupJobsAreListedOnlyFromTheInputsOwnBackupFolder)
{
    Put("Job.qvt", PageFile(1, "Job", 1, {"Black"}));
    Put("BKWBackup/Kept.qvt", PageFile(2, "Kept", 1, {"Black"}));
    CFolderTree elsewhere(scratch.Posix("Backups"));
    qvtest::WriteTestPageFile(elsewhere.Posix("Far.qvt"), PageFile(3, "Far", 1, {"Black"}));
    elsewhere.Age("Far.qvt", 3600);
    input.SetBackup(true);

    struct SCase {
        std::string backupPath;
        bool hideBackup;
        std::vector<std::string> jobs;
    } const cases[] = {
        {tree.HFS() + "BKWBackup:", false, {"2 Kept 8: 1(Black)", "1 Job 1: 1(Black)"}},
        {tree.HFS() + "BKWBackup:", true, {"1 Job 1: 1(Black)"}},
        {elsewhere.HFS(), false, {"1 Job 1: 1(Black)"}},
    };
    for (SCase const& c : cases) {
        input.SetBackupPath(c.backupPath.c_str());
        current.reset();
        ASSERT_TRUE(Refresh(false, c.hideBackup));
        EXPECT_EQ(Jobs(), c.jobs) << c.backupPath << " " << c.hideBackup;
    }

    // The input stops backing up: its old backup jobs are neither scanned nor carried over.
    input.SetBackupPath((tree.HFS() + "BKWBackup:").c_str());
    ASSERT_TRUE(Refresh());
    ASSERT_EQ(Jobs().size(), 2u);
    input.SetBackup(false);
    ASSERT_TRUE(Refresh());
    EXPECT_EQ(Jobs(), (std::vector<std::string>{"1 Job 1: 1(Black)"}));
}

TEST_F(RefreshTest, OutputJobsAreListedUnlessHidden)
{
    CFolderTree output(scratch.Posix("Output"));
    qvtest::WriteTestPageFile(output.Posix("Sent.qvt"), PageFile(6, "Sent", 1, {"Black"}));
    output.Age("Sent.qvt", 3600);
    input.SetOutputPath(output.HFS().c_str());
    input.SetOutput(true);
    ASSERT_TRUE(Refresh(false, false));
    EXPECT_EQ(Jobs(), (std::vector<std::string>{"6 Sent 5: 1(Black)"}));
    // Hidden, the output job is neither scanned nor carried over.
    ASSERT_TRUE(Refresh(true, false));
    EXPECT_TRUE(Jobs().empty());
}

TEST_F(RefreshTest, AMissingInputFolderFailsTheRefresh)
{
    input.SetImagePath((tree.HFS() + "Gone:").c_str());
    CRecordingDialogs dialogs;
    EXPECT_FALSE(Refresh());
    EXPECT_EQ(current->ScanState(), kScanFailed);
    EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{"Can't use Input - Input Folder doesn't exist."});
}

// ---- The refresh on its thread ---------------------------------------------------------------------

// The distinct states the main thread saw, in order, while a refresh ran on
// its own thread.
std::vector<int> WatchRefresh(CJobManager* manager, int* lastProgress, int* total)
{
    std::vector<int> seen;
    bool ok = false;
    CQVThread refresh([&] { ok = manager->Refresh(nullptr, false, false); });
    EXPECT_TRUE(refresh.Start());
    while (!refresh.IsDone()) {
        CQVThread::Yield();
        int state = manager->ScanState();
        if (state == kScanIdle)
            continue; // not started yet
        if (seen.empty() || seen.back() != state)
            seen.push_back(state);
        if (state == kScanReading) {
            EXPECT_LE(manager->ScanProgress(), manager->ScanTotal());
            *lastProgress = manager->ScanProgress();
        }
    }
    refresh.Join();
    if (seen.back() != manager->ScanState())
        seen.push_back(manager->ScanState());
    *total = manager->ScanTotal();
    return seen;
}

TEST_F(RefreshTest, TheMainThreadSeesTheStateWordGoThroughEveryStep)
{
    for (int i = 0; i < 40; ++i)
        Put("Job " + std::to_string(i) + ".qvt", PageFile(i + 1, "Job", 1, {"Black"}));
    auto manager = NewManager();
    int progress = 0, total = 0;
    std::vector<int> seen = WatchRefresh(manager.get(), &progress, &total);
    EXPECT_EQ(seen, (std::vector<int>{kScanFolders, kScanReading, kScanGrouping, kScanSaving, kScanDone}));
    EXPECT_EQ(total, 40);
    EXPECT_GT(progress, 0);
    EXPECT_EQ(manager->ScanProgress(), 40);
    EXPECT_EQ(manager->GetJobCount(), 40);
}

bool FailEveryListBlock(std::size_t)
{
    return false;
}

TEST_F(RefreshTest, AFailedWalkEndsInTheFailedState)
{
    for (int i = 0; i < 3; ++i)
        Put("Job " + std::to_string(i) + ".qvt", PageFile(i + 1, "Job", 1, {"Black"}));
    auto manager = NewManager();
    int progress = 0, total = 0;
    CRecordingDialogs dialogs;
    BKWAllocationHook previous = SetBKWAllocationHook(&FailEveryListBlock); // no record can be listed
    std::vector<int> seen = WatchRefresh(manager.get(), &progress, &total);
    SetBKWAllocationHook(previous);
    EXPECT_EQ(seen, (std::vector<int>{kScanFolders, kScanFailed}));
    EXPECT_EQ(manager->GetJobCount(), 0);
    ShowDeferredWarnings();
    EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{"Memory exhaustion error"});
}

// ---- A later start ----------------------------------------------------------------------------------

// The colour an operator gave a separation, and the inks of its file, after
// the program was down: a later start loads the stored list and refreshes
// from it. What the list kept belongs to the file it was read from; a file
// put in its place meanwhile is read as the new file it is, even with the
// same size and modification time.
TEST_F(RefreshTest, AfterARestartTheListKeepsOnlyWhatBelongsToTheSameFile)
{
    struct SCase {
        char const* what;
        bool replaced;
        char const* ink;
        int red;
    };
    SCase const cases[] = {
        {"the same file keeps the colour chosen for it", false, "Brown", 200},
        {"another file of the same size and date shows its own ink", true, "Black", 10},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(tree.Posix(""));
        current.reset();
        STestPageFile brown = PageFile(5, "Label", 1, {"Brown"});
        brown.channels[0] = {"Brown", 90, 60, 30, 12.5};
        Put("Label.qvt", brown);
        ASSERT_TRUE(Refresh());
        ASSERT_EQ(current->GetJobCount(), 1);
        CRIPSep* sep = current->GetJob(0)->GetPage(0)->GetSep(0);
        ASSERT_EQ(std::string(sep->ColorName()), "Brown");
        ASSERT_EQ(sep->Color()[0], 90);
        // The operator's colour, stored with the list.
        sep->SetColor(200, 100, 50);
        sep->SetColorChanged(true);
        ASSERT_TRUE(current->SaveJobList());
        current.reset();

        if (c.replaced) {
            std::string const path = tree.Posix("Label.qvt");
            struct stat old;
            ASSERT_EQ(stat(path.c_str(), &old), 0);
            STestPageFile black = brown;
            black.channels[0] = {"Black", 10, 60, 30, 12.5};
            std::string const other = tree.Posix("Label.new");
            qvtest::WriteTestPageFile(other, black);
            timespec const times[2] = {old.st_atim, old.st_mtim};
            ASSERT_EQ(utimensat(AT_FDCWD, other.c_str(), times, 0), 0);
            ASSERT_EQ(rename(other.c_str(), path.c_str()), 0);
            struct stat now;
            ASSERT_EQ(stat(path.c_str(), &now), 0);
            ASSERT_EQ(now.st_size, old.st_size);
            ASSERT_EQ(now.st_mtim.tv_sec, old.st_mtim.tv_sec);
            ASSERT_EQ(now.st_mtim.tv_nsec, old.st_mtim.tv_nsec);
        }

        auto stored = NewManager();
        ASSERT_TRUE(stored->LoadJobList());
        ASSERT_EQ(stored->GetJobCount(), 1);
        ASSERT_TRUE(Refresh(stored.get()));
        ASSERT_EQ(current->GetJobCount(), 1);
        CRIPSep const* shown = current->GetJob(0)->GetPage(0)->GetSep(0);
        EXPECT_EQ(std::string(shown->ColorName()), c.ink);
        EXPECT_EQ(shown->Color()[0], c.red);
    }
}

// ---- The single-file scan ---------------------------------------------------------------------------

TEST_F(RefreshTest, SingleFilesAreAddedToTheList)
{
    Put("Old.qvt", PageFile(1, "Old", 1, {"Black"}));
    ASSERT_TRUE(Refresh());
    current->GetJob(0)->GetPage(0)->Collapse();

    EXPECT_FALSE(current->CompleteScan()); // nothing pending
    EXPECT_EQ(current->ScanState(), kScanDone);

    Put("New C.qvt", PageFile(2, "New", 1, {"Cyan"}));
    Put("New K.qvt", PageFile(2, "New", 1, {"Black"}));
    ASSERT_TRUE(current->BeginScan("New C.qvt", true));
    EXPECT_EQ(current->ScanState(), kScanFolders);
    ASSERT_TRUE(current->BeginScan("New K.qvt", false));
    ASSERT_TRUE(current->BeginScan("Read Me.txt", true)); // not the kind's: ignored
    ASSERT_TRUE(current->CompleteScan());
    EXPECT_EQ(current->ScanState(), kScanDone);
    EXPECT_EQ(current->ScanTotal(), 2);
    EXPECT_EQ(Jobs(), (std::vector<std::string>{"2 New 1: 1(Cyan,Black)", "1 Old 1: 1(Black)"}));
    CRIPJob const* added = Job(2);
    EXPECT_TRUE(added->Selected());
    EXPECT_TRUE(added->GetPage(0)->Expanded());
    EXPECT_TRUE(added->GetPage(0)->GetSep(0)->Selected());
    EXPECT_FALSE(added->GetPage(0)->GetSep(1)->Selected());
    EXPECT_FALSE(current->CompleteScan()); // used up

    auto reloaded = NewManager();
    ASSERT_TRUE(reloaded->LoadJobList());
    EXPECT_EQ(reloaded->GetJobCount(), 2);
}

TEST_F(RefreshTest, AFileOfAMissingFolderFailsTheSingleFileScan)
{
    auto manager = NewManager();
    input.SetImagePath((tree.HFS() + "Gone:").c_str());
    EXPECT_FALSE(manager->BeginScan("New.qvt", false));
    EXPECT_EQ(manager->ScanState(), kScanFailed);
    EXPECT_FALSE(manager->CompleteScan());
}

} // namespace

// ---- Files that vanish or will not open ------------------------------------------------------

namespace {

// Before the first header is read, a child process removes some files: what
// an operator tidying the folder, or the RIP replacing pages, does between
// the listing and the read.
class CTidiedScanManager : public CTestScanManager {
public:
    explicit CTidiedScanManager(std::vector<std::string>* doomed) : m_Doomed(doomed) {}
    CPageBuffer* NewPageBuffer() override
    {
        if (!m_Doomed->empty()) {
            pid_t child = fork();
            if (child == 0) {
                bool ok = true;
                for (std::string const& path : *m_Doomed)
                    ok = unlink(path.c_str()) == 0 && ok;
                _exit(ok ? 0 : 1);
            }
            int status = -1;
            removed = child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
            m_Doomed->clear();
        }
        return CTestScanManager::NewPageBuffer();
    }
    static inline bool removed = false;

private:
    std::vector<std::string>* m_Doomed;
};

class CTidiedJobManager : public CTestJobManager {
public:
    std::vector<std::unique_ptr<CScanManager>> NewScanManagers(int count) override
    {
        std::vector<std::unique_ptr<CScanManager>> made;
        for (int i = 0; i < count; ++i)
            made.push_back(std::make_unique<CTidiedScanManager>(&doomed));
        return made;
    }
    std::vector<std::string> doomed;
};

} // namespace

TEST_F(RefreshTest, VanishedFilesAreSkippedQuietlyAndTheOthersThatFailAreToldOnce)
{
    for (int i = 0; i < 6; ++i)
        Put("Gone " + std::to_string(i) + ".qvt", PageFile(20 + i, "Gone", 1, {"Black"}));
    Put("Kept.qvt", PageFile(5, "Kept", 1, {"Black"}));
    Put("BKWApproved/Gone.qvt", PageFile(30, "Gone", 1, {"Black"}));
    tree.File("Bad.qvt", "not a page");
    tree.File("BKWApproved/Worse.qvt", "not a page either");

    CTidiedJobManager next;
    next.SetContext(&db, &input, nullptr, nullptr, nullptr, kSortByJobNumber);
    for (int i = 0; i < 6; ++i)
        next.doomed.push_back(tree.Posix("Gone " + std::to_string(i) + ".qvt"));
    next.doomed.push_back(tree.Posix("BKWApproved/Gone.qvt"));
    CTidiedScanManager::removed = false;
    CRecordingDialogs dialogs;
    ASSERT_TRUE(next.Refresh(nullptr, false, false));
    ASSERT_TRUE(CTidiedScanManager::removed);
    ASSERT_EQ(next.GetJobCount(), 1);
    EXPECT_EQ(next.GetJob(0)->JobNumber(), 5);
    // One word for the input: the first file that would not open, with the
    // reader's reason, and how many there were; none for the seven that went.
    ASSERT_EQ(dialogs.Texts().size(), 1u) << dialogs.Texts().back();
    std::string const text = dialogs.Texts()[0];
    EXPECT_EQ(text.rfind("File open error. Bad.qvt: Corrupt Image (", 0), 0u) << text;
    std::string const tail = " Files that could not be opened (2)";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
}

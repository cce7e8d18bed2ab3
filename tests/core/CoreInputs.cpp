// The current input: titles, selection, the scan on the background thread and
// what every path that drops a job list does with a scan still running, the
// refresh and its end, auto-refresh, and the client inputs.
#include "core/Quarryview.h"

#include "database/DataBase.h"
#include "database/Filters.h"
#include "database/Options.h"
#include "database/Status.h"
#include "foundation/CoreHelper.h"
#include "foundation/DateTime.h"
#include "inputs/JobManager.h"
#include "inputs/MultiConnectionManager.h"
#include "inputs/cache/DiskGarbageCollector.h"
#include "inputs/cache/DownSampleServer.h"
#include "inputs/rip/RIPConnection.h"
#include "raster/BitMap.h"
#include "inputs/tiff/TIFFConnection.h"
#include "platform/Threads.h"
#include "platform/Volumes.h"

#include "support/FilesTestSupport.h"
#include "support/FolderTree.h"
#include "support/InputsCore.h"
#include "support/RIPFolder.h"
#include "support/TiffFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using qvtest::CInputsFixture;

namespace {

std::vector<std::string> Args(qvtest::CRecordingCore const& core, char const* hook)
{
    // Only the latest call counts, and a hook not called since the last ClearCalls gives an empty
    // vector. Callers that index the result, as in Args(core, hook)[1], therefore need a recorded
    // call first.
    auto calls = core.CallsOf(hook);
    return calls.empty() ? std::vector<std::string>{} : calls.back().args;
}

// Every file under the data folder whose name ends so.
std::vector<fs::path> FilesNamed(std::string const& ending)
{
    std::vector<fs::path> out;
    // The length test must come before compare: both sizes are unsigned, so size() - ending.size()
    // would wrap for a path shorter than the ending. QUARRYVIEW_HOME has to be set, since the
    // iterator's path is built straight from what getenv returns.
    for (auto const& e : fs::recursive_directory_iterator(std::getenv("QUARRYVIEW_HOME")))
        if (e.is_regular_file() && e.path().string().size() >= ending.size() &&
            e.path().string().compare(e.path().string().size() - ending.size(), ending.size(), ending) == 0)
            out.push_back(e.path());
    return out;
}

// A RIP host that answers, for the RIP input's check.
struct CRIPAnswers {
    // The answer function is one setting shared by the whole process, so the destructor puts it
    // back to null. Holding it in an object also restores it when an ASSERT leaves the test early.
    CRIPAnswers() { SetRIPReachabilityForTesting([](char const*, int) { return true; }); }
    ~CRIPAnswers() { SetRIPReachabilityForTesting(nullptr); }
};

} // namespace

// ---- Titles --------------------------------------------------------------------------------

TEST(CoreInputTitle, TextAndModeForEveryKindOfCurrentInput)
{
    CInputsFixture f;
    qvtest::CInputsCore& core = f.core;
    // The rows need two inputs to point at: index 0, the list entry with ID 40, and index -1, the
    // default slot. Both stay put for the whole table, and only the input state changes from row
    // to row.
    CTIFFConnection tiff;
    tiff.SetID(40);
    tiff.SetName("Plates");
    ASSERT_TRUE(core.VisibleInputs()->InsertConnection(0, &tiff, kConnectionTIFF));
    CTIFFConnection open;
    open.SetName("Opened");
    ASSERT_TRUE(core.VisibleInputs()->InsertConnection(-1, &open, kConnectionTIFF));

    // An index of -2 means no input, -1 the default slot and 0 the first list entry. A client in
    // the list is recognised by clientKind and clientID together; rows without a listed client
    // leave the ID at -1.
    struct SRow {
        char const* what;
        int index;
        bool filter;
        int clientKind, clientID;
        int holdMode;
        int kind;
        char const* text;
        int mode;
    };
    // The asked kind names the title, and kind 0 falls back on the input only when that is local:
    // index 0 with no client gives "TIFF Input", but with client 40 current it gives "No Input -
    // Client". A filter on the default slot turns "Client" into "Open".
    SRow const rows[] = {
        {"no input", -2, false, 0, -1, 0, 0, "No Input", 0},
        {"no input, a kind asked", -2, false, 0, -1, 0, kConnectionRAS, "EWF Input", 0},
        {"default slot of a client", -1, false, 3, -1, 0, kConnectionTIFF, "TIFF Input - Client", 0},
        {"a folder opened with a filter", -1, true, 3, -1, 0, kConnectionTIFF, "TIFF Input - Open", 0},
        {"default slot, RIP", -1, false, 2, -1, 0, kConnectionRIP, "RIP Input - Client", 0},
        {"a client in the list", 0, false, kConnectionTIFF, 40, 0, kConnectionTIFF, "TIFF Input - Client", 0},
        {"kind 0 with the client current", 0, false, kConnectionTIFF, 40, 0, 0, "No Input - Client", 0},
        {"local, kind from the input", 0, false, 0, -1, 0, 0, "TIFF Input", 0},
        {"local RIP direct", 0, false, 0, -1, 1, kConnectionRIP, "RIP Input - Direct", 1},
        {"local RIP held", 0, false, 0, -1, 2, kConnectionRIP, "RIP Input - Held", 2},
        {"local LEN", 0, false, 0, -1, 0, kConnectionLEN, "LEN Input", 0},
    };
    for (SRow const& r : rows) {
        core.SetInputState(r.index, r.filter, r.clientKind, r.index == -1, r.clientID);
        // The mode is set by hand because no input is selected here, and selecting one is what
        // would set it. The rows with 1 and 2 expect the same number back as the title's second
        // argument.
        core.StatusManager()->RIPMode = r.holdMode;
        core.ClearCalls();
        core.GetInputName(r.kind, 0);
        // The third title argument follows the second argument of GetInputName: 0 gives "false"
        // and leaves the input active, 1 gives "true", as the last lines of the test show.
        EXPECT_EQ(Args(core, "UISetInputTitle"), (std::vector<std::string>{r.text, std::to_string(r.mode), "false"}))
            << r.what;
        EXPECT_TRUE(core.InputActive()) << r.what;
    }
    core.GetInputName(0, 1);
    EXPECT_EQ(Args(core, "UISetInputTitle").back(), "true");
    EXPECT_FALSE(core.InputActive()) << "an inactive title disables the view commands";
}

// ---- Selection -----------------------------------------------------------------------------

TEST(CoreInputSelection, TheCurrentItemAgainDoesNothingAndTheDefaultSlotIsItemZero)
{
    CInputsFixture f;
    f.AddTestInput("First", 2);
    int const second = f.AddTestInput("Second", 3);
    f.core.BuildVisibleInputs();
    f.core.SelectInput(1);
    // SelectInput only starts the scan. The job names can be compared once RunScan has taken it to
    // its end and the new list is installed.
    f.RunScan();
    EXPECT_EQ(f.core.CurrentInput(), 1);
    EXPECT_EQ(CInputsFixture::JobNames(f.core.CurrentJobManager()), CInputsFixture::ExpectedNames("Second", 3));

    f.core.ClearCalls();
    f.core.SelectInput(1);
    EXPECT_TRUE(f.core.Calls().empty()) << "not even the title";

    // With a default connection, the list shows it first.
    CTestConnection fallback;
    // Once a default connection exists, item numbers run one ahead of list indexes: item 0 is
    // index -1, item 1 is index 0 and item 2 is index 1, which is "Second". Without it, item and
    // index are the same number.
    fallback.SetName("Opened folder");
    fallback.SetImagePath(qvtest::HFSOf(f.folders[0], true).c_str());
    ASSERT_TRUE(f.core.AllInputs()->InsertConnection(-1, &fallback, kTestConnectionType));
    f.core.BuildVisibleInputs();
    f.core.SetInputState(-2, false, 0, true, -1);
    f.core.SelectInput(0);
    EXPECT_EQ(f.core.CurrentInput(), -1);
    f.RunScan();
    f.core.SelectInput(2);
    EXPECT_EQ(f.core.CurrentInput(), 1);
    EXPECT_EQ(f.core.Current()->ID(), second);
    EXPECT_TRUE(f.core.Current()->Selected());
    // The visible list and the stored list hold separate entries for one input, so the twin is
    // looked up by its ID and not by its position on show.
    int const at = CQuarryview::FindConnectionByID(f.core.AllInputs(), second, kTestConnectionType, kConnectionAll);
    EXPECT_TRUE(f.core.AllInputs()->GetConnection(at, kConnectionAll)->Selected()) << "the stored twin is marked";
    EXPECT_FALSE(f.core.AllInputs()->GetConnection(0, kConnectionAll)->Selected());
    // The selection may have started a scan, which is brought to its end before the fixture goes.
    f.RunScan();
}

// The mode comes from what the selected folder holds, not from a setting. The held folder is
// selected first and the direct one after it, so the mode has to go to 2 and then back to 1.
TEST(CoreInputSelection, AHoldFileMakesTheRIPModeHeld)
{
    CInputsFixture f;
    qvtest::CRIPFolder direct(f.scratch.Posix("Direct"));
    direct.Control().ScanFolders();
    qvtest::CRIPFolder held(f.scratch.Posix("Held"));
    held.Control().Held().ScanFolders();
    // Each entry is inserted at the present count, which appends it. The loop's order thus fixes
    // the items used below: 0 is Direct, 1 is Held.
    for (auto* folder : {&direct, &held}) {
        CRIPConnection rip;
        rip.SetID(CInputsFixture::NewID());
        rip.SetName(folder == &held ? "Held" : "Direct");
        rip.SetMachineName("localhost");
        rip.SetImagePath(folder->HFS().c_str());
        ASSERT_TRUE(f.core.AllInputs()->InsertConnection(f.core.AllInputs()->NumberConnections(kConnectionRIP),
                                                          &rip, kConnectionRIP));
    }
    f.core.BuildVisibleInputs();
    f.core.SelectInput(1);
    EXPECT_EQ(f.core.StatusManager()->RIPMode, 2);
    EXPECT_EQ(Args(f.core, "UISetInputTitle"), (std::vector<std::string>{"RIP Input - Held", "2", "false"}));
    f.RunScan();
    f.core.SelectInput(0);
    EXPECT_EQ(f.core.StatusManager()->RIPMode, 1);
    f.RunScan();
}

// Two things are prepared before the second selection: a stored job list that cannot be read and a
// cache folder for the same input. Reductions belong to the jobs of a list, so they must not
// outlive it.
TEST(CoreInputSelection, AnUnreadableStoredListIsThrownAwayWithTheCacheFolderAndScannedAfresh)
{
    CInputsFixture f;
    fs::path const folder = f.scratch.Posix("Tiffs");
    fs::create_directories(folder);
    qvtest::STiffPage page;
    page.data = qvtest::PatternRows(page, 7);
    ASSERT_TRUE(qvtest::WriteTiff((folder / "Proof.tif").string(), page));
    CFolderTree(folder.string()).Age("Proof.tif", 3600);
    CTIFFConnection tiff;
    int const id = CInputsFixture::NewID();
    tiff.SetID(id);
    tiff.SetName("Tiffs");
    tiff.SetImagePath(qvtest::HFSOf(folder.string(), true).c_str());
    ASSERT_TRUE(f.core.AllInputs()->InsertConnection(0, &tiff, kConnectionTIFF));
    f.core.BuildVisibleInputs();

    // A first scan stores the list; then the store's copy is damaged and the
    // input's cache folder holds a reduction.
    f.core.SelectInput(0);
    f.RunScan();
    ASSERT_EQ(f.core.CurrentJobManager()->GetJobCount(), 1);
    // Without closing, the next SelectInput(0) would name the current item and do nothing, and the
    // damaged list would never be read.
    f.core.CloseInput();
    fs::path const work = f.scratch.Posix("Work");
    char cid[16];
    // The folder name is the ID as five upper-case hex digits padded with zeros, so an ID of 4095
    // gives CID00FFF. Even eight digits need only 12 bytes with the terminator, which fits the 16.
    std::snprintf(cid, sizeof cid, "CID%05X", id);
    fs::path const level = work / kTIFFConnectionName / cid / "JID00001" / "x.PGB";
    fs::create_directories(level.parent_path());
    qvtest::WriteWholeFile(level.string(), "reduced");
    // The reduction is already on disk when the cache is given its work space.
    ASSERT_TRUE(f.core.DiskCache()->SetWorkSpace(qvtest::HFSOf(work.string(), true).c_str(), 100000));
    fs::path const cache = f.core.DataBase()->MakeJobCachePath(kTIFFConnectionName, id);
    // MakeJobCachePath answers in HFS form, so the path is converted before the file system is
    // asked about it. Finding the file there proves that the scan stored its list and that the
    // next write damages that very file.
    std::string posixCache;
    ASSERT_TRUE(PlatformHFSToPOSIX(cache.string().c_str(), &posixCache));
    ASSERT_TRUE(fs::exists(posixCache));
    qvtest::WriteWholeFile(posixCache, "no job list at all");

    f.core.ClearCalls();
    f.core.SelectInput(0);
    // Both expectations come before RunScan: the folder is deleted and the new scan started within
    // SelectInput itself.
    EXPECT_FALSE(fs::exists(work / kTIFFConnectionName / cid)) << "the cache folder goes with the list";
    EXPECT_EQ(f.core.CallsOf("UIStartBackgroundTask").size(), 1u) << "scanned afresh";
    f.RunScan();
    EXPECT_EQ(f.core.CurrentJobManager()->GetJobCount(), 1);
}

// ---- A running scan and the paths that drop its lists ----------------------------------------

TEST(CoreScanThread, EveryPathThatReplacesTheListsEndsARunningScanFirst)
{
    // Each path is one action on the core, run while the scan of "Big" is under way. A new action
    // that replaces or drops the job lists belongs in this table.
    struct SPath {
        char const* what;
        std::function<void(CInputsFixture&)> run;
    };
    SPath const paths[] = {
        {"selecting another input", [](CInputsFixture& f) { f.core.SelectInput(1); }},
        {"closing the input (logon, dialogs)", [](CInputsFixture& f) { f.core.CloseInput(); }},
        {"opening a folder with a filter, cancelled", [](CInputsFixture& f) { f.core.SelectFilter(); }},
        {"a full refresh", [](CInputsFixture& f) { f.core.FullRefresh(); }},
        {"an incremental refresh", [](CInputsFixture& f) { f.core.IncrementalRefresh(); }},
        {"sorting the list", [](CInputsFixture& f) { f.core.SortJobsBy(kSortByJobName); }},
        {"quitting", [](CInputsFixture& f) { f.core.PrepareToQuit(); }},
    };
    // The scan must still be running when the path is called. The 150 files give it work to do,
    // and ScanUnderWay stops the test if it is not.
    int const jobs = 150;
    for (SPath const& path : paths) {
        // A fixture for each path keeps one action, quitting above all, from leaving its state to
        // the next.
        CInputsFixture f;
        f.AddTestInput("Big", jobs);
        f.AddTestInput("Small", 2);
        f.core.BuildVisibleInputs();
        f.core.SelectInput(0); // an empty list: the first scan starts
        ASSERT_TRUE(f.ScanUnderWay()) << path.what;

        f.core.ClearCalls();
        path.run(f);
        // The interrupted scan was joined and ended before the path went on.
        auto const& calls = f.core.Calls();
        ASSERT_FALSE(calls.empty()) << path.what;
        // Exactly one end is expected at this point. A path that refreshes has started a second
        // scan by now, but that one is ended by RunScan further down.
        EXPECT_EQ(f.core.CallsOf("UIEndBackgroundTask").size(), 1u) << path.what;
        // A path that starts no scan, such as closing the input, leaves firstStart at end(), which
        // lies behind every recorded call, so the comparison holds for it too. It has to be made
        // before RunScan records further calls.
        auto firstEnd = std::find_if(calls.begin(), calls.end(),
                                     [](auto const& c) { return c.name == "UIEndBackgroundTask"; });
        auto firstStart = std::find_if(calls.begin(), calls.end(),
                                       [](auto const& c) { return c.name == "UIStartBackgroundTask"; });
        EXPECT_TRUE(firstEnd < firstStart) << path.what << ": a new scan only after the old one ended";
        f.RunScan(); // a refresh the path started itself
        EXPECT_EQ(gBackgroundThread, nullptr) << path.what;
        EXPECT_EQ(f.core.ScanningJobManager(), nullptr) << path.what;

        // The list the interrupted scan built was installed and stored whole.
        f.core.SetInputState(-2, false, 0, true, -1);
        // The index was set to -2 first because some paths leave "Big" current, and selecting the
        // current item again would load nothing.
        f.core.SelectInput(0);
        f.RunScan();
        // All 150 names must be there: a scan that was cut off and stored half-way would show up
        // here as a shorter list.
        EXPECT_EQ(CInputsFixture::JobNames(f.core.CurrentJobManager()), CInputsFixture::ExpectedNames("Big", jobs))
            << path.what;
    }
}

TEST(CoreScanThread, TheBackgroundThreadIsNamedWhileItRunsAndClearedAfterTheJoin)
{
    CInputsFixture f;
    f.AddTestInput("Big", 60);
    f.core.BuildVisibleInputs();
    f.core.SelectInput(0);
    // The pointer is set by the time SelectInput returns and is cleared when the scan is ended
    // from this side, so this does not depend on how fast the thread works.
    ASSERT_NE(gBackgroundThread, nullptr);
    // The test runs on the foreground thread, so code asking whether it is on the background
    // thread must get no for an answer here.
    EXPECT_FALSE(CQVThread::Current() == gBackgroundThread);
    ASSERT_EQ(f.core.CallsOf("UIStartBackgroundTask").size(), 1u);
    f.RunScan();
    EXPECT_EQ(gBackgroundThread, nullptr);
    EXPECT_EQ(f.core.CallsOf("UIEndBackgroundTask").size(), 1u);
}

// ---- Refresh and the scan's end ----------------------------------------------------------------

TEST(CoreRefresh, TheStateWordDrivesTheProgressAndTheEnd)
{
    CInputsFixture f;
    int const jobs = 80;
    f.AddTestInput("Progress", jobs);
    f.core.BuildVisibleInputs();
    // The first scan adds all 80 jobs, which would be due for the new-jobs alert if it were on.
    f.core.OptionsManager()->SetAlertNewJobs(false);
    f.core.SelectInput(0);
    ASSERT_NE(f.core.ScanningJobManager(), nullptr);
    f.RunScan();

    // Without this flag the loop would pass when no counted progress was ever shown. A first
    // argument of "false" marks a counted call, whose other two are the files done and the total.
    bool counted = false;
    for (auto const& call : f.core.CallsOf("UISetProgress")) {
        if (call.args[0] == "false") {
            counted = true;
            // The counts are recorded as text and must be compared as numbers: as strings, "9"
            // would come after "80".
            EXPECT_LE(std::stoi(call.args[1]), std::stoi(call.args[2]));
            EXPECT_EQ(call.args[2], std::to_string(jobs)) << "one entry per file";
        }
    }
    EXPECT_TRUE(counted);
    // The end: the list installed, the progress and busy state gone.
    EXPECT_EQ(f.core.CurrentJobManager()->GetJobCount(), jobs);
    EXPECT_EQ(f.core.CallsOf("UIEndProgress").size(), 1u);
    EXPECT_FALSE(f.core.ForegroundBusy());
    EXPECT_EQ(Args(f.core, "UISetStatusText")[1], "AutoRefresh: Off");
    EXPECT_EQ(f.core.CallsOf("UIUpdateControlBox").size(), 1u);
    EXPECT_EQ(f.core.CallsOf("UISetCommandStates").size(), 1u);

    // A pending scan of the client input moves only when its client adds a
    // file: state 0 shows nothing, state 1 an indeterminate bar, 5 ends it.
    f.core.SetInputState(0, false, kTestConnectionType, false, f.core.Current()->ID());
    // The state now names the current input as the client's, by kind and ID. The same call that
    // starts a thread for a local input here only prepares a scanning job manager and leaves it
    // waiting.
    f.core.FullRefresh();
    ASSERT_NE(f.core.ScanningJobManager(), nullptr);
    EXPECT_EQ(gBackgroundThread, nullptr);
    f.core.ClearCalls();
    f.core.ScanProgress();
    EXPECT_TRUE(f.core.Calls().empty());
    // The test takes the client's part: BeginScan with one file moves the state from 0 to 1, and
    // CompleteScan below moves it on to the end state. ScanProgress only reads the state, so it
    // has to be called after each step.
    ASSERT_TRUE(f.core.ScanningJobManager()->BeginScan("Progress Job 1.qvt", false));
    f.core.ScanProgress();
    EXPECT_EQ(Args(f.core, "UISetProgress"), (std::vector<std::string>{"true", "0", "0"}));
    ASSERT_TRUE(f.core.ScanningJobManager()->CompleteScan());
    f.core.ScanProgress();
    // The call that sees the end state installs the list and gives up the scanning manager. The 80
    // jobs of the earlier scan are replaced by the single file the client named.
    EXPECT_EQ(f.core.ScanningJobManager(), nullptr);
    EXPECT_EQ(f.core.CurrentJobManager()->GetJobCount(), 1);
    EXPECT_TRUE(f.core.CallsOf("UIEndBackgroundTask").empty()) << "no thread ran";
}

// Validity is decided by each scan anew. The style hook gets the item number and then 1 for valid
// or 0 for not valid, so the list on screen follows the entry.
TEST(CoreRefresh, AFailedScanMarksTheInputNotValidAndTheNextGoodOneValidAgain)
{
    CInputsFixture f;
    int const id = f.AddTestInput("Flaky", 2);
    f.core.BuildVisibleInputs();
    f.core.SelectInput(0);
    f.RunScan();
    ASSERT_EQ(f.core.CurrentJobManager()->GetJobCount(), 2);
    EXPECT_TRUE(f.core.Current()->IsValid());
    EXPECT_EQ(Args(f.core, "UISetInputItemStyle"), (std::vector<std::string>{"0", "1"}));

    // Renaming the folder makes the scan fail without touching the files, so the same two jobs can
    // come back later.
    fs::rename(f.folders[0], f.folders[0] + " gone");
    f.core.ClearCalls();
    f.core.FullRefresh();
    f.RunScan();
    // A failed scan does not leave the former list standing: the two jobs go, and the input stays
    // selected.
    EXPECT_EQ(f.core.CurrentJobManager()->GetJobCount(), 0);
    EXPECT_FALSE(f.core.Current()->IsValid());
    EXPECT_EQ(Args(f.core, "UISetInputItemStyle"), (std::vector<std::string>{"0", "0"}));

    fs::rename(f.folders[0] + " gone", f.folders[0]);
    f.core.ClearCalls();
    f.core.FullRefresh();
    f.RunScan();
    EXPECT_EQ(f.core.CurrentJobManager()->GetJobCount(), 2);
    EXPECT_TRUE(f.core.Current()->IsValid());
    EXPECT_EQ(Args(f.core, "UISetInputItemStyle"), (std::vector<std::string>{"0", "1"}));
    // Failure and recovery happen on the same entry; it is neither removed nor made again.
    EXPECT_EQ(f.core.Current()->ID(), id);
}

TEST(CoreRefresh, AfterAScanTheServerServesTheNewListAndNothingEarlier)
{
    CInputsFixture f;
    f.AddTestInput("Served", 3);
    f.core.BuildVisibleInputs();
    // The server gets a job manager only with this option on, so the checks for a served list
    // depend on it.
    f.core.OptionsManager()->SetDownSampleOnIdle(true);
    f.core.SelectInput(0);
    EXPECT_EQ(f.core.DownSampleServer()->JobManager(), nullptr) << "nothing is served while the first scan runs";
    f.RunScan();
    EXPECT_EQ(f.core.DownSampleServer()->JobManager(), f.core.CurrentJobManager());

    f.core.IncrementalRefresh();
    // The server holds a plain pointer to the job manager. If it kept that pointer across the
    // refresh, idle work could go on with a list that has been replaced.
    EXPECT_EQ(f.core.DownSampleServer()->JobManager(), nullptr) << "let go before the list is replaced";
    f.RunScan();
    EXPECT_EQ(f.core.DownSampleServer()->JobManager(), f.core.CurrentJobManager());

    // The option is turned off while a list is being served; the next refresh lets go of that list
    // and hands over no new one.
    f.core.OptionsManager()->SetDownSampleOnIdle(false);
    f.core.IncrementalRefresh();
    f.RunScan();
    EXPECT_EQ(f.core.DownSampleServer()->JobManager(), nullptr) << "idle down-sampling off";
}

TEST(CoreRefresh, AfterAScanTheThumbnailsOfVanishedPagesAreGone)
{
    CInputsFixture f;
    f.AddTestInput("Thumbs", 3);
    f.core.BuildVisibleInputs();
    std::filesystem::create_directories(f.scratch.Posix("Work"));
    // The folder is created before the thumbnail manager is pointed at it, and the thumbnails
    // written below go there.
    f.core.ThumbnailManager()->SetWorkSpace(qvtest::HFSOf(f.scratch.Posix("Work"), true).c_str());
    f.core.SelectInput(0);
    f.RunScan();
    CJobManager* jobs = f.core.CurrentJobManager();
    ASSERT_EQ(jobs->GetJobCount(), 3);
    CBitMap picture;
    ASSERT_TRUE(picture.Allocate(4, 4, 4));
    for (int i = 0; i < 3; ++i) {
        // The ID on the page ties it to its stored picture. Jobs 0, 1 and 2 get thumbnails 1, 2
        // and 3, so removing the file of job 2 must cost thumbnail 3 and no other.
        jobs->GetJob(i)->GetPage(0)->SetThumbnailID(i + 1);
        ASSERT_TRUE(f.core.ThumbnailManager()->WriteThumbnail(i + 1, picture));
    }
    // The file name is taken from the old list here, before the refresh replaces it. After that
    // the jobs pointer must not be used, and the count is read through CurrentJobManager again.
    fs::remove(fs::path(f.folders[0]) / (std::string(jobs->GetJob(2)->JobName()) + ".qvt"));

    f.core.IncrementalRefresh();
    f.RunScan();
    ASSERT_EQ(f.core.CurrentJobManager()->GetJobCount(), 2);
    CBitMap read;
    EXPECT_TRUE(f.core.ThumbnailManager()->ReadThumbnail(1, &read));
    EXPECT_TRUE(f.core.ThumbnailManager()->ReadThumbnail(2, &read));
    EXPECT_FALSE(f.core.ThumbnailManager()->ReadThumbnail(3, &read)) << "its page is gone";
}

TEST(CoreRefresh, TheNewJobsAlertOnlyForAGoodScanThatAddedJobsWithTheAlertOn)
{
    // The first row meets every condition and each other row breaks just one: the alert is off,
    // nothing was added, or the scan fails although files were added.
    struct SRow {
        bool alert;
        bool addFiles;
        bool breakInput;
        bool shown;
    };
    SRow const rows[] = {
        {true, true, false, true},
        {false, true, false, false},
        {true, false, false, false},
        {true, true, true, false},
    };
    for (SRow const& r : rows) {
        CInputsFixture f;
        f.AddTestInput("Alerts", 1);
        f.core.BuildVisibleInputs();
        f.core.OptionsManager()->SetAlertNewJobs(r.alert);
        f.core.SelectInput(0);
        f.RunScan();
        if (r.addFiles)
            f.WriteJobs(f.folders[0], "Alerts", 2, 10);
        if (r.breakInput)
            fs::rename(f.folders[0], f.folders[0] + " gone");
        // The first scan found a job too and may have alerted by itself, so its dialogs and calls
        // are cleared. Only what the refresh does is counted.
        f.core.Dialogs().Clear();
        f.core.ClearCalls();
        f.core.IncrementalRefresh();
        f.RunScan();
        std::vector<std::string> const expected =
            r.shown ? std::vector<std::string>{"Scanned new jobs on Refresh."} : std::vector<std::string>{};
        EXPECT_EQ(f.core.Dialogs().Texts(), expected) << r.alert << r.addFiles << r.breakInput;
        // One alert makes two UISetNotification calls; a refresh that does not alert makes none.
        EXPECT_EQ(f.core.CallsOf("UISetNotification").size(), r.shown ? 2u : 0u);
    }
}

TEST(CoreRefresh, AFullRefreshOfARIPInputDeletesItsCachedLevelsBeforeScanning)
{
    // Declared before the fixture and so destroyed after it: the host keeps answering until the
    // core is gone.
    CRIPAnswers answers;
    CInputsFixture f;
    qvtest::CRIPFolder rip(f.scratch.Posix("PageBuffers"));
    rip.Control().ScanFolders();
    CRIPConnection input;
    int const id = CInputsFixture::NewID();
    input.SetID(id);
    input.SetName("RIP");
    input.SetMachineName("localhost");
    input.SetImagePath(rip.HFS().c_str());
    ASSERT_TRUE(f.core.AllInputs()->InsertConnection(0, &input, kConnectionRIP));
    f.core.BuildVisibleInputs();
    f.core.SelectInput(0);
    f.RunScan();

    // Cached levels of this input and of another, listed by the cache.
    fs::path const work = f.scratch.Posix("Work");
    char cid[16];
    std::snprintf(cid, sizeof cid, "CID%05X", id);
    fs::path const level = work / kRIPConnectionName / cid / "JID00001" / "x.PGB";
    fs::create_directories(level.parent_path());
    qvtest::WriteWholeFile(level.string(), "reduced");
    // This folder belongs to ID 4095 (FFF in hex), which must not be the ID of the input under
    // test. It shows that the deletion stays within one input's folder.
    fs::path const other = work / kRIPConnectionName / "CID00FFF" / "JID00001" / "y.PGB";
    fs::create_directories(other.parent_path());
    qvtest::WriteWholeFile(other.string(), "another input's");
    ASSERT_TRUE(f.core.DiskCache()->SetWorkSpace(qvtest::HFSOf(work.string(), true).c_str(), 100000));

    f.core.FullRefresh();
    // This stands before RunScan on purpose: FullRefresh deletes the levels itself, so the new
    // scan cannot meet old reductions.
    EXPECT_FALSE(fs::exists(work / kRIPConnectionName / cid)) << "gone before the scan ran";
    EXPECT_TRUE(fs::exists(other));
    f.RunScan();
}

// ---- Auto-refresh and the status text ----------------------------------------------------------

TEST(CoreAutoRefresh, StartsAtTheFirstIdleStrictlyAfterTheIntervalAndNeverWhileHeldBack)
{
    // The value is beyond a signed 32-bit integer, so a time squeezed into one on the way would
    // upset the comparisons below.
    unsigned long long const t = 3'900'000'000ull;
    struct SRow {
        char const* what;
        std::function<void(qvtest::CInputsCore&)> hold;
        bool starts;
    };
    SRow const rows[] = {
        {"free", [](qvtest::CInputsCore&) {}, true},
        {"notes edited", [](qvtest::CInputsCore& c) { c.SetNotesEditing(true); }, false},
        {"a dialog open", [](qvtest::CInputsCore&) { CQuarryview::SetGlobalBusy(true); }, false},
        {"the client input current",
         [](qvtest::CInputsCore& c) {
             // Kind and ID are those of the current input, which turns it into the client's. Such
             // an input is filled by its client and must not be scanned on a timer.
             c.SetInputState(0, false, kTestConnectionType, false, c.Current()->ID());
         },
         false},
        {"paused", [](qvtest::CInputsCore& c) { c.OptionsManager()->SetAutoRefreshEnabled(false); }, false},
        {"busy", [](qvtest::CInputsCore& c) { c.SetForegroundBusy(true); }, false},
    };
    for (SRow const& r : rows) {
        CInputsFixture f;
        f.AddTestInput("Auto", 1);
        f.core.BuildVisibleInputs();
        f.core.SelectInput(0);
        f.RunScan();
        COptionsManager* options = f.core.OptionsManager();
        options->SetAutomaticRefresh(true);
        options->SetAutoRefreshEnabled(true);
        options->SetRefreshInterval(60);
        // Set only after RunScan, because the end of a scan writes the last refresh time itself.
        f.core.SetLastRefresh(t);

        // With an interval of 60 the elapsed time must be greater, not equal: 60 seconds start
        // nothing, 61 do.
        SetUTCNowForTesting(t + 60);
        f.core.AutoRefresh();
        EXPECT_EQ(f.core.ScanningJobManager(), nullptr) << "not at T + 60 itself";
        // The hold is applied between the two calls. At t + 61 the interval has passed in every
        // row, so the hold alone can keep the refresh from starting.
        r.hold(f.core);
        SetUTCNowForTesting(t + 61);
        f.core.AutoRefresh();
        EXPECT_EQ(f.core.ScanningJobManager() != nullptr, r.starts) << r.what;
        f.RunScan();
        if (r.starts)
            EXPECT_EQ(f.core.LastRefreshTime(), t + 61) << "the next interval counts from the scan's end";
        // The clock and the global busy flag are shared by the whole process and outlive the
        // fixture. Left set, they would hold back the rows and tests that follow.
        SetUTCNowForTesting(0);
        CQuarryview::SetGlobalBusy(false);
        f.core.SetNotesEditing(false);
        f.core.SetForegroundBusy(false);
    }
}

TEST(CoreAutoRefresh, TheStatusTextFollowsTheOptionAndThePause)
{
    CInputsFixture f;
    COptionsManager* options = f.core.OptionsManager();
    options->SetAutomaticRefresh(true);
    options->SetAutoRefreshEnabled(true);
    // Passing null asks for the standing auto-refresh text; a string, as in the last step, is
    // shown as it is.
    f.core.SetStatusText(nullptr);
    EXPECT_EQ(Args(f.core, "UISetStatusText"), (std::vector<std::string>{"true", "AutoRefresh: On"}));
    f.core.ToggleAutoRefresh();
    EXPECT_EQ(Args(f.core, "UISetStatusText")[1], "AutoRefresh: Disabled");
    // The status text is the last call recorded, so the one before it shows that the menu option
    // was changed first.
    EXPECT_EQ(f.core.Calls()[f.core.Calls().size() - 2].name, "UIOptionCleared");
    f.core.ToggleAutoRefresh();
    EXPECT_EQ(Args(f.core, "UISetStatusText")[1], "AutoRefresh: On");
    EXPECT_EQ(f.core.Calls()[f.core.Calls().size() - 2].name, "UIOptionSet");
    // The option outranks the pause: auto-refresh is still enabled after the second toggle, and
    // yet the text is "Off".
    options->SetAutomaticRefresh(false);
    f.core.SetStatusText(nullptr);
    EXPECT_EQ(Args(f.core, "UISetStatusText")[1], "AutoRefresh: Off");
    f.core.SetStatusText("Finding Job...");
    EXPECT_EQ(Args(f.core, "UISetStatusText")[1], "Finding Job...");
}

// ---- Client inputs -------------------------------------------------------------------------------

class CoreClientInputs : public testing::Test {
protected:
    std::string Folder(char const* name)
    {
        // The folder is created on disk under its POSIX path but handed back in HFS form, which is
        // what the core's calls for client inputs take.
        std::string const posix = f.scratch.Posix(name);
        fs::create_directories(posix);
        return qvtest::HFSOf(posix, true);
    }
    // This counts list entries. Tests that also care about the default slot ask
    // HasDefaultConnection separately.
    int Count(int kind) { return f.core.AllInputs()->NumberConnections(kind); }

    CInputsFixture f;
};

TEST_F(CoreClientInputs, ARefusedFolderAnswers12AndNothingIsStored)
{
    // Only the path is composed here. Unlike Folder(), nothing is created on disk, and that is why
    // the creation is refused.
    std::string const missing = qvtest::HFSOf(f.scratch.Posix("Nowhere"), true);
    EXPECT_EQ(f.core.CreateTIFFClientInput(false, "Remote", missing.c_str(), "", "%j.tif"), 12);
    EXPECT_EQ(Count(kConnectionTIFF), 0);
    EXPECT_EQ(f.core.ClientInputKind(), 0);
}

TEST_F(CoreClientInputs, DefaultNamesAndTheTIFFClientFilter)
{
    CRIPAnswers answers;
    std::string const in = Folder("In");
    ASSERT_EQ(f.core.CreateTIFFClientInput(false, "", in.c_str(), "", "%j_%s.tif"), 0);
    CConnection* tiff = f.core.AllInputs()->GetConnection(0, kConnectionTIFF);
    EXPECT_STREQ(tiff->Name(), "TIFF Client");
    // The entry does not hold the pattern itself. Its filter ID points to the client filter, kept
    // at index -1 of the filter manager, where the string passed to the creation is found.
    EXPECT_EQ(tiff->FilterID(), kClientJobNameFilter);
    EXPECT_TRUE(tiff->ClientMade());
    ASSERT_TRUE(f.core.FilterManager()->HasClientFilter());
    EXPECT_STREQ(f.core.FilterManager()->GetFilter(-1)->Name(), "TIFF Client Filter");
    EXPECT_STREQ(f.core.FilterManager()->GetFilter(-1)->String(), "%j_%s.tif");
    EXPECT_EQ(f.core.ClientInputKind(), kConnectionTIFF);
    EXPECT_FALSE(f.core.ClientInputDefault());
    EXPECT_EQ(f.core.ClientInputID(), tiff->ID());
    EXPECT_TRUE(f.core.IsClientInputCurrent(false));
    EXPECT_FALSE(f.core.IsOtherInputCurrent());
    EXPECT_EQ(f.core.CallsOf("UIStartBackgroundTask").size(), 0u) << "a client input is filled by its client";
    f.core.CloseInput();

    // Another kind needs the client input of the first to go (11).
    EXPECT_EQ(f.core.CreateRIPClientInput(true, "", in.c_str()), 11);
    // CloseInput leaves the client kind and ID in place, so the creation before this was answered
    // with 11. Setting the kind to 0 and the ID to -1 lets another kind in.
    f.core.SetInputState(-2, false, 0, true, -1);
    ASSERT_EQ(f.core.CreateRIPClientInput(true, "", in.c_str()), 0);
    CConnection* rip = f.core.AllInputs()->GetConnection(-1, kConnectionAll);
    EXPECT_STREQ(rip->Name(), "PGB Client");
    EXPECT_STREQ(dynamic_cast<CRIPConnection*>(rip)->MachineName(), "localhost");
    EXPECT_EQ(f.core.CurrentInput(), -1);
    EXPECT_EQ(Args(f.core, "UISetInputTitle")[0], "RIP Input - Client");
}

TEST_F(CoreClientInputs, ASecondCreationReplacesTheClientsEntryButNeverAConfiguredOne)
{
    std::string const a = Folder("A"), b = Folder("B");
    ASSERT_EQ(f.core.CreateTIFFClientInput(false, "Remote", a.c_str(), "", "%j.tif"), 0);
    int const id = f.core.ClientInputID();
    f.core.CloseInput();
    ASSERT_EQ(f.core.CreateTIFFClientInput(false, "Remote", b.c_str(), "", "%j.tif"), 0);
    EXPECT_EQ(Count(kConnectionTIFF), 1);
    // The second creation points the entry at folder B but keeps its ID, so whatever refers to the
    // input by ID still finds it.
    EXPECT_EQ(f.core.ClientInputID(), id);
    EXPECT_STREQ(f.core.AllInputs()->GetConnection(0, kConnectionTIFF)->ImagePath(), b.c_str());
    EXPECT_EQ(f.core.VisibleInputs()->NumberConnections(kConnectionTIFF), 1);
    f.core.CloseInput();

    // A configured input of that name and kind: refused, its stored record untouched.
    CTIFFConnection configured;
    // This entry is not marked as made by the client, which is what separates it from "Remote".
    // The same name and kind then lead to a refusal, not to a replacement.
    configured.SetName("Press 2");
    configured.SetImagePath(a.c_str());
    ASSERT_TRUE(f.core.AllInputs()->InsertConnection(1, &configured, kConnectionTIFF));
    ASSERT_TRUE(f.core.AllInputs()->WriteConnections());
    std::vector<fs::path> files;
    // The search goes by file name alone, so the parent folder picks out the store of the TIFF
    // inputs.
    for (fs::path const& p : FilesNamed("QVConnection.data"))
        if (p.parent_path().filename() == "QVTIFF")
            files.push_back(p);
    ASSERT_EQ(files.size(), 1u);
    // The whole file is kept, so the comparison after the refused creation notices any change to
    // it, not just one to the "Press 2" record.
    std::string const before = qvtest::ReadWholeFile(files[0].string());
    // The client's entry is stored while its instance runs.
    EXPECT_NE(before.find("Remote"), std::string::npos);

    EXPECT_EQ(f.core.CreateTIFFClientInput(false, "Press 2", b.c_str(), "", "%j.tif"), 12);
    EXPECT_STREQ(f.core.AllInputs()->GetConnection(1, kConnectionTIFF)->ImagePath(), a.c_str());
    EXPECT_EQ(qvtest::ReadWholeFile(files[0].string()), before) << "a refused creation writes nothing";
    // At quit the client's entry goes; the configured one stays as it was.
    EXPECT_TRUE(f.core.PrepareToQuit());
    CMultiConnectionManager reloaded;
    // A second manager with input kinds of its own reads the store afresh. Asking the core's list
    // would only show what is in memory.
    CConnectionManager* kinds[CQuarryview::kMaxInputKinds] = {};
    int const n = f.core.MakeInputKindManagers(kinds);
    reloaded.Init(f.core.DataBase(), nullptr, nullptr, nullptr, n, kinds, true);
    ASSERT_EQ(reloaded.NumberConnections(kConnectionTIFF), 1);
    EXPECT_STREQ(reloaded.GetConnection(0, kConnectionTIFF)->Name(), "Press 2");
    EXPECT_STREQ(reloaded.GetConnection(0, kConnectionTIFF)->ImagePath(), a.c_str());
}

TEST_F(CoreClientInputs, TheDefaultSlotIsNeverStored)
{
    std::string const a = Folder("A");
    // The first argument chooses the default slot. An entry there lives in memory only, so after
    // quitting its name must not be found in any store file.
    ASSERT_EQ(f.core.CreateTIFFClientInput(true, "In the slot", a.c_str(), "", "%j.tif"), 0);
    EXPECT_EQ(f.core.CurrentInput(), -1);
    EXPECT_TRUE(f.core.PrepareToQuit());
    EXPECT_EQ(f.core.CurrentInput(), -2);
    EXPECT_FALSE(f.core.AllInputs()->HasDefaultConnection(kConnectionAll));
    for (fs::path const& p : FilesNamed("QVConnection.data"))
        EXPECT_EQ(qvtest::ReadWholeFile(p.string()).find("In the slot"), std::string::npos) << p;
}

TEST_F(CoreClientInputs, ARASClientIsRefusedWith3AndNothingIsStored)
{
    std::string const a = Folder("A");
    // The kind is refused for a list entry and for the default slot alike, though the folder
    // exists. The client state has to stay at kind 0 and ID -1, as if nothing had been asked.
    EXPECT_EQ(f.core.CreateRASClientInput(false, "", a.c_str(), ""), 3);
    EXPECT_EQ(f.core.CreateRASClientInput(true, "", a.c_str(), ""), 3);
    EXPECT_EQ(Count(kConnectionAll), 0);
    EXPECT_FALSE(f.core.AllInputs()->HasDefaultConnection(kConnectionAll));
    EXPECT_FALSE(f.core.VisibleInputs()->HasDefaultConnection(kConnectionAll));
    EXPECT_EQ(f.core.ClientInputKind(), 0);
    EXPECT_EQ(f.core.ClientInputID(), -1);
}

TEST_F(CoreClientInputs, AWorkspaceInsideANewClientInputIsLetGo)
{
    std::string const a = Folder("A");
    fs::create_directories(f.scratch.Posix("A/Work"));
    std::string const work = qvtest::HFSOf(f.scratch.Posix("A/Work"), true);
    ASSERT_TRUE(f.core.DiskCache()->SetWorkSpace(work.c_str(), 100000));
    // The work space is accepted at first because no input covers its folder yet. This check makes
    // sure that the later empty value comes from the creation and not from a failed setting.
    ASSERT_EQ(f.core.DiskCache()->WorkSpace(), work);
    // The input wins over the work space: the creation still answers 0, and the user is told by a
    // dialog that the work space was dropped.
    ASSERT_EQ(f.core.CreateTIFFClientInput(false, "Remote", a.c_str(), "", "%j.tif"), 0);
    EXPECT_EQ(f.core.DiskCache()->WorkSpace(), "");
    EXPECT_EQ(f.core.Dialogs().Texts(),
              std::vector<std::string>{"Invalid WorkSpace Folder. It must not be, hold or lie inside a folder of an input."});
}

TEST_F(CoreClientInputs, DeletingTheOnlyInputLeavesNoInputAndAnEmptyList)
{
    std::string const a = Folder("A");
    ASSERT_EQ(f.core.CreateTIFFClientInput(false, "Remote", a.c_str(), "", "%j.tif"), 0);
    EXPECT_EQ(f.core.DeleteClientInput(), 0);
    EXPECT_EQ(Count(kConnectionAll), 0);
    EXPECT_FALSE(f.core.FilterManager()->HasClientFilter());
    EXPECT_EQ(f.core.CurrentInput(), -2);
    EXPECT_EQ(Args(f.core, "UISetInputTitle")[0], "No Input");
    // There is still a job manager without an input; it is empty, not null.
    EXPECT_EQ(f.core.CurrentJobManager()->GetJobCount(), 0);
    EXPECT_EQ(f.core.ClientInputKind(), 0);
}

TEST_F(CoreClientInputs, AFolderOpenedWithAFilterTakesTheDefaultSlotAsAnOpenedInput)
{
    std::string const a = Folder("Opened");
    // The scripted answer is the user's choice in the dialog: accepted, and the folder. The second
    // script below answers false, which cancels.
    f.core.Script("UIChooseFilter", {true, a});
    f.core.SelectFilter();
    EXPECT_EQ(f.core.CurrentInput(), -1);
    CConnection* opened = f.core.AllInputs()->GetConnection(-1, kConnectionAll);
    EXPECT_STREQ(opened->Name(), "TIFF Open");
    EXPECT_STREQ(opened->ImagePath(), a.c_str());
    EXPECT_EQ(Args(f.core, "UISetInputTitle")[0], "TIFF Input - Open");
    EXPECT_TRUE(f.core.IsOtherInputCurrent()) << "a local input: refreshed by its own scan";
    EXPECT_FALSE(f.core.IsClientInputCurrent(false));
    // The argument decides whether a folder opened in the default slot counts as well: with true
    // it does, with false only an input made by a client does.
    EXPECT_TRUE(f.core.IsClientInputCurrent(true));
    f.RunScan();

    // Cancelled: the input before comes back.
    f.core.Script("UIChooseFilter", {false, ""});
    f.core.SelectFilter();
    // The opened folder was current before the cancelled dialog, so the index is back at the
    // default slot and not at -2.
    EXPECT_EQ(f.core.CurrentInput(), -1);
}

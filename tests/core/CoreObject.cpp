// The core object: the one instance, the state a new core starts in, the
// helpers that bridge model code to the hooks, the inputs a site may see, and
// a destruction that waits for a running scan and frees nothing still in use.
#include "core/CoreHelpers.h"
#include "core/Quarryview.h"

#include "database/DataBase.h"
#include "database/HeldAccess.h"
#include "foundation/CoreHelper.h"
#include "foundation/DateTime.h"
#include "foundation/Dialogs.h"
#include "inputs/MultiConnectionManager.h"
#include "inputs/cache/DiskGarbageCollector.h"
#include "platform/RecordingDialogs.h"
#include "platform/Threads.h"

#include "support/FilesTestSupport.h"
#include "support/FolderTree.h"
#include "support/RecordingCore.h"
#include "support/TestKind.h"
#include "support/TestRoamManager.h"
#include "viewmodel/RoamFixtures.h"
#include "inputs/cache/DownSampleServer.h"
#include "inputs/cache/Thumbnails.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using qvtest::CRecordingCore;
using qvtest::CScratchFolder;
using qvtest::STestPageFile;

namespace {

// Paths of folders are collected as well as files. The error_code overloads keep a missing or
// unreadable root from throwing: the iterator becomes the end, the loop stops and the caller gets
// what was found so far, possibly nothing.
std::set<std::string> FilesUnder(fs::path const& root)
{
    std::set<std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        out.insert(it->path().string());
    return out;
}

} // namespace

// ---- The one instance --------------------------------------------------------------------

TEST(CoreInstance, OnlyWhileTheCoreLivesAndBuildingItWritesNothing)
{
    // The variable must be set before the test program runs, since a path cannot be built from a
    // null pointer.
    fs::path const home = std::getenv("QUARRYVIEW_HOME");
    EXPECT_EQ(CQuarryview::GetInstance(), nullptr);
    {
        // The inner block ends the core's life, so the check after it sees what the destructor
        // left behind.
        CRecordingCore core;
        EXPECT_EQ(CQuarryview::GetInstance(), &core);
    }
    EXPECT_EQ(CQuarryview::GetInstance(), nullptr);
    // The database and the options make their folders when they are built
    // (empty, for a first start); no record and no file is written.
    std::set<std::string> files;
    // Folders are skipped, so only a regular file or another entry that is not a folder can make
    // the test fail.
    for (std::string const& f : FilesUnder(home))
        if (!fs::is_directory(f))
            files.insert(f);
    // The message is evaluated only when the check fails, which means the set has a first element
    // to dereference.
    EXPECT_TRUE(files.empty()) << *files.begin();
}

TEST(CoreInstance, TheShellsDialogsAreInstalledAndPutBackWhenTheCoreGoes)
{
    // Both entry points end in the same list, so the test sees a warning whether it was shown
    // directly or asynchronously. Returning true answers every warning at once and nothing waits
    // for a user.
    struct CAnswerWarning : CWarningDialogImp {
        std::vector<std::string> texts;
        bool DisplayWarning(char const* text) override
        {
            texts.push_back(text);
            return true;
        }
        bool AsyncWarning(char const* text) override { return DisplayWarning(text); }
    } warning;
    // Taken before the core exists, so the last check compares with whatever was installed at that
    // moment and not with an assumed default.
    CWarningDialogImp* const before = gWarningDialogImp;
    {
        // Only the warning kind is filled in. The yes/no kind stays as the struct's own initial
        // value, which the core has to read as "keep the default".
        SDialogImps dialogs;
        dialogs.warning = &warning;
        CRecordingCore core(dialogs);
        EXPECT_EQ(gWarningDialogImp, &warning);
        EXPECT_EQ(gYesNoDialogImp, &gDefaultYesNoDialogImp) << "a kind the shell left out keeps the default";
        CWarningDialog::DisplayWarning("through the shell");
    }
    EXPECT_EQ(warning.texts, std::vector<std::string>{"through the shell"});
    EXPECT_EQ(gWarningDialogImp, before);
}

// ---- The state of a new core --------------------------------------------------------------

TEST(CoreInitialState, TheMemberTablesValues)
{
    // The value is above 2,147,483,647, so a time narrowed to a signed 32-bit integer on its way
    // and widened again would not compare equal below.
    unsigned long long const now = 3'900'000'123ull;
    SetUTCNowForTesting(now);
    CRecordingCore core;
    // Clearing the hook before the checks proves that the core stored the two times while it was
    // built: a getter that asked the clock now would return the real time instead.
    SetUTCNowForTesting(0);

    // -2 is neither a list index nor -1, the index by which the tests further down reach the
    // default input, so a new core points at no input at all.
    EXPECT_EQ(core.CurrentInput(), -2);
    EXPECT_EQ(core.ClientInputKind(), 0);
    EXPECT_TRUE(core.ClientInputDefault());
    EXPECT_EQ(core.ClientInputID(), -1);
    EXPECT_EQ(core.LastMeasurementTool(), 15);
    EXPECT_TRUE(core.ColorManagementOn());
    // Both times are the moment of construction, so the first check for old jobs is due at once
    // and not after an interval.
    EXPECT_EQ(core.LastRefreshTime(), now);
    EXPECT_EQ(core.NextOldJobsCheck(), now);
    EXPECT_TRUE(core.DotGainStoredInUse());
    EXPECT_TRUE(core.ToneCurveStoredInUse());
    EXPECT_TRUE(core.SpectralStoredInUse());
    EXPECT_TRUE(core.LightSourceStoredInUse());
    EXPECT_EQ(core.DotGainSelected(), 0);
    EXPECT_EQ(core.ToneCurveSelected(), 0);
    EXPECT_EQ(core.SpectralSelected(), 0);
    EXPECT_EQ(core.LightSourceSelected(), 0);
    EXPECT_EQ(core.CropSelectionSet(), -1);
    EXPECT_TRUE(core.JobNotesLocked());
    EXPECT_FALSE(core.PageOnView());
    // These managers stay null in a new core, so code that can run this early has to test the
    // pointers before it uses them.
    EXPECT_EQ(core.RoamManager(), nullptr);
    EXPECT_EQ(core.CurrentJobManager(), nullptr);
    EXPECT_EQ(core.ScanningJobManager(), nullptr);
    EXPECT_EQ(core.AccessManager(), nullptr);
    // Every manager the core owns from the start exists.
    EXPECT_NE(core.DataBase(), nullptr);
    EXPECT_NE(core.FilterManager(), nullptr);
    EXPECT_NE(core.OptionsManager(), nullptr);
    EXPECT_NE(core.DiskCache(), nullptr);
    EXPECT_NE(core.AllInputs(), nullptr);
    EXPECT_NE(core.VisibleInputs(), nullptr);
    EXPECT_NE(core.ThumbnailManager(), nullptr);
    EXPECT_NE(core.DownSampleServer(), nullptr);
}

TEST(CoreInitialState, TheUTCHookAnswersTheSetValueUntilCleared)
{
    SetUTCNowForTesting(123456);
    // Five zeros ask for the present time, and that is the one request the hook answers; a real
    // date, as in the next check, is still calculated.
    EXPECT_EQ(DateToUTCSeconds(0, 0, 0, 0, 0), 123456ull);
    EXPECT_NE(DateToUTCSeconds(2020, 1, 1, 0, 0), 123456ull) << "only \"now\" is fixed";
    // Zero is the cleared state, so it cannot itself serve as a fixed time. The hook is global,
    // and a value left in it would reach the tests that follow.
    SetUTCNowForTesting(0);
    unsigned long long const real = DateToUTCSeconds(0, 0, 0, 0, 0);
    // 1904 to 2026 is over 3.8e9 seconds; the hook's value is long gone.
    EXPECT_GT(real, 3'800'000'000ull);
}

// ---- The helpers -----------------------------------------------------------------------------

TEST(CoreHelpers, TheUIHelperForwardsEachCallToItsHook)
{
    CRecordingCore core;
    // The helper keeps the core's address, so the core is declared first and is destroyed last.
    CUICoreHelper helper(&core);
    CCoreHelper* model = &helper; // model code sees only the bridge

    model->Progress(false, 3, 9);
    model->Progress(true, 0, 0);
    model->BeginProgress();
    model->EndProgress();
    // One answer is scripted for two calls: the first call uses it up and returns true, the second
    // finds none and returns false. Both calls are still recorded.
    core.Script("UIRunOperateDialog", {true});
    SOperationDetails details{};
    EXPECT_TRUE(model->RunOperateDialog(&details));
    EXPECT_FALSE(model->RunOperateDialog(&details)) << "unscripted: cancelled";

    // The expected hooks stand in the order of the calls above. Begin and end pass no arguments
    // here, yet their hooks receive "true" and "false", which the helper has to supply.
    struct SRow {
        char const* hook;
        std::vector<std::string> args;
    };
    // Pointers are recorded as %p text, so the expected address is printed with the same format to
    // compare equal.
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<void*>(&details));
    std::vector<SRow> const expected = {
        {"UISetProgress", {"false", "3", "9"}},    {"UISetProgress", {"true", "0", "0"}},
        {"UIBeginProgress", {"true", "false"}},    {"UIEndProgress", {"true", "false"}},
        {"UIRunOperateDialog", {address}},         {"UIRunOperateDialog", {address}},
    };
    // The sizes must agree before the loop, which indexes the recorded calls by the length of the
    // expected list.
    ASSERT_EQ(core.Calls().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(core.Calls()[i].name, expected[i].hook) << i;
        EXPECT_EQ(core.Calls()[i].args, expected[i].args) << i;
    }
}

TEST(CoreHelpers, TheUIHelperHandsSelectJobToTheCore)
{
    // The override stores the three arguments as numbers instead of running the core's own
    // selection. The two flags differ in each call below, so swapped arguments would show: (4,
    // true, false) has to arrive as {4, 1, 0}.
    struct CSelectingCore : CRecordingCore {
        std::vector<std::vector<int>> selected;
        void SelectJob(int index, bool a, int b) override { selected.push_back({index, a ? 1 : 0, b}); }
    } core;
    CUICoreHelper helper(&core);
    helper.SelectJob(4, true, false);
    helper.SelectJob(0, false, true);
    EXPECT_EQ(core.selected, (std::vector<std::vector<int>>{{4, 1, 0}, {0, 0, 1}}));
}

TEST(CoreHelpers, TheApplicationHelperTellsTheMainThreadApart)
{
    EXPECT_TRUE(gQVMacCoreHelper.InMainThread());
    // It starts as true, so a thread that never ran its body fails the last check instead of
    // passing by accident.
    bool inThread = true;
    CQVThread thread([&] { inThread = gQVMacCoreHelper.InMainThread(); });
    ASSERT_TRUE(thread.Start());
    // The join has to come before the flag is read: it orders the thread's write before this
    // thread's read.
    ASSERT_TRUE(thread.Join());
    EXPECT_FALSE(inThread);
}

TEST(CoreHelpers, WarningsFromAThreadWaitForTheMainThreadsIdleTime)
{
    // The helper is a global, so the one it replaces is kept and put back as the last step.
    CMacCoreHelperImp* const previous = SetCoreHelper(&gQVMacCoreHelper);
    CRecordingDialogs dialogs;
    // The queue of waiting warnings outlives a test; anything left from an earlier one would be
    // listed before "first".
    ClearDeferredWarnings();
    int idleRuns = 0;
    // The idle function gets the address of a local counter and adds one on each run, so the
    // registration must not outlast this test.
    CQVMacCoreHelper::SetIdleFunction([](void* c) { ++*static_cast<int*>(c); }, &idleRuns);

    CQVThread thread([] {
        CWarningDialog::DisplayWarning("first");
        CWarningDialog::DisplayWarning("second");
        CWarningDialog::DisplayWarning("third");
    });
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(thread.Join());
    EXPECT_TRUE(dialogs.Texts().empty()) << "nothing is shown in the thread's flow";

    // One idle call on the main thread has to empty the whole queue, in the order in which the
    // thread raised the warnings.
    CoreIdleTime();
    EXPECT_EQ(dialogs.Texts(), (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_EQ(idleRuns, 1) << "the shell's idle work runs first";

    // Without this a later idle call would write to a counter whose stack frame is gone.
    CQVMacCoreHelper::SetIdleFunction(nullptr, nullptr);
    SetCoreHelper(previous);
}

// ---- Inputs visible to the user ------------------------------------------------------------

class VisibleInputsTest : public testing::Test {
protected:
    // Each value describes the list written for one input and one site. kAllOff saves a list that
    // grants nothing, while kNoRecord saves no list, and the two have opposite results: the first
    // hides the input, the second leaves it visible.
    enum Access_Type { kAllOff, kAllAccess, kRoot, kOneEntry, kUnreadable, kNoRecord };

    void SetUp() override
    {
        // The array starts as null pointers; the core fills it and returns the count, which Init
        // takes together with the array. This has to happen before AddInput puts anything into the
        // manager.
        CConnectionManager* kinds[CQuarryview::kMaxInputKinds] = {};
        int const n = core.MakeInputKindManagers(kinds);
        core.AllInputs()->Init(core.DataBase(), core.UserManager(), core.SiteManager(), core.DiskCache(), n, kinds,
                               false);
        // The two IDs must differ, because the access lists are kept per site.
        siteA.SetID(0x41);
        siteB.SetID(0x42);
    }

    // An input of the test kind with access records for both sites.
    void AddInput(char const* name, Access_Type forA, Access_Type forB)
    {
        CTestConnection input;
        input.SetName(name);
        std::string const folder = scratch.Posix(name);
        fs::create_directories(folder);
        input.SetImagePath(qvtest::HFSOf(folder, true).c_str());
        // The count before the insertion is the index of the new input, so inputs are appended and
        // the first AddInput of a test gives index 0, the second index 1. The tests rely on this
        // when they fetch an input by number.
        int const at = core.AllInputs()->NumberConnections(kTestConnectionType);
        // A failed ASSERT leaves only this helper, not the test that called it; the test goes on
        // and is reported as failed.
        ASSERT_TRUE(core.AllInputs()->InsertConnection(at, &input, kTestConnectionType));
        // The lists are written for the manager's own entry, not for the local object, which is
        // gone when this method returns.
        CConnection* stored = core.AllInputs()->GetConnection(at, kTestConnectionType);
        WriteAccess(stored, &siteA, forA);
        WriteAccess(stored, &siteB, forB);
    }

    void WriteAccess(CConnection* input, CSite* site, Access_Type access)
    {
        if (access == kNoRecord)
            return;
        // The input creates the list and the caller owns it, hence the unique_ptr.
        std::unique_ptr<CAccessManager> list(input->NewAccessManager(core.DataBase()));
        // Loading ties the list to this input and site; Save below takes no arguments and depends
        // on that. What was loaded is then removed, so old entries cannot mix with the new ones.
        ASSERT_TRUE(list->LoadSite(input, site));
        list->RemoveAll();
        // For kRoot this turns everything off first and the next line turns the root back on. In
        // the other order the root flag could be lost.
        list->SetAllBools(access == kAllAccess);
        list->SetRootBool(access == kRoot);
        // An entry that is off turns the all-access flag off as the list is read.
        if (access != kAllAccess) {
            // Two entries are written for every kind but full access. Only kOneEntry has one of
            // them on, "Proof", which has to be enough to make the input visible.
            ASSERT_TRUE(list->InsertBool(0, "Plates", false, false));
            ASSERT_TRUE(list->InsertBool(1, "Proof", access == kOneEntry, false));
        }
        ASSERT_TRUE(list->Save());
        if (access == kUnreadable) {
            // Whatever the store made of the list, its file now holds rubbish.
            std::set<std::string> files = FilesUnder(std::getenv("QUARRYVIEW_HOME"));
            // The site's ID is looked for as eight hexadecimal digits, so 0x43 becomes "00000043".
            char id[16];
            std::snprintf(id, sizeof id, "%08X", site->GetID());
            bool damaged = false;
            // The match is on the whole path and does not ask for the input, so every list stored
            // for this site is overwritten. A site whose other lists matter must therefore not be
            // used for this.
            for (std::string const& f : files)
                if (f.find(id) != std::string::npos && fs::is_regular_file(f) &&
                    f.find(std::string("QVSites")) != std::string::npos) {
                    std::ofstream(f, std::ios::binary | std::ios::trunc) << "this is no resource file at all";
                    damaged = true;
                }
            // The list saved above for kUnreadable grants nothing, so it would hide the input even
            // if it stayed readable. Only this check proves that a test of an unreadable list
            // really has one.
            ASSERT_TRUE(damaged);
        }
    }

    // Counting from 0 leaves out the default input, which has index -1. The names come in the
    // order of the visible list, so the tests check the order too.
    std::vector<std::string> Visible()
    {
        std::vector<std::string> out;
        CMultiConnectionManager* v = core.VisibleInputs();
        for (int i = 0; i < v->NumberConnections(kConnectionAll); ++i)
            out.push_back(v->GetConnection(i, kConnectionAll)->Name());
        return out;
    }

    // Members are destroyed in reverse order, so the folders outlive the core whose inputs point
    // into them.
    CScratchFolder scratch;
    CRecordingCore core;
    CSite siteA, siteB;
};

TEST_F(VisibleInputsTest, EachSiteSeesTheInputsItsAccessRecordsOpen)
{
    // The second argument is for site A and the third for site B. "AllOff" is therefore closed to
    // A and open to B, "Everything" the reverse, and "OneSetup" open to both through its single
    // entry.
    AddInput("AllOff", kAllOff, kAllAccess);
    AddInput("Everything", kAllAccess, kAllOff);
    AddInput("Root", kRoot, kAllOff);
    AddInput("OneSetup", kOneEntry, kOneEntry);
    AddInput("Broken", kAllAccess, kAllOff);
    AddInput("NoRecord", kNoRecord, kNoRecord);

    core.SetCurrentSiteForTest(siteA);
    core.BuildVisibleInputs();
    // "NoRecord": an input the site has no list for yet opens every setup.
    EXPECT_EQ(Visible(), (std::vector<std::string>{"Everything", "Root", "OneSetup", "Broken", "NoRecord"}));

    // The second build has to replace the first list: "Everything" and "Root" were visible to site
    // A and must be gone for site B.
    core.SetCurrentSiteForTest(siteB);
    core.BuildVisibleInputs();
    EXPECT_EQ(Visible(), (std::vector<std::string>{"AllOff", "OneSetup", "NoRecord"}));
}

TEST_F(VisibleInputsTest, AnUnreadableAccessRecordHidesTheInput)
{
    // A site of its own, so no other test reads the damaged list.
    CSite siteC;
    siteC.SetID(0x43);
    AddInput("Kept", kAllAccess, kAllAccess);
    AddInput("Damaged", kAllAccess, kAllAccess);
    // Index 1 is "Damaged", the second input added. "Kept" gets no list for this site.
    WriteAccess(core.AllInputs()->GetConnection(1, kConnectionAll), &siteC, kUnreadable);

    core.SetCurrentSiteForTest(siteC);
    core.BuildVisibleInputs();
    // "Kept" has no list for the site (every setup open); the damaged list grants nothing.
    EXPECT_EQ(Visible(), std::vector<std::string>{"Kept"});
    // Site A's list for the same input was not touched, so both inputs appear again: an unreadable
    // list counts only for its own site.
    core.SetCurrentSiteForTest(siteA);
    core.BuildVisibleInputs();
    EXPECT_EQ(Visible(), (std::vector<std::string>{"Kept", "Damaged"}));
}

TEST_F(VisibleInputsTest, TheDefaultSlotIsCopiedWhateverTheAccessAndRebuildsAgree)
{
    AddInput("First", kAllOff, kAllOff);
    AddInput("Second", kAllAccess, kAllOff);
    CTestConnection fallback;
    fs::create_directories(scratch.Posix("Default"));
    fallback.SetName("Default input");
    fallback.SetImagePath(qvtest::HFSOf(scratch.Posix("Default"), true).c_str());
    // Index -1 is the default slot, which stands apart from the numbered inputs.
    ASSERT_TRUE(core.AllInputs()->InsertConnection(-1, &fallback, kTestConnectionType));
    // The default input gets a list that grants nothing to site B, so its copy below cannot be
    // owed to its access.
    WriteAccess(core.AllInputs()->GetConnection(-1, kConnectionAll), &siteB, kAllOff);

    core.SetCurrentSiteForTest(siteB);
    core.BuildVisibleInputs();
    ASSERT_TRUE(core.VisibleInputs()->HasDefaultConnection(kConnectionAll));
    EXPECT_STREQ(core.VisibleInputs()->GetConnection(-1, kConnectionAll)->Name(), "Default input");
    EXPECT_TRUE(Visible().empty());

    // For site A only "Second" is open. It is number 1 among all inputs but number 0 among the
    // visible ones, so the ID is what connects the two lists.
    core.SetCurrentSiteForTest(siteA);
    core.BuildVisibleInputs();
    std::vector<std::string> const once = Visible();
    int const id = core.VisibleInputs()->GetConnection(0, kConnectionAll)->ID();
    // The same site is built twice in a row; a build that appended instead of starting afresh
    // would list "Second" twice.
    core.BuildVisibleInputs();
    EXPECT_EQ(Visible(), once);
    EXPECT_EQ(once, (std::vector<std::string>{"Second"}));
    EXPECT_EQ(core.VisibleInputs()->GetConnection(0, kConnectionAll)->ID(), id) << "copies keep the input's ID";
    EXPECT_EQ(id, core.AllInputs()->GetConnection(1, kConnectionAll)->ID());
}

// ---- Destruction -----------------------------------------------------------------------------

TEST(CoreDestruction, EverythingInUseGoesInAnOrderThatFreesNothingStillUsed)
{
    // Under the sanitizers a wrong order shows as a use after free: the roam
    // manager's destructor walks the current job manager's selection, the
    // server and the thumbnails point at it, and the scan thread merges from it.
    CScratchFolder scratch;
    CFolderTree tree{scratch.Posix("Input")};
    // Four hundred files keep the scan busy long enough for the core to be destroyed in the middle
    // of it. The job numbers 0 to 399 are all different, so the count at the end has to be 400.
    for (int i = 0; i < 400; ++i) {
        STestPageFile page;
        page.jobNumber = i;
        page.job = "Job " + std::to_string(i);
        page.pageNumber = 1;
        std::string const name = "Job" + std::to_string(i) + ".qvt";
        qvtest::WriteTestPageFile(tree.Posix(name), page);
        tree.Age(name, 3600);
    }
    CTestConnection input;
    input.SetID(5);
    input.SetImagePath(tree.HFS().c_str());

    // Declared outside the block because it is checked after the core is gone.
    bool scanWasRunning = false;
    {
        CRecordingCore core;
        // The managers stay in unique_ptrs until the core takes them, so an ASSERT that leaves
        // early frees them. The roam manager is declared last and would then go first, before the
        // job manager it refers to.
        auto current = std::make_unique<CTestJobManager>();
        current->SetContext(core.DataBase(), &input, nullptr, nullptr, nullptr, kSortByJobNumber);
        qvtest::AddRoamJob(*current, 9000, {qvtest::RoamPageOf({"Cyan.qvt", "Black.qvt"})});
        auto scanning = std::make_unique<CTestJobManager>();
        scanning->SetContext(core.DataBase(), &input, nullptr, nullptr, nullptr, kSortByJobNumber);

        // The page on view: two separations of the current job manager.
        auto roam = std::make_unique<qvtest::CTestRoamManager>(core.DiskCache());
        // The names repeat those of the two separations given to the job above, so that the roam
        // manager's pages can be paired with them.
        roam->AddPage("Cyan.qvt", 16, 16);
        roam->AddPage("Black.qvt", 16, 16);
        roam->Initialize(current.get(), tree.HFS().c_str(), 4, 0, false, 0, 0, "", 0, 800, 600, 0, 5, "Work:");
        ASSERT_TRUE(roam->SyncViewedSeparations());
        ASSERT_EQ(roam->SlotCount(), 2);
        // Shows that the roam manager has marked separations inside the current job manager.
        // Without that link its destructor would have nothing to touch there and the order would
        // not be tested.
        ASSERT_TRUE(current->GetJob(0)->GetPage(0)->GetSep(1)->Viewing());

        // The server only borrows the pointer; the core becomes the owner further down.
        core.DownSampleServer()->SetJobManager(current.get());
        core.ThumbnailManager()->SetManagers(core.DataBase(), core.ColorManager(), core.DotGainManager(),
                                             core.ToneCurveManager());

        // The task belongs to the core and holds plain pointers to the same two job managers the
        // core is about to own, so they must live until the scan has stopped using them.
        SScanTask& task = core.ScanTask();
        task.routine = &CQuarryview::RunScanTask;
        task.previous = current.get();
        task.scanning = scanning.get();
        // From here on the core owns all three managers and its destructor has to free them. The
        // task is started only after that, when everything the thread uses is in place.
        core.SetJobManagerForTest(current.release());
        core.SetScanningJobManagerForTest(scanning.release());
        core.SetRoamManagerForTest(roam.release());
        core.UIStartBackgroundTask(&task);
        // Part-way: the scan yields between files, so the main thread gets turns.
        for (int i = 0; i < 20; ++i)
            CQVThread::Yield();
        // The pointer is tested before the next line follows it. The state is read as the last
        // step in the block, right before the core's destructor runs.
        ASSERT_NE(gBackgroundThread, nullptr);
        scanWasRunning = gBackgroundThread->IsRunning();
    }
    // The destructor has to leave no background thread behind, although one was still running when
    // it began.
    EXPECT_EQ(gBackgroundThread, nullptr);
    EXPECT_TRUE(scanWasRunning) << "the core went while the scan was still walking";

    // The job cache the scan wrote reads back whole in a fresh manager.
    CTestJobManager reread;
    CDataBase db;
    reread.SetContext(&db, &input, nullptr, nullptr, nullptr, kSortByJobNumber);
    ASSERT_TRUE(reread.LoadJobList());
    // All 400 jobs are found although the core went part-way through the scan, so the destructor
    // must have let the scan finish instead of cutting it off.
    EXPECT_EQ(reread.GetJobCount(), 400);
}

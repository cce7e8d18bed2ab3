// A job whose record of a decision cut short waits is held: an approve of
// job 12 killed once its first page reached BKWApproved, and BKWApproved
// then a link. The list shows the job waiting, every act on it is refused
// with the record's own words and changes nothing, and once the folder is
// back the job is put back whole. The same on a RIP input, through the RIP
// job manager's own acts: an output from the hold folder killed once its
// first page took its page-buffer name, the page-setup folder it left then
// a link; the page buffer the record names is refused to every act, the
// RIP's delete included, before the RIP is asked anything.
#include "inputs/folders/TransferRecovery.h"

#include "inputs/rip/RIPConnection.h"
#include "inputs/rip/RIPJobManager.h"
#include "support/DecisionRuns.h"
#include "support/FakeRIP.h"
#include "support/JobFixtures.h"
#include "support/OperationFakes.h"
#include "support/PGBBytes.h"
#include "support/PowerCuts.h"
#include "support/RIPFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace qvtest;
using namespace qvtest::decisions;
using qvtest::powercuts::Joined;
using qvtest::powercuts::Records;
using qvtest::powercuts::Says;

namespace fs = std::filesystem;

namespace {

bool Approve(CDecisionInput& f)
{
    bool changed = false;
    return f.jobs->ApproveJob(&changed);
}

void Fresh(CDecisionInput& f)
{
    f.Build();
    f.Refresh();
    f.SelectJob(12);
}

// The call of a clean approve after which its first page stands in BKWApproved.
int FirstPageApproved()
{
    CDecisionInput fixture;
    Fresh(fixture);
    bool ran = false;
    std::vector<CFileFaults::SCall> const calls = CallsOfRun(Approve, fixture, &ran);
    EXPECT_TRUE(ran);
    for (size_t i = 0; i < calls.size(); ++i)
        if (calls[i].kind == kFileCallRename && EndsWith(calls[i].path, "/BKWApproved/Brochure 1 C.qvt"))
            return static_cast<int>(i) + 1;
    return 0;
}

} // namespace

TEST(RecoveryHold, AJobWhoseApproveWaitsOnALinkIsHeldUntilTheFolderIsBack)
{
    for (std::string const& record : Records())
        fs::remove(record); // left by earlier tests of this run
    int const arrived = FirstPageApproved();
    ASSERT_GT(arrived, 0);
    CDecisionInput fixture;
    Fresh(fixture);
    Snapshot const before = fixture.Snapshot();
    RunCutAt(Approve, fixture, arrived + 1);
    ASSERT_EQ(Records().size(), 1u);
    ASSERT_TRUE(fixture.Snapshot().count("Input/BKWApproved/Brochure 1 C.qvt"));

    std::string const approved = fixture.inputRoot + "/BKWApproved";
    std::string const away = fixture.scratch->Posix("Away");
    fs::rename(approved, away);
    fs::create_directory_symlink(away, approved);
    std::string const words = "A job cut short (Approved) waits (job 'Brochure'): '" +
                              approved + "' is a link, not a folder; nothing is decided until it is a "
                                                       "folder again";

    // The next start lists what stands in the input: the rest of job 12, held.
    ASSERT_TRUE(fixture.Refresh());
    fixture.jobs->MarkWaitingJobs();
    ASSERT_GE(fixture.IndexOf(12), 0);
    EXPECT_EQ(fixture.jobs->JobWaits(fixture.Job(12)), words);
    EXPECT_TRUE(fixture.Job(12)->Waiting()) << "the list shows the job waiting";
    EXPECT_FALSE(fixture.Job(7)->Waiting());
    EXPECT_EQ(fixture.jobs->JobWaits(fixture.Job(7)), "");

    struct SAct {
        char const* name;
        char const* first;
        std::function<bool(CDecisionInput&)> run;
    } const acts[] = {
        {"reject", "Error in Rejecting Page/Separation.",
         [](CDecisionInput& f) {
             bool changed = false;
             return f.jobs->RejectJob(&changed);
         }},
        {"approve", "Error in Approving Page/Separation.", Approve},
        {"delete", "Error in Deleting Job:",
         [](CDecisionInput& f) {
             bool deleted = false;
             return f.jobs->DeleteJob(&deleted);
         }},
        {"delete pages and separations", "Error in Deleting Page/Separation:",
         [](CDecisionInput& f) {
             bool jobs = false, pages = false, list = false;
             return f.jobs->DeleteSelection(&jobs, &pages, &list);
         }},
        {"backup", "Error in Backing up Job.", [](CDecisionInput& f) { return f.jobs->BackupJob(nullptr); }},
        {"output", "Error in Outputting Job.",
         [](CDecisionInput& f) {
             bool changed = false;
             return f.jobs->OutputJob(kOutputFlat, "Press", &changed, nullptr);
         }},
        {"renumber", "Could not Renumber the Pages.",
         [](CDecisionInput& f) {
             f.connection.SetCurrentJob(f.IndexOf(12));
             bool changed = false;
             return f.jobs->RemapPages(&changed);
         }},
        // (Black to the page the list still holds whole.)
        {"move a separation", nullptr,
         [](CDecisionInput& f) {
             int const job = f.IndexOf(12);
             return f.jobs->MoveSep(job, 1, 0, job, 0, 1);
         }},
        {"a page operation", "Error in Creating Separation:",
         [](CDecisionInput& f) {
             CFakeOperation op;
             CScriptedCoreHelper helper;
             return f.jobs->OperateOnPages(&op, &helper);
         }},
        {"modify", "Error in Modifying Separation:",
         [](CDecisionInput& f) {
             CScriptedCoreHelper helper;
             bool renamed = false, changed = false;
             return f.jobs->ModifySeparations(&renamed, &changed, &helper);
         }},
    };
    Snapshot const held = fixture.Snapshot();
    for (SAct const& act : acts) {
        SCOPED_TRACE(act.name);
        fixture.SelectJob(12);
        CAnsweringDialogs dialogs;
        EXPECT_FALSE(act.run(fixture));
        std::vector<std::string> const warned = dialogs.Texts(AlertKind_Type::kWarning);
        ASSERT_EQ(warned.size(), 1u) << Joined(dialogs.Texts());
        EXPECT_EQ(warned.front(), act.first != nullptr ? std::string(act.first) + "\r" + words : words);
        EXPECT_EQ(fixture.Snapshot(), held) << "the act went ahead";
        EXPECT_EQ(fixture.Job(12)->GetPageCount(), 2) << "the act went ahead in the list";
    }

    // The folder is back: the job goes home whole, and is held no more.
    fs::remove(approved);
    fs::rename(away, approved);
    std::vector<std::string> done;
    fixture.NewManager()->RecoverCutShortTransfers(&done);
    EXPECT_TRUE(Says(done, "(Approved) was put back whole: job 'Brochure', 3 file(s)")) << Joined(done);
    EXPECT_EQ(Records(), std::vector<std::string>{});
    EXPECT_EQ(fixture.Snapshot(), before);
    ASSERT_TRUE(fixture.Refresh());
    fixture.jobs->MarkWaitingJobs();
    EXPECT_FALSE(fixture.Job(12)->Waiting());
    EXPECT_EQ(fixture.jobs->JobWaits(fixture.Job(12)), "");
}

namespace {

// A page buffer whose bytes tell it apart, queued once (/CtCopies 1), page
// of job "Job <job>" as the lists made here hold it: every act reads the
// job again under its lock, and the files must say what the list says.
std::string PageBufferBytes(uint32_t seed, int job, int page)
{
    SPGBPageLayout layout;
    layout.seed = seed;
    layout.blankLine = 64;
    SPGBKeys keys = PGBLayoutKeys(layout);
    std::string const name = "(Job " + std::to_string(job) + ")";
    keys.Set("/CtCopies", "1").Set("/JobNumber", std::to_string(job)).Set("/PageNumber", std::to_string(page));
    keys.Set("/JobName", name).Set("/JobNameUTF8", name).Set("/NumSeparations", "1");
    return BuildPGBPage(layout, keys).bytes;
}

// The records a run left that name a folder go with it, however the test ends.
struct SRecordsOf {
    std::string root; // HFS
    ~SRecordsOf()
    {
        std::error_code ec;
        for (auto const& entry : fs::directory_iterator(CTransferRecovery::RecordsFolder(), ec))
            if (ReadWholeFile(entry.path().string()).find(root) != std::string::npos)
                fs::remove(entry.path(), ec);
    }
};

CRIPJob OnePageJob(int number, int location, int page, char const* file)
{
    CRIPPage one = MakePage(page, 0);
    one.InsertSep(0, MakeSep("Black", file));
    CRIPJob job = MakeJob(number, ("Job " + std::to_string(number)).c_str(), location, {one});
    job.SetCopies(1);
    return job;
}

} // namespace

TEST(RecoveryHold, APageBufferAnOutputsRecordWaitsOnIsRefusedToEveryActBeforeTheRIPIsAsked)
{
    for (std::string const& record : Records())
        fs::remove(record); // left by earlier tests of this run
    CWithoutDiskSyncs quick;
    CFakeRIP fakeRIP;
    ASSERT_NE(fakeRIP.Port(), 0);
    CScratchFolder scratch;
    SRecordsOf forget{scratch.HFS()};
    CRIPFolder folder(scratch.Posix("PageBuffers"));
    std::string const page42 = PageBufferBytes(42, 42, 1), page43 = PageBufferBytes(43, 42, 2);
    auto build = [&]() {
        fs::remove_all(folder.Posix());
        folder.Control().ScanFolders().File("BKWHold.lck", "");
        folder.File("00000007.PGB", PageBufferBytes(7, 7, 1));
        folder.File("BKWHold/Proof/0000002A.PGB", page42).File("BKWHold/0000002B.PGB", page43);
        folder.File("BKWHold/0000002A.txt", "checked by Ann\r");
    };
    CRIPConnection input;
    input.SetID(0x2A);
    input.SetImagePath(folder.HFS().c_str());
    input.SetMachineName("127.0.0.1");
    input.SetRIPPort(fakeRIP.Port());
    auto manager = [&](std::vector<CRIPJob> const& jobs) {
        auto made = std::make_unique<CRIPJobManager>(nullptr);
        made->SetContext(nullptr, &input, nullptr, nullptr, nullptr, 0);
        for (CRIPJob const& job : jobs)
            EXPECT_TRUE(made->InsertJob(made->GetJobCount(), job));
        return made;
    };
    // Job 42 in the hold folder, its first page in a page-setup folder.
    CRIPJob inHold = MakeJob(42, "Job 42", kScanPathHold);
    int number = 0;
    for (char const* file : {"Proof:0000002A.PGB", "0000002B.PGB"}) {
        CRIPPage page = MakePage(++number, 0);
        page.InsertSep(0, MakeSep("Black", file));
        inHold.InsertPage(inHold.GetPageCount(), page);
    }
    inHold.Select();
    auto output = [](CRIPJobManager& jobs) {
        bool changed = false;
        return jobs.OutputJob(0, "", &changed, nullptr);
    };
    std::vector<std::string> const watched{scratch.Posix(), CTransferRecovery::RecordsFolder()};

    // The call after which the first page stands under its page-buffer name.
    build();
    int arrived = 0;
    {
        auto jobs = manager({inHold});
        CAnsweringDialogs dialogs;
        CFileFaults counting;
        for (std::string const& under : watched)
            counting.AlsoUnder(under);
        ASSERT_TRUE(output(*jobs)) << Joined(dialogs.Texts());
        std::vector<CFileFaults::SCall> const calls = counting.Calls();
        for (size_t i = 0; i < calls.size(); ++i)
            if (calls[i].kind == kFileCallRename && EndsWith(calls[i].path, "/PageBuffers/00000009.PGB"))
                arrived = static_cast<int>(i) + 1;
    }
    ASSERT_GT(arrived, 0);
    build();
    {
        auto jobs = manager({inHold});
        CAnsweringDialogs dialogs;
        CFakeTicks ticks(1000, 50); // a lock a stopped disk cannot make is not waited for
        CFileFaults faults;
        for (std::string const& under : watched)
            faults.AlsoUnder(under);
        faults.CrashAt(arrived + 1);
        output(*jobs);
    }
    ASSERT_FALSE(Records().empty());
    ASSERT_EQ(ReadWholeFile(folder.Posix("00000009.PGB")), page42);
    ASSERT_EQ(ReadWholeFile(folder.Posix("BKWHold/0000002B.PGB")), page43);
    // The page-setup folder the page left is a link now: the record waits.
    std::string const proof = folder.Posix("BKWHold/Proof");
    std::string const away = scratch.Posix("Away");
    fs::rename(proof, away);
    fs::create_directory_symlink(away, proof);

    // The list as the next start reads the folders: the page in the RIP's
    // folder and the page still held, both named by the record, and a page
    // buffer of another job that is not.
    std::vector<CRIPJob> const listed = {OnePageJob(7, kScanPathPageBuffers, 1, "00000007.PGB"),
                                         OnePageJob(42, kScanPathPageBuffers, 1, "00000009.PGB"),
                                         OnePageJob(42, kScanPathHold, 2, "0000002B.PGB")};
    constexpr int kOther = 0, kInRIP = 1, kStillHeld = 2;
    std::string words, heldWords;
    {
        // The next start's first scan recovers what it can: this waits.
        auto jobs = manager(listed);
        std::vector<std::string> said;
        jobs->RecoverCutShortTransfers(&said);
        words = jobs->JobWaits(jobs->GetJob(kInRIP));
        heldWords = jobs->JobWaits(jobs->GetJob(kStillHeld));
        EXPECT_EQ(jobs->JobWaits(jobs->GetJob(kOther)), "");
    }
    ASSERT_NE(words.find("waits"), std::string::npos) << words;
    ASSERT_EQ(heldWords, words);

    struct SAct {
        char const* name;
        int job;         // the one selected, and the current job
        char const* first; // null: the record's words alone
        std::function<bool(CRIPJobManager&)> run;
    } const acts[] = {
        {"the RIP's delete of the job", kInRIP, "Error in Deleting Job.",
         [](CRIPJobManager& jobs) {
             bool deleted = false;
             return jobs.DeleteJob(&deleted);
         }},
        {"the RIP's delete of pages", kInRIP, "Error in Deleting Pages/Separations.",
         [](CRIPJobManager& jobs) {
             jobs.GetJob(kInRIP)->GetPage(0)->Select();
             bool gone = false, pages = false, list = false;
             return jobs.DeleteSelection(&gone, &pages, &list);
         }},
        {"queued again by an output", kInRIP, "Error in Outputting Job.",
         [](CRIPJobManager& jobs) {
             bool changed = false;
             return jobs.OutputJob(0, "", &changed, nullptr);
         }},
        {"output from the hold folder", kStillHeld, "Error in Outputting Job.",
         [](CRIPJobManager& jobs) {
             bool changed = false;
             return jobs.OutputJob(0, "", &changed, nullptr);
         }},
        {"delete in the hold folder", kStillHeld, "Error in Deleting Job:",
         [](CRIPJobManager& jobs) {
             bool deleted = false;
             return jobs.DeleteJob(&deleted);
         }},
        {"approve", kStillHeld, "Error in Approving Page/Separation.",
         [](CRIPJobManager& jobs) {
             bool changed = false;
             return jobs.ApproveJob(&changed);
         }},
        {"reject", kStillHeld, "Error in Rejecting Page/Separation.",
         [](CRIPJobManager& jobs) {
             bool changed = false;
             return jobs.RejectJob(&changed);
         }},
        {"backup", kStillHeld, "Error in Backing up Job.",
         [](CRIPJobManager& jobs) { return jobs.BackupJob(nullptr); }},
        {"renumber", kInRIP, "Could not Renumber the Pages.",
         [](CRIPJobManager& jobs) {
             bool changed = false;
             return jobs.RemapPages(&changed);
         }},
        {"move a separation", kInRIP, nullptr,
         [](CRIPJobManager& jobs) { return jobs.MoveSep(kInRIP, 0, 0, kInRIP, 0, 0); }},
        {"a page operation", kInRIP, "Error in Creating Separation:",
         [](CRIPJobManager& jobs) {
             CFakeOperation op;
             CScriptedCoreHelper helper;
             return jobs.OperateOnPages(&op, &helper);
         }},
        {"modify", kInRIP, "Error in Modifying Separation:",
         [](CRIPJobManager& jobs) {
             CScriptedCoreHelper helper;
             bool renamed = false, changed = false;
             return jobs.ModifySeparations(&renamed, &changed, &helper);
         }},
    };
    auto const held = CFolderTree(scratch.Posix()).Snapshot();
    size_t const asked = fakeRIP.Connections().size(); // the output's, before it was cut
    for (SAct const& act : acts) {
        SCOPED_TRACE(act.name);
        auto jobs = manager(listed);
        jobs->GetJob(act.job)->Select();
        input.SetCurrentJob(act.job);
        std::set<std::string> const before = CDecisionInput::Describe(*jobs);
        CAnsweringDialogs dialogs;
        EXPECT_FALSE(act.run(*jobs));
        std::vector<std::string> const warned = dialogs.Texts(AlertKind_Type::kWarning);
        ASSERT_EQ(warned.size(), 1u) << Joined(dialogs.Texts());
        EXPECT_EQ(warned.front(), act.first != nullptr ? std::string(act.first) + "\r" + words : words);
        EXPECT_EQ(CFolderTree(scratch.Posix()).Snapshot(), held) << "the act went ahead";
        EXPECT_EQ(CDecisionInput::Describe(*jobs), before) << "the act went ahead in the list";
        EXPECT_EQ(fakeRIP.Connections().size(), asked) << "the RIP was asked";
    }

    // The folder is back: the page goes home, and nothing waits any more.
    fs::remove(proof);
    fs::rename(away, proof);
    std::vector<std::string> done;
    manager({})->RecoverCutShortTransfers(&done);
    EXPECT_TRUE(Says(done, "was put back whole")) << Joined(done);
    EXPECT_EQ(Records(), std::vector<std::string>{});
    EXPECT_EQ(ReadWholeFile(folder.Posix("BKWHold/Proof/0000002A.PGB")), page42);
    EXPECT_FALSE(fs::exists(folder.Posix("00000009.PGB")));
    auto const after = manager(listed);
    EXPECT_EQ(after->JobWaits(after->GetJob(kInRIP)), "");
}

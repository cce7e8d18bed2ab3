// The RIP input's job manager on a RIP folder built on disk, with a fake RIP
// on loopback: the folders a refresh scans, new page-buffer names, output
// from the hold, approved and backup folders (moved or copied under reserved
// names), queueing page buffers again, the delete that the RIP does, the
// dispatch by the current job, and an output failed at every file step.
#include "inputs/rip/RIPJobManager.h"

#include "foundation/Paths.h"
#include "foundation/net/TCPClient.h"
#include "inputs/rip/RIPConnection.h"
#include "inputs/rip/RIPDownSampleManager.h"
#include "inputs/rip/RIPPageBuffer.h"
#include "inputs/rip/RIPScanManager.h"
#include "platform/RecordingDialogs.h"
#include "support/FakeRIP.h"
#include "support/FileFaults.h"
#include "support/FilesTestSupport.h"
#include "support/JobFixtures.h"
#include "support/PGBBytes.h"
#include "support/RIPFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fs = std::filesystem;
using qvtest::CFakeRIP;
using qvtest::CRIPFolder;
using qvtest::CScratchFolder;
using qvtest::MakeJob;
using qvtest::MakePage;
using qvtest::MakeSep;

namespace {

// ---- Folders and names --------------------------------------------------------------------

TEST(RipJobManagerFolders, ARefreshScansTheDecisionFoldersThenThePageBufferFolder)
{
    CRIPJobManager jobs(nullptr);
    EXPECT_EQ(jobs.ScanPathCount(false), 5);
    EXPECT_EQ(jobs.ScanPathCount(true), 4);
    struct {
        int index, location;
    } const order[] = {{0, kScanPathHold}, {1, kScanPathApproved}, {2, kScanPathRejected}, {3, kScanPathMediaSaving},
        {4, kScanPathPageBuffers}, {-1, kScanPathPageBuffers}, {9, kScanPathPageBuffers}};
    for (auto const& c : order)
        EXPECT_EQ(jobs.ScanPathTypeOfIndex(c.index), c.location) << c.index;
    // Each location back to the folder index that holds it.
    struct {
        int location, index;
    } const back[] = {{kScanPathHold, 0}, {kScanPathApproved, 1}, {kScanPathRejected, 2}, {kScanPathMediaSaving, 3},
        {kScanPathPageBuffers, 4}, {kScanPathBackup, 4}, {kScanPathInput, 4}};
    for (auto const& c : back)
        EXPECT_EQ(jobs.ScanPathIndexOfType(c.location), c.index) << c.location;
    EXPECT_EQ(jobs.GetJobManagerScanPathType(), kScanPathPageBuffers);
    EXPECT_STREQ(jobs.ConnectionName(), "QVPGB");

    auto scans = jobs.NewScanManagers(3);
    ASSERT_EQ(scans.size(), 3u);
    for (auto const& scan : scans)
        EXPECT_NE(dynamic_cast<CRIPScanManager*>(scan.get()), nullptr);
    std::unique_ptr<CPageBuffer> page(jobs.NewPageBuffer());
    EXPECT_NE(dynamic_cast<CRIPPageBuffer*>(page.get()), nullptr);
    std::unique_ptr<CDownSampleManager> levels(jobs.NewDownSampleManager());
    EXPECT_NE(dynamic_cast<CRIPDownSampleManager*>(levels.get()), nullptr);

    CRIPConnection input;
    std::unique_ptr<CJobManager> made(input.NewJobManager(nullptr));
    EXPECT_NE(dynamic_cast<CRIPJobManager*>(made.get()), nullptr);
}

TEST(RipJobManagerNames, OnlyEightHexDigitsAndPGBMakeAPageBufferName)
{
    struct {
        char const* name;
        bool ok;
        unsigned number;
    } const cases[] = {
        {"0000002A.PGB", true, 0x2A},
        {"0000002a.pgb", true, 0x2A},
        {"FFFFFFFF.PgB", true, 0xFFFFFFFFu},
        {"00000000.PGB", true, 0},
        {"0000002A.PGBX", false, 0},
        {"000002A.PGB", false, 0},
        {"0000002G.PGB", false, 0},
        {"0000002A_PGB", false, 0},
        {"0000002A.PGC", false, 0},
        {" 000002A.PGB", false, 0},
        {"+000002A.PGB", false, 0},
        {"", false, 0},
    };
    for (auto const& c : cases) {
        unsigned number = 12345;
        EXPECT_EQ(PageBufferNameNumber(c.name, &number), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(number, c.number) << c.name;
        }
    }
    EXPECT_EQ(PageBufferName(0x2A), "0000002A.PGB");
    EXPECT_EQ(PageBufferName(0xABCDEF01u), "ABCDEF01.PGB");
}

TEST(RipJobManagerNames, TheHighestNumberIsTakenFromTheFilesOfTheFolderAlone)
{
    CScratchFolder scratch;
    CRIPFolder rip(scratch.Posix("PageBuffers"));
    rip.Control().ScanFolders();
    unsigned highest = 99;
    std::string error;
    ASSERT_TRUE(HighestPageBufferNumber(rip.HFS().c_str(), &highest, &error)) << error;
    EXPECT_EQ(highest, 0u);

    rip.File("00000007.PGB", "x").File("0000000a.pgb", "x").File("0000000B.PGB.tmp", "x");
    rip.File("BKWHold/000000FF.PGB", "x").File("Notes0000020.PGB", "x").Folder("00000100.PGB");
    ASSERT_TRUE(HighestPageBufferNumber(rip.HFS().c_str(), &highest, &error)) << error;
    EXPECT_EQ(highest, 0xAu);

    std::string const missing = rip.HFS() + "Gone:";
    EXPECT_FALSE(HighestPageBufferNumber(missing.c_str(), &highest, &error));
    EXPECT_EQ(error, "Directory scan initialisation error (" + std::to_string(ENOENT) + ")");
}

// ---- Output and delete on a RIP folder --------------------------------------------------------

// A page buffer whose bytes tell it apart, with one key's value given.
std::string PageBytesWith(uint32_t seed, char const* key, int value)
{
    qvtest::SPGBPageLayout layout;
    layout.seed = seed;
    layout.blankLine = 64;
    qvtest::SPGBKeys keys = qvtest::PGBLayoutKeys(layout);
    keys.Set(key, std::to_string(value)).Set("/JobNumber", std::to_string(seed));
    return qvtest::BuildPGBPage(layout, keys).bytes;
}

// ... with its /CtCopies.
std::string PageBytes(uint32_t seed, int copies = 1)
{
    return PageBytesWith(seed, "/CtCopies", copies);
}

// A page buffer whose bytes tell it apart (seed), queued once, page of the
// job a list made here holds it in ("Job <number>" unless named), its
// channels Black, Cyan ... in one file: an act that locks the job reads it
// again, and the files must say what the list says.
std::string JobPageBytes(uint32_t seed, int job, int page, char const* jobName = nullptr, int channels = 1)
{
    qvtest::SPGBPageLayout layout;
    layout.seed = seed;
    layout.blankLine = 64;
    layout.channels = channels;
    layout.style = channels > 1 ? 4 : 1;
    qvtest::SPGBKeys keys = qvtest::PGBLayoutKeys(layout);
    std::string const name =
        "(" + (jobName != nullptr ? std::string(jobName) : "Job " + std::to_string(job)) + ")";
    keys.Set("/CtCopies", "1").Set("/JobNumber", std::to_string(job)).Set("/PageNumber", std::to_string(page));
    keys.Set("/JobName", name).Set("/JobNameUTF8", name).Set("/NumSeparations", std::to_string(channels));
    return qvtest::BuildPGBPage(layout, keys).bytes;
}

// A RIP input on the page-buffer folder, its RIP on loopback at port, and
// the input's job manager.
struct SRIPInput {
    SRIPInput(CRIPFolder& rip, int port)
    {
        input.SetImagePath(rip.HFS().c_str());
        input.SetMachineName("127.0.0.1");
        input.SetRIPPort(port);
        jobs.SetContext(nullptr, &input, nullptr, nullptr, nullptr, 0);
    }
    CRIPConnection input;
    CRIPJobManager jobs{nullptr};
};

class RipJobManagerTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(fake.Port(), 0);
        rip.Control().ScanFolders().File("BKWHold.lck", "");
        input.SetImagePath(rip.HFS().c_str());
        input.SetMachineName("127.0.0.1");
        input.SetRIPPort(fake.Port());
        jobs.SetContext(nullptr, &input, nullptr, nullptr, nullptr, 0);
        dialogs.SetDefaultAnswer(true);
    }

    // A job of one page per entry, each page one separation per file, in
    // the folder of its location (relative to the page-buffer folder).
    CRIPJob& AddJob(int number, int location, std::vector<std::string> const& files, bool selected = true)
    {
        CRIPJob job = MakeJob(number, ("Job " + std::to_string(number)).c_str(), location);
        for (size_t p = 0; p < files.size(); ++p) {
            CRIPPage page = MakePage(static_cast<int>(p) + 1, 0);
            page.InsertSep(0, MakeSep("Black", files[p].c_str()));
            job.InsertPage(job.GetPageCount(), page);
        }
        if (selected)
            job.Select();
        EXPECT_TRUE(jobs.InsertJob(jobs.GetJobCount(), job));
        return *jobs.GetJob(jobs.GetJobCount() - 1);
    }

    std::string Read(std::string const& relative) const { return qvtest::ReadWholeFile(rip.Posix(relative)); }
    bool Exists(std::string const& relative) const { return fs::exists(rip.Posix(relative)); }

    // The control jobs the fake RIP received whole. A request that is
    // dropped leaves only an empty connection, which runs nothing.
    std::vector<qvtest::SFakeRIPJob> Sent() const
    {
        std::vector<qvtest::SFakeRIPJob> sent;
        for (auto const& job : fake.Jobs())
            if (job.parsed)
                sent.push_back(job);
        return sent;
    }
    // The names of the output jobs, in order.
    std::vector<std::string> Queued() const
    {
        std::vector<std::string> names;
        for (auto const& job : Sent())
            if (job.output)
                names.insert(names.end(), job.names.begin(), job.names.end());
        return names;
    }

    bool Output()
    {
        bool changed = false;
        return jobs.OutputJob(0, "", &changed, nullptr);
    }

    CFakeRIP fake;
    CScratchFolder scratch;
    CRIPFolder rip{scratch.Posix("PageBuffers")};
    CRIPConnection input;
    CRIPJobManager jobs{nullptr};
    CRecordingDialogs dialogs;
};

TEST_F(RipJobManagerTest, AHoldJobMovesUnderNewNamesAfterTheHighestAndIsQueued)
{
    rip.File("00000007.PGB", PageBytes(7)).File("0000000A.PGB", PageBytes(10));
    // Both pages are composite, two channels of one file each (one job:
    // a page of another kind of file would start a job of its own).
    std::string const first = JobPageBytes(1, 0x2A, 1, nullptr, 2), composite = JobPageBytes(2, 0x2A, 2, nullptr, 2);
    rip.File("BKWHold/Proof/0000002A.PGB", first).File("BKWHold/0000002B.PGB", composite);
    CRIPJob& job = AddJob(0x2A, kScanPathHold, {"Proof:0000002A.PGB", "0000002B.PGB"});
    for (int p = 0; p < 2; ++p) {
        CRIPPage* page = job.GetPage(p);
        page->SetChannelsPerFile(2);
        CRIPSep second = MakeSep("Cyan", page->GetSep(0)->FileName(), 1);
        ASSERT_TRUE(page->InsertSep(1, second));
    }
    rip.File("BKWHold/0000002A.txt", "checked by Ann\r");

    bool changed = false;
    ASSERT_TRUE(jobs.OutputJob(0, "", &changed, nullptr)) << ::testing::PrintToString(dialogs.Texts());
    EXPECT_TRUE(changed);

    // 0000000B stays free; the files arrive whole and only once.
    EXPECT_EQ(Read("0000000C.PGB"), first);
    EXPECT_EQ(Read("0000000D.PGB"), composite);
    EXPECT_FALSE(Exists("0000000B.PGB"));
    EXPECT_FALSE(Exists("0000000E.PGB"));
    EXPECT_FALSE(Exists("BKWHold/Proof/0000002A.PGB"));
    EXPECT_FALSE(Exists("BKWHold/0000002B.PGB"));
    EXPECT_FALSE(Exists("BKWHold/0000002A.txt")) << "the notes stay with the folder the job left";
    EXPECT_EQ(Queued(), (std::vector<std::string>{"0000000C.PGB", "0000000D.PGB"}));
    ASSERT_EQ(Sent().size(), 1u);

    CRIPJob const* moved = jobs.GetJob(0);
    EXPECT_EQ(moved->Location(), kScanPathPageBuffers);
    EXPECT_STREQ(moved->GetPage(0)->GetSep(0)->FileName(), "0000000C.PGB");
    EXPECT_STREQ(moved->GetPage(0)->GetSep(1)->FileName(), "0000000C.PGB");
    EXPECT_STREQ(moved->GetPage(1)->GetSep(0)->FileName(), "0000000D.PGB");
    EXPECT_STREQ(moved->GetPage(1)->GetSep(1)->FileName(), "0000000D.PGB");
    EXPECT_TRUE(dialogs.Texts(AlertKind_Type::kWarning).empty()) << ::testing::PrintToString(dialogs.Texts());
}

TEST_F(RipJobManagerTest, ABackupJobIsCopiedKeptInTheListAndQueuedOnce)
{
    std::string const bytes = PageBytes(5);
    rip.File("BKWBackup/00000005.PGB", bytes).File("00000003.PGB", PageBytes(3));
    AddJob(1, kScanPathPageBuffers, {"00000003.PGB"}, false);
    CRIPJob& backup = AddJob(5, kScanPathBackup, {"00000005.PGB"});
    backup.SetCopies(1);
    backup.GetPage(0)->SetCopies(1);
    backup.GetPage(0)->GetSep(0)->SetCopies(1);

    ASSERT_TRUE(Output()) << ::testing::PrintToString(dialogs.Texts());
    EXPECT_EQ(Read("BKWBackup/00000005.PGB"), bytes);
    EXPECT_EQ(Read("00000005.PGB"), bytes);
    // Queued once, and its /CtCopies left as it was (it was not queued a second time).
    EXPECT_EQ(Queued(), std::vector<std::string>{"00000005.PGB"});
    EXPECT_EQ(Read("00000005.PGB"), bytes);

    ASSERT_EQ(jobs.GetJobCount(), 3);
    CRIPJob const* kept = jobs.GetJob(1);
    EXPECT_EQ(kept->Location(), kScanPathBackup);
    EXPECT_FALSE(kept->Selected());
    EXPECT_STREQ(kept->GetPage(0)->GetSep(0)->FileName(), "00000005.PGB");
    CRIPJob const* moved = jobs.GetJob(2);
    EXPECT_EQ(moved->Location(), kScanPathPageBuffers);
    EXPECT_EQ(moved->JobNumber(), 5);
    EXPECT_EQ(moved->Copies(), 1);
}

TEST_F(RipJobManagerTest, APageBufferJobIsQueuedAgainOnlyWithCopies)
{
    rip.File("00000010.PGB", PageBytes(16)).File("00000011.PGB", PageBytes(17)).File("00000012.PGB", PageBytes(18, 0));
    CRIPJob& again = AddJob(0x10, kScanPathPageBuffers, {"00000010.PGB", "00000011.PGB"});
    again.SetCopies(1);
    for (int p = 0; p < 2; ++p) {
        again.GetPage(p)->SetCopies(1);
        again.GetPage(p)->GetSep(0)->SetCopies(1);
    }
    AddJob(0x12, kScanPathPageBuffers, {"00000012.PGB"}).SetCopies(0);

    ASSERT_TRUE(Output()) << ::testing::PrintToString(dialogs.Texts());
    EXPECT_EQ(Queued(), (std::vector<std::string>{"00000010.PGB", "00000011.PGB"}));
    // The queued files say they hold no copies to print any more, as does the list.
    for (char const* name : {"00000010.PGB", "00000011.PGB"}) {
        CRIPPageBuffer page;
        ASSERT_TRUE(page.Open(nullptr, rip.HFS(name).c_str(), kModeView, true, false)) << name;
        EXPECT_EQ(page.CtCopies(), 0) << name;
    }
    CRIPJob const* job = jobs.GetJob(0);
    EXPECT_EQ(job->Copies(), 0);
    EXPECT_EQ(job->GetPage(1)->Copies(), 0);
    EXPECT_EQ(job->GetPage(1)->GetSep(0)->Copies(), 0);
    EXPECT_EQ(Read("00000012.PGB"), PageBytes(18, 0));
}

TEST(RipJobManagerRequest, AnOutputTheRIPDidNotTakeFailsWithTheFilesMovedAndListed)
{
    qvtest::SFakeRIPSetup setup;
    setup.control = qvtest::FakeRIPFault::CloseEarly;
    CFakeRIP fake(setup);
    CScratchFolder scratch;
    CRIPFolder rip(scratch.Posix("PageBuffers"));
    rip.Control().ScanFolders().File("BKWHold/00000001.PGB", JobPageBytes(1, 1, 1, "Job"));
    SRIPInput at(rip, fake.Port());
    CRIPJobManager& jobs = at.jobs;
    CRIPJob job = MakeJob(1, "Job", kScanPathHold, {MakePage(1, 0)});
    job.GetPage(0)->InsertSep(0, MakeSep("Black", "00000001.PGB"));
    job.Select();
    ASSERT_TRUE(jobs.InsertJob(0, job));
    CRecordingDialogs dialogs;
    dialogs.SetDefaultAnswer(true);

    // The reset comes before the client's end: the wait job goes after it.
    qvtest::CHoldSendUntilDropped hold(fake, 2, 1);
    bool changed = false;
    EXPECT_FALSE(jobs.OutputJob(0, "", &changed, nullptr));
    EXPECT_TRUE(hold.Held());
    // The file is in the RIP's folder and the list says so; the operator was told.
    EXPECT_TRUE(fs::exists(rip.Posix("00000002.PGB")));
    EXPECT_EQ(jobs.GetJob(0)->Location(), kScanPathPageBuffers);
    EXPECT_STREQ(jobs.GetJob(0)->GetPage(0)->GetSep(0)->FileName(), "00000002.PGB");
    ASSERT_EQ(dialogs.Texts(AlertKind_Type::kWarning).size(), 1u);
    EXPECT_EQ(dialogs.Texts(AlertKind_Type::kWarning)[0].rfind("Error in Outputting Job.", 0), 0u)
        << dialogs.Texts(AlertKind_Type::kWarning)[0];
}

TEST_F(RipJobManagerTest, ATakenNameStopsTheOutputBeforeAnyFileMoves)
{
    rip.File("00000007.PGB", PageBytes(7)).Folder("0000000A.PGB");
    rip.File("BKWApproved/00000001.PGB", PageBytes(1)).File("BKWApproved/00000002.PGB", PageBytes(2));
    AddJob(1, kScanPathApproved, {"00000001.PGB", "00000002.PGB"});
    EXPECT_FALSE(Output());
    EXPECT_EQ(dialogs.Texts(AlertKind_Type::kWarning),
        std::vector<std::string>{"Error in Outputting Job.\rCould not create Page Buffer:\r  '0000000A.PGB'"});
    EXPECT_FALSE(Exists("00000009.PGB")) << "the reservation made first is removed";
    EXPECT_TRUE(Exists("BKWApproved/00000001.PGB"));
    EXPECT_EQ(jobs.GetJob(0)->Location(), kScanPathApproved);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(RipJobManagerTest, TheDeleteGoesByTheLocationOfTheCurrentJob)
{
    rip.File("0000002A.PGB", PageBytes(42)).File("BKWHold/00000003.PGB", JobPageBytes(3, 3, 1));
    AddJob(0x2A, kScanPathPageBuffers, {"0000002A.PGB"});
    AddJob(3, kScanPathHold, {"00000003.PGB"});

    // Outside the list: nothing.
    input.SetCurrentJob(2);
    bool jobsDeleted = true;
    EXPECT_FALSE(jobs.DeleteJob(&jobsDeleted));
    EXPECT_FALSE(jobsDeleted);
    EXPECT_TRUE(dialogs.Texts().empty());

    // In the hold folder: the files go from the disk, the RIP hears nothing.
    input.SetCurrentJob(1);
    ASSERT_TRUE(jobs.DeleteJob(&jobsDeleted)) << ::testing::PrintToString(dialogs.Texts());
    EXPECT_TRUE(jobsDeleted);
    EXPECT_FALSE(Exists("BKWHold/00000003.PGB"));
    EXPECT_TRUE(Exists("0000002A.PGB"));
    ASSERT_EQ(jobs.GetJobCount(), 1);
    EXPECT_TRUE(Sent().empty());

    // In the page-buffer folder: the RIP is asked, the file is left to it.
    input.SetCurrentJob(0);
    ASSERT_TRUE(jobs.DeleteJob(&jobsDeleted)) << ::testing::PrintToString(dialogs.Texts());
    EXPECT_TRUE(jobsDeleted);
    EXPECT_EQ(jobs.GetJobCount(), 0);
    EXPECT_TRUE(Exists("0000002A.PGB"));
    auto const sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_FALSE(sent[0].output);
    EXPECT_EQ(sent[0].names, std::vector<std::string>{"0000002A.PGB"});
    EXPECT_EQ(dialogs.Texts(),
        (std::vector<std::string>{
            "Are you sure you want to Delete this Job?", "Are you sure you want to Delete this Job?"}));
}

TEST_F(RipJobManagerTest, ARIPDeleteOfSeparationsLeavesTheOtherFoldersAndRefusesAComposite)
{
    AddJob(0x2A, kScanPathPageBuffers, {"0000002A.PGB", "0000002B.PGB"});
    AddJob(3, kScanPathHold, {"00000003.PGB"});
    rip.File("BKWHold/00000003.PGB", PageBytes(3));
    jobs.GetJob(0)->GetPage(1)->GetSep(0)->Select();
    jobs.GetJob(1)->GetPage(0)->Select();
    input.SetCurrentJob(0);

    bool jobsDeleted = false, pagesDeleted = false, listChanged = false;
    ASSERT_TRUE(jobs.DeleteSelection(&jobsDeleted, &pagesDeleted, &listChanged));
    EXPECT_FALSE(jobsDeleted);
    EXPECT_TRUE(pagesDeleted);
    EXPECT_TRUE(listChanged);
    ASSERT_EQ(jobs.GetJobCount(), 2);
    EXPECT_EQ(jobs.GetJob(0)->GetPageCount(), 1);
    EXPECT_EQ(jobs.GetJob(1)->GetPageCount(), 1) << "a selected page of the hold folder is not the RIP's";
    EXPECT_TRUE(Exists("BKWHold/00000003.PGB"));
    ASSERT_EQ(Sent().size(), 1u);
    EXPECT_EQ(Sent()[0].names, std::vector<std::string>{"0000002B.PGB"});

    // A separation of a composite page cannot go alone: nothing is asked of the RIP.
    CRIPPage* page = jobs.GetJob(0)->GetPage(0);
    page->SetChannelsPerFile(2);
    ASSERT_TRUE(page->InsertSep(1, MakeSep("Cyan", "0000002A.PGB", 1)));
    page->GetSep(1)->Select();
    dialogs.Clear();
    EXPECT_FALSE(jobs.DeleteSelection(&jobsDeleted, &pagesDeleted, &listChanged));
    EXPECT_EQ(dialogs.Texts(AlertKind_Type::kWarning),
        std::vector<std::string>{"Can not delete Separation from Composite Image"});
    EXPECT_EQ(jobs.GetJob(0)->GetPage(0)->GetSepCount(), 2);
    EXPECT_EQ(Sent().size(), 1u);
}

TEST_F(RipJobManagerTest, ADeleteTooLongForOneRequestStopsWithoutAskingTheRIP)
{
    // 300 separations of 120-character names pass the 32,000 characters of a job.
    CRIPJob job = MakeJob(1, "Long", kScanPathPageBuffers);
    CRIPPage page = MakePage(1, 0);
    for (int s = 0; s < 300; ++s) {
        std::string name = std::string(108, 'n') + PageBufferName(static_cast<unsigned>(s));
        ASSERT_TRUE(page.InsertSep(page.GetSepCount(), MakeSep("Black", name.c_str())));
    }
    job.InsertPage(0, page);
    job.Select();
    ASSERT_TRUE(jobs.InsertJob(0, job));
    input.SetCurrentJob(0);
    bool jobsDeleted = false;
    EXPECT_FALSE(jobs.DeleteJob(&jobsDeleted));
    std::vector<std::string> const warnings = dialogs.Texts(AlertKind_Type::kWarning);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].rfind("Error in Deleting Job.\rCould not action file:\r  '", 0), 0u) << warnings[0];
    EXPECT_TRUE(Sent().empty());
}

// ---- An output failed at every step ----------------------------------------------------------

TEST_F(RipJobManagerTest, AnOutputStoppedAtAnyFileStepLosesNoPageAndQueuesNothingTwice)
{
    // Seeds tell every file's bytes apart, so each can be found wherever it is.
    std::map<std::string, std::string> const sources = {
        {"BKWHold/00000001.PGB", JobPageBytes(101, 1, 1)},
        {"BKWHold/00000002.PGB", JobPageBytes(102, 1, 2)},
        {"BKWApproved/00000003.PGB", JobPageBytes(103, 3, 1)},
        {"BKWBackup/00000004.PGB", JobPageBytes(104, 4, 1)},
        {"00000005.PGB", JobPageBytes(105, 5, 1)},
    };
    auto build = [&]() {
        fs::remove_all(rip.Posix());
        rip.Control().ScanFolders().File("BKWHold.lck", "");
        for (auto const& [path, bytes] : sources)
            rip.File(path, bytes);
        // Notes files already there: a notes file that cannot be made has the
        // operator wait for it, which the notes' own tests cover.
        rip.File("BKWHold/00000001.txt", "").File("BKWApproved/00000003.txt", "");
        while (jobs.GetJobCount() > 0)
            jobs.RemoveJob(0);
        AddJob(1, kScanPathHold, {"00000001.PGB", "00000002.PGB"});
        AddJob(3, kScanPathApproved, {"00000003.PGB"});
        CRIPJob& backup = AddJob(4, kScanPathBackup, {"00000004.PGB"});
        backup.SetCopies(1);
        CRIPJob& again = AddJob(5, kScanPathPageBuffers, {"00000005.PGB"});
        again.SetCopies(1);
        again.GetPage(0)->SetCopies(1);
        again.GetPage(0)->GetSep(0)->SetCopies(1);
    };
    build();
    int const steps = CountFileCalls([&] { EXPECT_TRUE(Output()); }, rip.Posix());
    ASSERT_GT(steps, 10);
    size_t const cleanJobs = Sent().size();

    for (int k = 1; k <= steps; ++k) {
        build();
        dialogs.Clear();
        size_t const before = Sent().size();
        bool result;
        std::string description;
        {
            CFileFaults faults;
            faults.OnlyUnder(rip.Posix());
            faults.FailAt(k, EIO);
            result = Output();
            description = faults.Describe(k);
        }
        // An older file kept aside (a reservation the page replaced) whose
        // removal failed is its record's to finish: the next scan's recovery.
        std::vector<std::string> recovered;
        jobs.RecoverCutShortTransfers(&recovered);
        // Every page is on disk once, under its old name or its new one (the
        // backup's copy aside), and nothing half-made is left.
        std::map<std::string, int> found;
        for (auto const& entry : fs::recursive_directory_iterator(rip.Posix())) {
            if (!entry.is_regular_file())
                continue;
            std::string const name = entry.path().filename().string();
            EXPECT_EQ(name.find(".tmp"), std::string::npos) << description << ": " << name;
            EXPECT_EQ(name.find(".qvcopy"), std::string::npos) << description << ": " << name;
            if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".PGB") == 0) {
                EXPECT_GT(entry.file_size(), 0u) << description << ": an empty reservation " << name;
            }
            for (auto const& [path, bytes] : sources)
                if (entry.file_size() == bytes.size() && qvtest::ReadWholeFile(entry.path().string()) == bytes)
                    ++found[path];
        }
        // The page queued again has had its /CtCopies rewritten in place.
        for (auto const& [path, bytes] : sources) {
            if (path != "BKWBackup/00000004.PGB" && path != "00000005.PGB") {
                EXPECT_EQ(found[path], 1) << description << ": " << path;
            }
        }
        EXPECT_EQ(fs::file_size(rip.Posix("00000005.PGB")), sources.at("00000005.PGB").size()) << description;
        EXPECT_EQ(Read("BKWBackup/00000004.PGB"), sources.at("BKWBackup/00000004.PGB")) << description;
        EXPECT_LE(found["BKWBackup/00000004.PGB"], 2) << description;
        // At most one request reached the RIP, and it names each page once.
        auto const all = Sent();
        std::vector<std::string> names;
        for (size_t i = before; i < all.size(); ++i)
            names.insert(names.end(), all[i].names.begin(), all[i].names.end());
        EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size()) << description;
        if (result) {
            EXPECT_EQ(all.size() - before, cleanJobs) << description << ::testing::PrintToString(dialogs.Texts());
            EXPECT_EQ(names.size(), 5u) << description;
        } else {
            EXPECT_EQ(all.size(), before) << description << ": a stopped output asks the RIP nothing";
        }
        // The list says where every file is.
        for (int j = 0; j < jobs.GetJobCount(); ++j) {
            CRIPJob const* job = jobs.GetJob(j);
            std::string folder;
            ASSERT_TRUE(jobs.GetJobFolder(job, &folder));
            for (int p = 0; p < job->GetPageCount(); ++p) {
                std::string const path = folder + job->GetPage(p)->GetSep(0)->FileName();
                EXPECT_TRUE(FileExists(path.c_str())) << description << ": " << path;
            }
        }
    }
}

} // namespace

// ---- A RIP that hangs up unread, or never answers -----------------------------------------

namespace {

// A RIP's two ports on loopback.
//   - Reads: both ports read to the client's end and close; the second runs
//     the wait job first and prints its answer back, as a RIP does.
//   - Reset, Close, HalfClose: the control port hangs up on every connection
//     before a byte of it is read (a reset, a close, or its sending side shut
//     with the connection closed unread once the client's bytes or end
//     come); the second port as with Reads.
//   - EndsUnread, EndsAfterPart: both ports end their sending side once the
//     client's bytes are there, having read none of them or the first 8, and
//     close unread only as the peer goes, after the request.
//   - NeverAnswers: both ports read to the client's end and close in order,
//     printing nothing.
enum class HangUp { Reads, Reset, Close, HalfClose, EndsUnread, EndsAfterPart, NeverAnswers };

class CHangingUpRIP {
public:
    explicit CHangingUpRIP(HangUp form) : m_Form(form)
    {
        for (int tries = 0; tries < 50 && m_Port == 0; ++tries) {
            int first = Listen(0);
            sockaddr_in at{};
            socklen_t size = sizeof at;
            if (first < 0 || getsockname(first, reinterpret_cast<sockaddr*>(&at), &size) != 0) {
                if (first >= 0)
                    close(first);
                continue;
            }
            int const port = ntohs(at.sin_port);
            int second = port < 65535 ? Listen(port + 1) : -1;
            if (second < 0) {
                close(first);
                continue;
            }
            m_Listen[0] = first;
            m_Listen[1] = second;
            m_Port = port;
        }
        if (m_Port != 0)
            for (int p = 0; p < 2; ++p)
                m_Threads[p] = std::thread([this, p] { Serve(p); });
    }
    ~CHangingUpRIP()
    {
        m_Stop = true;
        for (auto& thread : m_Threads)
            if (thread.joinable())
                thread.join();
        for (int fd : m_Kept)
            close(fd);
        for (int fd : m_Listen)
            if (fd >= 0)
                close(fd);
    }
    CHangingUpRIP(CHangingUpRIP const&) = delete;
    CHangingUpRIP& operator=(CHangingUpRIP const&) = delete;

    int Port() const { return m_Port; }
    // What the control port and the second port read, request by request.
    std::vector<std::string> Read(int port) const
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        return m_Read[port];
    }

    // Holds the client at each send until the control port has hung up on
    // every connection made to it so far (a few seconds at most): the hang-up
    // comes before any byte, as from a RIP that does it at once.
    static void HoldUntilHungUp(void* context)
    {
        auto* rip = static_cast<CHangingUpRIP*>(context);
        std::unique_lock<std::mutex> hold(rip->m_Lock);
        rip->m_Changed.wait_for(hold, std::chrono::seconds(5), [&] {
            pollfd p{rip->m_Listen[0], POLLIN, 0};
            return poll(&p, 1, 0) == 0 && rip->m_HungUp == rip->m_Accepted;
        });
    }

private:
    static int Listen(int port)
    {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        at.sin_port = htons(static_cast<uint16_t>(port));
        if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 && listen(fd, 16) == 0)
            return fd;
        if (fd >= 0)
            close(fd);
        return -1;
    }

    // Reads until the client's end, or with untilJobEnd only as far as the
    // job's "closefile" (where a RIP stops reading it); a few seconds at most.
    static std::string ReadToEnd(int fd, bool untilJobEnd = false)
    {
        std::string bytes;
        char chunk[4096];
        while (!untilJobEnd || bytes.find("closefile") == std::string::npos) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 5000) <= 0)
                break;
            ssize_t const n = recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                break;
            bytes.append(chunk, static_cast<size_t>(n));
        }
        return bytes;
    }

    void Keep(int port, std::string const& bytes)
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        m_Read[port].push_back(bytes);
    }

    void Serve(int port)
    {
        bool const ends = m_Form == HangUp::EndsUnread || m_Form == HangUp::EndsAfterPart;
        while (!m_Stop) {
            pollfd p{m_Listen[port], POLLIN, 0};
            if (poll(&p, 1, 20) <= 0)
                continue;
            int fd;
            {
                std::lock_guard<std::mutex> hold(m_Lock);
                fd = accept4(m_Listen[port], nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0 && port == 0)
                    ++m_Accepted;
            }
            if (fd < 0)
                continue;
            if (ends) {
                pollfd q{fd, POLLIN, 0};
                poll(&q, 1, 5000);
                char part[8];
                ssize_t const n = m_Form == HangUp::EndsAfterPart ? recv(fd, part, sizeof part, 0) : 0;
                Keep(port, std::string(part, n > 0 ? static_cast<size_t>(n) : 0));
                {
                    std::lock_guard<std::mutex> hold(m_Lock);
                    m_Kept.push_back(fd); // closed as the peer goes
                }
                shutdown(fd, SHUT_WR);
                continue;
            }
            if (port == 1 || m_Form == HangUp::Reads || m_Form == HangUp::NeverAnswers) {
                std::string bytes = ReadToEnd(fd, port == 1);
                if (port == 1 && m_Form != HangUp::NeverAnswers) {
                    std::string const printed = CFakeRIP::Printed(bytes);
                    send(fd, printed.data(), printed.size(), MSG_NOSIGNAL);
                }
                if (port == 1)
                    bytes += ReadToEnd(fd);
                // Kept before the close that lets the client's request end.
                Keep(port, bytes);
                close(fd);
                std::lock_guard<std::mutex> hold(m_Lock);
                if (port == 0)
                    ++m_HungUp;
                m_Changed.notify_all();
                continue;
            }
            if (m_Form == HangUp::Reset) {
                linger reset{1, 0};
                setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
                close(fd);
            } else if (m_Form == HangUp::Close) {
                close(fd);
            } else {
                shutdown(fd, SHUT_WR);
            }
            {
                std::lock_guard<std::mutex> hold(m_Lock);
                ++m_HungUp;
            }
            m_Changed.notify_all();
            if (m_Form == HangUp::HalfClose) {
                pollfd q{fd, static_cast<short>(POLLIN | POLLRDHUP), 0};
                poll(&q, 1, 5000);
                close(fd);
            }
        }
    }

    HangUp const m_Form;
    int m_Listen[2] = {-1, -1};
    int m_Port = 0;
    std::atomic<bool> m_Stop{false};
    std::thread m_Threads[2];
    mutable std::mutex m_Lock;
    std::condition_variable m_Changed;
    int m_Accepted = 0;
    int m_HungUp = 0;
    std::vector<std::string> m_Read[2];
    std::vector<int> m_Kept;
};

// A page buffer saying how many separations its page has.
std::string HungUpPageBytes(uint32_t seed, int separations)
{
    return PageBytesWith(seed, "/NumSeparations", separations);
}

// The texts the RIP is sent when Magenta (0000002B.PGB) is deleted.
std::string const kDeleteMagenta =
    "save /HqnThroughputControl /ProcSet findresource begin 1024 dict begin (%pgb%) currentdevparams "
    "/OutputState get (On) eq false pgbenable {null def} pgbheldforall {null def} pgbactiveforall "
    "[(0000002B.PGB)] { currentdict 1 index known { pgbdelete }{ pop } ifelse } forall pgbenable end end "
    "restore currentfile closefile ";
// Whether it is the wait job: it prints its request's token ("QVDONE" and 16
// hexadecimal digits) once it has run.
bool IsWaitJob(std::string const& job)
{
    std::string const start = "usertime 100 add{dup usertime lt{exit}if}loop pop <5156444F4E45";
    std::string const end = ">print flush currentfile closefile ";
    return job.size() == start.size() + 32 + end.size() && job.rfind(start, 0) == 0 &&
           job.compare(job.size() - end.size(), end.size(), end) == 0 &&
           job.find_first_not_of("0123456789ABCDEF", start.size()) == job.size() - end.size();
}

bool AllWaitJobs(std::vector<std::string> const& jobs, size_t count)
{
    return jobs.size() == count && std::all_of(jobs.begin(), jobs.end(), IsWaitJob);
}

// The warning of a delete of Magenta the RIP did not take but may still do.
std::string const kMagentaNotTaken = "Error in Deleting Pages/Separations.\rCan't dynamically delete Pages/Separations "
                                     "in RIP.\rPages/Separations may still exist when RIP next starts.";

struct SDeleteRuns {
    int taken = 0, headerChanged = 0, listChanged = 0;
    std::vector<std::string> words; // of the last run
    std::vector<std::string> otherWords; // of a run whose words were neither expected
};

// A page of two separations in the page-buffer folder, Magenta selected,
// deleted through the peer up to `runs` times (the first run taken ends
// them); each run is told, from the list and the files, whether anything
// changed. Yes to the delete; no to doing it by hand.
SDeleteRuns DeleteMagenta(CRIPFolder& rip, int port, int runs, std::vector<std::string> const& expected)
{
    SDeleteRuns out;
    rip.File("0000002A.PGB", HungUpPageBytes(42, 2)).File("0000002B.PGB", HungUpPageBytes(43, 2));
    SRIPInput at(rip, port);
    CRIPConnection& input = at.input;
    CRIPJobManager& jobs = at.jobs;
    CRIPJob job = MakeJob(0x2A, "Job", kScanPathPageBuffers);
    CRIPPage page = MakePage(1, 0);
    page.InsertSep(0, MakeSep("Cyan", "0000002A.PGB"));
    page.InsertSep(1, MakeSep("Magenta", "0000002B.PGB"));
    page.SetSeparationCount(2);
    page.GetSep(1)->Select();
    job.InsertPage(0, page);
    job.Select();
    EXPECT_TRUE(jobs.InsertJob(0, job));
    input.SetCurrentJob(0);
    for (int run = 0; run < runs; ++run) {
        CRecordingDialogs dialogs;
        dialogs.SetDefaultAnswer(false);
        dialogs.QueueAnswer(true);
        bool jobsDeleted = true, pagesDeleted = true, changed = true;
        bool const done = jobs.DeleteSelection(&jobsDeleted, &pagesDeleted, &changed);
        out.words = dialogs.Texts();
        out.headerChanged += qvtest::ReadWholeFile(rip.Posix("0000002A.PGB")) != HungUpPageBytes(42, 2) ? 1 : 0;
        CRIPPage const* listed = jobs.GetJob(0)->GetPage(0);
        out.listChanged += jobsDeleted || pagesDeleted || changed || listed->GetSepCount() != 2 ||
                                   !listed->GetSep(1)->Selected()
                               ? 1
                               : 0;
        bool said = false;
        for (std::string const& text : expected)
            said = said || (out.words.size() == 2 && out.words[1] == text);
        if (!said)
            out.otherWords = out.words;
        if (done) {
            ++out.taken;
            break;
        }
    }
    return out;
}

SDeleteRuns DeleteMagenta(CRIPFolder& rip, CHangingUpRIP& peer, int runs, std::vector<std::string> const& expected)
{
    return DeleteMagenta(rip, peer.Port(), runs, expected);
}

} // namespace

TEST(RipDeleteHungUpOn, ARIPThatHangsUpUnreadNeverTakesTheDeleteAndNoHeaderOrListChanges)
{
    CScratchFolder scratch;
    CRIPFolder rip(scratch.Posix("PageBuffers"));
    rip.Control().ScanFolders().File("BKWHold.lck", "");

    struct SCase {
        char const* what;
        HangUp form;
        int runs;
    } const cases[] = {
        {"reset at once", HangUp::Reset, 200},
        {"closed at once", HangUp::Close, 200},
        {"shut at once, closed unread", HangUp::HalfClose, 200},
        {"a RIP that reads the job", HangUp::Reads, 1},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.what);
        CHangingUpRIP peer(c.form);
        ASSERT_NE(peer.Port(), 0);
        if (c.form != HangUp::Reads)
            CTCPClient::SetSendHook(&CHangingUpRIP::HoldUntilHungUp, &peer);
        // Not taken, or (a reset before the connection was made) the RIP
        // cannot be found and doing it by hand is declined.
        SDeleteRuns const runs = DeleteMagenta(rip, peer, c.runs,
            {"Error in Deleting Pages/Separations.\rCan't dynamically delete Pages/Separations in RIP.",
                "Error in Deleting Pages/Separations.\rRIP can't be found on the network:\r  '127.0.0.1'\r"
                "Do you want to Delete the Pages/Separations manually?"});
        CTCPClient::SetSendHook(nullptr, nullptr);
        if (c.form == HangUp::Reads) {
            EXPECT_EQ(runs.taken, 1);
            EXPECT_EQ(runs.words.size(), 1u) << ::testing::PrintToString(runs.words);
            EXPECT_TRUE(qvtest::ReadWholeFile(rip.Posix("0000002A.PGB")) == HungUpPageBytes(42, 1))
                << "Cyan does not say one separation";
            EXPECT_EQ(runs.listChanged, 1);
            EXPECT_EQ(peer.Read(0), std::vector<std::string>{kDeleteMagenta});
            EXPECT_TRUE(AllWaitJobs(peer.Read(1), 1)) << ::testing::PrintToString(peer.Read(1));
            continue;
        }
        EXPECT_EQ(runs.taken, 0) << ::testing::PrintToString(runs.words);
        EXPECT_EQ(runs.headerChanged, 0);
        EXPECT_EQ(runs.listChanged, 0);
        EXPECT_TRUE(runs.otherWords.empty()) << ::testing::PrintToString(runs.otherWords);
        EXPECT_TRUE(peer.Read(0).empty()) << "the control port read nothing";
    }
}

// A RIP that ends its side of both connections without reading the request,
// or after reading a part of it, and closes them unread only after the
// request; and one that reads both to their end but never runs the wait job.
// TCP shows the client an orderly end after its bytes were acknowledged; only
// the wait job's answer is missing, and the request is not taken: the
// warning of a wait that failed, no header rewritten, the list as it was.
TEST(RipDeleteUnanswered, ARIPThatNeverAnswersTheWaitJobNeverTakesTheDelete)
{
    CScratchFolder scratch;
    CRIPFolder rip(scratch.Posix("PageBuffers"));
    rip.Control().ScanFolders().File("BKWHold.lck", "");
    std::string const& notTaken = kMagentaNotTaken;
    struct SCase {
        char const* what;
        HangUp form;
        std::string read; // what each port read of each request
    } const cases[] = {
        {"ends its side unread", HangUp::EndsUnread, ""},
        {"ends its side after 8 bytes", HangUp::EndsAfterPart, "save /Hq"},
        {"reads everything, never answers", HangUp::NeverAnswers, ""},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.what);
        CHangingUpRIP peer(c.form);
        ASSERT_NE(peer.Port(), 0);
        int const runs = 5;
        SDeleteRuns const outcome = DeleteMagenta(rip, peer, runs, {notTaken});
        EXPECT_EQ(outcome.taken, 0);
        EXPECT_EQ(outcome.headerChanged, 0);
        EXPECT_EQ(outcome.listChanged, 0);
        EXPECT_EQ(outcome.words.size() == 2 ? outcome.words[1] : "", notTaken)
            << ::testing::PrintToString(outcome.words);
        EXPECT_TRUE(outcome.otherWords.empty()) << ::testing::PrintToString(outcome.otherWords);
        if (c.form == HangUp::NeverAnswers) {
            EXPECT_EQ(peer.Read(0), std::vector<std::string>(runs, kDeleteMagenta));
            EXPECT_TRUE(AllWaitJobs(peer.Read(1), runs)) << ::testing::PrintToString(peer.Read(1));
        } else {
            EXPECT_EQ(peer.Read(0), std::vector<std::string>(runs, c.read));
            EXPECT_EQ(peer.Read(1), std::vector<std::string>(runs, c.read.empty() ? "" : "usertime"));
        }
    }
}

// A RIP that runs the delete and answers the wait job, however it goes about
// it: it closes the control connection only after the client's long wait ran
// out and runs the wait job after that (a RIP busy printing), prints status
// before the answer, or resets the wait connection after it. The RIP had the
// whole delete and answered: it is taken, and the page's other file says one
// separation. Without the answer, or where a reset ended the control
// connection (which a RIP that dropped the job unread sends too), it is not
// taken, nothing changes, and the warning says the RIP may still have done it.
TEST(RipDeleteAnswered, TheWaitJobsAnswerSettlesTheDeleteWhateverComesAroundIt)
{
    CScratchFolder scratch;
    CRIPFolder rip(scratch.Posix("PageBuffers"));
    rip.Control().ScanFolders().File("BKWHold.lck", "");
    std::string const& notTaken = kMagentaNotTaken;
    using qvtest::FakeRIPFault;
    struct SCase {
        char const* what;
        FakeRIPFault control, second;
        int status; // bytes of status before the answer
        bool taken;
    } const cases[] = {
        {"control closed after the long wait", FakeRIPFault::Slow, FakeRIPFault::None, 0, true},
        {"4,090 bytes of status first", FakeRIPFault::None, FakeRIPFault::None, 4090, true},
        {"4,091 bytes of status first (the token across two reads)", FakeRIPFault::None, FakeRIPFault::None, 4091,
            true},
        {"5,000 bytes of status first", FakeRIPFault::None, FakeRIPFault::None, 5000, true},
        {"a reset after the answer", FakeRIPFault::None, FakeRIPFault::AnswerThenReset, 0, true},
        {"control reset once the job was run", FakeRIPFault::RunThenReset, FakeRIPFault::None, 0, false},
        {"control closed after the long wait, no answer", FakeRIPFault::Slow, FakeRIPFault::EmptyAnswer, 0, false},
        {"control reset once the job was run, no answer", FakeRIPFault::RunThenReset, FakeRIPFault::EmptyAnswer, 0,
            false},
        {"5,000 bytes of status, no answer", FakeRIPFault::None, FakeRIPFault::EmptyAnswer, 5000, false},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.what);
        CFakeTicks clock(1000); // moved by the fake past the long wait, else standing
        qvtest::SFakeRIPSetup setup;
        setup.control = c.control;
        setup.second = c.second;
        setup.statusBytes = c.status;
        setup.clock = &clock;
        CFakeRIP fake(setup);
        ASSERT_NE(fake.Port(), 0);
        SDeleteRuns const runs = DeleteMagenta(rip, fake.Port(), 1, {notTaken});
        if (c.control == FakeRIPFault::Slow) {
            EXPECT_GE(clock.Now() - 1000, CTCPClient::kLongCloseTicks) << "the control close ran out";
        }
        auto const connections = fake.Connections();
        ASSERT_EQ(connections.size(), 2u);
        EXPECT_EQ(connections[0].bytes, kDeleteMagenta) << "the RIP had the whole delete";
        EXPECT_EQ(connections[1].port, 1);
        if (c.taken) {
            EXPECT_EQ(runs.taken, 1) << ::testing::PrintToString(runs.words);
            EXPECT_EQ(runs.words.size(), 1u) << "the question alone: " << ::testing::PrintToString(runs.words);
            EXPECT_TRUE(qvtest::ReadWholeFile(rip.Posix("0000002A.PGB")) == HungUpPageBytes(42, 1))
                << "Cyan does not say one separation";
            EXPECT_EQ(runs.listChanged, 1);
        } else {
            EXPECT_EQ(runs.taken, 0);
            EXPECT_EQ(runs.headerChanged, 0);
            EXPECT_EQ(runs.listChanged, 0);
            EXPECT_TRUE(runs.otherWords.empty()) << ::testing::PrintToString(runs.otherWords);
        }
    }
}

// The RIP's delete drops pages from the list as the base's does: a page the
// list holds no file of, beside the separation chosen, is refused before the
// RIP is asked anything.
TEST(RipDeleteBesideUnlistedPages, ADeleteBesideAPageWithoutAFileIsRefusedBeforeTheRIPIsAsked)
{
    CScratchFolder scratch;
    CRIPFolder rip(scratch.Posix("PageBuffers"));
    rip.Control().ScanFolders().File("BKWHold.lck", "");
    rip.File("0000002A.PGB", HungUpPageBytes(42, 2)).File("0000002B.PGB", HungUpPageBytes(43, 2));
    CFakeRIP fake;
    ASSERT_NE(fake.Port(), 0);
    SRIPInput at(rip, fake.Port());
    CRIPConnection& input = at.input;
    CRIPJobManager& jobs = at.jobs;
    CRIPJob job = MakeJob(0x2A, "Job", kScanPathPageBuffers, {MakePage(1, 0), MakePage(2, 0)});
    job.GetPage(0)->InsertSep(0, MakeSep("Cyan", "0000002A.PGB"));
    job.GetPage(0)->InsertSep(1, MakeSep("Magenta", "0000002B.PGB"));
    job.GetPage(0)->SetSeparationCount(2);
    job.GetPage(0)->GetSep(1)->Select();
    job.Select();
    ASSERT_TRUE(jobs.InsertJob(0, job));
    input.SetCurrentJob(0);
    auto const before = rip.Tree().Snapshot();

    CRecordingDialogs dialogs;
    dialogs.SetDefaultAnswer(true);
    bool jobsDeleted = false, pagesDeleted = false, listChanged = false;
    EXPECT_FALSE(jobs.DeleteSelection(&jobsDeleted, &pagesDeleted, &listChanged));
    EXPECT_FALSE(jobsDeleted || pagesDeleted || listChanged);
    EXPECT_EQ(dialogs.Texts(AlertKind_Type::kWarning),
              std::vector<std::string>{"Error in Deleting Pages/Separations.\rThe Job list holds no File of this "
                                       "Page:\r  'Job, Page 2'\rNothing of the Job was deleted."});
    ASSERT_EQ(jobs.GetJobCount(), 1);
    EXPECT_EQ(jobs.GetJob(0)->GetPageCount(), 2);
    EXPECT_EQ(jobs.GetJob(0)->GetPage(0)->GetSepCount(), 2);
    EXPECT_TRUE(fake.Connections().empty()) << "the RIP was asked nothing";
    EXPECT_EQ(rip.Tree().Snapshot(), before);
}

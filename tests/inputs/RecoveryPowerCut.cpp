// A power cut during a recovery, with the data root on a file system of its
// own (/dev/shm here; the model: support/PowerCuts.h): a job cut short is
// recovered, the program goes on to its next write in the folder of records
// (which syncs it), and the disk is cut at each sync of that run; the picture
// is put on the disk and the next start recovers it, itself cut at each of
// its own syncs once more for the first case (two cuts in a row). Each job
// stands whole in one folder, no record or name of ours left: a recovery's
// record goes only once what it did is on disk.
#include "inputs/folders/TransferRecords.h"
#include "inputs/folders/TransferRecovery.h"
#include "platform/FileCalls.h"
#include "platform/FileSystem.h"

#include "support/DecisionRuns.h"
#include "support/PowerCuts.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace qvtest;
using namespace qvtest::decisions;
using namespace qvtest::powercuts;

namespace fs = std::filesystem;

namespace {

// The data root (and with it the folder of records) on /dev/shm while it
// lives (scratch folders made meanwhile lie there too).
class CDataRootApart {
public:
    CDataRootApart() : m_Root("/dev/shm")
    {
        char const* home = std::getenv("QUARRYVIEW_HOME");
        m_Old = home != nullptr ? home : "";
        setenv("QUARRYVIEW_HOME", m_Root.Posix().c_str(), 1);
        transfer_records::RecordsFolder();
    }
    ~CDataRootApart() { setenv("QUARRYVIEW_HOME", m_Old.c_str(), 1); }
    CDataRootApart(CDataRootApart const&) = delete;
    CDataRootApart& operator=(CDataRootApart const&) = delete;

    // Whether it lies on another file system than the folder given.
    bool Apart(std::string const& from) const { return !SameFileSystem(m_Root.Posix(), from); }

private:
    CScratchFolder m_Root;
    std::string m_Old;
};

// The program goes on after a recovery: its next records' writing syncs the
// folder of records, and syncs it again (a cut there finds what the first
// made durable).
void TheProgramGoesOn()
{
    int const fd = open(CTransferRecovery::RecordsFolder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    PlatformSync(fd);
    PlatformSync(fd);
    close(fd);
}

// The call of a clean run after which the first file of job 12 stands at
// its destination (a name ending so).
int FirstArrival(SOperation const& op, FixtureVolume_Type volume, std::string const& destination)
{
    std::unique_ptr<CDecisionInput> fixture;
    Fresh(op, volume, &fixture);
    bool ran = false;
    std::vector<CFileFaults::SCall> const calls = CallsOfRun(op.run, *fixture, &ran);
    EXPECT_TRUE(ran);
    for (size_t i = 0; i < calls.size(); ++i)
        if (calls[i].kind == kFileCallRename && EndsWith(calls[i].path, destination))
            return static_cast<int>(i) + 1;
    return 0;
}

// Recovers in this process, the model following it, then the program goes on.
void RecoverWatched(CDecisionInput& fixture, CPowerCuts* cuts)
{
    fixture.NewManager()->RecoverCutShortTransfers();
    TheProgramGoesOn();
    cuts->Stop();
    ASSERT_GT(cuts->Syncs(), 0u);
}

void CheckWhole(SOperation const& op, CDecisionInput& fixture, Snapshot const& before)
{
    CheckRecovered(op, fixture, before);
    CheckNotes(op, before, fixture.Snapshot(), false);
    EXPECT_EQ(Records(), std::vector<std::string>{}) << "a record outlived its recovery";
}

} // namespace

TEST(RecoveryPowerCut, ACutAtEachSyncOfARecoveryLeavesEveryJobWhole)
{
    struct SCase {
        SOperation op;
        FixtureVolume_Type volume;
        char const* arrival;
        bool twice; // each cut's next start cut at each of its own syncs too
    } const cases[] = {
        {Decide(true), kSameVolume, "/BKWApproved/Brochure 1 C.qvt", true},
        {Decide(false), kSameVolume, "/BKWRejected/Brochure 1 C.qvt", false},
        {Output(kOutputFlat), kOtherVolume, "/Output/Brochure 1 C.qvt", false},
    };
    for (SCase c : cases) {
        c.op.prepare = [](CDecisionInput& f) { f.SelectJob(12); };
        c.op.jobs.resize(1);
        SCOPED_TRACE(c.op.name);
        // The input first, where the tests keep their folders; then the data root apart.
        int const arrival = FirstArrival(c.op, c.volume, c.arrival);
        std::unique_ptr<CDecisionInput> fixture;
        bool const fresh = Fresh(c.op, c.volume, &fixture);
        CDataRootApart root;
        if (!fresh || !root.Apart(fixture->scratch->Posix())) {
            std::printf("skipped here (/dev/shm is the test folder's file system): %s\n", c.op.name.c_str());
            continue;
        }
        ASSERT_GT(arrival, 0);
        Snapshot const before = fixture->Snapshot();
        RunCutAt(c.op, *fixture, arrival + 1);
        ASSERT_EQ(Records().size(), 1u) << "the job was not cut short";
        std::vector<std::string> roots{fixture->scratch->Posix(), CTransferRecovery::RecordsFolder()};
        if (fixture->other != nullptr)
            roots.push_back(fixture->other->Posix());

        CPowerCuts first(roots);
        RecoverWatched(*fixture, &first);
        CheckWhole(c.op, *fixture, before);
        for (size_t k = 0; k < first.Syncs() && !testing::Test::HasFailure(); ++k) {
            SCOPED_TRACE("cut at sync " + std::to_string(k + 1) + " of " + std::to_string(first.Syncs()) + ": " +
                         first.SyncDescribed(k));
            first.PutOnDisk(first.CutAt(k));
            if (!c.twice) {
                RecoverInChild(*fixture, 0);
                CheckWhole(c.op, *fixture, before);
                continue;
            }
            CPowerCuts second(roots);
            RecoverWatched(*fixture, &second);
            CheckWhole(c.op, *fixture, before);
            for (size_t j = 0; j < second.Syncs() && !testing::Test::HasFailure(); ++j) {
                SCOPED_TRACE("then at sync " + std::to_string(j + 1) + " of " + std::to_string(second.Syncs()) +
                             " of the next start: " + second.SyncDescribed(j));
                second.PutOnDisk(second.CutAt(j));
                RecoverInChild(*fixture, 0);
                CheckWhole(c.op, *fixture, before);
            }
        }
        if (testing::Test::HasFailure())
            return;
    }
}

// A rotate's commit cut short with 3 of its 8 results in place: the
// recovery puts the other 5 in place; cut at each of its syncs, the next
// start finds every page rotated and no spare or record left.
TEST(RecoveryPowerCut, ACutAtEachSyncOfACommitsRecoveryLeavesEveryPageRotated)
{
    CScratchFolder folder;
    CDataRootApart root;
    ASSERT_TRUE(folder.Valid());
    if (!root.Apart(folder.Posix()))
        GTEST_SKIP() << "/dev/shm is the test folder's file system";
    long const dead = DeadPid();
    auto field = [](std::string const& value) { return std::to_string(value.size()) + ":" + value + "\n"; };
    std::string text = "QVTRANSFER 2\nH\n";
    for (int p = 1; p <= 8; ++p) {
        std::string const page = "Cards " + std::to_string(p) + ".qvt";
        std::string const spare = "Cards " + std::to_string(p) + "~qvs" + std::to_string(dead) + "-" +
                                  std::to_string(p) + "-" + PlatformHostTag() + "-" + PlatformBootTag() + ".tmp";
        std::string const rotated = "page " + std::to_string(p) + " rotated";
        // The page first, its result after it (made later, as a run makes it).
        std::ofstream(folder.Posix(page), std::ios::binary) << (p <= 3 ? rotated : "page " + std::to_string(p));
        if (p > 3)
            std::ofstream(folder.Posix(spare), std::ios::binary) << rotated;
        text += "P 0000\n" + field("Cards") + field(folder.HFS(spare)) + field(folder.HFS(page)) +
                field(folder.HFS(page)) + field("") + field("") + field("");
    }
    text += "E\nC\n";
    std::string record;
    int fd = -1;
    ASSERT_TRUE(transfer_records::WriteRecord(text, &record, &fd));
    close(fd); // its writer is gone

    auto check = [&]() {
        Snapshot const after = CFolderTree(folder.Posix()).Snapshot();
        Snapshot expected;
        for (int p = 1; p <= 8; ++p)
            expected["Cards " + std::to_string(p) + ".qvt"] = "page " + std::to_string(p) + " rotated";
        EXPECT_EQ(after, expected);
        EXPECT_EQ(Records(), std::vector<std::string>{});
    };
    auto recover = [&]() { CTransferRecovery::RecoverCutShort({folder.HFS()}, nullptr); };
    CPowerCuts cuts({folder.Posix(), CTransferRecovery::RecordsFolder()});
    recover();
    TheProgramGoesOn();
    cuts.Stop();
    check();
    ASSERT_GT(cuts.Syncs(), 0u);
    for (size_t k = 0; k < cuts.Syncs() && !testing::Test::HasFailure(); ++k) {
        SCOPED_TRACE("cut at sync " + std::to_string(k + 1) + " of " + std::to_string(cuts.Syncs()) + ": " +
                     cuts.SyncDescribed(k));
        cuts.PutOnDisk(cuts.CutAt(k));
        pid_t const child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            recover();
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        check();
    }
}

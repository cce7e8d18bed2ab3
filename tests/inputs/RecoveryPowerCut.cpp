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
#include "support/HandRecords.h"
#include "support/PowerCuts.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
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

// A recovery as the next start makes it: in a process of its own.
void RecoverInAChild(std::function<void()> const& recover)
{
    pid_t const child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        recover();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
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
        RecoverInAChild(recover);
        check();
    }
}

namespace {

using qvtest::handrecords::Field;
using qvtest::handrecords::Tail;

// A record a writer that died left, whose recovery edits a file: how it is
// laid down, and what the folder must hold once it is recovered ("" right).
struct SEditingRecovery {
    char const* label;
    char const* edited; // the file the recovery writes into (relative)
    std::function<std::string(CScratchFolder&)> lay;
    std::function<std::string(CScratchFolder&)> check;
    CTransferRecovery::SHeaderEdits edits;
};

std::string Holds(CScratchFolder& folder, std::string const& relative, std::string const& bytes)
{
    std::string const now = ReadAll(folder.Posix(relative));
    return now == bytes ? "" : relative + " holds '" + now + "', not '" + bytes + "'";
}

std::string const kNotesThere = "Approved by Ben\r";
std::string const kJobNotes = "Checked by Anna\r";

// A job approved into BKWApproved, its notes added to the notes there, cut
// before they went aside: put back, the notes there are cut back to their
// recorded length.
SEditingRecovery NotesCutBack()
{
    SEditingRecovery r;
    r.label = "notes cut back to their recorded length";
    r.edited = "BKWApproved/0000000C.txt";
    r.lay = [](CScratchFolder& folder) {
        fs::create_directories(folder.Posix("BKWApproved"));
        long const dead = DeadPid();
        std::ofstream(folder.Posix("Flyer.qvt"), std::ios::binary) << "the page";
        std::ofstream(folder.Posix("0000000C.txt"), std::ios::binary) << kJobNotes;
        std::ofstream(folder.Posix("BKWApproved/0000000C.txt"), std::ios::binary) << kNotesThere + kJobNotes;
        return "QVTRANSFER 2\nJ\n" + Field("Flyer") + Field("Approved") + "F 00\n" + Field(folder.HFS("Flyer.qvt")) +
               Field(folder.HFS("BKWApproved:Flyer~qv" + Tail(dead, 1))) + Field("") +
               Field(folder.HFS("BKWApproved:Flyer.qvt")) + Field(folder.HFS("Flyer~qv" + Tail(dead, 2))) + "T A\n" +
               Field(folder.HFS("0000000C.txt")) + Field("") + Field(folder.HFS("0000000C~qv" + Tail(dead, 3))) +
               Field(folder.HFS("BKWApproved:0000000C.txt")) + Field("") + Field(std::to_string(kNotesThere.size())) +
               "E\n";
    };
    r.check = [](CScratchFolder& folder) {
        std::string wrong = Holds(folder, "BKWApproved/0000000C.txt", kNotesThere);
        if (wrong.empty())
            wrong = Holds(folder, "0000000C.txt", kJobNotes);
        return wrong;
    };
    return r;
}

// A page operation's commit that left a separation count to write into a
// page in place: the recovery writes it through the kind's edit.
SEditingRecovery CountRewritten()
{
    SEditingRecovery r;
    r.label = "a separation count written into a page";
    r.edited = "Cards 1.qvt";
    r.lay = [](CScratchFolder& folder) {
        std::ofstream(folder.Posix("Cards 1.qvt"), std::ios::binary) << "separations 1";
        std::string const page = folder.HFS("Cards 1.qvt");
        return "QVTRANSFER 2\nP 0000\n" + Field("Cards") + Field("") + Field(page) + Field(page) + Field("") +
               Field("") + Field("2") + "E\nC\n";
    };
    r.check = [](CScratchFolder& folder) { return Holds(folder, "Cards 1.qvt", "separations 2"); };
    // The count's last byte, written in place as a kind's header edit is.
    r.edits.separations = [](int fd, int count) {
        char const digit = static_cast<char>('0' + count);
        return pwrite(fd, &digit, 1, 12) == 1;
    };
    return r;
}

} // namespace

// The syncs of what a recovery writes into files, each left out in turn:
// some cut then finds the record gone and the file as it was before the
// recovery (its bytes never reached the disk). With the sync, every cut of
// that recovery ends right.
TEST(RecoveryPowerCut, EachSyncOfWhatARecoveryWritesIntoAFileIsNeeded)
{
    for (SEditingRecovery const& c : {NotesCutBack(), CountRewritten()}) {
        SCOPED_TRACE(c.label);
        for (bool left : {false, true}) {
            SCOPED_TRACE(left ? "its sync left out" : "with its sync");
            CScratchFolder folder;
            CDataRootApart root;
            ASSERT_TRUE(folder.Valid());
            if (!root.Apart(folder.Posix()))
                GTEST_SKIP() << "/dev/shm is the test folder's file system";
            std::string record;
            int fd = -1;
            ASSERT_TRUE(transfer_records::WriteRecord(c.lay(folder), &record, &fd));
            close(fd); // its writer is gone
            std::string const edited = folder.Posix(c.edited);
            auto recover = [&]() { CTransferRecovery::RecoverCutShort({folder.HFS()}, nullptr, c.edits); };
            CPowerCuts cuts({folder.Posix(), CTransferRecovery::RecordsFolder()}, [&](CPowerCuts::SSyncSeen const& sync) {
                return left && !sync.folder && sync.path == edited;
            });
            recover();
            TheProgramGoesOn();
            cuts.Stop();
            EXPECT_EQ(c.check(folder), "") << "the recovery itself";
            EXPECT_EQ(Records(), std::vector<std::string>{});
            EXPECT_EQ(cuts.Dropped(), left ? 1u : 0u);
            std::string wrong;
            for (size_t k = 0; k < cuts.Syncs() && wrong.empty(); ++k)
                for (Disk_Type how : kEveryDisk) {
                    cuts.PutOnDisk(cuts.CutAt(k, how));
                    RecoverInAChild(recover);
                    std::string const now = c.check(folder);
                    if (!now.empty() && wrong.empty())
                        wrong = "a cut at sync " + std::to_string(k + 1) + " (" + cuts.SyncDescribed(k) + ", " +
                                DiskDescribed(how) + "): " + now;
                }
            if (left) {
                EXPECT_NE(wrong, "") << "no cut went wrong without the sync";
            } else {
                EXPECT_EQ(wrong, "");
            }
            std::printf("%s, %s: %s\n", c.label, left ? "sync left out" : "with its sync",
                        wrong.empty() ? "every cut right" : wrong.c_str());
        }
    }
}

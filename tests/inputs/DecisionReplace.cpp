// The job decisions over older files at their destinations, under failing
// disks (the runs and their checks: support/DecisionRuns.h): every decision
// that replaces an older Brochure 1 C and an older Flyer (the operator agreed)
// runs under a single fault and a crash at every step; after every failed
// run the older files are back, byte for byte, exactly once. Then two faults
// at once: the step that fails and the first file call of the undo.
#include "support/DecisionRuns.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace qvtest;
using namespace qvtest::decisions;

namespace {

SOperation OverOlderFiles(SOperation op)
{
    op.name += " over older files";
    op.collideAll = true;
    return op;
}

// (A suite a CTest entry: each act's loop of faults takes minutes under the
// sanitizers, so no two share an entry's time limit.)
TEST(DecisionReplaceSingleFault, Approve) { SingleFaults(OverOlderFiles(Decide(true))); }
TEST(DecisionReplaceSingleFaultReject, Reject) { SingleFaults(OverOlderFiles(Decide(false))); }
TEST(DecisionReplaceSingleFaultBackup, Backup) { SingleFaults(OverOlderFiles(Backup())); }
TEST(DecisionReplaceSingleFaultBackupToAnotherVolume, Backup)
{
    SingleFaults(OverOlderFiles(Backup()), kOtherVolume);
}
TEST(DecisionReplaceSingleFaultOutput, OutputKeepingFolders) { SingleFaults(OverOlderFiles(Output(kOutputKeepFolders))); }
TEST(DecisionReplaceSingleFaultOutputIntoAFolder, OutputIntoAFolder)
{
    SingleFaults(OverOlderFiles(Output(kOutputIntoFolder)));
}
TEST(DecisionReplaceSingleFaultOutputToAnotherVolume, OutputFlat)
{
    SingleFaults(OverOlderFiles(Output(kOutputFlat)), kOtherVolume);
}

// (In groups that CTest runs side by side.)
TEST(DecisionReplaceCrash, Approve) { Crashes(OverOlderFiles(Decide(true))); }
TEST(DecisionReplaceCrash, Reject) { Crashes(OverOlderFiles(Decide(false))); }
TEST(DecisionReplaceCrashBackup, Backup) { Crashes(OverOlderFiles(Backup())); }
TEST(DecisionReplaceCrashBackupToAnotherVolume, Backup) { Crashes(OverOlderFiles(Backup()), kOtherVolume); }
TEST(DecisionReplaceCrashOutput, OutputKeepingFolders) { Crashes(OverOlderFiles(Output(kOutputKeepFolders))); }
TEST(DecisionReplaceCrashOutputToAnotherVolume, OutputFlat)
{
    Crashes(OverOlderFiles(Output(kOutputFlat)), kOtherVolume);
}

// ---- The undo failing too ------------------------------------------------------------------------

// Fails the first file call after the first warning: the undo's.
class CUndoFaultDialogs : public CAnsweringDialogs {
public:
    explicit CUndoFaultDialogs(CFileFaults* faults) : m_Faults(faults) {}
    bool Show(AlertKind_Type kind, char const* text) override
    {
        if (kind == AlertKind_Type::kWarning && !m_Armed) {
            m_Armed = true;
            m_Faults->FailAt(m_Faults->Count() + 1);
        }
        return CAnsweringDialogs::Show(kind, text);
    }

private:
    CFileFaults* m_Faults;
    bool m_Armed = false;
};

std::string ReadFile(std::string const& posix)
{
    std::ifstream in(posix, std::ios::binary);
    if (!in)
        return "(none)";
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void UndoFaults(SOperation op, FixtureVolume_Type volume = kSameVolume)
{
    bool skipped = false;
    int const steps = CleanRun(op, volume, &skipped);
    if (skipped)
        GTEST_SKIP() << "/dev/shm and the test folder are one file system";
    ASSERT_GT(steps, 0);
    int stranded = 0;
    for (int k = 1; k <= steps; ++k) {
        std::unique_ptr<CDecisionInput> fixture;
        Fresh(op, volume, &fixture);
        Snapshot const before = fixture->Snapshot();
        std::string cache;
        ASSERT_TRUE(PlatformHFSToPOSIX(fixture->db.MakeJobCachePath(kTestConnectionName, fixture->connection.ID()),
                                       &cache));
        std::string const cacheBefore = ReadFile(cache);
        std::string log;
        bool twoFolders = false;
        {
            CFileFaults faults;
            for (std::string const& folder : Watched(op, *fixture))
                faults.AlsoUnder(folder);
            // The undo's first move, not the line it adds to the transfer's record.
            faults.Spare("/.qvtransfer~qv");
            CUndoFaultDialogs dialogs(&faults);
            CFakeTicks ticks(1000, 700);
            faults.FailAt(k);
            op.run(*fixture);
            log = faults.Describe();
            for (std::string const& text : dialogs.Texts())
                twoFolders = twoFolders || text.find("The Job is now in two Folders.") != std::string::npos;
        }
        SCOPED_TRACE(op.name + ", fault at " + std::to_string(k) + " and in the undo: " + log);
        Snapshot const after = fixture->Snapshot();
        // Nothing is lost, wherever it is.
        // (An older file goes only with the arrival of its whole job.)
        for (size_t i = 0; i < op.jobs.size(); ++i)
            for (SPlacedFile const& file : op.jobs[i]) {
                EXPECT_GE(Occurrences(after, before.at(file.source)), 1) << file.source << " is lost";
                if (before.count(file.destination))
                    EXPECT_TRUE(Occurrences(after, before.at(file.destination)) >= 1 || Arrived(op, i, before, after))
                        << file.destination << " (older) is lost";
            }
        // Notes go only where their job arrived at a place that keeps none.
        for (auto const& notes : op.notes)
            if (before.count(notes.source) &&
                !(notes.destination.empty() && notes.job >= 0 && Arrived(op, size_t(notes.job), before, after)))
                EXPECT_GE(Occurrences(after, before.at(notes.source)), 1) << notes.source << " is lost";
        // A job left in two folders is not written into the list.
        if (twoFolders) {
            ++stranded;
            EXPECT_EQ(ReadFile(cache), cacheBefore) << "the list was saved";
        }
        if (testing::Test::HasFailure())
            return;
    }
    EXPECT_GT(stranded, 0) << "no undo failed: the runs prove nothing";
}

TEST(DecisionUndoFault, Approve) { UndoFaults(OverOlderFiles(Decide(true))); }
TEST(DecisionUndoFault, Backup) { UndoFaults(OverOlderFiles(Backup())); }
TEST(DecisionUndoFault, OutputToAnotherVolume) { UndoFaults(OverOlderFiles(Output(kOutputFlat)), kOtherVolume); }

} // namespace

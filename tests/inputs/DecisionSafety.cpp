// The job decisions and the edits that touch page files under failing disks
// (the runs and their checks: support/DecisionRuns.h), on the fixture as it
// is; the runs over older files at the destinations lie in DecisionReplace.
#include "support/DecisionRuns.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace qvtest;
using namespace qvtest::decisions;

namespace {

// ---- Single faults ---------------------------------------------------------------------------------

TEST(DecisionSingleFault, DeleteWholeJobs) { SingleFaults(DeleteJobs()); }
TEST(DecisionSingleFault, DeleteAPage) { SingleFaults(DeletePage()); }
TEST(DecisionSingleFault, DeleteASeparation) { SingleFaults(DeleteSeparation()); }
TEST(DecisionSingleFault, Approve) { SingleFaults(Decide(true)); }
TEST(DecisionSingleFault, Reject) { SingleFaults(Decide(false)); }
TEST(DecisionSingleFault, Backup) { SingleFaults(Backup()); }
TEST(DecisionSingleFault, BackupToAnotherVolume) { SingleFaults(Backup(), kOtherVolume); }
TEST(DecisionSingleFault, OutputKeepingFolders) { SingleFaults(Output(kOutputKeepFolders)); }
TEST(DecisionSingleFault, OutputFlat) { SingleFaults(Output(kOutputFlat)); }
TEST(DecisionSingleFault, OutputIntoAFolder) { SingleFaults(Output(kOutputIntoFolder)); }
TEST(DecisionSingleFault, OutputKeepingFoldersToAnotherVolume) { SingleFaults(Output(kOutputKeepFolders), kOtherVolume); }
TEST(DecisionSingleFault, OutputFlatToAnotherVolume) { SingleFaults(Output(kOutputFlat), kOtherVolume); }
TEST(DecisionSingleFault, OutputIntoAFolderOnAnotherVolume) { SingleFaults(Output(kOutputIntoFolder), kOtherVolume); }
TEST(DecisionSingleFault, MoveSep) { SingleFaults(MoveSep()); }
TEST(DecisionSingleFault, RemapPages) { SingleFaults(Remap()); }
TEST(DecisionSingleFault, SetSepColor) { SingleFaults(SepColor()); }

// ---- Crashes ---------------------------------------------------------------------------------------

// A crash at every step, each recovered: the dearest loops of the suite,
// grouped by decision so that CTest runs the groups side by side.
TEST(DecisionCrash, DeleteWholeJobs) { Crashes(DeleteJobs()); }
TEST(DecisionCrash, DeleteAPage) { Crashes(DeletePage()); }
TEST(DecisionCrash, DeleteASeparation) { Crashes(DeleteSeparation()); }
TEST(DecisionCrash, MoveSep) { Crashes(MoveSep()); }
TEST(DecisionCrash, RemapPages) { Crashes(Remap()); }
TEST(DecisionCrash, SetSepColor) { Crashes(SepColor()); }
TEST(DecisionCrashApproveReject, Approve) { Crashes(Decide(true)); }
TEST(DecisionCrashApproveReject, Reject) { Crashes(Decide(false)); }
TEST(DecisionCrashBackup, Backup) { Crashes(Backup()); }
TEST(DecisionCrashBackupToAnotherVolume, Backup) { Crashes(Backup(), kOtherVolume); }
TEST(DecisionCrashOutput, OutputKeepingFolders) { Crashes(Output(kOutputKeepFolders)); }
TEST(DecisionCrashOutput, OutputFlat) { Crashes(Output(kOutputFlat)); }
TEST(DecisionCrashOutput, OutputIntoAFolder) { Crashes(Output(kOutputIntoFolder)); }
// (Copies to another file system, the dearest: a suite each.)
TEST(DecisionCrashOutputKeepingFolders, ToAnotherVolume) { Crashes(Output(kOutputKeepFolders), kOtherVolume); }
TEST(DecisionCrashOutputFlat, ToAnotherVolume) { Crashes(Output(kOutputFlat), kOtherVolume); }
TEST(DecisionCrashOutputIntoAFolder, OnAnotherVolume) { Crashes(Output(kOutputIntoFolder), kOtherVolume); }

// ---- Declined questions ----------------------------------------------------------------------------

TEST(DecisionDeclined, DeleteWholeJobs) { Declines(DeleteJobs()); }
TEST(DecisionDeclined, Approve) { Declines(Decide(true)); }
TEST(DecisionDeclined, Reject) { Declines(Decide(false)); }
TEST(DecisionDeclined, Backup) { Declines(Backup()); }
TEST(DecisionDeclined, OutputKeepingFolders) { Declines(Output(kOutputKeepFolders)); }
TEST(DecisionDeclined, OutputFlat) { Declines(Output(kOutputFlat)); }
TEST(DecisionDeclined, OutputIntoAFolder) { Declines(Output(kOutputIntoFolder)); }
TEST(DecisionDeclined, OutputToAnotherVolume) { Declines(Output(kOutputFlat), kOtherVolume); }

} // namespace


// ---- Temporaries no record names -------------------------------------------------------------------

namespace {

void WriteBytes(std::string const& posix, std::string const& bytes)
{
    std::ofstream(posix, std::ios::binary) << bytes;
}

TEST(TransferRecoverySweep, OrphanTemporariesGoBackGoOrStayReportedOnce)
{
    CDecisionInput fixture;
    fixture.Build();
    std::string const approved = fixture.inputRoot + "/BKWApproved/";
    std::string const dead = std::to_string(DeadPid());
    std::string const live = std::to_string(static_cast<long>(getpid()));
    WriteBytes(approved + "Lost~qv" + dead + "-3.tmp", "page bytes");      // its name is free: back
    WriteBytes(approved + "Empty~qv" + dead + "-4.tmp", "");               // empty: goes
    WriteBytes(approved + "Old~qv" + dead + "-5.tmp", "a second Old");     // Old.qvt stands: stays
    WriteBytes(approved + "Mine~qv" + live + "-6.tmp", "");                // its writer lives: untouched
    WriteBytes(approved + ".Old.qvt.qvcopy-" + dead + "-7-1f", "partial"); // a dead copy's own: goes
    WriteBytes(approved + "Other~qvx-1.tmp", "");                          // not a name of ours
    Snapshot const before = fixture.Snapshot();

    std::vector<std::string> done;
    fixture.NewManager()->RecoverCutShortTransfers(&done);
    Snapshot const after = fixture.Snapshot();
    EXPECT_EQ(after.count("Input/BKWApproved/Lost.qvt") ? after.at("Input/BKWApproved/Lost.qvt") : "", "page bytes");
    EXPECT_FALSE(after.count("Input/BKWApproved/Lost~qv" + dead + "-3.tmp"));
    EXPECT_FALSE(after.count("Input/BKWApproved/Empty~qv" + dead + "-4.tmp"));
    EXPECT_EQ(after.at("Input/BKWApproved/Old~qv" + dead + "-5.tmp"), "a second Old");
    EXPECT_EQ(after.at("Input/BKWApproved/Old.qvt"), before.at("Input/BKWApproved/Old.qvt"));
    EXPECT_TRUE(after.count("Input/BKWApproved/Mine~qv" + live + "-6.tmp"));
    EXPECT_FALSE(after.count("Input/BKWApproved/.Old.qvt.qvcopy-" + dead + "-7-1f"));
    EXPECT_TRUE(after.count("Input/BKWApproved/Other~qvx-1.tmp"));
    auto mentions = [](std::vector<std::string> const& lines, std::string const& what) {
        int n = 0;
        for (std::string const& line : lines)
            n += line.find(what) != std::string::npos ? 1 : 0;
        return n;
    };
    EXPECT_EQ(mentions(done, "Lost.qvt"), 1);
    EXPECT_EQ(mentions(done, "Old~qv" + dead + "-5.tmp"), 1);

    // The one that stays is told of once, not at every scan.
    std::vector<std::string> again;
    fixture.NewManager()->RecoverCutShortTransfers(&again);
    EXPECT_EQ(mentions(again, "Old~qv" + dead + "-5.tmp"), 0);
}

} // namespace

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

// No record of ours names them: whatever their tags say of their writer,
// each stays as it is (never renamed to a name no record gave) and is told
// once.
TEST(TransferRecoverySweep, TemporariesNoRecordNamesStayAndAreToldOnce)
{
    CDecisionInput fixture;
    fixture.Build();
    std::string const approved = fixture.inputRoot + "/BKWApproved/";
    std::string const dead = std::to_string(DeadPid());
    std::string const live = std::to_string(static_cast<long>(getpid()));
    struct SName {
        std::string name, bytes;
        bool ours;
    } const names[] = {
        {"Lost~qv" + dead + "-3.tmp", "page bytes", true},  // its name is free
        {"Empty~qv" + dead + "-4.tmp", "", true},
        {"Old~qv" + dead + "-5.tmp", "a second Old", true}, // Old.qvt stands
        {"Mine~qv" + live + "-6.tmp", "", true},            // its writer lives
        {"Other~qvx-1.tmp", "", false},                     // not a name of ours
    };
    for (SName const& n : names)
        WriteBytes(approved + n.name, n.bytes);
    Snapshot const before = fixture.Snapshot();

    std::vector<std::string> done, again;
    fixture.NewManager()->RecoverCutShortTransfers(&done);
    fixture.NewManager()->RecoverCutShortTransfers(&again);
    EXPECT_EQ(fixture.Snapshot(), before);
    auto mentions = [](std::vector<std::string> const& lines, std::string const& what) {
        int n = 0;
        for (std::string const& line : lines)
            n += line.find(what) != std::string::npos ? 1 : 0;
        return n;
    };
    for (SName const& n : names)
        EXPECT_EQ(
            mentions(done, "stands under a name an earlier version of Quarryview left: '" + approved + n.name + "'"),
            n.ours ? 1 : 0)
            << n.name;
    // A page by its own name where it stands beside its name of ours; none
    // where no page of that name does.
    EXPECT_EQ(mentions(done, "A page of 'Old.qvt' stands under"), 1);
    EXPECT_EQ(mentions(done, "A page stands under a name an earlier version of Quarryview left: '" + approved +
                                 names[0].name + "'"),
              1);
    EXPECT_TRUE(again.empty()) << ::testing::PrintToString(again);
}

} // namespace

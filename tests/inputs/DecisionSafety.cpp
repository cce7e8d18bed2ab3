// The job decisions and the edits that touch page files under failing disks
// (the runs and their checks: support/DecisionRuns.h), on the fixture as it
// is; the runs over older files at the destinations lie in DecisionReplace.
#include "support/DecisionRuns.h"

#include <gtest/gtest.h>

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

TEST(DecisionCrash, DeleteWholeJobs) { Crashes(DeleteJobs()); }
TEST(DecisionCrash, DeleteAPage) { Crashes(DeletePage()); }
TEST(DecisionCrash, DeleteASeparation) { Crashes(DeleteSeparation()); }
TEST(DecisionCrash, Approve) { Crashes(Decide(true)); }
TEST(DecisionCrash, Reject) { Crashes(Decide(false)); }
TEST(DecisionCrash, Backup) { Crashes(Backup()); }
TEST(DecisionCrash, BackupToAnotherVolume) { Crashes(Backup(), kOtherVolume); }
TEST(DecisionCrash, OutputKeepingFolders) { Crashes(Output(kOutputKeepFolders)); }
TEST(DecisionCrash, OutputFlat) { Crashes(Output(kOutputFlat)); }
TEST(DecisionCrash, OutputIntoAFolder) { Crashes(Output(kOutputIntoFolder)); }
TEST(DecisionCrash, OutputKeepingFoldersToAnotherVolume) { Crashes(Output(kOutputKeepFolders), kOtherVolume); }
TEST(DecisionCrash, OutputFlatToAnotherVolume) { Crashes(Output(kOutputFlat), kOtherVolume); }
TEST(DecisionCrash, OutputIntoAFolderOnAnotherVolume) { Crashes(Output(kOutputIntoFolder), kOtherVolume); }
TEST(DecisionCrash, MoveSep) { Crashes(MoveSep()); }
TEST(DecisionCrash, RemapPages) { Crashes(Remap()); }
TEST(DecisionCrash, SetSepColor) { Crashes(SepColor()); }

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


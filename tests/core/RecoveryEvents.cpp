// What the recovery of jobs cut short leaves in the core's event log: each
// line typed as the decision it put right, and a folder of records that is
// refused said once, in the log and on standard error alike.
#include "core/Quarryview.h"

#include "database/EventLog.h"
#include "inputs/folders/TransferRecovery.h"

#include "support/FilesTestSupport.h"
#include "support/RecordingCore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace {

// The last event's type as the log shows it, and its details.
std::pair<std::string, std::string> LastEvent(CEventLogManager const* log)
{
    if (log->NumberEventLogs() == 0)
        return {};
    CEventLog const* event = log->GetEventLog(log->NumberEventLogs() - 1);
    return {EventTypeName(event->GetEventType()), event->GetDetails()};
}

} // namespace

TEST(RecoveryEvents, EachLineIsTypedAsTheDecisionItPutRight)
{
    qvtest::CRecordingCore core;
    ASSERT_TRUE(core.Init());
    struct SCase {
        char const* decision;
        char const* type;
    } const cases[] = {
        {"Approved", "Output Job"},
        {"Output", "Output Job"},
        {"Backup", "Output Job"},
        {"Moved", "Output Job"}, // into the RIP's page-buffer folder: the RIP kind's output
        {"Rejected", "Deleted Job"},
        {"Deleted", "Deleted Job"},
        {"Page Operation", "Job Recovery"},
        {"", "Job Recovery"}, // a line that puts no decision right
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.decision);
        CTransferRecovery::LogRecovery(c.decision, "A line");
        std::string const details = *c.decision == 0 ? "A line" : std::string(c.decision) + " - A line";
        EXPECT_EQ(LastEvent(core.EventLogManager()), std::make_pair(std::string(c.type), details));
    }
}

// Refused, the folder of records is told once while it stays refused, with
// the same words in the event log and on standard error; mended and refused
// again, it is told again.
TEST(RecoveryEvents, ARefusedFolderOfRecordsIsToldOnceInTheLogAndOnStandardError)
{
    qvtest::CRecordingCore core;
    ASSERT_TRUE(core.Init());
    qvtest::CScratchFolder input;
    std::string const records = CTransferRecovery::RecordsFolder();
    std::string const shown = records; // as the data root was given
    std::string const words =
        "Jobs cut short cannot be recovered. Other Users may write in the Folder of Records: '" + shown + "'";
    CEventLogManager const* log = core.EventLogManager();
    // Whatever an earlier test left refused is mended first.
    ASSERT_EQ(chmod(records.c_str(), 0700), 0);
    CTransferRecovery::RecoverCutShort({input.HFS()}, nullptr);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "refused" : "mended, then refused again");
        ASSERT_EQ(chmod(records.c_str(), 0777), 0);
        int const before = log->NumberEventLogs();
        testing::internal::CaptureStderr();
        CTransferRecovery::RecoverCutShort({input.HFS()}, nullptr);
        CTransferRecovery::RecoverCutShort({input.HFS()}, nullptr);
        std::string const said = testing::internal::GetCapturedStderr();
        ASSERT_EQ(log->NumberEventLogs(), before + 1);
        EXPECT_EQ(LastEvent(log), std::make_pair(std::string("Job Recovery"), words));
        EXPECT_EQ(said, words + "\n");
        ASSERT_EQ(chmod(records.c_str(), 0700), 0);
        CTransferRecovery::RecoverCutShort({input.HFS()}, nullptr);
        EXPECT_EQ(log->NumberEventLogs(), before + 1) << "a folder of records accepted says nothing";
    }
}

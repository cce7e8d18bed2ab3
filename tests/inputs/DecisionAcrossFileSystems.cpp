// A decision that moves or copies pages to another file system, cut short at
// every file call: every name of ours standing in the folders at that moment
// is one the record names (the source set aside under its back name, the
// copy under its temporary: never a hidden name no record knows), and once
// the next start has put the job right each page is there once.
#include "inputs/folders/TransferRecords.h"
#include "inputs/folders/TransferRecovery.h"

#include "support/DecisionRuns.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

using namespace qvtest;
using namespace qvtest::decisions;

namespace {

// The last names of every path the records in the folder of records name.
std::set<std::string> RecordedNames()
{
    std::set<std::string> names;
    std::error_code ec;
    for (auto const& entry : std::filesystem::directory_iterator(CTransferRecovery::RecordsFolder(), ec)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        transfer_records::ForEachField(text.str(), [&](std::string_view field) {
            size_t const colon = field.find_last_of(':');
            names.insert(std::string(colon == std::string_view::npos ? field : field.substr(colon + 1)));
        });
    }
    return names;
}

void CutAtEveryCall(SOperation const& op)
{
    bool skipped = false;
    int const steps = CleanRun(op, kOtherVolume, &skipped);
    if (skipped)
        GTEST_SKIP() << "/dev/shm and the test folder are one file system";
    ASSERT_GT(steps, 0);
    for (int k = 1; k <= steps; ++k) {
        std::unique_ptr<CDecisionInput> fixture;
        Fresh(op, kOtherVolume, &fixture);
        ASSERT_TRUE(fixture->CrossesVolumes());
        Snapshot const before = fixture->Snapshot();
        std::string const log = RunCutAt(op, *fixture, k);
        SCOPED_TRACE(op.name + ", cut at " + log);
        std::set<std::string> const recorded = RecordedNames();
        for (auto const& [path, bytes] : fixture->Snapshot()) {
            if (before.count(path))
                continue;
            std::string const name = path.substr(path.rfind('/') + 1);
            EXPECT_EQ(name.find(".qvaside-"), std::string::npos) << path << ": a name no record knows";
            EXPECT_EQ(name.find(".qvcopy-"), std::string::npos) << path << ": a name no record knows";
            if (name.find("~qv") != std::string::npos)
                EXPECT_TRUE(recorded.count(name)) << path << ": a name no record knows";
        }
        RecoverInChild(*fixture, 0);
        CheckRecovered(op, *fixture, before);
        if (testing::Test::HasFailure())
            return;
    }
}

TEST(DecisionAcrossFileSystems, AnOutputCutAtEveryCallLeavesOnlyRecordedNamesAndOneCopyOfEachPage)
{
    CutAtEveryCall(Output(kOutputFlat));
}

TEST(DecisionAcrossFileSystems, ABackupCutAtEveryCallLeavesOnlyRecordedNamesAndOneCopyOfEachPage)
{
    CutAtEveryCall(Backup());
}

} // namespace

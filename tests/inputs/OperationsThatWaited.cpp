// A page operation or a Modify whose list was made before another
// workstation acted on the job, and which waited for the job's lock while
// the other held it: the other approved, rejected or deleted the job,
// replaced the page the operator chose (a new file under its name, or its
// bytes rewritten in place), or was cut short with its record left holding
// the job. The one that waited takes the lock, looks at the job as it then
// stands, changes nothing, says what changed under its act's own first
// line, and leaves no notes file of its lock behind.
#include "support/DecisionFixture.h"
#include "support/DecisionRuns.h"
#include "support/OtherWorkstation.h"
#include "support/PageOperationRuns.h"

#include "inputs/folders/TransferRecovery.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace qvtest;

namespace {

// The warnings shown, one line each (carriage returns as " | ").
std::string Warnings(CRecordingDialogs const& dialogs)
{
    std::string all;
    for (std::string text : dialogs.Texts(AlertKind_Type::kWarning)) {
        for (size_t at; (at = text.find('\r')) != std::string::npos;)
            text.replace(at, 1, " | ");
        all += text + "\n";
    }
    return all;
}

std::string Lines(std::string text)
{
    for (size_t at; (at = text.find('\r')) != std::string::npos;)
        text.replace(at, 1, " | ");
    return text;
}

struct SOurAct {
    SOperationCase run;
    char const* first;
};

std::vector<SOurAct> OurActs()
{
    SOperationCase rotate{"rotate beside its source", kOperationTypeRotate, {"Brochure 1 C.qvt"}};
    rotate.newNames = {"Brochure 1 C r.qvt"};
    SOperationCase clean{"clean over its source", kOperationTypeClean, {"Brochure 1 C.qvt"}};
    clean.replace = true;
    SOperationCase merge{"merge under a new name, the sources dropped", kOperationTypeMerge,
                         {"Brochure 1 C.qvt", "Brochure 1 M.qvt"}};
    merge.drop = true;
    merge.newNames = {"Merged.qvt"};
    SOperationCase crop{"crop under a new name", kOperationTypeCrop, {"Brochure 1 C.qvt"}};
    crop.newNames = {"Brochure 1 C c.qvt"};
    // (An ink of the old one's length: the test kind rewrites its header in place.)
    SOperationCase modify{"modify: a new ink in place", kModify, {"Brochure 1 C.qvt"}};
    modify.replace = true;
    modify.color = "Gold";
    return {{rotate, "Error in Creating Separation:"},
            {clean, "Error in Creating Separation:"},
            {merge, "Error in Creating Separation:"},
            {crop, "Error in Creating Separation:"},
            {modify, "Error in Modifying Separation:"}};
}

} // namespace

TEST(OperationsThatWaited, WhatTheOtherWorkstationDidMeanwhileIsToldAndNothingChanges)
{
    for (SOtherAct const& other : OthersOnJob12()) {
        auto const expected = AfterTheOtherAlone(other);
        for (SOurAct const& ours : OurActs()) {
            SCOPED_TRACE(std::string(ours.run.name) + ", while another " + other.name);
            CDecisionInput fixture;
            fixture.Build();
            CAnsweringDialogs dialogs;
            ASSERT_TRUE(fixture.Refresh());
            SelectFiles(fixture, ours.run);
            bool const done =
                WhileAnotherHoldsJob12(fixture, other, [&] { return RunOperationCase(fixture, ours.run); });
            if (HasFatalFailure())
                return;

            EXPECT_FALSE(done) << "a success that changed nothing";
            EXPECT_EQ(Warnings(dialogs), Lines(std::string(ours.first) + "\r" + other.words(fixture)) + "\n");
            auto const after = SnapshotOf(fixture);
            EXPECT_TRUE(after == expected) << decisions::Difference(expected, after);
            if (!other.cut) {
                EXPECT_EQ(RecordsNaming(fixture.scratch->HFS()), std::vector<std::string>{});
            }
        }
    }
}

// The list is old and nobody holds the job: another workstation approved
// it, or replaced the page chosen, before this one's act began. The lock is
// free at once; what stands is looked at all the same (the page by the file
// the list knows: a new file under its name is not the page chosen).
TEST(OperationsThatWaited, AStaleListIsToldWhatChangedSinceAndNothingChanges)
{
    struct SSince {
        char const* name;
        std::function<void(CDecisionInput&)> act;
        std::string words;
    } const since[] = {
        {"approved it",
         [](CDecisionInput& f) {
             f.Refresh();
             f.SelectJob(12);
             bool changed = false;
             ASSERT_TRUE(f.jobs->ApproveJob(&changed));
         },
         DecidedElsewhere()},
        {"replaced its first page",
         [](CDecisionInput& f) {
             WriteNewCyanPage(f, "Brochure 1 C.new");
             std::filesystem::rename(f.inputRoot + "/Brochure 1 C.new", f.inputRoot + "/Brochure 1 C.qvt");
         },
         ChangedMeanwhile()},
    };
    for (SSince const& other : since)
        for (SOurAct const& ours : OurActs()) {
            SCOPED_TRACE(std::string(ours.run.name) + ", another " + other.name + " since the list was made");
            CDecisionInput fixture;
            fixture.Build();
            CAnsweringDialogs dialogs;
            ASSERT_TRUE(fixture.Refresh());
            std::unique_ptr<CTestJobManager> stale = std::move(fixture.jobs);
            other.act(fixture);
            if (HasFatalFailure())
                return;
            auto const expected = SnapshotOf(fixture);
            fixture.jobs = std::move(stale);
            SelectFiles(fixture, ours.run);
            dialogs.Clear();

            EXPECT_FALSE(RunOperationCase(fixture, ours.run));
            EXPECT_EQ(Warnings(dialogs), Lines(std::string(ours.first) + "\r" + other.words) + "\n");
            auto const after = SnapshotOf(fixture);
            EXPECT_TRUE(after == expected) << decisions::Difference(expected, after);
        }
}

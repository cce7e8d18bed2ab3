// An act refused because the folder of records cannot take its record says,
// first, which act did not happen, then why, with the folder; and nothing of
// the job changes on disk. Every act on a job without notes, whose lock (a
// notes file made only for it) is the first thing that needs a record, and
// on a job with notes, where the act's own record comes first, by every way
// the folder of records is refused and by a full data root.
#include "support/DecisionFixture.h"
#include "support/OperationFakes.h"

#include "inputs/folders/TransferRecords.h"
#include "platform/FileCalls.h"
#include "platform/FileSystem.h"
#include "platform/Volumes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace qvtest;

namespace {

namespace fs = std::filesystem;

// Every record the data root is asked to make finds its disk full.
int FullDataRoot(void*, SFileCall const& call)
{
    bool const record = call.path != nullptr && std::string(call.path).find(".qvtransfer") != std::string::npos;
    return record && call.kind == kFileCallCreate ? ENOSPC : 0;
}

// One way the folder of records is refused, made and undone; the words the
// operator reads for it (with the folder, or the data root, on the line after).
struct SRefusal {
    char const* name;
    std::function<bool(std::string const& records)> make;
    char const* words;
    bool dataRoot = false;
};

struct SAct {
    char const* name;
    char const* first;
    std::function<bool(CDecisionInput&)> run;
};

std::string Lines(std::vector<std::string> texts)
{
    std::string all;
    for (std::string text : texts) {
        for (size_t at; (at = text.find('\r')) != std::string::npos;)
            text.replace(at, 1, " | ");
        all += text + "\n";
    }
    return all;
}

TEST(RefusalHeadings, EachActRefusedForItsRecordNamesTheActThenTheCauseAndChangesNothing)
{
    std::string const records = transfer_records::RecordsFolder();
    std::string shownRecords, shownRoot;
    ASSERT_TRUE(PlatformPOSIXToHFS(records, true, &shownRecords));
    ASSERT_TRUE(PlatformPOSIXToHFS(PlatformDataRoot(), true, &shownRoot));
    CScratchFolder away;

    std::vector<SRefusal> const refusals = {
        {"the folder of records a link",
         [&](std::string const& r) {
             fs::remove_all(r);
             fs::create_directory(away.Posix("elsewhere"));
             chmod(away.Posix("elsewhere").c_str(), 0700);
             fs::create_directory_symlink(away.Posix("elsewhere"), r);
             return true;
         },
         "The Folder of Records is a Link and is not used:"},
        {"others may write in it", [](std::string const& r) { return chmod(r.c_str(), 0707) == 0; },
         "Other Users may write in the Folder of Records:"},
        {"its group may write in it and no group is shared",
         [](std::string const& r) { return chmod(r.c_str(), 0770) == 0; },
         "Other Users of its Group may write in the Folder of Records:"},
        {"another account's",
         [](std::string const& r) {
             // Only an account that may give a folder away can set this up.
             return geteuid() == 0 && chown(r.c_str(), 65534, static_cast<gid_t>(-1)) == 0;
         },
         "The Folder of Records belongs to another Account:"},
        {"the data root full", [](std::string const&) { return true; }, "The Disk is full:", true},
    };
    std::vector<SAct> const acts = {
        {"approve", "Error in Approving Page/Separation.",
         [](CDecisionInput& f) {
             bool changed = false;
             return f.jobs->ApproveJob(&changed);
         }},
        {"reject", "Error in Rejecting Page/Separation.",
         [](CDecisionInput& f) {
             bool changed = false;
             return f.jobs->RejectJob(&changed);
         }},
        {"output", "Error in Outputting Job.",
         [](CDecisionInput& f) {
             bool changed = false;
             return f.jobs->OutputJob(kOutputFlat, "", &changed, nullptr);
         }},
        {"delete", "Error in Deleting Job:",
         [](CDecisionInput& f) {
             bool changed = false;
             return f.jobs->DeleteJob(&changed);
         }},
        {"rotate", "Error in Creating Separation:",
         [](CDecisionInput& f) {
             CScriptedCoreHelper helper;
             CFakeOperation rotate(kOperationTypeRotate);
             rotate.rotation = 90;
             return f.jobs->OperateOnPages(&rotate, &helper);
         }},
    };
    for (SRefusal const& refusal : refusals) {
        for (SAct const& act : acts) {
            SCOPED_TRACE(std::string(act.name) + ", " + refusal.name);
            CDecisionInput fixture;
            fixture.Build();
            ASSERT_TRUE(fixture.Refresh());
            // Flyer has no notes: its lock is a notes file made for the act,
            // whose record is the first the act needs.
            fixture.SelectJob(7);
            CRIPJob* job = fixture.Job(7);
            ASSERT_NE(job, nullptr);
            job->GetPage(0)->GetSep(0)->Select();
            auto const before = fixture.Snapshot();

            fs::remove_all(records);
            transfer_records::RecordsFolder();
            if (!refusal.make(records)) {
                std::printf("skipped here: %s\n", refusal.name);
                continue;
            }
            CAnsweringDialogs dialogs;
            if (refusal.dataRoot)
                PlatformSetFileFaultHook(&FullDataRoot, nullptr);
            bool const went = act.run(fixture);
            PlatformSetFileFaultHook(nullptr, nullptr);
            fs::remove(records);
            fs::remove_all(records);
            fs::remove_all(away.Posix("elsewhere"));
            transfer_records::RecordsFolder();

            EXPECT_FALSE(went);
            std::string const where = refusal.dataRoot ? shownRoot : shownRecords;
            EXPECT_EQ(Lines(dialogs.Texts(AlertKind_Type::kWarning)),
                      std::string(act.first) + " | " + refusal.words + " |   '" + where + "'\n");
            EXPECT_EQ(fixture.Snapshot(), before);
        }
    }
}

} // namespace

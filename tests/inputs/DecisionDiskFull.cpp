// A decision that meets a full disk says so, naming the folder whose disk is
// full, and puts the job back whole; a job the space check finds too large
// is asked about once, and goes when the operator says Yes; an act whose
// record cannot be written says which act did not happen, then why.
#include "support/DecisionFixture.h"
#include "support/OperationFakes.h"

#include "inputs/folders/TransferRecords.h"
#include "platform/FileCalls.h"
#include "platform/FileSystem.h"
#include "platform/Volumes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace qvtest;

namespace {

// Fails the first call of one kind (whose path holds a fragment, when given)
// with an errno value, as a disk out of room does; every other call runs.
struct SFullDisk {
    FileCall_Type kind;
    std::string fragment;
    int error;
    bool failed = false;

    static int Hook(void* context, SFileCall const& call)
    {
        auto* disk = static_cast<SFullDisk*>(context);
        if (disk->failed || call.kind != disk->kind)
            return 0;
        if (!disk->fragment.empty() && (call.path == nullptr || std::string(call.path).find(disk->fragment) ==
                                                                     std::string::npos))
            return 0;
        disk->failed = true;
        return disk->error;
    }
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

TEST(DecisionDiskFull, TheWarningSaysTheDiskIsFullNamingTheFolderAndTheJobStaysWhole)
{
    enum Decision_Type { kApprove, kOutput };
    struct SCase {
        char const* name;
        Decision_Type decision;
        FileCall_Type kind;
        char const* fragment;
        int error;
        char const* first;
        char const* folder; // "input", "approved" or "output"
    } const cases[] = {
        // Output to another file system: the copy runs out of bytes, of
        // inodes (its temporary cannot be made) or of the user's quota.
        {"copy, no space", kOutput, kFileCallCopyChunk, "", ENOSPC, "Error in Outputting Page/Separation.", "output"},
        {"temporary, no inode", kOutput, kFileCallCreate, "/Output/", ENOSPC, "Error in Outputting Page/Separation.",
         "output"},
        {"copy, quota", kOutput, kFileCallCopyChunk, "", EDQUOT, "Error in Outputting Page/Separation.", "output"},
        // Approve on a full data root: the job's record cannot be written
        // (the data root is named, not the input, which has room); or a
        // move into the approved folder needs room it has not.
        {"record", kApprove, kFileCallCreate, ".qvtransfer", ENOSPC, "Error in Approving Page/Separation.",
         "data root"},
        {"move", kApprove, kFileCallRename, "/BKWApproved/", ENOSPC, "Error in Approving Page/Separation.",
         "approved"},
    };
    for (SCase const& test : cases) {
        SCOPED_TRACE(test.name);
        CDecisionInput fixture(test.decision == kOutput ? kOtherVolume : kSameVolume);
        fixture.Build();
        ASSERT_TRUE(test.decision != kOutput || fixture.CrossesVolumes());
        CAnsweringDialogs dialogs;
        fixture.Refresh();
        fixture.SelectJob(12);
        auto const before = fixture.Snapshot();
        SFullDisk disk{test.kind, test.fragment, test.error};
        PlatformSetFileFaultHook(&SFullDisk::Hook, &disk);
        bool changed = false;
        bool const ok = test.decision == kOutput ? fixture.jobs->OutputJob(0, "", &changed, nullptr)
                                                 : fixture.jobs->ApproveJob(&changed);
        PlatformSetFileFaultHook(nullptr, nullptr);
        EXPECT_TRUE(disk.failed);
        EXPECT_FALSE(ok);
        // Named as the operator gave it.
        std::string folder = fixture.inputRoot + "/";
        if (std::string(test.folder) == "approved")
            folder += "BKWApproved/";
        else if (std::string(test.folder) == "output")
            folder = fixture.outputRoot + "/";
        else if (std::string(test.folder) == "data root")
            folder = PlatformDataRoot();
        EXPECT_EQ(Lines(dialogs.Texts(AlertKind_Type::kWarning)),
                  std::string(test.first) + " | The Disk is full: |   '" + folder + "'\n");
        EXPECT_EQ(fixture.Snapshot(), before);
    }
}

// Reports a volume with 1,000 bytes free wherever it is asked: every job is
// too large for it, though the disk has all the room it needs.
class CTightJobManager : public CTestJobManager {
public:
    using CTestJobManager::CTestJobManager;
    long long FolderFreeSpace(std::string const&) const override { return 1000; }
};

TEST(DecisionDiskFull, AJobTooLargeForTheSpaceCheckIsAskedOnceAndGoesOnYes)
{
    enum Decision_Type { kOutput, kBackup };
    for (Decision_Type decision : {kOutput, kBackup}) {
        SCOPED_TRACE(decision == kOutput ? "output" : "backup");
        CDecisionInput fixture(kOtherVolume);
        fixture.Build();
        CAnsweringDialogs dialogs;
        fixture.jobs = std::make_unique<CTightJobManager>(&fixture.cache);
        fixture.jobs->SetContext(&fixture.db, &fixture.connection, nullptr, nullptr, nullptr, kSortByJobNumber);
        ASSERT_TRUE(fixture.jobs->Refresh(nullptr, false, false));
        for (int j = 0; j < fixture.jobs->GetJobCount(); ++j)
            CDecisionInput::Deselect(fixture.jobs->GetJob(j));
        fixture.SelectJob(12);
        bool changed = false;
        bool const ok = decision == kOutput ? fixture.jobs->OutputJob(kOutputKeepFolders, "", &changed, nullptr)
                                            : fixture.jobs->BackupJob(nullptr);
        EXPECT_TRUE(ok);
        int tooLarge = 0;
        for (std::string const& text : dialogs.Texts(AlertKind_Type::kYesNo))
            tooLarge += text.find("too large") != std::string::npos ? 1 : 0;
        EXPECT_EQ(tooLarge, 1) << Lines(dialogs.Texts());
        // Its three files went.
        auto const after = fixture.Snapshot();
        char const* where = decision == kOutput ? "Output/" : "Backup/";
        for (char const* name : {"Brochure 1 C.qvt", "Brochure 1 M.qvt", "Proof/Brochure 2 K.qvt"})
            EXPECT_EQ(after.count(where + std::string(name)), 1u) << name;
        EXPECT_EQ(after.count("Input/Brochure 1 C.qvt"), decision == kOutput ? 0u : 1u);
    }
}

} // namespace

// An act refused because the folder of records cannot take its record says,
// first, which act did not happen, then why, with the folder; and nothing of
// the job changes on disk. Every act on a job without notes, whose lock (a
// notes file made only for it) is the first thing that needs a record, by
// every way the folder of records is refused and by a full data root.
namespace {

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

} // namespace

TEST(DecisionDiskFull, EachActRefusedForItsRecordNamesTheActThenTheCauseAndChangesNothing)
{
    std::string const records = transfer_records::RecordsFolder();
    // As they were given: the data root's POSIX path and its folder of records.
    std::string const shownRecords = records, shownRoot = PlatformDataRoot();
    CScratchFolder away;
    namespace fs = std::filesystem;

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
            SFullDisk disk{kFileCallCreate, ".qvtransfer", ENOSPC};
            if (refusal.dataRoot)
                PlatformSetFileFaultHook(&SFullDisk::Hook, &disk);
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

// An input whose disk is out of room (bytes, inodes or the user's quota), or
// whose folder is closed to the user: the job notes, approve and rotate say
// so at once, naming the folder, and nothing on disk changes. A notes file
// that cannot be made is no other user's: the question whether to wait for
// one never comes.
#include "inputs/JobManager.h"
#include "inputs/folders/TransferRecovery.h"

#include "foundation/FileIO.h"
#include "operations/RotateManager.h"
#include "platform/FileCalls.h"
#include "support/DecisionFixture.h"
#include "support/OperationFakes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <unistd.h>
#include <vector>

using namespace qvtest;

namespace {

// Fails every call of one kind whose path holds a fragment (a call without
// a path, a write, matches any fragment) with an errno value, as a disk out
// of room keeps doing; every other call runs. The folder of records, where
// a record is written before anything is made, lies on a disk with room.
// Whether a descriptor is a record's, in the data root's folder of records.
bool InRecords(int fd)
{
    char target[4096];
    ssize_t const n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
    std::string const records = CTransferRecovery::RecordsFolder() + "/";
    return n > 0 && std::string(target, static_cast<size_t>(n)).compare(0, records.size(), records) == 0;
}

struct SFullDisk {
    FileCall_Type kind;
    std::string fragment;
    int error;
    int failed = 0;

    static int Hook(void* context, SFileCall const& call)
    {
        auto* disk = static_cast<SFullDisk*>(context);
        if (call.kind != disk->kind)
            return 0;
        if (call.path != nullptr && std::string(call.path).find(disk->fragment) == std::string::npos)
            return 0;
        if (call.path == nullptr && call.fd >= 0 && InRecords(call.fd))
            return 0;
        ++disk->failed;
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

TEST(FullDiskMessages, NotesApproveAndRotateNameTheFullDiskOrTheClosedFolderAtOnce)
{
    enum Action_Type { kNotes, kApprove, kRotate };
    struct SCase {
        char const* name;
        Action_Type action;
        int job;              // 12 has notes on disk, 5 and 7 have none
        FileCall_Type kind;
        char const* fragment; // of the path of the call that fails
        int error;
        char const* warning;  // its lines, the folder (the input's) last
    } const cases[] = {
        // The notes file, which is also the job's lock, cannot be made (it is
        // made under a name of ours beside its own, "0000000N~qv...").
        {"notes, no inode", kNotes, 7, kFileCallCreate, "/Input/0000000", ENOSPC,
         "Could not Create the Job Notes. | The Disk is full: |   "},
        {"notes, quota", kNotes, 7, kFileCallCreate, "/Input/0000000", EDQUOT,
         "Could not Create the Job Notes. | The Disk is full: |   "},
        {"notes, folder closed", kNotes, 7, kFileCallCreate, "/Input/0000000", EACCES,
         "Could not Create the Job Notes. | No permission to write in the Folder: |   "},
        {"notes, read-only file system", kNotes, 7, kFileCallCreate, "/Input/0000000", EROFS,
         "Could not Create the Job Notes. | No permission to write in the Folder: |   "},
        {"approve, no inode for the notes", kApprove, 7, kFileCallCreate, "/Input/0000000", ENOSPC,
         "Could not Create the Job Notes. | The Disk is full: |   "},
        {"rotate, no inode for the notes", kRotate, 5, kFileCallCreate, "/Input/0000000", ENOSPC,
         "Could not Create the Job Notes. | The Disk is full: |   "},
        // The notes are there: the result's file cannot be made, or written.
        {"rotate, no inode for the result", kRotate, 12, kFileCallCreate, "/Input/", ENOSPC,
         "Error Rotating Separation(s) | The Disk is full: |   "},
        {"rotate, no room for the result's bytes", kRotate, 12, kFileCallWrite, "", ENOSPC,
         "Error Rotating Separation(s) | The Disk is full: |   "},
        {"rotate, quota on the result's bytes", kRotate, 12, kFileCallWrite, "", EDQUOT,
         "Error Rotating Separation(s) | The Disk is full: |   "},
    };
    for (SCase const& test : cases) {
        SCOPED_TRACE(test.name);
        CDecisionInput fixture(kSameVolume);
        fixture.Build();
        CAnsweringDialogs dialogs;
        ASSERT_TRUE(fixture.Refresh());
        CRIPJob* job = fixture.Job(test.job);
        ASSERT_NE(job, nullptr);
        job->Select();
        job->GetPage(0)->GetSep(0)->Select();
        auto const before = fixture.Snapshot();

        SFullDisk disk{test.kind, test.fragment, test.error};
        auto const started = std::chrono::steady_clock::now();
        PlatformSetFileFaultHook(&SFullDisk::Hook, &disk);
        bool ok = true;
        if (test.action == kNotes) {
            CFileIO notes;
            ok = fixture.jobs->OpenJobNotes(job, &notes);
        } else if (test.action == kApprove) {
            bool changed = false;
            ok = fixture.jobs->ApproveJob(&changed);
        } else {
            CScriptedCoreHelper helper;
            CRotateManager rotate;
            ok = fixture.jobs->OperateOnPages(&rotate, &helper);
        }
        PlatformSetFileFaultHook(nullptr, nullptr);
        double const seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

        EXPECT_GT(disk.failed, 0);
        EXPECT_FALSE(ok);
        EXPECT_EQ(Lines(dialogs.Texts(AlertKind_Type::kWarning)),
                  test.warning + ("'" + fixture.inputRoot + "/'\n"));
        // Said at once: nobody is asked to wait for another user.
        EXPECT_EQ(Lines(dialogs.Texts(AlertKind_Type::kYesNo)).find("re-try"), std::string::npos);
        EXPECT_LT(seconds, 5.0);
        EXPECT_EQ(fixture.Snapshot(), before);
    }
}

} // namespace

// The fault hook of the disk-changing file calls, through the operations that
// use them: a failed call changes nothing on disk and reports the injected
// errno; a crash at step k lets nothing after it through; counting and the
// folder filter see what they should.
#include "platform/FileCalls.h"

#include "foundation/FileIO.h"
#include "foundation/Paths.h"
#include "platform/FileSystem.h"
#include "platform/ResourceFile.h"
#include "support/FileFaults.h"
#include "support/FilesTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <cstring>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using qvtest::CScratchFolder;
using qvtest::ReadWholeFile;
using qvtest::WriteWholeFile;

namespace {

constexpr uint32_t kType = 0x54455354; // 'TEST'

// Returns whole seconds since 1970, or -1 when stat fails.
long long ModificationSeconds(std::string const& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_mtim.tv_sec) : -1;
}

// One operation per kind of call: what it does, and what must still hold when
// its first disk-changing call fails.
struct SCase {
    // Shown in the failure trace, so a failing entry can be told from the others.
    char const* name;
    // The kind of call the hook must see first when the operation runs.
    FileCall_Type firstCall;
    // Runs before the hook is in place, so its own file calls are neither counted nor failed.
    std::function<void(CScratchFolder&)> setUp;
    // 0 on success; else the operation's errno result, or -1 where it only says false.
    std::function<int(CScratchFolder&)> run;
    // Runs after the hook is gone and compares the folder with what setUp left.
    std::function<void(CScratchFolder&)> unchanged;
};

// Each entry receives the scratch folder as an argument and captures nothing, so every case can
// run in a folder of its own.
std::vector<SCase> Cases()
{
    return {
        {"create a file", kFileCallCreate, [](CScratchFolder&) {},
         [](CScratchFolder& f) { return PlatformCreateFile(f.Posix("new")); },
         [](CScratchFolder& f) { EXPECT_FALSE(fs::exists(f.Posix("new"))); }},
        {"make a folder", kFileCallMakeFolder, [](CScratchFolder&) {},
         [](CScratchFolder& f) { return PlatformCreateFolder(f.Posix("sub")); },
         [](CScratchFolder& f) { EXPECT_FALSE(fs::exists(f.Posix("sub"))); }},
        {"delete a file", kFileCallUnlink, [](CScratchFolder& f) { WriteWholeFile(f.Posix("old"), "keep"); },
         [](CScratchFolder& f) { return PlatformDelete(f.Posix("old")); },
         [](CScratchFolder& f) { EXPECT_EQ(ReadWholeFile(f.Posix("old")), "keep"); }},
        {"remove a folder", kFileCallRemoveFolder, [](CScratchFolder& f) { fs::create_directory(f.Posix("dir")); },
         [](CScratchFolder& f) { return PlatformDelete(f.Posix("dir")); },
         [](CScratchFolder& f) { EXPECT_TRUE(fs::is_directory(f.Posix("dir"))); }},
        {"re-date a file", kFileCallSetInfo, [](CScratchFolder& f) { WriteWholeFile(f.Posix("dated"), "d"); },
         [](CScratchFolder& f) {
             // The date counts from 1904, so this value is second 1000 in the 1970 count that
             // ModificationSeconds returns. Finding 1000 afterwards would mean the change got
             // through.
             return PlatformSetModificationDate(f.Posix("dated"), kSecondsFrom1904To1970 + 1000);
         },
         [](CScratchFolder& f) { EXPECT_NE(ModificationSeconds(f.Posix("dated")), 1000); }},
        {"open for writing", kFileCallOpenWrite, [](CScratchFolder& f) { WriteWholeFile(f.Posix("w"), "abc"); },
         [](CScratchFolder& f) {
             CFileIO io;
             // Open only tells success from failure, hence -1. The truncate flag makes the check
             // meaningful: an open that got through would have emptied the file.
             return io.Open(f.HFS("w").c_str(), kFileWrite | kFileTruncate) ? 0 : -1;
         },
         [](CScratchFolder& f) { EXPECT_EQ(ReadWholeFile(f.Posix("w")), "abc"); }},
        {"rename over a name", kFileCallRename,
         [](CScratchFolder& f) {
             WriteWholeFile(f.Posix("from"), "new");
             WriteWholeFile(f.Posix("to"), "old");
         },
         [](CScratchFolder& f) { return PlatformMoveFile(f.Posix("from"), f.Posix("to"), nullptr, nullptr); },
         [](CScratchFolder& f) {
             // Both names must survive: the target keeps its old contents and the source has not
             // gone.
             EXPECT_EQ(ReadWholeFile(f.Posix("to")), "old");
             EXPECT_EQ(ReadWholeFile(f.Posix("from")), "new");
         }},
        {"copy a file", kFileCallCreate,
         [](CScratchFolder& f) {
             WriteWholeFile(f.Posix("src"), qvtest::PatternBytes(5000));
             WriteWholeFile(f.Posix("dst"), "old");
         },
         [](CScratchFolder& f) { return PlatformCopyFile(f.Posix("src"), f.Posix("dst"), nullptr, nullptr); },
         [](CScratchFolder& f) {
             EXPECT_EQ(ReadWholeFile(f.Posix("dst")), "old");
             int entries = 0;
             // Counts what is in the folder. Only the source and the target may be there, so a
             // partly made copy under a third name would give 3.
             for ([[maybe_unused]] auto const& e : fs::directory_iterator(f.Posix()))
                 ++entries;
             EXPECT_EQ(entries, 2) << "no temporary copy left";
         }},
        {"save a resource file", kFileCallCreate,
         [](CScratchFolder& f) {
             short ref = ResFileOpenFresh(f.Posix("r.data"));
             ASSERT_GE(ref, 0);
             ASSERT_TRUE(ResFilePut(ref, kType, 1, "old", 3));
             ASSERT_TRUE(ResFileClose(ref));
             // Keeps a byte copy of the saved file, so the check can compare whole files without
             // knowing their format.
             WriteWholeFile(f.Posix("r.copy"), ReadWholeFile(f.Posix("r.data")));
         },
         [](CScratchFolder& f) {
             short ref = ResFileOpen(f.Posix("r.data"));
             // The result is 0 only if opening, changing and closing all succeed. Closing belongs
             // to the operation because a failed save can show up as late as that.
             return ref >= 0 && ResFilePut(ref, kType, 1, "newer", 5) && ResFileClose(ref) ? 0 : -1;
         },
         [](CScratchFolder& f) { EXPECT_EQ(ReadWholeFile(f.Posix("r.data")), ReadWholeFile(f.Posix("r.copy"))); }},
    };
}

TEST(FileFaults, ACrashAtTheFirstChangingCallOfEachOperationFailsItAndChangesNothing)
{
    for (SCase const& c : Cases()) {
        SCOPED_TRACE(c.name);
        CScratchFolder folder;
        ASSERT_TRUE(folder.Valid());
        c.setUp(folder);
        int result;
        {
            // The hook lives only in this scope, after setUp and before the checks, so neither of
            // them meets an injected error.
            CFileFaults faults;
            faults.OnlyUnder(folder.Posix());
            faults.CrashAt(1, ENOSPC);
            result = c.run(folder);
            // A fatal check, because the next line reads the first recorded call.
            ASSERT_GE(faults.Count(), 1) << "the operation made no call the hook saw";
            EXPECT_EQ(faults.Calls()[0].kind, c.firstCall) << faults.Describe();
            // After a crash at call 1 nothing gets through, so any clean-up calls the operation
            // makes fail as well.
            EXPECT_EQ(faults.FailedCount(), faults.Count());
        }
        EXPECT_NE(result, 0);
        // Operations that return an errno must pass on ENOSPC. Those that only say false return -1
        // and skip this check.
        if (result > 0) {
            EXPECT_EQ(result, ENOSPC) << "the injected error is the one reported";
        }
        c.unchanged(folder);
    }
}

TEST(FileFaults, AFailedCloseStillReleasesTheDescriptorAndReadOnlyClosesAreNotCounted)
{
    CScratchFolder folder;
    WriteWholeFile(folder.Posix("f"), "x");
    // Both descriptors are opened before the hook exists, so the closes are the only calls it
    // could count.
    int reading = open(folder.Posix("f").c_str(), O_RDONLY | O_CLOEXEC);
    int writing = open(folder.Posix("f").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(reading, 0);
    ASSERT_GE(writing, 0);
    CFileFaults faults;
    faults.CrashAt(1, EIO);
    // The crash is set for call 1, yet this close succeeds and leaves the count at 0. The close of
    // the writing descriptor is therefore call 1 and fails.
    EXPECT_EQ(PlatformClose(reading), 0);
    EXPECT_EQ(faults.Count(), 0);
    EXPECT_EQ(PlatformClose(writing), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(faults.Count(), 1);
    // F_GETFD fails on a number that is no longer open, which shows that the close took effect
    // although it reported an error.
    EXPECT_EQ(fcntl(writing, F_GETFD), -1) << "the descriptor was released";
}

// A resource file saved under a crash at every step: the file is the old one
// or the new one, never anything else; FailAt fails one call, CrashAt all from k.
TEST(FileFaults, ACrashAtEveryStepOfAnAtomicSaveLeavesTheOldOrTheNewFile)
{
    CScratchFolder folder;
    std::string path = folder.Posix("list.data");
    // Saves one resource into a fresh file. ResFileClose stands first in the result, so it runs
    // even when adding the resource failed.
    auto save = [&](char const* text) {
        short ref = ResFileOpenFresh(path);
        bool ok = ref >= 0 && ResFilePut(ref, kType, 1, text, static_cast<long>(std::strlen(text)));
        return ResFileClose(ref) && ok;
    };
    // Records both possible outcomes for later comparison. The old contents are saved last, so the
    // counting run below starts from the same state as each round of the loops.
    ASSERT_TRUE(save("new contents"));
    std::string newBytes = qvtest::DataFileRecords(ReadWholeFile(path));
    ASSERT_TRUE(save("old"));
    std::string oldBytes = qvtest::DataFileRecords(ReadWholeFile(path));

    // A run without faults finds the number of calls, so the loops below can strike each of them
    // in turn.
    int steps = CountFileCalls([&] { ASSERT_TRUE(save("new contents")); }, folder.Posix());
    ASSERT_GE(steps, 4) << "create, write, sync, close and rename at least";
    for (int k = 1; k <= steps; ++k) {
        ASSERT_TRUE(save("old"));
        bool ok;
        int failed;
        {
            CFileFaults faults;
            faults.OnlyUnder(folder.Posix());
            faults.CrashAt(k);
            ok = save("new contents");
            failed = faults.FailedCount();
            // Calls k to the last one fail. With k = 3 and 5 calls counted, calls 3, 4 and 5 fail,
            // and 5 - 3 + 1 = 3. The count is taken from this run because a failing save may make
            // a different number of calls.
            EXPECT_EQ(failed, faults.Count() - k + 1) << faults.Describe();
        }
        std::string now = qvtest::DataFileRecords(ReadWholeFile(path));
        EXPECT_TRUE(now == oldBytes || now == newBytes) << "step " << k;
        // When the save reports failure, the new contents must not be in place, or the caller
        // would be told the wrong outcome.
        if (!ok) {
            EXPECT_EQ(now, oldBytes) << "a failed save left the new file at step " << k;
        }
    }
    for (int k = 1; k <= steps; ++k) {
        ASSERT_TRUE(save("old"));
        CFileFaults faults;
        faults.OnlyUnder(folder.Posix());
        // Only call k fails and later ones go through, so the failed count stays at 1 whatever the
        // save does next. The hook ends with each round, which lets the following save of the old
        // contents succeed.
        faults.FailAt(k);
        save("new contents");
        EXPECT_EQ(faults.FailedCount(), 1) << "step " << k;
    }
}

TEST(FileFaults, CallsOutsideTheChosenFolderAreNeitherCountedNorFailed)
{
    CScratchFolder inside, outside;
    CFileFaults faults;
    faults.OnlyUnder(inside.Posix());
    faults.CrashAt(1);
    // The crash is set for the first counted call. This one lies outside the folder, so it
    // succeeds and does not use up that position.
    EXPECT_EQ(PlatformCreateFile(outside.Posix("free")), 0);
    EXPECT_TRUE(fs::exists(outside.Posix("free")));
    EXPECT_EQ(faults.Count(), 0);
    // This is the first call inside the folder, so it becomes call 1 and fails.
    EXPECT_NE(PlatformCreateFile(inside.Posix("held")), 0);
    EXPECT_EQ(faults.Count(), 1);
    EXPECT_EQ(faults.Calls()[0].path, inside.Posix("held"));
}

} // namespace

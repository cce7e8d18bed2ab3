// The workspace disk cache: its list in order of last use, the purge, the
// deletions of jobs, inputs and the whole cache, the scan, and the limits of
// what it may touch (its kind folders only, ".PGB" files only, never a file
// another instance holds, never a workspace that nests with an input).
#include "inputs/cache/DiskGarbageCollector.h"

#include "foundation/DateTime.h"
#include "foundation/Paths.h"
#include "platform/FileCalls.h"
#include "platform/FileLock.h"
#include "platform/FileSystem.h"
#include "platform/RecordingDialogs.h"

#include "support/FileFaults.h"
#include "support/FilesTestSupport.h"
#include "support/FolderTree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using qvtest::CScratchFolder;

namespace {

constexpr char kJob[] = "QVPGB/CID00003/JID0002B/8/";

long long NowUnix() { return static_cast<long long>(time(nullptr)); }

// The content modification date in Unix seconds.
long long ModifiedUnix(std::string const& posix)
{
    struct stat st;
    return stat(posix.c_str(), &st) == 0 ? static_cast<long long>(st.st_mtime) : -1;
}

std::vector<std::string> ListedNames(CDiskGarbageCollector const& cache)
{
    std::vector<std::string> names;
    for (auto const& f : cache.Files())
        names.push_back(f.path.substr(f.path.rfind(':') + 1));
    return names;
}

class DiskCacheTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(scratch.Valid()); }

    std::string Workspace() const { return scratch.HFS("Work:"); }
    std::string WorkPosix(std::string const& relative = "") const { return scratch.Posix("Work/" + relative); }
    // A workspace holding a.PGB (yesterday), b.pgb (an hour ago) and notes.txt
    // in one job's level folder.
    CFolderTree ThreeFiles()
    {
        CFolderTree tree(scratch.Posix("Work"));
        tree.File(std::string(kJob) + "a.PGB", 3000)
            .File(std::string(kJob) + "b.pgb", 1025)
            .File(std::string(kJob) + "notes.txt", 100)
            .Age(std::string(kJob) + "a.PGB", 86400)
            .Age(std::string(kJob) + "b.pgb", 3600);
        return tree;
    }
    std::string JobHFS(std::string const& name) const { return Workspace() + "QVPGB:CID00003:JID0002B:8:" + name; }

    CScratchFolder scratch;
    CRecordingDialogs dialogs;
};

TEST_F(DiskCacheTest, ScanListsCacheFilesOldestFirstWithTheirSizesAndPurgesTheOldestFirst)
{
    CFolderTree tree = ThreeFiles();
    CDiskGarbageCollector cache;
    ASSERT_TRUE(cache.SetWorkSpace(Workspace().c_str(), 1000000));
    EXPECT_EQ(ListedNames(cache), (std::vector<std::string>{"a.PGB", "b.pgb"}));
    auto files = cache.Files();
    ASSERT_EQ(files.size(), 2u);
    // Kilobytes rounded up: 3000 bytes are 3 KiB, 1025 bytes 2 KiB.
    EXPECT_EQ(files[0].sizeKB, 3);
    EXPECT_EQ(files[1].sizeKB, 2);
    EXPECT_EQ(cache.TotalKB(), 5);
    EXPECT_EQ(files[0].lastUse, static_cast<unsigned long long>(ModifiedUnix(tree.Posix(std::string(kJob) + "a.PGB"))
                                                                + kSecondsFrom1904To1970));

    // A limit of 4 KiB: the oldest goes, which is enough.
    ASSERT_TRUE(cache.SetWorkSpace(Workspace().c_str(), 4));
    EXPECT_TRUE(cache.Purge());
    EXPECT_FALSE(fs::exists(tree.Posix(std::string(kJob) + "a.PGB")));
    EXPECT_TRUE(fs::exists(tree.Posix(std::string(kJob) + "b.pgb")));
    EXPECT_EQ(cache.TotalKB(), 2);
    // Below every file: b goes as well; notes.txt is never a cache file.
    ASSERT_TRUE(cache.SetWorkSpace(Workspace().c_str(), 0));
    EXPECT_TRUE(cache.Purge());
    EXPECT_FALSE(fs::exists(tree.Posix(std::string(kJob) + "b.pgb")));
    EXPECT_TRUE(fs::exists(tree.Posix(std::string(kJob) + "notes.txt")));
    EXPECT_EQ(cache.TotalKB(), 0);
    EXPECT_TRUE(dialogs.Texts().empty());
}

TEST_F(DiskCacheTest, AddingAListedFileTouchesItAndNewFilesGoLast)
{
    CFolderTree tree = ThreeFiles();
    CDiskGarbageCollector cache;
    ASSERT_TRUE(cache.SetWorkSpace(Workspace().c_str(), 1000000));

    long long before = NowUnix();
    // b written again, larger: a touch makes it the newest, dated now, at its new size.
    qvtest::WriteWholeFile(tree.Posix(std::string(kJob) + "b.pgb"), std::string(5000, 'b'));
    tree.Age(std::string(kJob) + "b.pgb", 3600);
    ASSERT_TRUE(cache.AddFile(JobHFS("b.pgb").c_str(), 12345));
    EXPECT_EQ(ListedNames(cache), (std::vector<std::string>{"a.PGB", "b.pgb"}));
    EXPECT_GE(ModifiedUnix(tree.Posix(std::string(kJob) + "b.pgb")), before);
    EXPECT_EQ(cache.Files()[1].sizeKB, 5);
    EXPECT_EQ(cache.TotalKB(), 3 + 5);

    // a touched: now after b.
    ASSERT_TRUE(cache.AddFile(JobHFS("a.PGB").c_str(), 0));
    EXPECT_EQ(ListedNames(cache), (std::vector<std::string>{"b.pgb", "a.PGB"}));

    // A new file dated now goes after files of the same second; one dated
    // earlier goes before later ones.
    tree.File(std::string(kJob) + "c.PGB", 10).File(std::string(kJob) + "old.PGB", 10);
    ASSERT_TRUE(cache.AddFile(JobHFS("c.PGB").c_str(), 0));
    ASSERT_TRUE(cache.AddFile(JobHFS("old.PGB").c_str(), 5));
    EXPECT_EQ(ListedNames(cache), (std::vector<std::string>{"old.PGB", "b.pgb", "a.PGB", "c.PGB"}));
    EXPECT_EQ(cache.TotalKB(), 3 + 5 + 1 + 1);

    // Paths outside the kind folders are no cache files.
    tree.File("Mine/x.PGB", 10).File("x.PGB", 10);
    EXPECT_FALSE(cache.AddFile((Workspace() + "Mine:x.PGB").c_str(), 0));
    EXPECT_FALSE(cache.AddFile((Workspace() + "x.PGB").c_str(), 0));
    EXPECT_FALSE(cache.AddFile((Workspace() + "QVPGB::x.PGB").c_str(), 0));
    EXPECT_FALSE(cache.AddFile((scratch.HFS("Elsewhere:QVPGB:x.PGB")).c_str(), 0));
    EXPECT_EQ(cache.Files().size(), 4u);
}

TEST_F(DiskCacheTest, FilesInUseAreNeverPurged)
{
    ThreeFiles();
    CDiskGarbageCollector cache;
    ASSERT_TRUE(cache.SetWorkSpace(Workspace().c_str(), 3));
    cache.SetInUse(JobHFS("a.PGB").c_str());
    // The oldest is in use: the next one goes, and the total is then within the limit.
    EXPECT_TRUE(cache.Purge());
    EXPECT_EQ(ListedNames(cache), (std::vector<std::string>{"a.PGB"}));
    EXPECT_TRUE(fs::exists(WorkPosix(std::string(kJob) + "a.PGB")));
    EXPECT_EQ(cache.TotalKB(), 3);
    // Everything left is in use: false, the total above the limit.
    ASSERT_TRUE(cache.SetWorkSpace(Workspace().c_str(), 2));
    EXPECT_FALSE(cache.Purge());
    EXPECT_EQ(cache.TotalKB(), 3);
    cache.ClearInUse(JobHFS("a.PGB").c_str());
    EXPECT_TRUE(cache.Purge());
    EXPECT_EQ(cache.TotalKB(), 0);
    EXPECT_FALSE(fs::exists(WorkPosix(std::string(kJob) + "a.PGB")));
}

TEST_F(DiskCacheTest, AFileVanishedMeanwhileCountsAsDeleted)
{
    ThreeFiles();
    CDiskGarbageCollector cache;
    ASSERT_TRUE(cache.SetWorkSpace(Workspace().c_str(), 0));
    fs::remove(WorkPosix(std::string(kJob) + "a.PGB"));
    EXPECT_TRUE(cache.Purge());
    EXPECT_EQ(cache.TotalKB(), 0);
    EXPECT_TRUE(cache.Files().empty());
}

TEST_F(DiskCacheTest, AFileAnotherProcessHoldsIsNotDeleted)
{
    ThreeFiles();
    std::string held = WorkPosix(std::string(kJob) + "a.PGB");
    // Another instance reading the file: its reader's shared lock.
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int fd = ::open(held.c_str(), O_RDONLY);
        bool locked = fd >= 0 && LockOpenFile(fd, kFileLockShared, nullptr);
        char c = locked ? 'y' : 'n';
        ssize_t w = write(ready[1], &c, 1);
        ssize_t r = read(release[0], &c, 1);
        _exit(w == 1 && r >= 0 ? 0 : 1);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');

    CDiskGarbageCollector cache;
    ASSERT_TRUE(cache.SetWorkSpace(Workspace().c_str(), 0));
    EXPECT_FALSE(cache.Purge());
    EXPECT_TRUE(fs::exists(held));
    EXPECT_EQ(ListedNames(cache), (std::vector<std::string>{"a.PGB", "b.pgb"}));
    EXPECT_FALSE(cache.RemoveFile(JobHFS("a.PGB").c_str()));
    EXPECT_TRUE(fs::exists(held));
    // Deleting the job's folder leaves it too; the warning is for the notes,
    // which are no cache file.
    EXPECT_FALSE(cache.DeleteJobFiles("QVPGB", 3, 43));
    EXPECT_TRUE(fs::exists(held));
    EXPECT_TRUE(cache.Listed(JobHFS("a.PGB").c_str()));
    EXPECT_EQ(dialogs.Texts(), (std::vector<std::string>{"Error in deleting WorkSpace"}));

    ASSERT_EQ(write(release[1], "x", 1), 1);
    int status = 0;
    waitpid(child, &status, 0);
    close(ready[0]);
    close(ready[1]);
    close(release[0]);
    close(release[1]);
    // Let go: now it can go.
    EXPECT_TRUE(cache.RemoveFile(JobHFS("a.PGB").c_str()));
    EXPECT_FALSE(fs::exists(held));
}

TEST_F(DiskCacheTest, ScanRemovesEmptyFoldersAndKeepsFoldersWithOtherFiles)
{
    CFolderTree tree(scratch.Posix("Work"));
    tree.Folder("QVPGB/CID00001/JID00001/8")
        .File("QVTIFF/CID00002/JID00003/16/readme.txt", 5)
        .File("QVLEN/CID00001/JID00001/8/x.PGB", 5)
        .Folder("QVPDI")
        .Folder("Other/Empty")
        .Folder("QVOTHER/Empty");
    CDiskGarbageCollector cache;
    ASSERT_TRUE(cache.SetWorkSpace(Workspace().c_str(), 10));
    EXPECT_FALSE(fs::exists(tree.Posix("QVPGB")));
    EXPECT_FALSE(fs::exists(tree.Posix("QVPDI")));
    EXPECT_TRUE(fs::exists(tree.Posix("QVTIFF/CID00002/JID00003/16/readme.txt")));
    EXPECT_TRUE(fs::exists(tree.Posix("QVLEN/CID00001/JID00001/8/x.PGB")));
    // Folders of others stay, empty or not.
    EXPECT_TRUE(fs::exists(tree.Posix("Other/Empty")));
    EXPECT_TRUE(fs::exists(tree.Posix("QVOTHER/Empty")));
    EXPECT_EQ(ListedNames(cache), (std::vector<std::string>{"x.PGB"}));
}

TEST_F(DiskCacheTest, OnlyCacheFilesOfTheKindFoldersAreListedAndDeleted)
{
    CFolderTree tree(scratch.Posix("Work"));
    tree.File("page.PGB", 10)
        .File("RIPFolder/Job 1.PGB", 10)
        .File("QVPGB/CID00001/JID00001/8/level.PGB", 10)
        .File("QVPGB/CID00001/JID00001/8/.PGB", 10) // too short a name
        .File("QVRAS/CID00001/JID00001/8/level.PGBX", 10);
    auto before = tree.Snapshot();
    CDiskGarbageCollector cache;
    ASSERT_TRUE(cache.SetWorkSpace(Workspace().c_str(), 0));
    EXPECT_EQ(ListedNames(cache), (std::vector<std::string>{"level.PGB"}));
    EXPECT_TRUE(cache.DeleteWorkSpace());
    auto after = tree.Snapshot();
    EXPECT_EQ(after.count("QVPGB/CID00001/JID00001/8/level.PGB"), 0u);
    before.erase("QVPGB/CID00001/JID00001/8/level.PGB");
    EXPECT_EQ(after, before);
}

TEST_F(DiskCacheTest, TheSameWorkspaceOnlyChangesTheLimit)
{
    ThreeFiles();
    CDiskGarbageCollector cache;
    ASSERT_TRUE(cache.SetWorkSpace(Workspace().c_str(), 100));
    CFolderTree(scratch.Posix("Work")).File(std::string(kJob) + "later.PGB", 10);
    ASSERT_TRUE(cache.SetWorkSpace(Workspace().c_str(), 7));
    EXPECT_EQ(cache.LimitKB(), 7);
    EXPECT_EQ(ListedNames(cache), (std::vector<std::string>{"a.PGB", "b.pgb"}));
    // The trailing ":" may be left out.
    std::string bare = Workspace();
    bare.pop_back();
    ASSERT_TRUE(cache.SetWorkSpace(bare.c_str(), 9));
    EXPECT_EQ(cache.LimitKB(), 9);
    EXPECT_EQ(cache.Files().size(), 2u);
}

TEST_F(DiskCacheTest, ANewWorkspaceDeletesTheOldCacheAndListsOnlyItsOwnFiles)
{
    CFolderTree old = ThreeFiles();
    old.File("QVTIFF/CID00001/JID00002/8/DG-1.50-0.75/IM1/t.PGB", 2048);
    CFolderTree fresh(scratch.Posix("New"));
    fresh.File("QVPDI/CID00001/JID00001/8/p.PGB", 4096);
    CDiskGarbageCollector cache;
    ASSERT_TRUE(cache.SetWorkSpace(Workspace().c_str(), 1000));
    ASSERT_EQ(cache.Files().size(), 3u);

    ASSERT_TRUE(cache.SetWorkSpace(scratch.HFS("New:").c_str(), 1000));
    EXPECT_EQ(cache.WorkSpace(), scratch.HFS("New:"));
    // The old cache files and the folders they left empty are gone; the text stays.
    EXPECT_FALSE(fs::exists(old.Posix(std::string(kJob) + "a.PGB")));
    EXPECT_FALSE(fs::exists(old.Posix("QVTIFF")));
    EXPECT_TRUE(fs::exists(old.Posix(std::string(kJob) + "notes.txt")));
    // Nothing of the old workspace stays listed or counted.
    EXPECT_EQ(ListedNames(cache), (std::vector<std::string>{"p.PGB"}));
    EXPECT_EQ(cache.TotalKB(), 4);
    // A purge touches only the new workspace.
    ASSERT_TRUE(cache.SetWorkSpace(scratch.HFS("New:").c_str(), 0));
    EXPECT_TRUE(cache.Purge());
    EXPECT_TRUE(fs::exists(old.Posix(std::string(kJob) + "notes.txt")));
}

TEST_F(DiskCacheTest, AWorkspaceThatCannotBeEmptiedStaysWithItsList)
{
    ThreeFiles();
    CDiskGarbageCollector cache;
    ASSERT_TRUE(cache.SetWorkSpace(Workspace().c_str(), 1000));
    {
        // A listed file that will not go.
        CFileFaults faults;
        faults.OnlyUnder(WorkPosix());
        faults.FailAt(1);
        EXPECT_FALSE(cache.SetWorkSpace(scratch.HFS("New:").c_str(), 5));
    }
    EXPECT_EQ(cache.WorkSpace(), Workspace());
    EXPECT_EQ(cache.LimitKB(), 1000);
    EXPECT_EQ(dialogs.Texts(), (std::vector<std::string>{"Error in deleting WorkSpace"}));
}

// Two instances on one data root share its workspace. A client scan
// refreshes its input afresh and so deletes that input's cache: each
// instance's deletion takes its own files only, without a word about the
// other's, which stays whole and listed where it was made.
TEST_F(DiskCacheTest, TwoInstancesOnOneWorkspaceLeaveEachOthersFilesAlone)
{
    CDiskGarbageCollector first, second;
    ASSERT_TRUE(first.SetWorkSpace(Workspace().c_str(), 1000));
    ASSERT_TRUE(second.SetWorkSpace(Workspace().c_str(), 1000));
    CFolderTree tree(scratch.Posix("Work"));
    // Each builds levels of the same client input's pages, and of one job
    // each; a level both saw at their start is shared.
    tree.File("QVPGB/CID00003/JID0002B/8/First.PGB", 2048).File("QVPGB/CID00003/JID0002B/8/Second.PGB", 1024);
    tree.File("QVPGB/CID00003/JID0002C/4/Second.PGB", 1024);
    ASSERT_TRUE(first.AddFile(JobHFS("First.PGB").c_str(), 0));
    ASSERT_TRUE(second.AddFile(JobHFS("Second.PGB").c_str(), 0));
    std::string const secondsJob = Workspace() + "QVPGB:CID00003:JID0002C:4:Second.PGB";
    ASSERT_TRUE(second.AddFile(secondsJob.c_str(), 0));

    // The first one's client scan.
    EXPECT_TRUE(first.DeleteConnectionFiles("QVPGB", 3));
    EXPECT_TRUE(dialogs.Texts().empty());
    EXPECT_FALSE(fs::exists(tree.Posix("QVPGB/CID00003/JID0002B/8/First.PGB")));
    EXPECT_TRUE(fs::exists(tree.Posix("QVPGB/CID00003/JID0002B/8/Second.PGB")));
    EXPECT_TRUE(fs::exists(tree.Posix("QVPGB/CID00003/JID0002C/4/Second.PGB")));
    EXPECT_TRUE(first.Files().empty());
    EXPECT_EQ(first.TotalKB(), 0);
    EXPECT_EQ(second.Files().size(), 2u);
    // A job of the other's as well.
    EXPECT_TRUE(first.DeleteJobFiles("QVPGB", 3, 0x2C));
    EXPECT_TRUE(fs::exists(tree.Posix("QVPGB/CID00003/JID0002C/4/Second.PGB")));
    EXPECT_TRUE(dialogs.Texts().empty());

    // The second one's client scan: its own files go, and the folders with them.
    EXPECT_TRUE(second.DeleteConnectionFiles("QVPGB", 3));
    EXPECT_TRUE(dialogs.Texts().empty());
    EXPECT_FALSE(fs::exists(tree.Posix("QVPGB/CID00003")));
    EXPECT_TRUE(second.Files().empty());
}

// What the other instance does to a level folder at one file call of ours:
// the first call of the kind on the path runs `act`; its result fails the
// call (an errno value) or lets it run (0).
struct SOtherAtCall {
    FileCall_Type kind;
    std::string path;
    std::function<int()> act;
    bool done = false;
};

int OtherAtCall(void* context, SFileCall const& call)
{
    auto* at = static_cast<SOtherAtCall*>(context);
    if (at->done || call.kind != at->kind || call.path == nullptr || at->path != call.path)
        return 0;
    at->done = true;
    return at->act();
}

// Another instance builds levels into a level folder of ours (in its hidden
// build folder, renamed into place when done) while a client scan here
// deletes the input's cache: our files go, the other's work stays, and
// nothing is said, however the two meet. A refusal of our own removal that
// is no other's work still warns.
TEST_F(DiskCacheTest, AnotherInstancesBuildInALevelFolderIsLeftWithoutAWord)
{
    std::string const level = "QVPGB/CID00003/JID0002B/8";
    std::string const building = level + "/.building";
    struct SCase {
        char const* what;
        bool buildingAtStart; // its build folder with a level in the making
        FileCall_Type kind;   // the call of ours at which the other acts
        std::string on;       // on this item of the level folder
        std::function<int(CFolderTree&)> act;
        bool warned;
        std::vector<std::string> left; // under the level folder afterwards
    };
    std::vector<SCase> const cases = {
        {"its build folder there all along", true, kFileCallKinds, "", nullptr, false,
         {".building/", ".building/5e1f.PGB"}},
        {"its build folder made as ours goes", false, kFileCallRemoveFolder, "",
         [&](CFolderTree& tree) {
             tree.File(building + "/5e1f.PGB", 900);
             return 0;
         },
         false, {".building/", ".building/5e1f.PGB"}},
        {"its build folder there at our removal and gone before a look", false, kFileCallRemoveFolder, "",
         [](CFolderTree&) { return ENOTEMPTY; }, false, {}},
        {"its level done and its build folder gone once ours was listed", true, kFileCallUnlink, "Mine.PGB",
         [&](CFolderTree& tree) {
             fs::rename(tree.Posix(building + "/5e1f.PGB"), tree.Posix(level + "/Theirs.PGB"));
             fs::remove(tree.Posix(building));
             return 0;
         },
         false, {"Theirs.PGB"}},
        {"our removal refused", false, kFileCallRemoveFolder, "", [](CFolderTree&) { return EACCES; }, true, {}},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(WorkPosix());
        dialogs.Clear();
        CFolderTree tree(scratch.Posix("Work"));
        tree.File(level + "/Mine.PGB", 2048);
        CDiskGarbageCollector mine;
        ASSERT_TRUE(mine.SetWorkSpace(Workspace().c_str(), 1000));
        ASSERT_EQ(ListedNames(mine), std::vector<std::string>{"Mine.PGB"});
        // The other's level in the making, begun after this instance looked.
        if (c.buildingAtStart)
            tree.File(building + "/5e1f.PGB", 900);
        SOtherAtCall at{c.kind, tree.Posix(c.on.empty() ? level : level + "/" + c.on),
                        [&] { return c.act != nullptr ? c.act(tree) : 0; }};
        PlatformSetFileFaultHook(OtherAtCall, &at);
        bool const deleted = mine.DeleteConnectionFiles("QVPGB", 3);
        PlatformSetFileFaultHook(nullptr, nullptr);
        EXPECT_TRUE(c.act == nullptr || at.done) << "the other never came in";

        EXPECT_EQ(deleted, !c.warned);
        EXPECT_EQ(dialogs.Texts(),
                  c.warned ? std::vector<std::string>{"Error in deleting WorkSpace"} : std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(tree.Posix(level + "/Mine.PGB")));
        EXPECT_TRUE(mine.Files().empty());
        std::vector<std::string> left;
        if (fs::exists(tree.Posix(level))) {
            for (auto const& [path, bytes] : CFolderTree(tree.Posix(level)).Snapshot())
                left.push_back(path);
        }
        EXPECT_EQ(left, c.left);
        if (c.left.size() == 2)
            EXPECT_EQ(fs::file_size(tree.Posix(building + "/5e1f.PGB")), 900u);
    }
}

// A level both instances list (there at both starts) that the other has
// open, on view there, is in use: it stays, listed, and nothing is said.
TEST_F(DiskCacheTest, ALevelTheOtherInstanceHasOnViewStaysWithoutAWord)
{
    CFolderTree tree(scratch.Posix("Work"));
    tree.File("QVPGB/CID00003/JID0002B/8/Shared.PGB", 3000).File("QVPGB/CID00003/JID0002B/8/Mine.PGB", 1000);
    CDiskGarbageCollector mine, other;
    ASSERT_TRUE(mine.SetWorkSpace(Workspace().c_str(), 1000));
    ASSERT_TRUE(other.SetWorkSpace(Workspace().c_str(), 1000));
    // The other's page buffer reading it holds its reader's shared lock.
    int const reader = ::open(tree.Posix("QVPGB/CID00003/JID0002B/8/Shared.PGB").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ASSERT_TRUE(LockOpenFile(reader, kFileLockShared, nullptr));

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "the input's files" : "the whole workspace");
        EXPECT_TRUE(round == 0 ? mine.DeleteConnectionFiles("QVPGB", 3) : mine.DeleteWorkSpace());
        EXPECT_TRUE(dialogs.Texts().empty());
        EXPECT_TRUE(fs::exists(tree.Posix("QVPGB/CID00003/JID0002B/8/Shared.PGB")));
        EXPECT_FALSE(fs::exists(tree.Posix("QVPGB/CID00003/JID0002B/8/Mine.PGB")));
        EXPECT_EQ(ListedNames(mine), std::vector<std::string>{"Shared.PGB"});
        EXPECT_EQ(mine.TotalKB(), 3);
    }
    close(reader);
    // Once let go, it can go.
    EXPECT_TRUE(mine.DeleteConnectionFiles("QVPGB", 3));
    EXPECT_FALSE(fs::exists(tree.Posix("QVPGB/CID00003")));
    EXPECT_TRUE(mine.Files().empty());
    EXPECT_TRUE(dialogs.Texts().empty());
}

TEST_F(DiskCacheTest, DeletingAJobRemovesItsFolderWithEveryVariant)
{
    CFolderTree tree(scratch.Posix("Work"));
    tree.File("QVPGB/CID00003/JID0002B/8/Job12.PGB", 10)
        .File("QVPGB/CID00003/JID0002B/8/DG-1.50-0.75/IM1/Job12.PGB", 10)
        .File("QVPGB/CID00003/JID0002B/Spectral/SID00001/LID00002/SO1931/sRGB/RIRel/8/PID00001/Pos/CMM.PGB", 10)
        .File("QVPGB/CID00003/JID0002C/8/Job13.PGB", 10)
        .File("QVTIFF/CID00003/JID0002B/8/Job12.PGB", 10);
    CDiskGarbageCollector cache;
    ASSERT_TRUE(cache.SetWorkSpace(Workspace().c_str(), 1000));
    ASSERT_EQ(cache.Files().size(), 5u);
    EXPECT_TRUE(cache.DeleteJobFiles("QVPGB", 3, 43));
    EXPECT_FALSE(fs::exists(tree.Posix("QVPGB/CID00003/JID0002B")));
    EXPECT_TRUE(fs::exists(tree.Posix("QVPGB/CID00003/JID0002C/8/Job13.PGB")));
    EXPECT_TRUE(fs::exists(tree.Posix("QVTIFF/CID00003/JID0002B/8/Job12.PGB")));
    EXPECT_EQ(cache.Files().size(), 2u);
    EXPECT_EQ(cache.TotalKB(), 2);
    // Gone already: nothing to do.
    EXPECT_TRUE(cache.DeleteJobFiles("QVPGB", 3, 43));
    // The input's folder with all its jobs.
    EXPECT_TRUE(cache.DeleteConnectionFiles("QVPGB", 3));
    EXPECT_FALSE(fs::exists(tree.Posix("QVPGB/CID00003")));
    EXPECT_EQ(cache.Files().size(), 1u);
    // Identifiers are their low 20 bits: 0x100003 names input 3's folder.
    EXPECT_TRUE(cache.DeleteConnectionFiles("QVTIFF", 0x100003));
    EXPECT_FALSE(fs::exists(tree.Posix("QVTIFF/CID00003")));
    // Only the kinds' own folders.
    tree.File("Other/CID00001/x.PGB", 10);
    EXPECT_FALSE(cache.DeleteConnectionFiles("Other", 1));
    EXPECT_FALSE(cache.DeleteConnectionFiles("QVPGB:..", 1));
    EXPECT_TRUE(fs::exists(tree.Posix("Other/CID00001/x.PGB")));
    EXPECT_TRUE(dialogs.Texts().empty());
}

TEST_F(DiskCacheTest, AJobFolderHoldingOtherFilesWarns)
{
    CFolderTree tree(scratch.Posix("Work"));
    tree.File("QVPGB/CID00003/JID0002B/8/Job12.PGB", 10).File("QVPGB/CID00003/JID0002B/notes.txt", 5);
    CDiskGarbageCollector cache;
    ASSERT_TRUE(cache.SetWorkSpace(Workspace().c_str(), 1000));
    EXPECT_FALSE(cache.DeleteJobFiles("QVPGB", 3, 43));
    EXPECT_EQ(dialogs.Texts(), (std::vector<std::string>{"Error in deleting WorkSpace"}));
    EXPECT_FALSE(fs::exists(tree.Posix("QVPGB/CID00003/JID0002B/8")));
    EXPECT_TRUE(fs::exists(tree.Posix("QVPGB/CID00003/JID0002B/notes.txt")));
}

TEST_F(DiskCacheTest, AFileWhoseSizeCannotBeReadCountsNothing)
{
    CFolderTree tree(scratch.Posix("Work"));
    tree.Folder("QVPGB/CID00001/JID00001/8");
    fs::create_symlink(scratch.Posix("nowhere"), tree.Posix("QVPGB/CID00001/JID00001/8/dangling.PGB"));
    CDiskGarbageCollector cache;
    ASSERT_TRUE(cache.SetWorkSpace(Workspace().c_str(), 0));
    ASSERT_EQ(cache.Files().size(), 1u);
    EXPECT_EQ(cache.Files()[0].sizeKB, 0);
    // Deleted as the link, within the limit anyway.
    EXPECT_TRUE(cache.RemoveFile(cache.Files()[0].path.c_str()));
    EXPECT_FALSE(fs::is_symlink(tree.Posix("QVPGB/CID00001/JID00001/8/dangling.PGB")));
}

TEST_F(DiskCacheTest, AWorkspaceNestingWithAnInputFolderIsRefused)
{
    CFolderTree tree(scratch.Posix(""));
    tree.File("Input/Job 1.PGB", 100)
        .File("Input/QVPGB/CID00001/JID00001/8/x.PGB", 100)
        .Folder("Backups")
        .Folder("Cache");
    fs::create_symlink(scratch.Posix("Input"), scratch.Posix("Link"));
    auto before = tree.Snapshot();

    CDiskGarbageCollector cache;
    cache.SetInputFolders({scratch.HFS("Input:"), scratch.HFS("Backups:"), ""});
    struct SCase {
        std::string workspace;
        bool accepted;
    } cases[] = {
        {scratch.HFS("Input:"), false},     // is one
        {scratch.HFS("Input:QVPGB:"), false}, // inside one
        {scratch.HFS(""), false},           // holds them
        {scratch.HFS("Link:"), false},      // one by another name
        {scratch.HFS("Link:Sub:"), false},  // inside, not yet there
        {scratch.HFS("Backups:Cache:"), false},
        {scratch.HFS("Cache:"), true},
        {scratch.HFS("InputX:"), true},     // only a longer name
    };
    for (SCase const& c : cases) {
        dialogs.Clear();
        CDiskGarbageCollector probe;
        probe.SetInputFolders({scratch.HFS("Input:"), scratch.HFS("Backups:")});
        EXPECT_EQ(probe.SetWorkSpace(c.workspace.c_str(), 0), c.accepted) << c.workspace;
        EXPECT_EQ(probe.WorkSpace(), c.accepted ? c.workspace : "") << c.workspace;
        EXPECT_EQ(dialogs.Texts().size(), c.accepted ? 0u : 1u) << c.workspace;
        EXPECT_TRUE(probe.Files().empty());
    }
    EXPECT_EQ(tree.Snapshot(), before);

    // An input set up inside the workspace later: the cache lets go of it.
    ASSERT_TRUE(cache.SetWorkSpace(scratch.HFS("Cache:").c_str(), 0));
    CFolderTree(scratch.Posix("Cache")).File("QVPGB/CID00001/JID00001/8/y.PGB", 10);
    EXPECT_FALSE(cache.SetInputFolders({scratch.HFS("Cache:QVPGB:")}));
    EXPECT_EQ(cache.WorkSpace(), "");
    EXPECT_TRUE(cache.Purge());
    EXPECT_TRUE(cache.DeleteWorkSpace());
    EXPECT_TRUE(fs::exists(scratch.Posix("Cache/QVPGB/CID00001/JID00001/8/y.PGB")));
}

TEST_F(DiskCacheTest, AMissingWorkspaceHasNothingToScanOrDelete)
{
    CDiskGarbageCollector cache;
    EXPECT_TRUE(cache.SetWorkSpace(scratch.HFS("Nowhere:").c_str(), 10));
    EXPECT_TRUE(cache.Files().empty());
    EXPECT_TRUE(cache.DeleteWorkSpace());
    EXPECT_TRUE(cache.DeleteJobFiles("QVPGB", 1, 1));
    EXPECT_TRUE(dialogs.Texts().empty());
}

// A deletion cut off at any step leaves files that are either listed or
// gone, and the list's total always matches what it lists.
TEST_F(DiskCacheTest, AFailedDeletionKeepsTheListTrue)
{
    auto fill = [&] {
        fs::remove_all(WorkPosix());
        CFolderTree tree(scratch.Posix("Work"));
        for (int i = 0; i < 4; ++i)
            tree.File("QVPGB/CID00003/JID0002B/8/L" + std::to_string(i) + ".PGB", 2048)
                .Age("QVPGB/CID00003/JID0002B/8/L" + std::to_string(i) + ".PGB", 100 - i);
    };
    fill();
    int steps = CountFileCalls(
        [&] {
            CDiskGarbageCollector cache;
            cache.SetWorkSpace(Workspace().c_str(), 0);
            cache.DeleteJobFiles("QVPGB", 3, 43);
        },
        WorkPosix());
    ASSERT_GT(steps, 4);
    for (int k = 1; k <= steps; ++k) {
        fill();
        CDiskGarbageCollector cache;
        ASSERT_TRUE(cache.SetWorkSpace(Workspace().c_str(), 0));
        {
            CFileFaults faults;
            faults.OnlyUnder(WorkPosix());
            faults.FailAt(k);
            cache.DeleteJobFiles("QVPGB", 3, 43);
        }
        int64_t total = 0;
        for (auto const& f : cache.Files()) {
            total += f.sizeKB;
            std::string posix;
            ASSERT_TRUE(PlatformHFSToPOSIX(f.path.c_str(), &posix));
            EXPECT_TRUE(fs::exists(posix)) << "step " << k << ": " << f.path;
        }
        EXPECT_EQ(cache.TotalKB(), total) << "step " << k;
        for (int i = 0; i < 4; ++i) {
            std::string name = "L" + std::to_string(i) + ".PGB";
            if (fs::exists(WorkPosix("QVPGB/CID00003/JID0002B/8/" + name))) {
                EXPECT_TRUE(cache.Listed(JobHFS(name).c_str())) << "step " << k << ": " << name;
            }
        }
    }
}

} // namespace

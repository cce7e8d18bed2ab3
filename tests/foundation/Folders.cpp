/*
 * Tests for the folder iterator, the folder purge, and file copy and move, run against real files
 * in scratch folders. The trees are built and inspected through POSIX paths, while the calls under
 * test get colon-separated HFS paths, so path conversion is exercised too. The transfer tests
 * share a fixture and a process-wide fault hook, through which a test can fail a copy or alter its
 * source between chunks; the fixture clears the hook after each test. The last group repeats
 * transfers between the scratch folder and /dev/shm and is skipped where both lie on one file
 * system.
 */
#include "foundation/Folders.h"
#include "foundation/Memory.h"
#include "foundation/Paths.h"
#include "platform/FileCalls.h"
#include "platform/FileSystem.h"
#include "support/FilesTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using qvtest::CScratchFolder;
using qvtest::PatternBytes;
using qvtest::ReadWholeFile;
using qvtest::WriteWholeFile;

namespace {

// The order in which the platform lists a folder, without "." and "..".
std::vector<std::string> ReaddirOrder(const std::string& posix)
{
    std::vector<std::string> names;
    DIR* dir = opendir(posix.c_str());
    while (struct dirent* e = readdir(dir)) {
        // Copied at once, because the next readdir may overwrite the entry.
        std::string name = e->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(dir);
    return names;
}

// One item as NextItem hands it out, with its own copy of the name so that it does not depend on
// the iterator's buffer.
struct SItem {
    std::string name;
    bool isFile;
    // On the same scale as the dates in FSCatalogInfo, with which NamesAndDates compares it.
    long long date;
};

// Runs an iterator from Open to the last item and collects what it gives. If Open fails the list
// is empty and *error keeps the caller's value, so callers set it to false first.
std::vector<SItem> List(const std::string& hfs, bool includeFolders, bool* error)
{
    std::vector<SItem> items;
    CFolderIterator it;
    // Starts at a value that is not success, so the check for 0 below proves that Open stored a
    // result.
    int result = -1;
    // Open takes a writable char*, hence a copy of the const argument.
    std::string path = hfs;
    if (!it.Open(path.data(), &result, includeFolders))
        return items;
    EXPECT_EQ(result, 0);
    char* name;
    bool isFile;
    long long date;
    while (it.NextItem(&name, &isFile, &date, error, &result))
        items.push_back({name, isFile, date});
    // Reaching the end is not an error: the NextItem that returns false still leaves 0 here.
    EXPECT_EQ(result, 0);
    return items;
}

// Twenty files make one full batch of 16 and a rest of 4. If readdir lists e0 to e19, the iterator
// must give e15 down to e0 and then e19 down to e16.
TEST(FolderIterator, BatchesOf16AreHandedOutLastFetchedFirst)
{
    CScratchFolder folder;
    for (int i = 0; i < 20; ++i)
        WriteWholeFile(folder.Posix("page" + std::to_string(i) + ".pgb"), "x");
    // Read after the last file is written: the order belongs to the file system, and the
    // comparison relies on a second pass over the unchanged folder giving the same one.
    std::vector<std::string> order = ReaddirOrder(folder.Posix());
    ASSERT_EQ(order.size(), 20u);
    // The reverse iterator starts at e19, so skipping four begins at e15.
    std::vector<std::string> expected(order.rbegin() + 4, order.rend()); // first 16, reversed
    expected.insert(expected.end(), order.rbegin(), order.rbegin() + 4);   // last 4, reversed

    bool error = false;
    std::vector<SItem> items = List(folder.HFS(), false, &error);
    EXPECT_FALSE(error);
    std::vector<std::string> names;
    for (const SItem& item : items) {
        names.push_back(item.name);
        EXPECT_TRUE(item.isFile);
    }
    EXPECT_EQ(names, expected);
}

TEST(FolderIterator, FoldersAreSkippedUnlessAskedForAndLinksAreNeverFolders)
{
    CScratchFolder folder;
    WriteWholeFile(folder.Posix("a.tif"), "x");
    fs::create_directory(folder.Posix("Hold"));
    // A link to a folder is handed out as a file: a caller that descends into
    // the folders it is given never leaves the folder through a link.
    fs::create_symlink(folder.Posix("Hold"), folder.Posix("link to Hold"));
    fs::create_symlink(folder.Posix("a.tif"), folder.Posix("link to a"));
    bool error = false;
    std::vector<SItem> files = List(folder.HFS(), false, &error);
    std::vector<std::string> names;
    for (const SItem& item : files)
        names.push_back(item.name);
    // Sorted because the listing order depends on the file system. Bytes are compared, so "link to
    // Hold" comes before "link to a".
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.tif", "link to Hold", "link to a"}));

    std::vector<SItem> all = List(folder.HFS(), true, &error);
    ASSERT_EQ(all.size(), 4u);
    for (const SItem& item : all)
        EXPECT_EQ(item.isFile, item.name != "Hold") << item.name;
    EXPECT_FALSE(error);
}

// ---- Purging a folder ------------------------------------------------------------

bool WantsData(char const* name)
{
    std::string n = name;
    // The size test keeps n.size() - 5 from wrapping below zero and asks for at least one
    // character before the suffix: "1.data" is wanted, a bare ".data" is not.
    return n.size() > 5 && n.compare(n.size() - 5, 5, ".data") == 0;
}

// The calls build on each other, each purging the tree that the one before left. The result tells
// whether something unwanted was met, not whether the folder still exists: the third call returns
// true and yet removes Top.
TEST(PurgeFolder, DeletesWhatIsWantedAndTheFoldersItEmpties)
{
    CScratchFolder folder;
    // Two levels that hold nothing but wanted files: B has to go before A counts as empty.
    fs::create_directories(folder.Posix("Top/A/B"));
    // Gets a wanted and an unwanted file, so it must lose one and survive.
    fs::create_directories(folder.Posix("Top/Keep"));
    fs::create_directories(folder.Posix("Top/Empty"));
    for (const char* file : {"Top/1.data", "Top/A/2.data", "Top/A/B/3.data", "Top/Keep/4.data"})
        WriteWholeFile(folder.Posix(file), "x");
    WriteWholeFile(folder.Posix("Top/Keep/notes.txt"), "x");
    WriteWholeFile(folder.Posix("Top/x:y.data"), "x"); // handed to the test as "x/y.data"
    std::string top = folder.HFS("Top:");

    EXPECT_TRUE(PurgeFolder(top.c_str(), WantsData, false)) << "notes.txt was kept";
    EXPECT_FALSE(fs::exists(folder.Posix("Top/1.data")));
    EXPECT_FALSE(fs::exists(folder.Posix("Top/A"))) << "emptied sub-folders go";
    EXPECT_FALSE(fs::exists(folder.Posix("Top/Empty")));
    EXPECT_FALSE(fs::exists(folder.Posix("Top/Keep/4.data")));
    EXPECT_TRUE(fs::exists(folder.Posix("Top/Keep/notes.txt")));
    EXPECT_FALSE(fs::exists(folder.Posix("Top/x:y.data")));

    // With the folder itself: it stays while it holds something, and goes
    // once only a Finder's .DS_Store is left.
    EXPECT_TRUE(PurgeFolder(top.c_str(), WantsData, true));
    EXPECT_TRUE(fs::exists(folder.Posix("Top/Keep/notes.txt")));
    // Keep is now empty, so the next purge has to delete it before Top itself can go.
    fs::remove(folder.Posix("Top/Keep/notes.txt"));
    WriteWholeFile(folder.Posix("Top/.DS_Store"), "x");
    EXPECT_TRUE(PurgeFolder(top.c_str(), WantsData, true)) << ".DS_Store is not wanted";
    EXPECT_FALSE(fs::exists(folder.Posix("Top")));

    // The path is the same, but Top was deleted by the call before.
    EXPECT_FALSE(PurgeFolder(top.c_str(), WantsData, true)) << "a missing folder keeps nothing";
}

TEST(PurgeFolder, NeverFollowsALinkOutOfTheFolder)
{
    CScratchFolder folder;
    CScratchFolder outside;
    fs::create_directories(outside.Posix("Sub"));
    // No link points at y.data or z.data directly. They could be lost only by descending through a
    // link to the folder, z.data one level further down.
    for (const char* file : {"x.data", "y.data", "Sub/z.data"})
        WriteWholeFile(outside.Posix(file), "keep");
    fs::create_directories(folder.Posix("Space/Inner"));
    WriteWholeFile(folder.Posix("Space/own.data"), "x");
    // Links named like wanted files, to a file and to a folder outside; links
    // to folders under other names; a link back up to the folder's parent.
    fs::create_symlink(outside.Posix("x.data"), folder.Posix("Space/file.data"));
    fs::create_symlink(outside.Posix(), folder.Posix("Space/folder.data"));
    fs::create_symlink(outside.Posix(), folder.Posix("Space/QVPGB"));
    // This closes a loop: a purge that followed it would come back to Space/Inner/up again and
    // again.
    fs::create_symlink(folder.Posix(), folder.Posix("Space/Inner/up"));
    fs::create_symlink(outside.Posix("gone.data"), folder.Posix("Space/Inner/dangling.data"));

    std::string space = folder.HFS("Space:");
    EXPECT_TRUE(PurgeFolder(space.c_str(), WantsData, true)) << "the links not wanted are kept";
    for (const char* file : {"x.data", "y.data", "Sub/z.data"})
        EXPECT_EQ(ReadWholeFile(outside.Posix(file)), "keep") << file;
    EXPECT_FALSE(fs::exists(folder.Posix("Space/own.data")));
    // Wanted links go as links; the others stay, and so does their folder.
    EXPECT_FALSE(fs::is_symlink(folder.Posix("Space/file.data")));
    EXPECT_FALSE(fs::is_symlink(folder.Posix("Space/folder.data")));
    // fs::exists would follow the link and report false even if it were still there, since its
    // target is missing. is_symlink looks at the link itself.
    EXPECT_FALSE(fs::is_symlink(folder.Posix("Space/Inner/dangling.data")));
    EXPECT_TRUE(fs::is_symlink(folder.Posix("Space/QVPGB")));
    EXPECT_TRUE(fs::is_symlink(folder.Posix("Space/Inner/up")));
    EXPECT_TRUE(fs::is_directory(outside.Posix("Sub")));
}

// The result is the same as for a missing folder, although a wanted file lies behind the link, and
// the link itself is left in place.
TEST(PurgeFolder, AFolderPathEndingInALinkIsNotEntered)
{
    CScratchFolder folder;
    CScratchFolder outside;
    WriteWholeFile(outside.Posix("a.data"), "keep");
    fs::create_symlink(outside.Posix(), folder.Posix("Linked"));
    std::string linked = folder.HFS("Linked:");
    EXPECT_FALSE(PurgeFolder(linked.c_str(), WantsData, true));
    EXPECT_EQ(ReadWholeFile(outside.Posix("a.data")), "keep");
    EXPECT_TRUE(fs::is_symlink(folder.Posix("Linked")));
}

TEST(FolderIterator, NamesAndDates)
{
    CScratchFolder folder;
    // The byte 0xFF is never valid in UTF-8, so the name must come through as plain bytes.
    std::string odd = "x:y\xff.pgb"; // ":" on Linux is "/" in the HFS name
    WriteWholeFile(folder.Posix(odd), "x");
    // An old modification date: the item's date is then its creation date
    // where the file system keeps one.
    ASSERT_EQ(PlatformSetModificationDate(folder.Posix(odd), 2713996800ULL), 0);
    FSCatalogInfo info;
    ASSERT_EQ(PlatformGetCatalogInfo(folder.Posix(odd), &info), 0);

    bool error = false;
    std::vector<SItem> items = List(folder.HFS(), false, &error);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].name, "x/y\xff.pgb");
    // Taking the later of the two dates makes the check hold whether or not the file system
    // supplied a creation date.
    EXPECT_EQ(static_cast<unsigned long long>(items[0].date), std::max(info.createDate, info.contentModDate));
    // The way back: the "/" in the name has to become ":" again for the file to be found.
    std::string back = folder.HFS(items[0].name);
    EXPECT_TRUE(FileExists(back.c_str())) << "the name handed out reaches the file";
}

TEST(FolderIterator, MissingFolder)
{
    CScratchFolder folder;
    CFolderIterator it;
    // Set to 0 so that ENOENT below can only come from Open.
    int result = 0;
    std::string path = folder.HFS("missing:");
    EXPECT_FALSE(it.Open(path.data(), &result, true));
    EXPECT_EQ(result, ENOENT);
    char* name;
    bool isFile, error = false;
    long long date;
    // NextItem may be called after a failed Open: it ends the listing at once and raises no error.
    EXPECT_FALSE(it.NextItem(&name, &isFile, &date, &error, &result));
    EXPECT_FALSE(error);
    // Without a colon the text is no HFS path. Only the refusal is checked here, not the code in
    // result.
    std::string notAPath = "nothing";
    CFolderIterator other;
    EXPECT_FALSE(other.Open(notAPath.data(), &result, true));
}

TEST(FolderIterator, AnEmptyFolderEndsAtOnce)
{
    CScratchFolder folder;
    bool error = false;
    // Folders are asked for, so "." and ".." would show up here if they were handed out.
    EXPECT_TRUE(List(folder.HFS(), true, &error).empty());
    EXPECT_FALSE(error);
}

// ---- Copying and moving ----------------------------------------------------------

class CCountingProgress : public CCoreHelperBase {
public:
    // Checks each report as it arrives: a percentage out of 100 that never falls. Repeating the
    // same value is allowed.
    void Progress(bool indeterminate, int value, int maximum) override
    {
        ++calls;
        EXPECT_FALSE(indeterminate);
        EXPECT_EQ(maximum, 100);
        EXPECT_GE(value, last);
        last = value;
    }
    int calls = 0;
    // Not reset between copies, so an object that has already seen 100 would fail on the first
    // lower value of another copy.
    int last = 0;
};

// Fault hooks: what a copy meets while it runs.
struct SFault {
    // POSIX path of the file that kGrow and kShrink alter; kFailRead does not use it.
    std::string sourcePath;
    int calls = 0;
    // kFailRead fails every chunk after the first, kGrow appends 50000 bytes to the source once,
    // and kShrink cuts the source to 1000 bytes at the first chunk.
    enum Kind { kFailRead, kGrow, kShrink } kind = kFailRead;
};

// The context is the test's SFault. A result of 0 lets the file call go on, and an errno value
// makes it fail. Calls other than copy chunks pass through uncounted.
int FaultHook(void* context, SFileCall const& call)
{
    if (call.kind != kFileCallCopyChunk)
        return 0;
    long long offset = call.offset;
    auto* fault = static_cast<SFault*>(context);
    ++fault->calls;
    switch (fault->kind) {
    case SFault::kFailRead:
        // The chunk at offset 0 goes through, so the failure meets a copy that has already begun.
        return offset > 0 ? EIO : 0;
    case SFault::kGrow:
        // The count limits the append to one. Without it each later chunk would add another 50000
        // bytes and the copy would chase an end that keeps moving.
        if (offset > 0 && fault->calls == 2) {
            int fd = open(fault->sourcePath.c_str(), O_WRONLY | O_APPEND);
            std::string more = PatternBytes(50000, 9);
            EXPECT_EQ(write(fd, more.data(), more.size()), static_cast<ssize_t>(more.size()));
            close(fd);
        }
        return 0;
    case SFault::kShrink:
        if (fault->calls == 1) {
            EXPECT_EQ(truncate(fault->sourcePath.c_str(), 1000), 0);
        }
        return 0;
    }
    return 0;
}

class Transfers : public ::testing::Test {
protected:
    // The hook holds a pointer to an SFault on the test's stack, so it must be gone before the
    // next test copies anything. TearDown also runs when a failed ASSERT has left the test body
    // early.
    void TearDown() override { PlatformSetFileFaultHook(nullptr, nullptr); }
    // Temporary files of a copy, recognised by ".qvcopy-" in the name. Only the given folder is
    // searched, not its sub-folders, so pass the one that holds the destination.
    static std::vector<std::string> Leftovers(const std::string& posix)
    {
        std::vector<std::string> names;
        for (const std::string& name : ReaddirOrder(posix))
            if (name.find(".qvcopy-") != std::string::npos)
                names.push_back(name);
        return names;
    }
    // The transfer calls take writable char*. The non-const reference rejects temporaries, so the
    // buffer outlives the call.
    static char* C(std::string& s) { return s.data(); }
    CScratchFolder folder;
};

TEST_F(Transfers, CopyingAnEmptyFile)
{
    WriteWholeFile(folder.Posix("empty"), "");
    // Neither New nor Folder exists yet; the copy has to make both.
    std::string from = folder.HFS("empty"), to = folder.HFS("New:Folder:copy");
    CCountingProgress progress;
    ASSERT_TRUE(CopyFileTo(C(from), C(to), &progress));
    EXPECT_TRUE(fs::exists(folder.Posix("New/Folder/copy")));
    EXPECT_EQ(fs::file_size(folder.Posix("New/Folder/copy")), 0u);
    // A total of zero bytes has no percentage to report.
    EXPECT_EQ(progress.calls, 0);
}

// At about 60 ticks a second a quarter of a second is 15 ticks, so a step of 16 makes a report due
// at every look. The inner scopes end one fake clock before the next begins.
TEST_F(Transfers, ProgressIsReportedOncePerQuarterSecond)
{
    WriteWholeFile(folder.Posix("src"), PatternBytes(300000));
    std::string from = folder.HFS("src"), to = folder.HFS("dst");
    CCountingProgress progress;
    {
        CFakeTicks ticks(1000, 0); // the clock stands still: no report is due
        ASSERT_TRUE(CopyFileTo(C(from), C(to), &progress));
        EXPECT_EQ(progress.calls, 0);
    }
    {
        CFakeTicks ticks(1000, 16); // every look at the clock finds 16 ticks passed
        ASSERT_TRUE(CopyFileTo(C(from), C(to), &progress));
        EXPECT_GE(progress.calls, 1);
        // The last report must be the full 100, not the value of some earlier chunk.
        EXPECT_EQ(progress.last, 100);
    }
}

TEST_F(Transfers, CopyReplacesAnExistingDestination)
{
    std::string bytes = PatternBytes(200000);
    WriteWholeFile(folder.Posix("src"), bytes);
    WriteWholeFile(folder.Posix("dst"), "old destination, longer than nothing");
    std::string from = folder.HFS("src"), to = folder.HFS("dst");
    // A null helper is allowed and means no progress reports.
    ASSERT_TRUE(CopyFileTo(C(from), C(to), nullptr));
    EXPECT_EQ(ReadWholeFile(folder.Posix("dst")), bytes);
    EXPECT_EQ(ReadWholeFile(folder.Posix("src")), bytes);
    EXPECT_TRUE(Leftovers(folder.Posix()).empty());
}

TEST_F(Transfers, AFailedReadLeavesSourceAndOldDestination)
{
    // Large enough for more than one chunk, since the hook fails only at offsets above 0. The
    // check on fault.calls guards this.
    std::string bytes = PatternBytes(300000);
    WriteWholeFile(folder.Posix("src"), bytes);
    WriteWholeFile(folder.Posix("dst"), "old");
    SFault fault;
    fault.kind = SFault::kFailRead;
    PlatformSetFileFaultHook(FaultHook, &fault);
    std::string from = folder.HFS("src"), to = folder.HFS("dst");
    EXPECT_FALSE(CopyFileTo(C(from), C(to), nullptr));
    EXPECT_GE(fault.calls, 2) << "the failure met the copy after its first chunk";
    EXPECT_EQ(ReadWholeFile(folder.Posix("dst")), "old");
    EXPECT_EQ(ReadWholeFile(folder.Posix("src")), bytes);
    EXPECT_TRUE(Leftovers(folder.Posix()).empty());
}

TEST_F(Transfers, ASourceThatGrowsIsCopiedToItsEnd)
{
    std::string bytes = PatternBytes(100000);
    WriteWholeFile(folder.Posix("growing"), bytes);
    SFault fault;
    fault.kind = SFault::kGrow;
    fault.sourcePath = folder.Posix("growing");
    PlatformSetFileFaultHook(FaultHook, &fault);
    std::string from = folder.HFS("growing"), to = folder.HFS("copy");
    ASSERT_TRUE(CopyFileTo(C(from), C(to), nullptr));
    // All 150000 bytes are expected: the size found at the start must not limit the copy.
    EXPECT_EQ(ReadWholeFile(folder.Posix("copy")), bytes + PatternBytes(50000, 9));
}

// Only 1000 of 100000 bytes remain. A copy that took the early end of file for success would
// replace "old" with a stump.
TEST_F(Transfers, ASourceThatShrinksIsNoCopy)
{
    WriteWholeFile(folder.Posix("shrinking"), PatternBytes(100000));
    WriteWholeFile(folder.Posix("copy"), "old");
    SFault fault;
    fault.kind = SFault::kShrink;
    fault.sourcePath = folder.Posix("shrinking");
    PlatformSetFileFaultHook(FaultHook, &fault);
    std::string from = folder.HFS("shrinking"), to = folder.HFS("copy");
    EXPECT_FALSE(CopyFileTo(C(from), C(to), nullptr)) << "fewer bytes arrived than the catalog size";
    EXPECT_EQ(ReadWholeFile(folder.Posix("copy")), "old");
    EXPECT_TRUE(Leftovers(folder.Posix()).empty());
}

TEST_F(Transfers, CopyRefusals)
{
    WriteWholeFile(folder.Posix("src"), "x");
    fs::create_directory(folder.Posix("dir"));
    // Each pair is tried as a copy and, where move is set, as a move of the same paths. The
    // strings are not const because C() needs writable ones.
    struct Case {
        std::string from, to;
        bool move; // also refused as a move
    } cases[] = {
        {folder.HFS("missing"), folder.HFS("d1"), true},
        {folder.HFS("dir"), folder.HFS("d2"), false}, // a folder is no file to copy
        {folder.HFS("src"), folder.HFS("dir"), true}, // nor a destination for one
        {folder.HFS("src"), "no colon", true},
        {"no colon", folder.HFS("d3"), true},
    };
    for (Case& c : cases) {
        EXPECT_FALSE(CopyFileTo(C(c.from), C(c.to), nullptr)) << c.from << " -> " << c.to;
        if (c.move) {
            EXPECT_FALSE(MoveFileTo(C(c.from), C(c.to), nullptr)) << c.from << " -> " << c.to;
        }
    }
    EXPECT_TRUE(fs::exists(folder.Posix("src")));
    EXPECT_TRUE(fs::is_directory(folder.Posix("dir")));
    // Guards against a destination being created before the source turns out to be a folder.
    EXPECT_FALSE(fs::exists(folder.Posix("d2")));
}

TEST_F(Transfers, MoveWithinOneFileSystemRenames)
{
    WriteWholeFile(folder.Posix("src"), "new contents");
    fs::create_directory(folder.Posix("Approved"));
    WriteWholeFile(folder.Posix("Approved/dst"), "old");
    // A rename keeps the inode number, while a copy would be a new file with its own, so the
    // number is taken before and after.
    struct stat before;
    ASSERT_EQ(stat(folder.Posix("src").c_str(), &before), 0);
    std::string from = folder.HFS("src"), to = folder.HFS("Approved:dst");
    ASSERT_TRUE(MoveFileTo(C(from), C(to), nullptr));
    EXPECT_FALSE(fs::exists(folder.Posix("src")));
    EXPECT_EQ(ReadWholeFile(folder.Posix("Approved/dst")), "new contents");
    struct stat after;
    ASSERT_EQ(stat(folder.Posix("Approved/dst").c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino) << "a rename, not a copy";

    std::string into = folder.HFS("Backup:Deep:dst");
    ASSERT_TRUE(MoveFileTo(C(to), C(into), nullptr)) << "missing folders are made";
    EXPECT_TRUE(fs::exists(folder.Posix("Backup/Deep/dst")));
}

// Adds a second scratch folder on another file system, where rename cannot work and a move has to
// copy and then delete the source.
class AcrossFileSystems : public Transfers {
protected:
    void SetUp() override
    {
        // A skip here also skips the test body. other then stays null, which the inherited
        // TearDown does not touch.
        if (!fs::is_directory("/dev/shm") || qvtest::SameFileSystem(folder.Posix(), "/dev/shm"))
            GTEST_SKIP() << "needs /dev/shm on a file system other than the test folder's";
        other = std::make_unique<CScratchFolder>("/dev/shm");
        ASSERT_TRUE(other->Valid());
        // /dev/shm must be reachable as a volume of its own.
        std::string hfs;
        ASSERT_TRUE(PlatformPOSIXToHFS(other->Posix(), true, &hfs));
    }
    // A pointer, because a plain member would be constructed before SetUp has found out whether
    // /dev/shm can be used.
    std::unique_ptr<CScratchFolder> other;
};

TEST_F(AcrossFileSystems, CopyAndMoveBothWays)
{
    // 3145733 bytes, an odd number, so with any even chunk size the last chunk is a short one.
    std::string bytes = PatternBytes(3 * 1024 * 1024 + 5);
    WriteWholeFile(folder.Posix("src"), bytes);
    WriteWholeFile(other->Posix("dst"), "old");
    std::string from = folder.HFS("src"), to = other->HFS("dst");
    ASSERT_TRUE(CopyFileTo(C(from), C(to), nullptr));
    EXPECT_EQ(ReadWholeFile(other->Posix("dst")), bytes);

    std::string back = folder.HFS("back");
    ASSERT_TRUE(MoveFileTo(C(to), C(back), nullptr));
    EXPECT_FALSE(fs::exists(other->Posix("dst")));
    EXPECT_EQ(ReadWholeFile(folder.Posix("back")), bytes);
    EXPECT_TRUE(Leftovers(folder.Posix()).empty());
}

TEST_F(AcrossFileSystems, AFailedMoveKeepsTheSourceAndTheOldDestination)
{
    std::string bytes = PatternBytes(3 * 1024 * 1024);
    WriteWholeFile(folder.Posix("src"), bytes);
    WriteWholeFile(other->Posix("dst"), "old");
    SFault fault;
    fault.kind = SFault::kFailRead;
    PlatformSetFileFaultHook(FaultHook, &fault);
    std::string from = folder.HFS("src"), to = other->HFS("dst");
    EXPECT_FALSE(MoveFileTo(C(from), C(to), nullptr));
    // Two chunk calls show that the move went through the chunked copy and failed after its first
    // chunk, before the source could be deleted.
    EXPECT_GE(fault.calls, 2);
    EXPECT_EQ(ReadWholeFile(folder.Posix("src")), bytes);
    EXPECT_EQ(ReadWholeFile(other->Posix("dst")), "old");
    // Searched in the destination's folder.
    EXPECT_TRUE(Leftovers(other->Posix()).empty());
}

} // namespace

// The folder of each job location, and the thumbnail folder rule: only
// thumbnail files go, never through a symbolic link.
#include "inputs/ScanPaths.h"
#include "inputs/ThumbnailFolder.h"

#include "support/FileFaults.h"
#include "support/FilesTestSupport.h"
#include "support/FolderTree.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using qvtest::CScratchFolder;

namespace {

// Checks two helpers: one that turns a location code into a folder path by text alone, and one
// that clears thumbnail folders on a real scratch disk. The name parser is tested by itself, and
// the folder tests then show which entries go and which stay. They compare what is on disk before
// and after as well as the returned result, since a deletion that reports failure may still have
// removed some files.
TEST(ScanPaths, EachLocationHasItsFolderAndTheOthersLeaveThePathAlone)
{
    struct SCase {
        int type;
        char const* expected; // null: untouched
    } cases[] = {
        {0, "Disk:Input:"},
        {1, "Disk:Input:"},
        {2, "Disk:Input:MediaSavingDir:"},
        {3, "Disk:Input:BKWHold:"},
        {4, nullptr},
        {5, "Disk:Input:"},
        {6, "Disk:Input:BKWApproved:"},
        {7, "Disk:Input:BKWRejected:"},
        {8, "Disk:Input:BKWBackup:"},
        {9, nullptr},
        {-1, nullptr},
        {1000, nullptr},
    };
    for (SCase const& c : cases) {
        // Filled beforehand, so that a code with no folder can be told from one that empties the
        // path.
        std::string path = "Earlier:Path:";
        CScanPaths::BuildScanPath(c.type, "Disk:Input:", &path);
        EXPECT_EQ(path, c.expected != nullptr ? c.expected : "Earlier:Path:") << "type " << c.type;
    }
}

// A folder path longer than any fixed buffer the records use.
TEST(ScanPaths, LongFoldersAreBuiltWhole)
{
    // The base is 5 + 250 + 1 = 256 characters, and the built path is 268.
    std::string base = "Disk:" + std::string(250, 'f') + ":";
    std::string path;
    CScanPaths::BuildScanPath(kScanPathApproved, base, &path);
    EXPECT_EQ(path, base + "BKWApproved:");
}

TEST(ThumbnailNames, OnlyTIDFiveHexDigitsAndTMB)
{
    // The hex digits may be in either case, but "TID" and ".TMB" must be in capitals.
    // "TID0000A.TMB" gives 10, and five digits allow at most 0xFFFFF.
    struct SCase {
        char const* name;
        int id; // -1: not a thumbnail file
    } cases[] = {
        {"TID00001.TMB", 1},  {"TID0000A.TMB", 10}, {"TIDfffff.TMB", 0xFFFFF}, {"TID1.TMB", -1},
        {"TID00001.tmb", -1}, {"tid00001.TMB", -1}, {"TID0000G.TMB", -1},      {"TID000001.TMB", -1},
        {"XID00001.TMB", -1}, {"TID00001.TMBX", -1}, {".DS_Store", -1},        {"", -1},
    };
    for (SCase const& c : cases) {
        // A value no row expects, so a parser that reports success without storing the ID is
        // caught.
        int id = -7;
        EXPECT_EQ(ParseThumbnailFileName(c.name, &id), c.id >= 0) << c.name;
        if (c.id >= 0) {
            EXPECT_EQ(id, c.id) << c.name;
        }
    }
}

class ThumbnailFolderTest : public testing::Test {
protected:
    CScratchFolder scratch;
    // Built from scratch's path, so it must stay declared after scratch.
    CFolderTree tree{scratch.Posix("Thumbs")};
};

TEST_F(ThumbnailFolderTest, ThumbnailFilesAndThenTheFolderGo)
{
    tree.File("TID00001.TMB", 100).File("TID0000A.TMB", 100);
    EXPECT_TRUE(DeleteThumbnailFolder(tree.HFS().c_str()));
    EXPECT_FALSE(fs::exists(tree.Posix()));
}

TEST_F(ThumbnailFolderTest, AnythingElseStaysAndKeepsTheFolder)
{
    // Near misses of several sorts: too few digits, a small-letter extension, and a real folder
    // with a proper thumbnail name. Only the first file may go.
    tree.File("TID00001.TMB", 100).File("TID1.TMB", 5).File("TID00002.tmb", 5).Folder("TID00003.TMB").Strays();
    bool leftover = false;
    EXPECT_FALSE(DeleteThumbnailFolder(tree.HFS().c_str(), &leftover));
    EXPECT_TRUE(leftover);
    std::map<std::string, std::string> left = tree.Snapshot();
    std::vector<std::string> names;
    for (auto const& item : left)
        names.push_back(item.first);
    // The snapshot is a map, so the names come sorted, and a folder's name ends in a slash.
    EXPECT_EQ(names, (std::vector<std::string>{".DS_Store", "Read Me.txt", "TID00002.tmb", "TID00003.TMB/", "TID1.TMB"}));
}

TEST_F(ThumbnailFolderTest, LinksAreRemovedAsLinksAndTheirTargetsStay)
{
    CFolderTree outside(scratch.Posix("Elsewhere"));
    outside.File("TID00009.TMB", 50).File("keep.dat", 50);
    auto outsideBefore = outside.Snapshot();

    tree.File("TID00001.TMB", 10);
    fs::create_symlink(outside.Posix("keep.dat"), tree.Posix("TID00002.TMB"));
    // A real folder with such a name stays, as the test above shows, but a link to a folder is
    // removed like a file.
    fs::create_directory_symlink(outside.Posix(), tree.Posix("TID00003.TMB"));
    EXPECT_TRUE(DeleteThumbnailFolder(tree.HFS().c_str()));
    EXPECT_FALSE(fs::exists(tree.Posix()));
    EXPECT_EQ(outside.Snapshot(), outsideBefore);

    // A thumbnail folder that is itself a link: the link goes, nothing behind it.
    fs::create_directory_symlink(outside.Posix(), scratch.Posix("Linked"));
    // Written with the closing colon of a folder path, to show that deleting by such a name still
    // acts on the link itself.
    std::string linked = scratch.HFS("Linked:");
    EXPECT_TRUE(DeleteThumbnailFolder(linked.c_str()));
    // is_symlink looks at the link and does not follow it, so a link left behind would be seen.
    EXPECT_FALSE(fs::is_symlink(scratch.Posix("Linked")));
    EXPECT_EQ(outside.Snapshot(), outsideBefore);
    bool leftover = false;
    EXPECT_FALSE(DeleteThumbnailFiles(scratch.HFS("Missing:").c_str(), &leftover)) << "a missing folder cannot be listed";
    EXPECT_FALSE(DeleteThumbnailFolder(scratch.HFS("Missing:").c_str()));
}

TEST_F(ThumbnailFolderTest, AFileThatCannotBeDeletedFailsTheFolder)
{
    tree.File("TID00001.TMB", 10).File("TID00002.TMB", 10);
    {
        // The inner block ends the faults before the folder is listed below.
        CFileFaults faults;
        faults.OnlyUnder(tree.Posix());
        // Only the first counted call under the tree fails. Which file that hits depends on the
        // order of the listing, so the test counts what is left and names no file.
        faults.FailAt(1, EACCES);
        EXPECT_FALSE(DeleteThumbnailFolder(tree.HFS().c_str()));
    }
    EXPECT_TRUE(fs::exists(tree.Posix()));
    int left = 0;
    for ([[maybe_unused]] auto const& e : fs::directory_iterator(tree.Posix()))
        ++left;
    // One failed deletion does not end the pass over the folder, yet the whole still reports
    // failure.
    EXPECT_EQ(left, 1) << "the other file went";
}

} // namespace

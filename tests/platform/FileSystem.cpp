/*
 * Checks the platform calls for error classes, file creation, catalog data and running programs,
 * mostly by acting on a scratch folder and reading the result back through the system or a second
 * platform call. The creation tests alter process-wide state, the umask and an environment
 * variable, so a fixture puts both back. Where the host lacks a named group or extended
 * attributes, the test concerned is skipped instead of failing.
 */
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/Volumes.h"
#include "support/FilesTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <grp.h>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace {

TEST(PlatformErrorClass, ErrnoValuesFallIntoTheFileObjectsClasses)
{
    // Each row pins one errno to its class, and 0 stays 0. Classes group unlike causes: a full
    // disk (ENOSPC), a spent quota (EDQUOT) and too many links (EMLINK) all give 5.
    struct Case {
        int err;
        int errorClass;
    } cases[] = {
        {0, 0},
        {EIO, 1}, {EMFILE, 1}, {ENFILE, 1}, {EBUSY, 1}, {EINTR, 1},
        {ENOENT, 2}, {ENOTDIR, 2}, {ENODEV, 2}, {ESTALE, 2},
        {EACCES, 3}, {EPERM, 3}, {EROFS, 3},
        {ESPIPE, 4}, {EOVERFLOW, 4}, {EFBIG, 4},
        {ENOSPC, 5}, {EDQUOT, 5}, {EMLINK, 5},
        {EBADF, 6}, {EINVAL, 6}, {EEXIST, 6}, {ENAMETOOLONG, 6},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlatformErrorClass(c.err), c.errorClass) << "errno " << c.err;
}

// Restores the umask and the shared-group setting after a test.
class Creation : public ::testing::Test {
protected:
    // A known mask makes the expected modes independent of the caller's shell: 0666 under 022
    // gives the 0644 expected below.
    void SetUp() override { mOldMask = umask(022); }
    void TearDown() override
    {
        // The variable goes before the reload, so that the reload no longer finds the shared group
        // and later tests start without it.
        umask(mOldMask);
        unsetenv("QUARRYVIEW_SHARED_GROUP");
        PlatformReloadVolumes();
    }
    static mode_t ModeOf(const std::string& path)
    {
        struct stat st;
        EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
        // The mask 07777 keeps the set-group-ID bit beside the nine permission bits; 0777 would
        // hide the 02000 that the shared-folder test looks for.
        return st.st_mode & 07777;
    }
    mode_t mOldMask = 0;
};

TEST_F(Creation, NewItemsFollowTheUmaskAndAreNeverWorldWritable)
{
    qvtest::CScratchFolder folder;
    for (mode_t mask : {mode_t(022), mode_t(002), mode_t(077)}) {
        umask(mask);
        // The mask enters the name in decimal: 022 becomes "file18", 002 "file2" and 077 "file63".
        std::string file = folder.Posix("file" + std::to_string(mask));
        std::string dir = folder.Posix("dir" + std::to_string(mask));
        ASSERT_EQ(PlatformCreateFile(file), 0);
        ASSERT_EQ(PlatformCreateFolder(dir + "/"), 0);
        EXPECT_EQ(ModeOf(file), 0666 & ~mask);
        EXPECT_EQ(ModeOf(dir), 0777 & ~mask);
    }
    // These are the names made under mask 022, which is 18 in decimal. Creating over an existing
    // item reports EEXIST instead of reusing it.
    EXPECT_EQ(PlatformCreateFile(folder.Posix("file18")), EEXIST);
    EXPECT_EQ(PlatformCreateFolder(folder.Posix("dir18")), EEXIST);
}

TEST_F(Creation, TheSharedGroupGetsGroupWrite)
{
    // The process's own group is one it belongs to, so it may give files to that group without
    // privileges.
    struct group* own = getgrgid(getgid());
    if (own == nullptr)
        GTEST_SKIP() << "the process's group has no name";
    setenv("QUARRYVIEW_SHARED_GROUP", own->gr_name, 1);
    PlatformReloadVolumes();
    qvtest::CScratchFolder folder;
    ASSERT_EQ(PlatformCreateFile(folder.Posix("f")), 0);
    ASSERT_EQ(PlatformCreateFolder(folder.Posix("d")), 0);
    // Under the fixture's 022 a plain file would be 0644; the shared group adds 020.
    EXPECT_EQ(ModeOf(folder.Posix("f")), 0664);
    EXPECT_EQ(ModeOf(folder.Posix("d")), 02775) << "the folder hands its group on";

    setenv("QUARRYVIEW_SHARED_GROUP", "no-such-group-qv", 1);
    PlatformReloadVolumes();
    ASSERT_EQ(PlatformCreateFile(folder.Posix("g")), 0);
    EXPECT_EQ(ModeOf(folder.Posix("g")), 0644) << "an unknown group widens nothing";
}

TEST(PlatformCatalog, FinderFlagsLiveInAnExtendedAttribute)
{
    qvtest::CScratchFolder folder;
    std::string file = folder.Posix("flags");
    qvtest::WriteWholeFile(file, "x");
    // A throwaway attribute probes for support first, so a file system without user attributes is
    // not mistaken for a failure of the flag calls.
    if (setxattr(file.c_str(), "user.qvprobe", "1", 1, 0) != 0)
        GTEST_SKIP() << "this file system keeps no extended attributes";
    EXPECT_EQ(PlatformGetFinderFlags(file), 0);
    // The second argument holds the bits to set, the third those to clear. Other bits stay, which
    // is why the two calls add up and the later clearing leaves the name lock.
    ASSERT_EQ(PlatformChangeFinderFlags(file, kFinderFlagInvisible, 0), 0);
    ASSERT_EQ(PlatformChangeFinderFlags(file, kFinderFlagNameLocked, 0), 0);
    EXPECT_EQ(PlatformGetFinderFlags(file), kFinderFlagInvisible | kFinderFlagNameLocked);
    ASSERT_EQ(PlatformChangeFinderFlags(file, 0, kFinderFlagInvisible), 0);
    EXPECT_EQ(PlatformGetFinderFlags(file), kFinderFlagNameLocked);
    FSCatalogInfo info;
    ASSERT_EQ(PlatformGetCatalogInfo(file, &info), 0);
    EXPECT_EQ(info.finderFlags, kFinderFlagNameLocked);
    // A missing file reads as 0, just like one without flags, so 0 does not show that the file
    // exists.
    EXPECT_EQ(PlatformGetFinderFlags(folder.Posix("missing")), 0);
}

TEST(PlatformCatalog, DatesAreSecondsSince1904In64Bits)
{
    qvtest::CScratchFolder folder;
    std::string file = folder.Posix("dated");
    qvtest::WriteWholeFile(file, "abc");
    // 2050-01-01 00:00 UTC: past the 32-bit wrap of February 2040.
    const unsigned long long k2050 = 4607452800ULL;
    // The Unix time 2,524,608,000 plus the 2,082,844,800 seconds from 1904 to 1970 gives
    // 4,607,452,800, above the 32-bit limit of 4,294,967,295. A truncation on the way in or out
    // would change the value read back.
    ASSERT_EQ(PlatformSetModificationDate(file, k2050), 0);
    FSCatalogInfo info;
    ASSERT_EQ(PlatformGetCatalogInfo(file, &info), 0);
    EXPECT_EQ(info.contentModDate, k2050);
    EXPECT_EQ(info.dataLogicalSize, 3);
    EXPECT_EQ(info.nodeFlags & kCatalogNodeIsFolder, 0);
    ASSERT_EQ(PlatformGetCatalogInfo(folder.Posix(), &info), 0);
    EXPECT_NE(info.nodeFlags & kCatalogNodeIsFolder, 0);
    EXPECT_EQ(PlatformGetCatalogInfo(folder.Posix("missing"), &info), ENOENT);
}

TEST(PlatformCatalog, FolderIDsMapBackToTheirFolders)
{
    // The test creates neither folder: IDs are asked for by path alone.
    long a = PlatformFolderID("/srv/a/");
    long b = PlatformFolderID("/srv/b");
    EXPECT_NE(a, b);
    EXPECT_GT(a, 2);
    EXPECT_EQ(PlatformFolderID("/srv/a"), a) << "a trailing slash names the same folder";
    std::string path;
    ASSERT_TRUE(PlatformFolderPathOfID(b, &path));
    EXPECT_EQ(path, "/srv/b");
    EXPECT_FALSE(PlatformFolderPathOfID(0, &path));
}

TEST(PlatformProcess, CommandLinesSplitWithoutExpansion)
{
    // Quotes and backslashes group or escape characters, but nothing is expanded: $HOME and the
    // semicolon stay plain text. A quoted empty string is one empty word, while empty text gives
    // no words.
    struct Case {
        const char* text;
        std::vector<std::string> words;
    } cases[] = {
        {"lpr -P proof job.ps", {"lpr", "-P", "proof", "job.ps"}},
        {"  touch   'a b.txt'\t", {"touch", "a b.txt"}},
        {"echo \"say \\\"hi\\\" \\\\ $HOME\"", {"echo", "say \"hi\" \\ $HOME"}},
        {"rm x;reboot", {"rm", "x;reboot"}},
        {"a\\ b c", {"a b", "c"}},
        {"''", {""}},
        {"", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words;
        EXPECT_TRUE(PlatformSplitCommandLine(c.text, &words)) << c.text;
        EXPECT_EQ(words, c.words) << c.text;
    }
    std::vector<std::string> words;
    // An unclosed quote or a final backslash with nothing to escape fails the split.
    EXPECT_FALSE(PlatformSplitCommandLine("echo 'open", &words));
    EXPECT_FALSE(PlatformSplitCommandLine("echo \"open", &words));
    EXPECT_FALSE(PlatformSplitCommandLine("trailing\\", &words));
}

TEST(PlatformProcess, ProgramsRunInTheirFolderWithoutMovingUs)
{
    qvtest::CScratchFolder folder;
    char before[PATH_MAX];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    // The space in the second word shows that arguments arrive whole, not split again by a shell.
    const char* touch[] = {"touch", "made here", nullptr};
    EXPECT_EQ(PlatformRunProgram(touch, folder.Posix().c_str()), 0);
    EXPECT_TRUE(std::filesystem::exists(folder.Posix("made here")));
    char after[PATH_MAX];
    ASSERT_NE(getcwd(after, sizeof after), nullptr);
    EXPECT_STREQ(before, after);

    const char* exit3[] = {"sh", "-c", "exit 3", nullptr};
    // The program's exit status is the result. A program that cannot be started gives -1 instead,
    // with the errno in the optional last argument.
    EXPECT_EQ(PlatformRunProgram(exit3, nullptr), 3);
    int err = 0;
    const char* missing[] = {"qv-no-such-program-here", nullptr};
    EXPECT_EQ(PlatformRunProgram(missing, nullptr, &err), -1);
    EXPECT_EQ(err, ENOENT);
    EXPECT_EQ(PlatformRunProgram(touch, folder.Posix("no such folder").c_str(), &err), -1);
}

} // namespace

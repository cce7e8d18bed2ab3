/*
 * Exercises the path functions that take colon-separated volume paths and act on the POSIX files
 * they stand for. Most file tests look from both sides: the fixture owns a scratch folder, Path
 * gives the colon form of a name in it and folder.Posix the slash form, so what is done through
 * one form is verified through the other. A trailing colon marks a folder, and several functions
 * answer differently because of it. The application folders are cached and depend on the
 * environment, so their test resets the cache before it expects a change to show.
 */
#include "foundation/Paths.h"
#include "platform/FileSystem.h"
#include "platform/Volumes.h"
#include "support/FilesTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/xattr.h>

namespace fs = std::filesystem;
using qvtest::CScratchFolder;

namespace {

// Turns a char buffer or pointer into a string, so that EXPECT_EQ compares the text and not two
// addresses.
std::string Str(const std::string& s) { return s; }

TEST(PathText, FindCharacterAndLastNames)
{
    // Positions count from 1, in bytes: in "Disk:A" the colon is the fifth byte. A missing
    // character gives -1, not 0.
    EXPECT_EQ(FindCharacter("Disk:A", ':'), 5);
    EXPECT_EQ(FindCharacter("", ':'), -1);
    EXPECT_EQ(FindCharacter("Disk", ':'), -1);
    EXPECT_EQ(FindCharacter("caf\xc3\xa9:x", ':'), 6) << "multibyte characters count as their bytes";

    // The parent keeps its trailing colon and the name loses its own: "Disk:A:B:" splits into
    // "Disk:A:" and "B". A bare volume, or text without a colon, has nothing to split off.
    struct Case {
        const char* path;
        const char* parent; // null: no parent
        const char* name;
    } cases[] = {
        {"Disk:A:B:", "Disk:A:", "B"},
        {"Disk:A:file.pgb", "Disk:A:", "file.pgb"},
        {"Disk:A", "Disk:", "A"},
        {"Disk:", nullptr, nullptr},
        {"Disk", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        std::string parent, name;
        bool ok = SplitLastName(c.path, &parent, &name);
        EXPECT_EQ(ok, c.parent != nullptr) << c.path;
        // The second test keeps a null parent out of the comparison when the split succeeds
        // unexpectedly.
        if (ok && c.parent) {
            EXPECT_EQ(parent, c.parent);
            EXPECT_EQ(name, c.name);
        }
    }
}

// The words shown name a path as the operator gives one, in POSIX form: the
// root volume's paths from "/", a folder with its trailing "/", a name that
// is no path (or names no volume) as it is.
TEST(PathText, PathsAreShownInTheirPOSIXForm)
{
    std::string const root = PlatformRootVolumeName();
    // Each form forbids its own separator inside a name, so the two signs change places: the name
    // "a/b" in the colon form is shown as "a:b".
    struct Case {
        std::string hfs, shown;
    } const cases[] = {
        {root + ":srv:day data:out:", "/srv/day data/out/"},
        {root + ":srv:Job 1.tif", "/srv/Job 1.tif"},
        {root + ":a/b:c", "/a:b/c"},
        {"Job 1.tif", "Job 1.tif"},
        {"No Such Volume 9:out:", "No Such Volume 9:out:"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(PathShown(c.hfs), c.shown) << c.hfs;
}


TEST(PathText, PascalStrings)
{
    unsigned char p[256];
    CToPascalString(p, "Job 12");
    // A Pascal string keeps its length in byte 0 and its characters from byte 1 on.
    EXPECT_EQ(p[0], 6);
    char c[256];
    PascalToCString(c, p);
    EXPECT_STREQ(c, "Job 12");
    // The limit counts characters: three of the six are taken, and the result is still terminated.
    EXPECT_STREQ(PascalToCStringN(c, p, 3), "Job");
}

TEST(PathText, CatalogNamesConvertBetweenUTF8AndUTF16)
{
    HFSUniStr255 name;
    ASSERT_TRUE(TextToHFSName(&name, "Caf\xc3\xa9 \xf0\x9f\x96\xa8"));
    // The five characters up to and including the space take one UTF-16 unit each and the emoji
    // two, so 5 + 2 = 7.
    EXPECT_EQ(name.length, 7) << "the printer emoji takes a surrogate pair";
    char text[256];
    ASSERT_TRUE(HFSNameToText(text, &name, nullptr));
    EXPECT_STREQ(text, "Caf\xc3\xa9 \xf0\x9f\x96\xa8");
    // The byte FF occurs nowhere in valid UTF-8.
    EXPECT_FALSE(TextToHFSName(&name, "bad \xff name"));
    EXPECT_FALSE(TextToHFSName(&name, "\xc0\xaf")) << "overlong form";
    // One character more than the 255 units a catalog name can hold.
    EXPECT_FALSE(TextToHFSName(&name, std::string(256, 'x').c_str()));
    name.length = 1;
    // A high surrogate without its low half is no character and has no UTF-8 form.
    name.unicode[0] = 0xD800;
    EXPECT_FALSE(HFSNameToText(text, &name, nullptr));
}

// GoogleTest builds a new fixture object for each test, so every test starts with its own scratch
// folder.
class PathOperations : public ::testing::Test {
protected:
    // Without a name this is the path of the scratch folder itself.
    std::string Path(const std::string& name = "") { return folder.HFS(name); }
    // Takes a reference to a named string because the pointer is good only while that string lives
    // and keeps its buffer; a temporary does not compile here.
    static char* C(std::string& s) { return s.data(); }
    CScratchFolder folder;
};

TEST_F(PathOperations, CreateFolderMakesEveryMissingFolder)
{
    // Fixes the mask so that the mode checked below does not depend on the caller's environment:
    // 0777 without 022 is 0755.
    mode_t old = umask(022);
    std::string deep = Path("Jobs:In:Hold:");
    ASSERT_TRUE(CreateFolder(C(deep)));
    EXPECT_TRUE(fs::is_directory(folder.Posix("Jobs/In/Hold")));
    EXPECT_TRUE(FolderExists(C(deep)));
    struct stat st;
    // Looks at a folder in the middle of the path, since the ones made on the way need the right
    // mode as well as the last.
    ASSERT_EQ(stat(folder.Posix("Jobs/In").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u) << "never writable by everyone";
    EXPECT_TRUE(CreateFolder(C(deep))) << "an existing folder is fine";

    // Even without the trailing colon the last name is made as a folder.
    std::string noColon = Path("Jobs:Out");
    EXPECT_TRUE(CreateFolder(C(noColon)));
    EXPECT_TRUE(fs::is_directory(folder.Posix("Jobs/Out")));

    // A plain file in the middle of the path cannot hold a folder, so the whole call has to fail.
    qvtest::WriteWholeFile(folder.Posix("plain"), "x");
    std::string throughFile = Path("plain:sub:");
    EXPECT_FALSE(CreateFolder(C(throughFile)));
    umask(old);
}

TEST_F(PathOperations, CreateEmptyFileKeepsAnExistingFile)
{
    // Neither a nor b exists yet; the call has to make both before the file.
    std::string path = Path("a:b:new.pgb");
    ASSERT_TRUE(CreateEmptyFile(C(path)));
    EXPECT_EQ(fs::file_size(folder.Posix("a/b/new.pgb")), 0u);
    // Gives the file some content, so that a second call which truncated it would be noticed.
    qvtest::WriteWholeFile(folder.Posix("a/b/new.pgb"), "keep me");
    EXPECT_TRUE(CreateEmptyFile(C(path)));
    EXPECT_EQ(qvtest::ReadWholeFile(folder.Posix("a/b/new.pgb")), "keep me");
    std::string asFolder = Path("a:b:");
    EXPECT_FALSE(CreateEmptyFile(C(asFolder)));
    fs::create_directory(folder.Posix("dir"));
    std::string dir = Path("dir");
    EXPECT_FALSE(CreateEmptyFile(C(dir))) << "a folder of that name is no file";
}

TEST_F(PathOperations, ExistenceAndSizes)
{
    qvtest::WriteWholeFile(folder.Posix("empty"), "");
    qvtest::WriteWholeFile(folder.Posix("five"), "12345");
    fs::create_directory(folder.Posix("sub"));
    // A size of -1 means there is no file to measure, which keeps it apart from an empty file with
    // size 0.
    struct Case {
        std::string path;
        bool file, folder;
        long long size;
    } cases[] = {
        {Path("empty"), true, false, 0},
        {Path("five"), true, false, 5},
        {Path("sub"), false, true, -1},
        {Path("sub:"), false, true, -1},
        {Path("five:"), false, false, -1}, // a file is no folder
        {Path("missing"), false, false, -1},
        {"no path", false, false, -1},
    };
    // The loop variable is not const because C needs a string it can hand out as writable.
    for (Case& c : cases) {
        EXPECT_EQ(FileExists(c.path.c_str()), c.file) << c.path;
        EXPECT_EQ(FolderExists(C(c.path)), c.folder) << c.path;
        EXPECT_EQ(GetFileSize(C(c.path), false), c.size) << c.path;
    }
    std::string five = Path("five");
    EXPECT_GE(GetFileSize(C(five), true), 5) << "allocated size is at least the logical size";
}

TEST_F(PathOperations, ModificationDateIsTheLaterOfCreationAndModification)
{
    qvtest::WriteWholeFile(folder.Posix("dated"), "x");
    std::string path = Path("dated");
    FSCatalogInfo info;
    // Taken before any date is set, so createDate is that of the fresh file.
    ASSERT_EQ(PlatformGetCatalogInfo(folder.Posix("dated"), &info), 0);

    // The value lies above 2^32 = 4294967296; cut to 32 bits it would come back as 312485504 and
    // fail the comparison.
    const unsigned long long k2050 = 4607452800ULL; // after the 32-bit wrap of 2040
    ASSERT_TRUE(SetModificationDate(C(path), k2050));
    EXPECT_EQ(GetModificationDate(C(path)), k2050);

    const unsigned long long k1990 = 2713996800ULL;
    ASSERT_TRUE(SetModificationDate(C(path), k1990));
    // The creation date wins here because it is later than 1990; with the 2050 date above, the
    // modification date won.
    EXPECT_EQ(GetModificationDate(C(path)), std::max(k1990, info.createDate))
        << "a fresh file with an old modification date reports its creation";

    std::string sub = Path("sub:");
    ASSERT_TRUE(CreateFolder(C(sub)));
    // Only files carry a date here: setting one on a folder is refused, and reading it gives 0,
    // the same answer as for a missing item.
    EXPECT_FALSE(SetModificationDate(C(sub), k1990));
    EXPECT_EQ(GetModificationDate(C(sub)), 0u);
    std::string missing = Path("missing");
    EXPECT_EQ(GetModificationDate(C(missing)), 0u);
}

TEST_F(PathOperations, FinderFlags)
{
    qvtest::WriteWholeFile(folder.Posix("f"), "x");
    // Tries an extended attribute on the very file used below, so a file system without them skips
    // the test and does not fail it.
    if (setxattr(folder.Posix("f").c_str(), "user.qvprobe", "1", 1, 0) != 0)
        GTEST_SKIP() << "no extended attributes here";
    std::string path = Path("f");
    ASSERT_TRUE(SetFileVisible(C(path), false));
    ASSERT_TRUE(SetNameLocked(C(path), true));
    // Both bits must be there: the second call may not erase the flag set by the first. Making the
    // file visible again then clears only its own bit.
    EXPECT_EQ(PlatformGetFinderFlags(folder.Posix("f")), kFinderFlagInvisible | kFinderFlagNameLocked);
    ASSERT_TRUE(SetFileVisible(C(path), true));
    EXPECT_EQ(PlatformGetFinderFlags(folder.Posix("f")), kFinderFlagNameLocked);
    std::string dir = Path();
    EXPECT_FALSE(SetFileVisible(C(dir), false)) << "folders have no flags here";
}

TEST_F(PathOperations, DeletingFilesAndFolders)
{
    // A folder whose only content is .DS_Store counts as empty and goes together with that file,
    // while a folder holding a page is kept whole.
    fs::create_directories(folder.Posix("onlyStore"));
    qvtest::WriteWholeFile(folder.Posix("onlyStore/.DS_Store"), "x");
    fs::create_directories(folder.Posix("busy"));
    qvtest::WriteWholeFile(folder.Posix("busy/page.pgb"), "x");
    std::string onlyStore = Path("onlyStore:");
    std::string busy = Path("busy:");
    EXPECT_TRUE(DeleteFolder(C(onlyStore)));
    EXPECT_FALSE(fs::exists(folder.Posix("onlyStore")));
    EXPECT_FALSE(DeleteFolder(C(busy)));
    EXPECT_TRUE(fs::exists(folder.Posix("busy/page.pgb")));
    // Order matters: the page goes first, the repeated call fails because it is gone, and the
    // folder is then empty when its turn comes.
    EXPECT_TRUE(DeletePath(Path("busy:page.pgb").c_str()));
    EXPECT_FALSE(DeletePath(Path("busy:page.pgb").c_str()));
    EXPECT_TRUE(DeletePath(Path("busy:").c_str()));
    EXPECT_FALSE(DeletePath("no path"));
}

TEST_F(PathOperations, WritableFolderKeepsAnExistingTestFile)
{
    // The name is taken beforehand with known content, so a write test that overwrote or removed
    // the file would show.
    qvtest::WriteWholeFile(folder.Posix("testa.file"), "mine");
    std::string path = Path();
    EXPECT_TRUE(IsFolderWritable(C(path)));
    EXPECT_EQ(qvtest::ReadWholeFile(folder.Posix("testa.file")), "mine");
    EXPECT_FALSE(fs::exists(folder.Posix("testadir")));
}

TEST_F(PathOperations, NamesThatAreNotUTF8SurviveByteForByte)
{
    // FF and FE are not valid UTF-8, so the name survives only if its bytes are passed through
    // without conversion; the slash alone is exchanged for a colon.
    std::string hfsName = "scan\xff\xfe-1/2.tif"; // "/" is ":" on Linux
    std::string path = Path(hfsName);
    ASSERT_TRUE(CreateEmptyFile(C(path)));
    EXPECT_TRUE(fs::exists(folder.Posix("scan\xff\xfe-1:2.tif")));
    EXPECT_TRUE(FileExists(path.c_str()));
    char posix[256];
    ASSERT_TRUE(PathToPOSIXPath(C(path), posix));
    // The slash is added although the path names a file, so the expected text needs it too.
    EXPECT_EQ(Str(posix), folder.Posix("scan\xff\xfe-1:2.tif") + "/") << "always ends with /";
}

TEST_F(PathOperations, FileReferencesAndFolderPaths)
{
    std::string deep = Path("A:B:C:");
    ASSERT_TRUE(CreateFolder(C(deep)));
    FSSpec item;
    // The page itself does not exist; its folder does, and that is enough. The last check of this
    // test fails because there even the folder is missing.
    ASSERT_TRUE(MakeFSSpec(Path("A:B:C:page.pgb").c_str(), &item));
    EXPECT_EQ(Str(FSSpecToPath(&item, false)), Path("A:B:C:page.pgb"));
    EXPECT_EQ(Str(FSSpecToPath(&item, true)), Path("A:B:C:page.pgb:"));
    char out[256];
    // The last argument is the number of levels to climb: 0 gives the folder C itself, 2 climbs
    // past C and B to A.
    BuildFolderPath(out, item.vRefNum, item.parID, 0);
    EXPECT_EQ(Str(out), Path("A:B:C:"));
    BuildFolderPath(out, item.vRefNum, item.parID, 2);
    EXPECT_EQ(Str(out), Path("A:"));
    // Folder ID 2 is the root folder of a volume, so the path is just the volume's name and a
    // colon.
    BuildFolderPath(out, item.vRefNum, 2, 0);
    EXPECT_EQ(Str(out), PlatformGetVolume(item.vRefNum)->name + ":");
    BuildFolderPath(out, item.vRefNum, 2, 1);
    EXPECT_STREQ(out, "") << "nothing lies above a volume's root";
    EXPECT_FALSE(MakeFSSpec(Path("missing:x").c_str(), &item));
}

TEST_F(PathOperations, VolumesOfPaths)
{
    std::string path = Path("x");
    short volume = 0;
    long folderID = -1;
    unsigned char name[256];
    ASSERT_TRUE(PathToVolumeAndName(path.c_str(), &volume, &folderID, name));
    // The path is not resolved to a folder: the ID stays 0 and the Pascal name carries the full
    // path, length in byte 0.
    EXPECT_EQ(folderID, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), path);
    unsigned char volumeName[256];
    // The text before the first colon is the volume's name.
    CToPascalString(volumeName, path.substr(0, path.find(':')).c_str());
    short found = 0;
    EXPECT_EQ(FindMountedVolume(volumeName, &found), 0);
    EXPECT_EQ(found, volume);
    CToPascalString(volumeName, "No Such Volume 9");
    EXPECT_EQ(FindMountedVolume(volumeName, &found), -35);

    EXPECT_GT(GetVolumeFreeSpace(path.c_str()), 0u);
    EXPECT_EQ(GetVolumeFreeSpace("No Such Volume 9:x"), 0u);
    // Compares two answers and expects neither in particular, since the scratch folder may or may
    // not share the root's file system.
    EXPECT_TRUE(IsSameVolume(path.c_str(), (PlatformRootVolumeName() + ":").c_str()) ==
                qvtest::SameFileSystem(folder.Posix(), "/"));

    char server[256], machine[256];
    // These folders are never created, so the answer comes from the text: the last folder name is
    // the server. A bare volume gives its own name.
    std::string jobs = Path("Jobs:In:");
    ASSERT_TRUE(GetVolumeServer(jobs.c_str(), 0, server, machine));
    EXPECT_STREQ(server, "In");
    EXPECT_STREQ(machine, "localhost");
    std::string volumeRoot = PlatformRootVolumeName() + ":";
    ASSERT_TRUE(GetVolumeServer(volumeRoot.c_str(), 0, server, machine));
    EXPECT_EQ(Str(server), PlatformRootVolumeName());
}

TEST(ApplicationFolders, TheDataRootHoldsTheApplication)
{
    ResetApplicationFolders();
    char* first = GetApplicationFolder(0);
    char resolved[PATH_MAX];
    // Resolves symbolic links, because the folder is expected in its resolved form.
    ASSERT_NE(realpath(std::getenv("QUARRYVIEW_HOME"), resolved), nullptr);
    EXPECT_EQ(Str(first), qvtest::HFSOf(resolved, true));
    // Compares the pointers, not the text: a second call has to return the same buffer.
    EXPECT_EQ(GetApplicationFolder(0), first) << "cached in its own buffer";
    EXPECT_EQ(GetApplicationFolder(7), GetApplicationFolder(0)) << "other kinds are kind 0";

    setenv("QUARRYVIEW_RESOURCES", resolved, 1);
    // Without this reset the folder cached earlier could hide the new variable.
    ResetApplicationFolders();
    std::string kind1 = GetApplicationFolder(1);
    EXPECT_EQ(Str(GetApplicationFolder(2)), kind1 + "Data:");
    EXPECT_EQ(Str(GetApplicationFolder(3)), kind1 + "Frameworks:");
    // Both steps are needed: the variable is removed and the cache emptied, so later tests see
    // neither.
    unsetenv("QUARRYVIEW_RESOURCES");
    ResetApplicationFolders();
}

TEST(ApplicationFolders, SystemFolders)
{
    EXPECT_EQ(Str(GetSystemVolume()), PlatformRootVolumeName() + ":");
    EXPECT_EQ(Str(GetSystemFolder()), PlatformRootVolumeName() + ":etc:");
    EXPECT_STREQ(GetExtensionsFolder(), "");
    // The answer is false even for the path GetSystemFolder itself returns.
    EXPECT_FALSE(IsSystemFolder(GetSystemFolder()));
}

} // namespace

// A file handed on by its descriptor's own path is shown as the file it is.
TEST_F(PathOperations, AFileHandedOnByItsDescriptorIsShownByItsOwnPath)
{
    std::string const file = folder.Posix("Job 1.tif");
    qvtest::WriteWholeFile(file, "page");
    // The descriptor stays open until the check is done, because its entry under /proc/self/fd
    // disappears when it is closed.
    int const fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::string hfs;
    ASSERT_TRUE(PlatformPOSIXToHFS("/proc/self/fd/" + std::to_string(fd), false, &hfs));
    // The expected path is made canonical, as the scratch folder may itself be reached through a
    // symbolic link.
    EXPECT_EQ(PathShown(hfs), std::filesystem::canonical(file).string());
    close(fd);
}

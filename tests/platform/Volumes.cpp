/*
 * Tests for the volume table and for translating between colon-separated HFS paths and POSIX
 * paths. PlatformReloadVolumes builds the table from the environment, volumes.conf and the mounted
 * file systems, so a test sets its variables or writes the file first and reloads before it asks
 * anything. Volumes are known by a number counting from 1, with 0 for not found.
 */
#include "platform/Volumes.h"
#include "platform/FileSystem.h"
#include "support/FilesTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

// Each test sets the configuration it needs and leaves none behind.
class VolumeTable : public ::testing::Test {
protected:
    void SetUp() override { Clear(); }
    void TearDown() override
    {
        Clear();
        std::remove((PlatformDataRoot() + "volumes.conf").c_str());
        // Has to come after the variables and the file are gone, or the table would carry this
        // test's volumes into the next one.
        PlatformReloadVolumes();
    }
    static void Clear()
    {
        unsetenv("QUARRYVIEW_ROOT_VOLUME");
        unsetenv("QUARRYVIEW_VOLUMES");
        unsetenv("QUARRYVIEW_SHARED_GROUP");
    }
};

TEST_F(VolumeTable, VolumeNamesMatchWithoutRegardToCase)
{
    qvtest::CScratchFolder share;
    setenv("QUARRYVIEW_ROOT_VOLUME", "Macintosh HD", 1);
    setenv("QUARRYVIEW_VOLUMES", ("RIP Share=" + share.Posix()).c_str(), 1);
    PlatformReloadVolumes();

    std::string posix;
    int volume = 0;
    // The closing colon marks a folder and becomes the closing slash. The volume is found in any
    // case, but its entry keeps the configured spelling.
    ASSERT_TRUE(PlatformHFSToPOSIX("macintosh hd:etc:", &posix, &volume));
    EXPECT_EQ(posix, "/etc/");
    EXPECT_EQ(PlatformGetVolume(volume)->name, "Macintosh HD");
    ASSERT_TRUE(PlatformHFSToPOSIX("rip SHARE:Job 1:page.pgb", &posix));
    EXPECT_EQ(posix, share.Posix() + "/Job 1/page.pgb");
    EXPECT_FALSE(PlatformHFSToPOSIX("Root:etc:", &posix)) << "the root volume was renamed";
    EXPECT_EQ(PlatformFindVolume("RIP SHARE", 9), PlatformFindVolume("rip share", 9));
}

TEST_F(VolumeTable, HFSPathsMapOntoPOSIXPaths)
{
    // With no root name configured, the root volume is called Root.
    PlatformReloadVolumes();
    struct Case {
        const char* hfs;
        const char* posix; // null: refused
    } cases[] = {
        {"Root:", "/"},
        {"Root:jobs", "/jobs"},
        {"Root:jobs:", "/jobs/"},
        {"Root:jobs:In:page.pgb", "/jobs/In/page.pgb"},
        {"Root:a/b:c/d", "/a:b/c:d"},       // "/" in an HFS name is ":" on Linux
        {"Root:jobs::x", nullptr},          // empty name
        {"Root:..:etc:", nullptr},          // would leave the volume
        {"Root:.:x", nullptr},
        {"Root:jobs:..", nullptr},
        {"no colon at all", nullptr},
        {"Nonexistent Volume 7:x", nullptr},
        {":relative", nullptr},
    };
    for (const Case& c : cases) {
        std::string posix;
        bool ok = PlatformHFSToPOSIX(c.hfs, &posix);
        if (c.posix == nullptr) {
            EXPECT_FALSE(ok) << c.hfs << " gave " << posix;
        } else {
            EXPECT_TRUE(ok) << c.hfs;
            EXPECT_EQ(posix, c.posix) << c.hfs;
        }
    }
}

TEST_F(VolumeTable, POSIXPathsRoundTripByteForByte)
{
    PlatformReloadVolumes();
    // 0xFF and 0xFE never occur in UTF-8, and 0xC3 needs a continuation byte after it, which 0x28
    // is not, so a conversion through Unicode would change or refuse these names.
    const std::string paths[] = {
        "/srv/x:y/plain.pgb",
        std::string("/srv/not\xff\xfeutf8/\xc3\x28name"),
        "/srv/caf\xc3\xa9/job",
    };
    for (const std::string& posix : paths) {
        std::string hfs, back;
        ASSERT_TRUE(PlatformPOSIXToHFS(posix, false, &hfs)) << posix;
        // A colon inside a POSIX name has become a slash, so the first colon left is the one after
        // Root: "/srv/x:y/plain.pgb" gives "Root:srv:x/y:plain.pgb".
        EXPECT_EQ(hfs.find(':'), PlatformRootVolumeName().size()) << "the volume name comes first";
        ASSERT_TRUE(PlatformHFSToPOSIX(hfs.c_str(), &back)) << hfs;
        EXPECT_EQ(back, posix);
    }
    std::string hfs;
    // Passing true asks for a folder path, which ends in exactly one colon even when the input
    // already has its closing slash.
    ASSERT_TRUE(PlatformPOSIXToHFS("/srv/x:y/", true, &hfs));
    EXPECT_EQ(hfs, "Root:srv:x/y:");
    ASSERT_TRUE(PlatformPOSIXToHFS("/", true, &hfs));
    EXPECT_EQ(hfs, "Root:");
    EXPECT_FALSE(PlatformPOSIXToHFS("relative/path", false, &hfs));
}

TEST_F(VolumeTable, TheLongestRootNamesAPath)
{
    qvtest::CScratchFolder share;
    // Both roots lead to in/job/p.pgb, and the longer one, Inner, wins. The path of inbox also
    // begins with the letters of Inner's root, but no slash follows them, so Outer names it.
    setenv("QUARRYVIEW_VOLUMES", ("Outer=" + share.Posix() + ";Inner=" + share.Posix() + "/in").c_str(), 1);
    PlatformReloadVolumes();
    std::string hfs;
    ASSERT_TRUE(PlatformPOSIXToHFS(share.Posix() + "/in/job/p.pgb", false, &hfs));
    EXPECT_EQ(hfs, "Inner:job:p.pgb");
    ASSERT_TRUE(PlatformPOSIXToHFS(share.Posix() + "/inbox", true, &hfs));
    EXPECT_EQ(hfs, "Outer:inbox:") << "a root matches whole names only";
}

TEST_F(VolumeTable, ConfigurationFileAndEnvironment)
{
    {
        // The enclosing block closes the stream, so the text is in the file before the reload
        // reads it.
        std::ofstream conf(PlatformDataRoot() + "volumes.conf");
        // The comment after "/srv/hot" and the spaces before it are cut off. A volume name cannot
        // hold a colon, since the first colon of an HFS path ends the name.
        conf << "# volumes of the proofing station\n"
                "root = System Disk\n"
                "volume Hot Folder = /srv/hot   # the RIP writes here\n"
                "volume bad:name = /srv/x\n"
                "volume Relative = srv/x\n"
                "group = prepress\n";
    }
    PlatformReloadVolumes();
    EXPECT_EQ(PlatformRootVolumeName(), "System Disk");
    EXPECT_EQ(PlatformSharedGroup(), "prepress");
    std::string posix;
    ASSERT_TRUE(PlatformHFSToPOSIX("Hot Folder:job", &posix));
    EXPECT_EQ(posix, "/srv/hot/job");
    EXPECT_EQ(PlatformFindVolume("Relative", 8), 0) << "roots must be absolute";
    // The entry "bad:name" is dropped whole, not shortened to "bad".
    EXPECT_EQ(PlatformFindVolume("bad", 3), 0);

    // The configuration file is still in place, so what follows shows the environment winning over
    // it.
    setenv("QUARRYVIEW_ROOT_VOLUME", "Env Disk", 1);
    setenv("QUARRYVIEW_VOLUMES", "Other=/srv/other", 1);
    PlatformReloadVolumes();
    EXPECT_EQ(PlatformRootVolumeName(), "Env Disk");
    EXPECT_EQ(PlatformFindVolume("Hot Folder", 10), 0) << "the environment's roots replace the file's";
    EXPECT_NE(PlatformFindVolume("Other", 5), 0);
}

TEST_F(VolumeTable, MountedFileSystemsAreVolumesByTheirLastName)
{
    PlatformReloadVolumes();
    bool sawShm = false;
    for (int ref = 1; ref <= PlatformVolumeCount(); ++ref) {
        const SPlatformVolume* v = PlatformGetVolume(ref);
        EXPECT_NE(v->fsType, "proc");
        EXPECT_NE(v->fsType, "sysfs");
        EXPECT_NE(v->fsType, "cgroup");
        if (v->root == "/dev/shm") {
            sawShm = true;
            EXPECT_EQ(v->name, "shm");
        }
    }
    // Where /dev/shm belongs to the root file system there is no mount to list, so it is required
    // only when it is separate.
    if (!qvtest::SameFileSystem("/dev/shm", "/") && !sawShm)
        ADD_FAILURE() << "/dev/shm is a mount of its own but no volume";
    // 0 is what PlatformFindVolume gives for an unknown name, so it must not lead to a volume.
    EXPECT_EQ(PlatformGetVolume(0), nullptr);
    EXPECT_EQ(PlatformGetVolume(PlatformVolumeCount() + 1), nullptr);
}

} // namespace

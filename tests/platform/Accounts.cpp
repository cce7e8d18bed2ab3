#include "platform/Accounts.h"
#include "platform/FileSystem.h"
#include "platform/Volumes.h"
#include "support/FilesTestSupport.h"
#include "support/GroupFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using qvtest::CGroupFile;
using qvtest::SGroupLine;

// A directory service's staff group of a few hundred members outgrows any
// fixed buffer; with the files source, so does every group listed after it.
TEST(PlatformAccounts, AGroupIsFoundHoweverLongItsLineOrTheLinesBeforeIt)
{
    SGroupLine const before{"early", 3001, {"ann"}};
    SGroupLine const staff{"staff117", 3002, qvtest::LongMemberList(5000)};
    SGroupLine const after{"proofers", 3003, {"bob"}};
    ASSERT_GT(CGroupFile::BufferNeeded(staff), 4096u);
    CGroupFile file({before, staff, after});

    SPlatformGroup group;
    ASSERT_EQ(PlatformGroupByName("staff117", &group), 0);
    EXPECT_EQ(group.name, "staff117");
    EXPECT_EQ(group.gid, 3002u);
    EXPECT_EQ(group.members, staff.members);

    group = {};
    ASSERT_EQ(PlatformGroupByName("proofers", &group), 0) << "the small group after the long line";
    EXPECT_EQ(group.gid, 3003u);
    EXPECT_EQ(group.members, std::vector<std::string>{"bob"});

    group = {};
    ASSERT_EQ(PlatformGroupById(3003, &group), 0);
    EXPECT_EQ(group.name, "proofers");
    ASSERT_EQ(PlatformGroupByName("early", &group), 0);
    EXPECT_EQ(group.gid, 3001u);

    // Not there is not the same as not readable.
    EXPECT_EQ(PlatformGroupByName("nobody-has-this-group", &group), ENOENT);
    EXPECT_GE(CGroupFile::LargestBuffer(), CGroupFile::BufferNeeded(staff));
    EXPECT_LT(CGroupFile::LargestBuffer(), 4 * CGroupFile::BufferNeeded(staff)) << "grown by doubling";
}

// The shared group is read through the same lookup: with the group of this
// process configured and its line, and a line before it, past 4,096 bytes,
// a file made gets the group's write bit.
TEST(PlatformAccounts, TheSharedGroupIsReadWhateverItsLength)
{
    CGroupFile file({{"first117", getegid() + 1, qvtest::LongMemberList(4500)},
                     {"staff117", getegid(), qvtest::LongMemberList(6000)}});
    setenv("QUARRYVIEW_SHARED_GROUP", "staff117", 1);
    PlatformReloadVolumes();
    mode_t const mask = umask(022);
    qvtest::CScratchFolder folder;
    int const made = PlatformCreateFile(folder.Posix("shared"));
    umask(mask);
    unsetenv("QUARRYVIEW_SHARED_GROUP");
    PlatformReloadVolumes();
    ASSERT_EQ(made, 0);
    struct stat st = {};
    ASSERT_EQ(stat(folder.Posix("shared").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0664u);
}

} // namespace

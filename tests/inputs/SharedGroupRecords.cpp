// The shared group as the system has it: read whatever the length of its
// line, and, when it cannot be read, said by name with the folder of records
// refused, never taken for "no group" (which would make the records this
// account's alone and refuse the folder the group writes).
#include "inputs/folders/TransferRecords.h"
#include "inputs/folders/TransferRecovery.h"
#include "platform/Volumes.h"
#include "support/GroupFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using qvtest::CGroupFile;

class SharedGroupRecords : public ::testing::Test {
protected:
    void SetUp() override
    {
        mRecords = CTransferRecovery::RecordsFolder();
        std::filesystem::remove_all(mRecords);
    }
    void TearDown() override
    {
        unsetenv("QUARRYVIEW_SHARED_GROUP");
        PlatformReloadVolumes();
        std::filesystem::remove_all(mRecords);
        transfer_records::RecordsFolder();
    }
    static void Configure(char const* group)
    {
        setenv("QUARRYVIEW_SHARED_GROUP", group, 1);
        PlatformReloadVolumes();
    }
    // Writes a record and ends it; the refusal when it is not written.
    static std::string TryRecord()
    {
        std::string written;
        int fd = -1;
        if (!transfer_records::WriteRecord("QVTRANSFER 2\nE\n", &written, &fd))
            return transfer_records::RecordRefusal();
        transfer_records::EndRecord(&written, &fd);
        return "";
    }
    struct stat Folder() const
    {
        struct stat st = {};
        EXPECT_EQ(stat(mRecords.c_str(), &st), 0);
        return st;
    }
    std::string mRecords;
};

TEST_F(SharedGroupRecords, TheGroupIsFoundPastLinesLongerThanAnyFixedBuffer)
{
    // This process's group, under a name of the test's, its own line and the
    // one before it each over 4,096 bytes.
    CGroupFile file({{"first117", getegid() + 1, qvtest::LongMemberList(4500)},
                     {"staff117", getegid(), qvtest::LongMemberList(6000)}});
    Configure("staff117");
    EXPECT_EQ(TryRecord(), "");
    struct stat const st = Folder();
    EXPECT_EQ(st.st_gid, getegid());
    EXPECT_EQ(st.st_mode & 07777, 02770u) << "made for the group, not for this account alone";
}

TEST_F(SharedGroupRecords, AGroupThatCannotBeReadIsNamedAndTheFolderRefused)
{
    struct Case {
        char const* what;
        bool folderMadeBefore; // by a run that could read the group (2770)
    } const cases[] = {{"no folder yet", false}, {"the group's folder", true}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(mRecords);
        if (c.folderMadeBefore) {
            CGroupFile file({{"staff117", getegid(), {"ann"}}});
            Configure("staff117");
            ASSERT_EQ(TryRecord(), "");
            ASSERT_EQ(Folder().st_mode & 07777, 02770u);
        }
        Configure("staff117"); // unknown to the machine's own database
        std::string const refusal = TryRecord();
        EXPECT_NE(refusal.find("The Shared Group cannot be read: the Folder of Records is not used:"),
                  std::string::npos)
            << refusal;
        EXPECT_NE(refusal.find("'staff117'"), std::string::npos) << refusal;
        EXPECT_NE(refusal.find("'The System knows no Group of this Name'"), std::string::npos) << refusal;
        struct stat st = {};
        if (!c.folderMadeBefore) {
            EXPECT_NE(stat(mRecords.c_str(), &st), 0) << "no folder of records made for this account alone";
        }
    }
}

} // namespace

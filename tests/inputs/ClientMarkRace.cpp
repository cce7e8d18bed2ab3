// Two instances that read the same input list pick the same next ID for the
// client entries they make. The owner mark of an ID is taken by one of them
// only: the other finds it taken and gives its entry another ID, and neither
// can later remove the other's mark (which would make the other's entry a
// configured input in every list).
#include "database/DataBase.h"
#include "inputs/ClientMarks.h"
#include "inputs/ConnectionManager.h"
#include "platform/Volumes.h"
#include "support/TestKind.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

class ClientMarkRaceTest : public testing::Test {
protected:
    void SetUp() override
    {
        fs::remove_all(fs::path(std::getenv("QUARRYVIEW_HOME")) / "Data");
        db = std::make_unique<CDataBase>();
        std::string posix;
        ASSERT_TRUE(PlatformHFSToPOSIX((std::string(db->GetSysSpace()) + kTestConnectionName + ":QVClientInputs:").c_str(), &posix));
        while (posix.size() > 1 && posix.back() == '/')
            posix.pop_back();
        folder = posix;
    }

    // What a third instance would find unheld (and so remove as a dead
    // owner's entry).
    std::vector<int> Orphans()
    {
        CClientMarks third;
        third.SetFolder(folder);
        std::vector<int> ids = third.ClaimOrphans();
        third.ReleaseClaimed();
        return ids;
    }

    std::unique_ptr<CDataBase> db;
    std::string folder;
};

TEST_F(ClientMarkRaceTest, TheSecondTakerOfAMarkFindsItTakenAndTheFirstKeepsIt)
{
    CClientMarks first, second;
    first.SetFolder(folder);
    second.SetFolder(folder);
    ASSERT_TRUE(first.Take(5));
    struct stat before {};
    ASSERT_EQ(stat(first.MarkPath(5).c_str(), &before), 0);

    bool taken = false;
    EXPECT_FALSE(second.Take(5, &taken));
    EXPECT_TRUE(taken);
    EXPECT_FALSE(second.Holds(5));
    // The mark is still the first's own file, and held.
    struct stat after {};
    ASSERT_EQ(stat(first.MarkPath(5).c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_TRUE(Orphans().empty());
    // The second letting go of what it never got leaves the mark.
    second.Release(5);
    EXPECT_TRUE(fs::exists(first.MarkPath(5)));
    // A free ID is no race: taken at once, nothing reported.
    EXPECT_TRUE(second.Take(6, &taken));
    EXPECT_FALSE(taken);
    // No temporary of the refused attempt is left.
    int files = 0;
    for (auto const& entry : fs::directory_iterator(folder)) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 2);
    first.Release(5);
    EXPECT_FALSE(fs::exists(first.MarkPath(5)));
}

// The manager's side: the ID its new client entry got is marked by another
// instance that has not written its entry yet. The save gives the entry the
// next ID and marks that; the other instance's mark stays its own.
TEST_F(ClientMarkRaceTest, AClientEntryWhoseIDIsMarkedElsewhereIsSavedUnderAnotherID)
{
    CTestConnectionManager inputs;
    inputs.Init(db.get(), nullptr, nullptr, nullptr, 0, nullptr, false);
    CTestConnection c;
    c.SetName("Client");
    c.SetImagePath("Disk:Client:");
    c.SetClientMade(true);
    ASSERT_TRUE(inputs.InsertConnection(0, &c, kTestConnectionType));
    int const picked = inputs.GetConnection(0, kTestConnectionType)->ID();

    CClientMarks other;
    other.SetFolder(folder);
    ASSERT_TRUE(other.Take(picked));

    ASSERT_TRUE(inputs.WriteConnections());
    int const id = inputs.GetConnection(0, kTestConnectionType)->ID();
    EXPECT_NE(id, picked);
    EXPECT_TRUE(inputs.OwnsClientEntry(id));
    EXPECT_FALSE(inputs.OwnsClientEntry(picked));
    EXPECT_TRUE(Orphans().empty());

    // The entry leaving this list takes its own mark only.
    ASSERT_TRUE(inputs.DeleteConnection(0, kTestConnectionType));
    ASSERT_TRUE(inputs.WriteConnections());
    EXPECT_TRUE(fs::exists(other.MarkPath(picked)));
    EXPECT_FALSE(fs::exists(other.MarkPath(id)));
    EXPECT_TRUE(other.Holds(picked));
    EXPECT_TRUE(Orphans().empty());
}

} // namespace

// The output menu's folder items over a temporary folder tree with a site's
// access list: reachable sub-folders only, each list after its "-", the
// output folder's list left out when it repeats the input folder's.
#include "shell/OutputMenu.h"

#include "support/FilesTestSupport.h"
#include "support/TestKind.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using Items = std::vector<std::string>;

class OutputMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.Valid());
        for (char const* name : {"In", "Out", "In/Proofs", "In/R&D", "In/Secret", "Out/Proofs", "Out/R&D",
                                 "Out/Secret"})
            std::filesystem::create_directories(root.Posix(name));
        qvtest::WriteWholeFile(root.Posix("In/Proofs.tif"), "file");
        qvtest::WriteWholeFile(root.Posix("Out/notes"), "file");
        list.SetAllBools(false);
        ASSERT_TRUE(list.InsertBool(0, "Proofs", true, false));
        ASSERT_TRUE(list.InsertBool(1, "R&D", true, false));
        ASSERT_TRUE(list.InsertBool(2, "Secret", false, false));
        ASSERT_TRUE(list.InsertBool(3, "Extra", true, false));
    }
    Items Build(CHeldAccessBase* list)
    {
        std::string const in = root.HFS("In:"), out = root.HFS("Out:");
        return OutputMenuFolderItems(in.c_str(), out.c_str(), list);
    }
    qvtest::CScratchFolder root;
    CTestAccessManager access;
    // The site's list as the core hands it on.
    CAccessManager& list = access;
};

TEST_F(OutputMenuTest, TheSameSubFoldersUnderBothAreListedOnce)
{
    EXPECT_EQ(Build(&list), (Items{"-", "Proofs", "R&D"}));
}

TEST_F(OutputMenuTest, OneMoreUnderTheOutputFolderGivesBothLists)
{
    std::filesystem::create_directories(root.Posix("Out/Extra"));
    EXPECT_EQ(Build(&list), (Items{"-", "Proofs", "R&D", "-", "Extra", "Proofs", "R&D"}));
}

TEST_F(OutputMenuTest, AllFoldersAllowedOrNoListAtAll)
{
    list.SetAllBools(true);
    std::filesystem::create_directories(root.Posix("Out/Extra"));
    EXPECT_EQ(Build(&list), (Items{"-", "Proofs", "R&D", "Secret", "-", "Extra", "Proofs", "R&D", "Secret"}));
    EXPECT_TRUE(Build(nullptr).empty());
    // A folder that cannot be walked adds nothing.
    EXPECT_EQ(OutputMenuFolderItems(root.HFS("Missing:").c_str(), nullptr, &list), Items{});
}

} // namespace

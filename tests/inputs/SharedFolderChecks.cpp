// The check of a folder input's folders (input, output, backup) asks whether
// items may be made there without making any: no name of ours appears in a
// folder others share, not even for a moment, and a name a stranger put
// there (a link in the place of a test file) is never touched. (A folder
// where making an item is refused is still refused: the checks' own tests.)
#include "inputs/std/STDConnection.h"

#include "platform/RecordingDialogs.h"
#include "support/FileFaults.h"
#include "support/FilesTestSupport.h"
#include "support/FolderTree.h"
#include "support/TestKind.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class SharedFolderChecks : public testing::Test {
protected:
    void SetUp() override
    {
        tree.Folder("In").Folder("Out").Folder("Save");
        input.SetName("Proofs");
        input.SetImagePath(tree.HFS("In").c_str());
        input.SetOutputPath(tree.HFS("Out").c_str());
        input.SetOutput(true);
        input.SetBackup(true);
        input.SetBackupPath(tree.HFS("Save").c_str());
    }

    qvtest::CScratchFolder scratch;
    CFolderTree tree{scratch.Posix("Tree")};
    CTestConnection input;
};

TEST_F(SharedFolderChecks, NothingIsMadeInTheFoldersTheCheckAsksAbout)
{
    // A stranger's link where a test file would go, to a file of the operator's.
    std::string const operators = scratch.Posix("operator.txt");
    qvtest::WriteWholeFile(operators, "mine");
    fs::create_symlink(operators, tree.Posix("Out/testa.file"));

    CRecordingDialogs dialogs;
    std::vector<CFileFaults::SCall> calls;
    bool valid = false;
    {
        CFileFaults watch;
        watch.OnlyUnder(tree.Posix());
        valid = input.ValidateData(nullptr, nullptr, nullptr);
        calls = watch.Calls();
    }
    EXPECT_TRUE(valid) << ::testing::PrintToString(dialogs.Texts());
    EXPECT_TRUE(dialogs.Texts().empty()) << ::testing::PrintToString(dialogs.Texts());
    // A call on a folder itself (an unnamed file of its own) names nothing in it.
    for (CFileFaults::SCall const& call : calls)
        for (char const* folder : {"In", "Out", "Save"})
            EXPECT_NE(call.path.rfind(tree.Posix(folder) + "/", 0), 0u) << call.path << " was made or changed";
    EXPECT_TRUE(fs::is_symlink(tree.Posix("Out/testa.file")));
    EXPECT_EQ(qvtest::ReadWholeFile(operators), "mine");
    for (char const* folder : {"In", "Out", "Save"})
        EXPECT_EQ(std::distance(fs::directory_iterator(tree.Posix(folder)), fs::directory_iterator()),
                  std::string(folder) == "Out" ? 1 : 0)
            << folder;
}

} // namespace

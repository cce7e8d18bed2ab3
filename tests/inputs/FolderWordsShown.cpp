// The words of a decision that cannot use a folder name the folder as the
// operator typed or chose it: its POSIX path, never the program's own
// "Volume:folder:" notation. An output folder and a backup folder replaced by
// a file, and the approved folder swapped for a link.
#include "inputs/JobManager.h"

#include "support/DecisionFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace qvtest;

namespace fs = std::filesystem;

namespace {

TEST(FolderWordsShown, ADecisionsFolderErrorNamesTheFolderAsTheOperatorGaveIt)
{
    struct SCase {
        char const* name;
        std::function<std::string(CDecisionInput&)> spoil; // the folder named, as the operator gave it
        std::function<bool(CDecisionInput&)> run;
        char const* first;
        char const* second;
    } const cases[] = {
        {"an output folder that is a file",
         [](CDecisionInput& f) {
             fs::remove_all(f.outputRoot);
             WriteWholeFile(f.outputRoot, "a file where the folder was");
             return f.outputRoot + "/";
         },
         [](CDecisionInput& f) {
             bool changed = false;
             return f.jobs->OutputJob(kOutputFlat, "", &changed, nullptr);
         },
         "Error in Outputting Job.", "Output Folder does not exist:"},
        {"a backup folder that is a file",
         [](CDecisionInput& f) {
             fs::remove_all(f.backupRoot);
             WriteWholeFile(f.backupRoot, "a file where the folder was");
             return f.backupRoot + "/";
         },
         [](CDecisionInput& f) { return f.jobs->BackupJob(nullptr); }, "Error in Backing up Job.",
         "Backup Folder does not exist:"},
        {"an approved folder that is a link",
         [](CDecisionInput& f) {
             std::string const approved = f.inputRoot + "/BKWApproved";
             fs::rename(approved, f.scratch->Posix("Elsewhere"));
             fs::create_directory_symlink(f.scratch->Posix("Elsewhere"), approved);
             return approved; // the link, by its name
         },
         [](CDecisionInput& f) {
             bool changed = false;
             return f.jobs->ApproveJob(&changed);
         },
         "Error in Approving Page/Separation.", "Folder is a symbolic link:"},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.name);
        CDecisionInput f;
        f.Build();
        ASSERT_TRUE(f.Refresh());
        f.SelectJob(12);
        std::string const shown = c.spoil(f);
        auto const before = CFolderTree(f.scratch->Posix()).Snapshot();
        CAnsweringDialogs dialogs;
        EXPECT_FALSE(c.run(f));
        std::vector<std::string> const warned = dialogs.Texts(AlertKind_Type::kWarning);
        EXPECT_EQ(warned, std::vector<std::string>{std::string(c.first) + "\r" + c.second + "\r  '" + shown + "'"});
        for (std::string const& text : warned)
            EXPECT_EQ(text.find(f.scratch->HFS()), std::string::npos) << "the program's notation: " << text;
        EXPECT_EQ(CFolderTree(f.scratch->Posix()).Snapshot(), before);
    }
}

} // namespace

// Pages renumbered by their colour pattern while the job's folder is swapped
// for a link to a folder of the operator's holding pages of the same names:
// the swap comes during the question about a new colour, after the folders
// were looked at, right before the next header rewrite. And a stranger's
// link, FIFO or folder at one page's name: nothing is renumbered.
#include "inputs/JobManager.h"

#include "inputs/std/STDJobManager.h"

#include "support/DecisionFixture.h"

#include "PlantedThings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace qvtest;

namespace fs = std::filesystem;

namespace {

bool Mentions(std::vector<std::string> const& texts, std::string const& part)
{
    for (std::string const& text : texts)
        if (text.find(part) != std::string::npos)
            return true;
    return false;
}

TEST(RemapThroughFolders, AJobFolderSwappedForALinkAtTheHeaderRewriteIsNeverWrittenThrough)
{
    char const* const inks[] = {"Cyan", "Magenta", "Cyan", "Spot", "Magenta"};
    struct SCase {
        char const* name;
        bool addSpot; // the answer to the new colour's question
    } const cases[] = {{"spot declined", false}, {"spot added", true}};
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.name);
        CDecisionInput f;
        f.Build();
        CFolderTree input(f.inputRoot);
        for (int p = 0; p < 5; ++p)
            CDecisionInput::Page(input, "Cards/Cards " + std::to_string(p + 1) + ".qvt", 20, "Cards", p + 1,
                                 {inks[p]}, 1);
        ASSERT_TRUE(f.Refresh());
        f.SelectJob(20);
        f.connection.SetCurrentJob(f.IndexOf(20));
        ASSERT_TRUE(f.jobs->CanRemapPages());

        // The operator's own pages, of the job's names and kind.
        CFolderTree mine(f.scratch->Posix("Operator"));
        for (int p = 0; p < 5; ++p)
            CDecisionInput::Page(mine, "Cards " + std::to_string(p + 1) + ".qvt", 77, "Mine", 9, {"Black"}, 1);
        auto const minesBefore = mine.Snapshot();
        std::string const real = f.inputRoot + "/Cards";
        std::string const away = f.scratch->Posix("Away");
        auto const realBefore = CFolderTree(real).Snapshot();

        bool swapped = false;
        // At the new colour's question (the first asked), whatever the answer.
        class CAtQuestion : public CAnsweringDialogs {
        public:
            bool Show(AlertKind_Type kind, char const* text) override
            {
                if (kind == AlertKind_Type::kYesNo && std::string(text).find("page pattern") != std::string::npos &&
                    atQuestion) {
                    atQuestion();
                    atQuestion = nullptr;
                    CRecordingDialogs::Show(kind, text);
                    return answer;
                }
                return CAnsweringDialogs::Show(kind, text);
            }
            std::function<void()> atQuestion;
            bool answer = false;
        } questions;
        questions.atQuestion = [&] {
            fs::rename(real, away);
            fs::create_directory_symlink(mine.Posix(), real);
            swapped = true;
        };
        questions.answer = c.addSpot;

        bool changed = false;
        EXPECT_FALSE(f.jobs->RemapPages(&changed));
        ASSERT_TRUE(swapped) << "no question was asked";
        EXPECT_EQ(mine.Snapshot(), minesBefore) << "the operator's pages changed";
        EXPECT_TRUE(fs::is_symlink(real));
        // Pages 1-3 were renumbered before the swap; 4 and 5 were not reached.
        auto const realAfter = CFolderTree(away).Snapshot();
        ASSERT_EQ(realAfter.size(), realBefore.size());
        EXPECT_EQ(realAfter.at("Cards 4.qvt"), realBefore.at("Cards 4.qvt"));
        EXPECT_EQ(realAfter.at("Cards 5.qvt"), realBefore.at("Cards 5.qvt"));
        EXPECT_TRUE(Mentions(questions.Texts(), "symbolic link")) << ::testing::PrintToString(questions.Texts());
        EXPECT_TRUE(Mentions(questions.Texts(), "Cards")) << "the message names the folder";
    }
}

TEST(RemapThroughFolders, AStrangersThingAtAPagesNameRefusesTheRenumberingBeforeAnyPageChanges)
{
    struct SCase {
        char const* name;
        Plant plant;
    } const cases[] = {{"a link", Plant::Link}, {"a FIFO", Plant::Fifo}, {"a folder", Plant::Folder}};
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.name);
        CDecisionInput f;
        f.Build(true); // Cards 1-8, Cyan Magenta Yellow Black twice: pages 1 and 2
        ASSERT_TRUE(f.Refresh());
        f.SelectJob(20);
        f.connection.SetCurrentJob(f.IndexOf(20));
        ASSERT_TRUE(f.jobs->CanRemapPages());

        // Page 4's name holds what a stranger put there.
        std::string const planted = f.inputRoot + "/Cards 4.qvt";
        CFolderTree mine(f.scratch->Posix("Operator"));
        CDecisionInput::Page(mine, "Mine.qvt", 77, "Mine", 9, {"Black"}, 1);
        std::string const minesBefore = ReadWholeFile(mine.Posix("Mine.qvt"));
        ASSERT_TRUE(PlantAt(planted, c.plant, mine.Posix("Mine.qvt")));
        std::vector<std::string> before;
        for (int p : {1, 2, 3, 5, 6, 7, 8})
            before.push_back(ReadWholeFile(f.inputRoot + "/Cards " + std::to_string(p) + ".qvt"));

        CAnsweringDialogs dialogs;
        bool changed = true;
        EXPECT_FALSE(f.jobs->RemapPages(&changed));
        EXPECT_FALSE(changed);
        EXPECT_EQ(dialogs.Texts(AlertKind_Type::kWarning),
                  std::vector<std::string>{"Could not Renumber the Pages.\r" + PlantedWords(c.plant) +
                                           "\r  'Cards 4.qvt'\rin the Folder:\r  '" + f.inputRoot +
                                           "/'"});
        std::vector<std::string> after;
        for (int p : {1, 2, 3, 5, 6, 7, 8})
            after.push_back(ReadWholeFile(f.inputRoot + "/Cards " + std::to_string(p) + ".qvt"));
        EXPECT_TRUE(after == before) << "a page was renumbered";
        EXPECT_EQ(ReadWholeFile(mine.Posix("Mine.qvt")), minesBefore);
        EXPECT_TRUE(StillPlanted(planted, c.plant, mine.Posix("Mine.qvt")));
    }
}

} // namespace

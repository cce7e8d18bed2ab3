// The notes of a job another workstation acted on: an edit begun while the
// other held the job (approving, rejecting or deleting it, or cut short with
// its record left holding it) takes the notes' lock once the other lets go,
// sees what stands and does not begin: no notes are edited at the place the
// job left, none made again beside it, the notes the job took along are
// untouched. An edit whose job's files left its folder meanwhile is not
// saved, and a signed entry is not added to notes beside a job that left.
#include "core/Quarryview.h"

#include "database/Options.h"
#include "inputs/JobManager.h"

#include "support/DecisionFixture.h"
#include "support/DecisionRuns.h"
#include "support/OtherWorkstation.h"
#include "support/ViewCore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace qvtest;

namespace {

std::string ReadAll(std::string const& posix)
{
    std::ifstream in(posix, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A core whose current job is job 12 of the decision fixture, in a list of
// its own made as the folders stood then; its editor shows what the core
// gives it and hands back what is typed there.
class CJob12Core : public CViewCore {
public:
    explicit CJob12Core(CDecisionInput& f)
    {
        CConnection* input = UseVisibleInput(f.connection.ImagePath());
        std::unique_ptr<CTestJobManager> list = f.NewManager();
        EXPECT_TRUE(list->Refresh(nullptr, false, false));
        for (int j = 0; j < list->GetJobCount(); ++j) {
            CRIPJob* job = list->GetJob(j);
            CDecisionInput::Deselect(job);
            if (job->JobNumber() == 12 && job->Location() == kScanPathInput) {
                job->Select();
                input->SetCurrentJob(j);
            }
        }
        SetJobManagerForTest(list.release());
        User().SetUserName("Operator");
        OptionsManager()->SetDisableJobNotes(false);
    }
    void UISetJobNotesText(int mode, char* text) override
    {
        CViewCore::UISetJobNotesText(mode, text);
        screen = text != nullptr ? text : "";
    }
    void UIGetJobNotesText(int, char* text) override
    {
        size_t const n = std::min(screen.size(), size_t(16383));
        std::memcpy(text, screen.data(), n);
        text[n] = 0;
    }
    std::string screen;
};

} // namespace

TEST(NotesThatWaited, AnEditBegunWhileAnotherDecidedOnTheJobDoesNotBeginAndMakesNoNotes)
{
    for (SOtherAct const& other : OthersOnJob12()) {
        // A page the other replaced is no business of the notes.
        if (other.pageOnly)
            continue;
        SCOPED_TRACE(std::string("another ") + other.name);
        auto const expected = AfterTheOtherAlone(other);
        CDecisionInput fixture;
        fixture.Build();
        CJob12Core core(fixture);
        WhileAnotherHoldsJob12(fixture, other, [&] {
            core.ToggleJobNotes();
            return !core.JobNotesLocked();
        });
        if (HasFatalFailure())
            return;

        EXPECT_TRUE(core.JobNotesLocked()) << "the notes are being edited";
        EXPECT_EQ(core.Dialogs().Texts(),
                  std::vector<std::string>{"Could not Open the Job Notes.\r" + other.words(fixture)});
        auto const after = SnapshotOf(fixture);
        EXPECT_TRUE(after == expected) << decisions::Difference(expected, after);
    }
}

// The other workstations' acts all wait for the notes the edit holds; files
// that leave the job's folder while it lasts (moved by hand, or by a program
// that takes no lock) leave the notes to be saved beside nothing.
TEST(NotesThatWaited, AnEditWhoseJobLeftItsFolderMeanwhileIsNotSavedAndKeepsTheTypedText)
{
    CDecisionInput fixture;
    fixture.Build();
    std::string const notes = fixture.inputRoot + "/0000000C.txt";
    std::string const before = ReadAll(notes);
    CJob12Core core(fixture);
    core.ToggleJobNotes();
    ASSERT_FALSE(core.JobNotesLocked());
    core.screen += "Plates checked";
    std::string const typed = core.screen;
    std::filesystem::create_directories(fixture.inputRoot + "/BKWApproved/Proof");
    for (char const* page : {"Brochure 1 C.qvt", "Brochure 1 M.qvt", "Proof/Brochure 2 K.qvt"})
        std::filesystem::rename(fixture.inputRoot + "/" + page, fixture.inputRoot + "/BKWApproved/" + page);

    core.ToggleJobNotes();
    EXPECT_TRUE(core.JobNotesLocked());
    EXPECT_EQ(core.Dialogs().Texts(),
              std::vector<std::string>{"Could not Save the Job Notes.\r" + DecidedElsewhere()});
    EXPECT_EQ(ReadAll(notes), before) << "the notes were written beside a job that left";
    EXPECT_EQ(core.screen, typed);
}

// A signed entry after an act (Approved, Modified ...) goes into the notes
// through a lock of its own: where the job left meanwhile, nothing is made
// beside the place it left.
TEST(NotesThatWaited, ASignedEntryIsNotAddedBesideAJobThatLeft)
{
    CDecisionInput fixture;
    fixture.Build();
    CJob12Core core(fixture);
    // Approved elsewhere (its notes taken along) after this list was made.
    std::unique_ptr<CTestJobManager> other = fixture.NewManager();
    {
        CAnsweringDialogs dialogs;
        ASSERT_TRUE(other->Refresh(nullptr, false, false));
        for (int j = 0; j < other->GetJobCount(); ++j)
            if (other->GetJob(j)->JobNumber() != 12)
                CDecisionInput::Deselect(other->GetJob(j));
            else
                other->GetJob(j)->Select();
        bool changed = false;
        ASSERT_TRUE(other->ApproveJob(&changed));
    }
    auto const approved = SnapshotOf(fixture);
    ASSERT_EQ(approved.count("Input/0000000C.txt"), 0u);

    char text[] = "Modified Selected Separations";
    EXPECT_FALSE(core.AddJobNoteStamp(text, nullptr));
    auto const after = SnapshotOf(fixture);
    EXPECT_TRUE(after == approved) << decisions::Difference(approved, after);
}

// A delete of pages or separations drops from the list every page it leaves
// without a file, selected or not. A page the list holds no file of (its
// file's name is longer than the list holds) has none to begin with: a
// delete of anything of its job would drop it while its file stays in the
// input. Such a delete is refused before anything goes, whichever page of
// the job the operator chose.
#include "inputs/JobManager.h"

#include "support/DecisionFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using qvtest::CDecisionInput;

TEST(DeleteBesideUnlistedPages, ADeleteThatWouldDropAPageWithoutAFileIsRefusedAndNothingGoes)
{
    struct SCase {
        char const* what;
        bool selectFirstPage; // else only the job is selected
    } const cases[] = {
        {"the page with a file selected", true},
        {"nothing of the job selected", false},
    };
    std::string const unlisted = std::string(196, 'n') + ".qvt";
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.what);
        CDecisionInput fixture;
        fixture.Build();
        CFolderTree input(fixture.inputRoot);
        CDecisionInput::Page(input, "Long 1.qvt", 40, "Long", 1, {"Black"}, 1);
        CDecisionInput::Page(input, unlisted, 40, "Long", 2, {"Black"}, 1);
        fixture.Refresh();
        ASSERT_NE(fixture.IndexOf(40), -1);
        CRIPJob* job = fixture.Job(40);
        ASSERT_EQ(job->GetPageCount(), 2);
        int const withFile = job->GetPage(0)->GetSepCount() == 1 ? 0 : 1;
        ASSERT_EQ(job->GetPage(withFile)->GetSepCount(), 1);
        ASSERT_EQ(job->GetPage(1 - withFile)->GetSepCount(), 0);
        ASSERT_EQ(job->GetPage(1 - withFile)->PageNumber(), 2);
        fixture.SelectJob(40);
        if (c.selectFirstPage)
            job->GetPage(withFile)->Select();
        auto const before = fixture.Snapshot();
        auto const listed = fixture.Listed();

        CRecordingDialogs dialogs;
        dialogs.SetDefaultAnswer(true);
        bool jobsDeleted = false, pagesDeleted = false, listChanged = false;
        EXPECT_FALSE(fixture.jobs->DeleteSelection(&jobsDeleted, &pagesDeleted, &listChanged));
        EXPECT_FALSE(jobsDeleted || pagesDeleted || listChanged);
        EXPECT_EQ(fixture.Snapshot(), before) << "no file went";
        EXPECT_EQ(fixture.Listed(), listed) << "the list is as it was";
        EXPECT_EQ(dialogs.Texts(AlertKind_Type::kWarning),
                  std::vector<std::string>{"Error in Deleting Page/Separation:\rThe Job list holds no File of this "
                                           "Page:\r  'Long, Page 2'\rNothing of the Job was deleted."});
    }
}

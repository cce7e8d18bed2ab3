// What the job decisions and page edits do when nothing fails: their
// messages, which jobs they take, where files and notes end up, and the
// page edits' renumbering and moves (the failing disk is DecisionSafety's).
#include "inputs/JobManager.h"

#include "inputs/std/STDJobManager.h"
#include "raster/PageBuffer.h"

#include "support/DecisionFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using qvtest::CDecisionInput;

namespace {

using Snapshot = std::map<std::string, std::string>;

// The value of a header line ("page 2") of a test page file.
std::string HeaderValue(std::string const& bytes, std::string const& key)
{
    // The key must stand at the start of a line and be followed by a space, so "page" does not
    // match a line "pages 3". A key on the very first line is not found, as no line break comes
    // before it.
    size_t const at = bytes.find("\n" + key + " ");
    if (at == std::string::npos)
        return "(none)";
    // Skips the line break, the key and the space: for "page" found at 10 the value starts at 16.
    // If no line break follows, the huge count makes substr take the rest of the text.
    size_t const from = at + key.size() + 2;
    return bytes.substr(from, bytes.find('\n', from) - from);
}

// Gives each test the built folders, a refreshed job list and dialogs that record what is shown
// and answer from a queue. The tests know the jobs by number, and a job's notes file is its number
// in eight hex digits: job 12 has 0000000C.txt, job 20 has 00000014.txt.
class Decisions : public testing::Test {
protected:
    void SetUp() override
    {
        fixture.Build();
        ASSERT_TRUE(fixture.Refresh());
    }

    std::string Text(size_t i) const { return dialogs.Shown().at(i).text; }

    CDecisionInput fixture;
    CRecordingDialogs dialogs;
};

// ---- Messages -----------------------------------------------------------------------------

TEST(DecisionMessages, DiskSpaceInKilobytesBelowAMegabyteAndInMegabytesAbove)
{
    // Each amount picks its own unit, so one line can mix both. Kilobytes are cut off: 300000 /
    // 1024 is 292.97 and gives 292, and 1048575 gives 1023. Megabytes have up to two decimals,
    // rounded and without trailing zeros: 5000000 / 1048576 is 4.768 and gives 4.77.
    struct SCase {
        long long required, available;
        char const* text;
    } const cases[] = {
        {300000, 5000000, "292Kb required, 4.77Mb available"},
        {300000, 200000, "292Kb required, 195Kb available"},
        {500, 0, "1Kb required, 1Kb available"}, // below one kilobyte counts as one
        {1048576, 1048575, "1Mb required, 1023Kb available"},
        {1572864, 3145728, "1.5Mb required, 3Mb available"},
    };
    for (SCase const& c : cases) {
        std::string text;
        CJobManager::FormatDiskSpace(&text, c.required, c.available);
        EXPECT_EQ(text, c.text) << c.required << " / " << c.available;
    }
}

TEST_F(Decisions, QuestionsAndWarningsNameThePageTheSeparationAndTheFile)
{
    CTestJobManager& jobs = *fixture.jobs;
    CRIPJob* brochure = fixture.Job(12);
    CRIPJob* flyer = fixture.Job(7);
    CRIPPage* page = brochure->GetPage(0);
    CRIPSep* magenta = page->GetSep(1);
    ASSERT_STREQ(magenta->FileName(), "Brochure 1 M.qvt");

    // One queued answer serves one question. The first AskContinue uses it up, and the second,
    // with nothing queued, comes back false as if declined.
    dialogs.QueueAnswer(true);
    EXPECT_TRUE(jobs.AskContinue("First.", "Second:", "Brochure 1 M.qvt"));
    EXPECT_FALSE(jobs.AskContinue("First.", "Second:", "x"));
    // A plain warning has nothing to agree to and returns false.
    EXPECT_FALSE(jobs.ShowSeparationError(brochure, page, magenta, "First.", "Second:"));
    // A composite file's page is named without a separation.
    EXPECT_FALSE(jobs.ShowSeparationError(flyer, flyer->GetPage(0), flyer->GetPage(0)->GetSep(2), "A", "B"));
    EXPECT_FALSE(jobs.ShowFolderError("First.", "Second:", "Disk:Out:", nullptr, false));
    // The last argument turns the folder message into a question, so this call takes the queued
    // yes and returns true; the same message as a warning above returned false.
    dialogs.QueueAnswer(true);
    EXPECT_TRUE(jobs.ShowFolderError("First.", "Second:", "Disk:Out:", "Third.", true));
    EXPECT_FALSE(jobs.AskSeparationTooLarge(brochure, page, page->GetSep(0), 300000, 200000, "First.", "Second:"));

    std::vector<CRecordingDialogs::SShown> const shown = dialogs.Shown();
    // An ASSERT, since the loop below indexes expected by the number of dialogs shown and an
    // eighth would read past its end.
    ASSERT_EQ(shown.size(), 7u);
    struct SExpected {
        AlertKind_Type kind;
        char const* text;
    } const expected[] = {
        {AlertKind_Type::kYesNo, "First.\rSecond:\r  'Brochure 1 M.qvt'\rDo you want to Continue?"},
        {AlertKind_Type::kYesNo, "First.\rSecond:\r  'x'\rDo you want to Continue?"},
        {AlertKind_Type::kWarning, "First.\rSecond:\r  'Page 1, Magenta'\r  'Brochure 1 M.qvt'"},
        {AlertKind_Type::kWarning, "A\rB\r  'Page 1'\r  'Flyer.qvt'"},
        {AlertKind_Type::kWarning, "First.\rSecond:\r  'Disk:Out:'"},
        {AlertKind_Type::kYesNo, "First.\rSecond:\r  'Disk:Out:'\rThird."},
        {AlertKind_Type::kYesNo,
         "First.\rSecond:\r  'Page 1, Cyan'\r  '292Kb required, 195Kb available'\rDo you want to Continue?"},
    };
    for (size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].kind, expected[i].kind) << i;
        EXPECT_EQ(shown[i].text, expected[i].text) << i;
    }
}

// ---- Delete -------------------------------------------------------------------------------

TEST_F(Decisions, OneSeparationOfACompositePageIsRefusedBeforeAnythingIsDeleted)
{
    // Brochure (visited first) has a separation of its own selected too.
    fixture.SelectJob(12);
    // This selection could be deleted on its own. It is there to show that the refusal for job 7
    // comes before any work on job 12, which an unchanged snapshot then proves.
    fixture.Job(12)->GetPage(0)->GetSep(1)->Select();
    fixture.SelectJob(7);
    fixture.Job(7)->GetPage(0)->GetSep(1)->Select();
    Snapshot const before = fixture.Snapshot();
    auto const listed = fixture.Listed();
    dialogs.QueueAnswer(true);
    // Started as true so that the last check sees them being cleared; started as false, they would
    // pass even if the call never wrote them.
    bool jobs = true, pages = true, list = true;
    EXPECT_FALSE(fixture.jobs->DeleteSelection(&jobs, &pages, &list));
    EXPECT_EQ(dialogs.Texts().back(), "Can not delete Separation from Composite Image");
    EXPECT_EQ(fixture.Snapshot(), before);
    EXPECT_EQ(fixture.Listed(), listed);
    EXPECT_FALSE(jobs || pages || list);
}

TEST_F(Decisions, DeletingEveryPageRemovesTheJobItsNotesAndItsEmptySetupFolder)
{
    // With this setting the Proof folder goes once its last file is deleted; the snapshot below
    // looks for the folder itself as "Input/Proof/".
    fixture.connection.SetDeleteDirectoriesOutput(true);
    fixture.SelectJob(12);
    CRIPJob* brochure = fixture.Job(12);
    // The job is covered in two ways, page 1 through both of its separations and page 2 as a whole
    // page. Together they leave nothing, so the job and its notes must go as well.
    brochure->GetPage(0)->GetSep(0)->Select();
    brochure->GetPage(0)->GetSep(1)->Select();
    brochure->GetPage(1)->Select();
    dialogs.QueueAnswer(true);
    bool jobs = false, pages = false, list = false;
    EXPECT_TRUE(fixture.jobs->DeleteSelection(&jobs, &pages, &list));
    EXPECT_TRUE(jobs && pages && list);
    EXPECT_EQ(dialogs.Texts().front(), "Are you sure you want to Delete these Pages/Separations?");
    EXPECT_EQ(fixture.IndexOf(12), -1);
    Snapshot const after = fixture.Snapshot();
    for (char const* gone : {"Input/Brochure 1 C.qvt", "Input/Brochure 1 M.qvt", "Input/Proof/Brochure 2 K.qvt",
                             "Input/Proof/", "Input/0000000C.txt"})
        EXPECT_EQ(after.count(gone), 0u) << gone;
    EXPECT_EQ(after.count("Input/Flyer.qvt"), 1u);
    EXPECT_EQ(fixture.Listed(), fixture.Fresh());
}

TEST_F(Decisions, ASeparationLeftAloneCarriesItsPagesNewCount)
{
    fixture.SelectJob(12);
    // Page 1 consists of a cyan and a magenta file. Only magenta is deleted, so the page and the
    // job remain and the flags for both must be false.
    fixture.Job(12)->GetPage(0)->GetSep(1)->Select();
    dialogs.QueueAnswer(true);
    bool jobs = false, pages = false, list = false;
    EXPECT_TRUE(fixture.jobs->DeleteSelection(&jobs, &pages, &list));
    EXPECT_FALSE(jobs || pages);
    Snapshot const after = fixture.Snapshot();
    EXPECT_EQ(after.count("Input/Brochure 1 M.qvt"), 0u);
    // The count is stored in each file of a page, so deleting one file means rewriting the header
    // of the one that stays, here from 2 to 1. The check at the end wants the same count in the
    // list.
    EXPECT_EQ(HeaderValue(after.at("Input/Brochure 1 C.qvt"), "separations"), "1");
    // The notes stay, and no notes file is left for a job that had none.
    EXPECT_EQ(after.at("Input/0000000C.txt"), "Checked by Anna\r");
    EXPECT_EQ(fixture.Job(12)->GetPage(0)->SeparationCount(), 1);
}

// ---- Approve, reject, back up: which jobs, and their notes ----------------------------------

TEST_F(Decisions, ApprovedNotesFollowTheJobAndJoinNotesAlreadyThere)
{
    // A job of the same number approved earlier left its notes in the approved folder.
    CFolderTree(fixture.inputRoot).File("BKWApproved/0000000C.txt", std::string("Printed proof\r"));
    fixture.SelectJob(12);
    fixture.SelectJob(7); // no notes
    dialogs.QueueAnswer(true);
    bool changed = false;
    EXPECT_TRUE(fixture.jobs->ApproveJob(&changed));
    EXPECT_TRUE(changed);
    Snapshot const after = fixture.Snapshot();
    // The notes already in the target folder come first and the moved ones are added behind them;
    // nothing is overwritten.
    EXPECT_EQ(after.at("Input/BKWApproved/0000000C.txt"), "Printed proof\rChecked by Anna\r");
    for (char const* none : {"Input/0000000C.txt", "Input/00000007.txt", "Input/BKWApproved/00000007.txt"})
        EXPECT_EQ(after.count(none), 0u) << none;
    // The setup folder Proof is kept below the approved folder, so approving does not flatten the
    // job.
    EXPECT_EQ(after.count("Input/BKWApproved/Proof/Brochure 2 K.qvt"), 1u);
    EXPECT_NE(fixture.IndexOf(12, kScanPathApproved), -1);
    EXPECT_NE(fixture.IndexOf(7, kScanPathApproved), -1);
    EXPECT_EQ(fixture.Listed(), fixture.Fresh());
}

TEST(DecisionLongNames, AJobWhosePageTheListHoldsInPartIsRefusedWithWordsAndNothingMovesOrGoes)
{
    // A file name longer than the list holds (126 bytes) stops the scan at
    // that page: its job is listed with the files of the page named before
    // it, none when it came first.
    struct SPage {
        // Two kinds of incomplete page: one whose only file name, of 200 bytes, cannot be listed,
        // and one where the name of 126 bytes still fits and the one of 127 does not. Listed is
        // the number of files the job list then holds, and cause the sentence expected for it.
        char const* what;
        std::vector<std::pair<std::string, char const*>> files; // name, ink
        int listed;
        char const* cause;
    } const pages[] = {
        {"no file", {{std::string(196, 'n') + ".qvt", "Black"}}, 0, "The Job list holds no File of this Page:"},
        {"126 and 127 bytes",
         {{"C" + std::string(121, 'c') + ".qvt", "Cyan"}, {"M" + std::string(122, 'm') + ".qvt", "Magenta"}},
         1,
         "The Job list holds only part of the Files of this Page:"},
    };
    struct SCase {
        // First and last frame the cause in the expected message. The deletes end with "deleted"
        // and the other four with "moved", even for the backup, which copies.
        char const* name;
        char const* first;
        char const* last;
    } const cases[] = {
        {"approve", "Error in Approving Page/Separation.", "Nothing of the Job was moved."},
        {"reject", "Error in Rejecting Page/Separation.", "Nothing of the Job was moved."},
        {"backup", "Error in Backing up Page/Separation.", "Nothing of the Job was moved."},
        {"output", "Error in Outputting Page/Separation.", "Nothing of the Job was moved."},
        {"delete", "Error in Deleting Job:", "Nothing of the Job was deleted."},
        {"delete page", "Error in Deleting Page/Separation:", "Nothing of the Job was deleted."},
    };
    // The lengths come from the fill counts above, 1 + 121 + 4 and 1 + 122 + 4. Changing a name
    // without these checks could put both files on the same side of the limit and leave the case
    // untested.
    ASSERT_EQ(pages[1].files[0].first.size(), 126u);
    ASSERT_EQ(pages[1].files[1].first.size(), 127u);
    // The first page's file must open (its whole path, terminator included,
    // within the page buffer's 259 bytes), or its job is listed nowhere: the
    // data root the input lies in is at a short root whatever the depth of
    // the temporary folder (support/TestRun.h).
    for (SPage const& page : pages)
        for (SCase const& c : cases) {
            SCOPED_TRACE(std::string(page.what) + ", " + c.name);
            CDecisionInput fixture;
            ASSERT_LT(qvtest::HFSOf(fixture.inputRoot, true).size() + pages[0].files[0].first.size(),
                      size_t(kFileNameSize))
                << "no room for the page's name under " << fixture.inputRoot;
            fixture.Build();
            CFolderTree input(fixture.inputRoot);
            for (auto const& [name, ink] : page.files)
                CDecisionInput::Page(input, name, 40, "Long", 1, {ink}, static_cast<int>(page.files.size()));
            // The result is not asserted here, as the scan meets a name it cannot hold; the checks
            // that follow establish what the list has to contain instead.
            fixture.Refresh();
            ASSERT_NE(fixture.IndexOf(40), -1);
            ASSERT_EQ(fixture.Job(40)->GetPageCount(), 1);
            ASSERT_EQ(fixture.Job(40)->GetPage(0)->GetSepCount(), page.listed);
            // The job and its page are both selected, so one setup serves the decisions on whole
            // jobs as well as DeleteSelection.
            fixture.SelectJob(40);
            fixture.Job(40)->GetPage(0)->Select();
            Snapshot const before = fixture.Snapshot();
            CRecordingDialogs dialogs;
            // Every question would be answered with yes, so a refusal cannot come from a question
            // being declined.
            dialogs.SetDefaultAnswer(true);
            bool changed = false, pagesGone = false, listChanged = false;
            std::string const which = c.name;
            // BackupJob has no flag to report through, so changed stays false in that case
            // whatever happens.
            bool const went = which == "approve"  ? fixture.jobs->ApproveJob(&changed)
                              : which == "reject" ? fixture.jobs->RejectJob(&changed)
                              : which == "backup" ? fixture.jobs->BackupJob(nullptr)
                              : which == "output" ? fixture.jobs->OutputJob(kOutputFlat, "", &changed, nullptr)
                              : which == "delete" ? fixture.jobs->DeleteJob(&changed)
                                                  : fixture.jobs->DeleteSelection(&changed, &pagesGone, &listChanged);
            EXPECT_FALSE(went);
            EXPECT_FALSE(changed || pagesGone || listChanged);
            ASSERT_NE(fixture.IndexOf(40), -1) << "the job stays listed";
            EXPECT_EQ(fixture.Job(40)->GetPage(0)->GetSepCount(), page.listed);
            EXPECT_EQ(fixture.Snapshot(), before);
            std::vector<std::string> const warnings = dialogs.Texts(AlertKind_Type::kWarning);
            // Exactly one warning is allowed: the refusal must come once for the job, not once for
            // each file or followed by a second error.
            ASSERT_EQ(warnings.size(), 1u) << ::testing::PrintToString(dialogs.Texts());
            EXPECT_EQ(warnings.front(),
                      std::string(c.first) + "\r" + page.cause + "\r  'Long, Page 1'\r" + c.last);
        }
}

TEST(DecisionLongNames, ADeleteWhoseJobReadUnderItsLockHoldsAPageWithoutAFileDeletesNothing)
{
    // Listed whole; then a page arrives under a name longer than the list
    // holds. Only the job read again under the delete's lock shows it.
    struct SCase {
        char const* name;
        char const* first;
    } const cases[] = {
        {"delete", "Error in Deleting Job:"},
        {"delete page", "Error in Deleting Page/Separation:"},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.name);
        CDecisionInput fixture;
        fixture.Build();
        CFolderTree input(fixture.inputRoot);
        CDecisionInput::Page(input, "Long 1.qvt", 40, "Long", 1, {"Black"}, 1);
        // Unlike in the test above the refresh has to succeed, because the job is complete at this
        // moment and must be listed with its one page.
        ASSERT_TRUE(fixture.Refresh());
        ASSERT_NE(fixture.IndexOf(40), -1);
        ASSERT_EQ(fixture.Job(40)->GetPageCount(), 1);
        // Written after the refresh and before the delete, so the list in memory still shows a
        // whole job of one page. No refresh follows; the decision has to find the page itself.
        CDecisionInput::Page(input, std::string(196, 'n') + ".qvt", 40, "Long", 2, {"Black"}, 1);
        fixture.SelectJob(40);
        fixture.Job(40)->GetPage(0)->Select();
        Snapshot const before = fixture.Snapshot();
        CRecordingDialogs dialogs;
        dialogs.SetDefaultAnswer(true);
        bool changed = false, pagesGone = false, listChanged = false;
        bool const went = std::string(c.name) == "delete"
                              ? fixture.jobs->DeleteJob(&changed)
                              : fixture.jobs->DeleteSelection(&changed, &pagesGone, &listChanged);
        EXPECT_FALSE(went);
        EXPECT_FALSE(changed || pagesGone);
        EXPECT_EQ(fixture.Snapshot(), before);
        std::vector<std::string> const warnings = dialogs.Texts(AlertKind_Type::kWarning);
        ASSERT_EQ(warnings.size(), 1u) << ::testing::PrintToString(dialogs.Texts());
        // The message names page 2, the one that arrived, although page 1 is the one selected.
        // That can only come from reading the folder again.
        EXPECT_EQ(warnings.front(), std::string(c.first) + "\rThe Job list holds no File of this Page:\r  'Long, Page 2'\r"
                                        "Nothing of the Job was deleted.");
    }
}

TEST(DecisionAsItStands, AJobTheListHoldsWholeAcrossAPageOfAnotherSizeIsDecidedWhole)
{
    // A refresh lists a page of another size as a job of its own; the list
    // holds it in its job all the same where this workstation cropped the
    // page (and after a restart, from the saved list). Read again under its
    // lock, the job is every part that holds a file of the list.
    CDecisionInput fixture;
    fixture.Build();
    CFolderTree input(fixture.inputRoot);
    CDecisionInput::Page(input, "Cut 1.qvt", 41, "Cut", 1, {"Black"}, 1);
    // Job number and name are those of "Cut 1.qvt", so the two files belong together; it is the
    // size of 32 by 24 that makes the refresh list this page apart.
    qvtest::STestPageFile small;
    small.width = 32;
    small.height = 24;
    small.jobNumber = 41;
    small.job = "Cut";
    small.pageNumber = 2;
    small.separations = 1;
    small.device = "Proofer";
    small.jobUTF8 = "from Cut 2.qvt";
    qvtest::WriteTestPageFile(input.Posix("Cut 2.qvt"), small);
    input.Age("Cut 2.qvt", 3600);
    ASSERT_TRUE(fixture.Refresh());
    // The two parts as one job, as the crop leaves the list.
    int first = -1, second = -1;
    // The conditional picks the variable to assign: the first job numbered 41 sets first, and a
    // later one sets second.
    for (int j = 0; j < fixture.jobs->GetJobCount(); ++j)
        if (fixture.jobs->GetJob(j)->JobNumber() == 41)
            (first < 0 ? first : second) = j;
    ASSERT_GE(second, 0) << "a refresh lists the page of another size apart";
    CRIPJob* job = fixture.jobs->GetJob(first);
    CRIPJob const* other = fixture.jobs->GetJob(second);
    // Each page is appended at the current end, as GetPageCount is asked again in every round. The
    // pages are copied before the other job is removed, since other points into the list.
    for (int p = 0; p < other->GetPageCount(); ++p)
        ASSERT_TRUE(job->InsertPage(job->GetPageCount(), *other->GetPage(p)));
    ASSERT_TRUE(fixture.jobs->RemoveJob(second));
    ASSERT_EQ(job->GetPageCount(), 2);
    job->Select();
    CRecordingDialogs dialogs;
    dialogs.SetDefaultAnswer(true);
    bool changed = false;
    EXPECT_TRUE(fixture.jobs->ApproveJob(&changed));
    EXPECT_TRUE(changed);
    // No warning may appear: the job read again must be accepted as the same two pages although a
    // scan would split it.
    EXPECT_TRUE(dialogs.Texts(AlertKind_Type::kWarning).empty()) << ::testing::PrintToString(dialogs.Texts());
    Snapshot const after = fixture.Snapshot();
    EXPECT_EQ(after.count("Input/BKWApproved/Cut 1.qvt"), 1u);
    EXPECT_EQ(after.count("Input/BKWApproved/Cut 2.qvt"), 1u);
    EXPECT_EQ(after.count("Input/Cut 1.qvt") + after.count("Input/Cut 2.qvt"), 0u);
}

TEST(DecisionLocations, EachDecisionTakesTheJobsOfItsLocations)
{
    // Jobs: 12, 7, 5 in the input; 3 approved; 9 rejected; 6 output.
    struct SCase {
        // The numbers are scan locations: 6 approved, 7 rejected, 5 output. Approving also takes
        // the rejected job 9 and rejecting the approved job 3, while job 6 stays in the output.
        // For the backup the number is only a yes or no, and jobs 9 and 6 are not copied.
        char const* name;
        std::map<int, int> after; // job number: location afterwards (backup: copied or not)
    } const cases[] = {
        {"approve", {{12, 6}, {7, 6}, {5, 6}, {3, 6}, {9, 6}, {6, 5}}},
        {"reject", {{12, 7}, {7, 7}, {5, 7}, {3, 7}, {9, 7}, {6, 5}}},
        {"backup", {{12, 1}, {7, 1}, {5, 1}, {3, 1}, {9, 0}, {6, 0}}},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.name);
        CDecisionInput fixture;
        fixture.Build();
        ASSERT_TRUE(fixture.Refresh());
        std::map<int, int> was;
        // Everything is selected, so the decision itself has to leave out the jobs whose location
        // it does not take. The old locations are noted because a backup must not change them.
        for (int j = 0; j < fixture.jobs->GetJobCount(); ++j) {
            fixture.jobs->GetJob(j)->Select();
            was[fixture.jobs->GetJob(j)->JobNumber()] = fixture.jobs->GetJob(j)->Location();
        }
        CRecordingDialogs dialogs;
        dialogs.SetDefaultAnswer(true);
        bool changed = false;
        std::string const which = c.name;
        if (which == "approve")
            EXPECT_TRUE(fixture.jobs->ApproveJob(&changed));
        else if (which == "reject")
            EXPECT_TRUE(fixture.jobs->RejectJob(&changed));
        else
            EXPECT_TRUE(fixture.jobs->BackupJob(nullptr));
        Snapshot const after = fixture.Snapshot();
        // One file stands for each job; for the Brochure it is the cyan file of page 1, which lies
        // directly in the input and so directly in the backup.
        std::map<int, char const*> const files = {{12, "Brochure 1 C.qvt"}, {7, "Flyer.qvt"}, {5, "Other.qvt"},
                                                  {3, "Old.qvt"},          {9, "Bad.qvt"},   {6, "Sent.qvt"}};
        for (auto const& [number, location] : c.after) {
            if (which == "backup") {
                EXPECT_EQ(after.count(std::string("Backup/") + files.at(number)), location != 0 ? 1u : 0u) << number;
                EXPECT_NE(fixture.IndexOf(number, was.at(number)), -1) << number << " stays where it was";
            } else {
                EXPECT_NE(fixture.IndexOf(number, location), -1) << number;
            }
        }
        if (which != "backup") {
            EXPECT_EQ(fixture.Listed(), fixture.Fresh());
        }
    }
}

TEST_F(Decisions, BackupToAMissingFolderCopiesNothing)
{
    // The setting is a colon path, ended by a colon as a folder is. The message below shows the
    // same folder with slashes.
    std::string const missing = fixture.connection.BackupPath() + std::string("Gone:");
    fixture.connection.SetBackupPath(missing.c_str());
    fixture.SelectJob(12);
    Snapshot const before = fixture.Snapshot();
    EXPECT_FALSE(fixture.jobs->BackupJob(nullptr));
    // The whole list of texts is compared, so the missing folder must be reported alone, without a
    // question first.
    EXPECT_EQ(dialogs.Texts(),
              std::vector<std::string>{"Error in Backing up Job.\rBackup Folder does not exist:\r  '" +
                                       fixture.backupRoot + "/Gone/'"});
    EXPECT_EQ(fixture.Snapshot(), before);
}

// ---- Output ---------------------------------------------------------------------------------

TEST(DecisionOutput, TheModesPutASetupFoldersFileWhereTheyShould)
{
    // The file from the setup folder shows the difference between the modes. Keeping folders puts
    // it in Output/Proof, unless moving files is set, which drops the folder as the flat mode
    // does. "Press" is passed in every case, but only kOutputIntoFolder may use it.
    struct SCase {
        int mode;
        bool moveFiles;
        char const* black; // where Proof:Brochure 2 K.qvt goes
    } const cases[] = {
        {kOutputKeepFolders, false, "Output/Proof/Brochure 2 K.qvt"},
        {kOutputKeepFolders, true, "Output/Brochure 2 K.qvt"},
        {kOutputFlat, false, "Output/Brochure 2 K.qvt"},
        {kOutputIntoFolder, false, "Output/Press/Brochure 2 K.qvt"},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + (c.moveFiles ? " moving files" : ""));
        CDecisionInput fixture;
        fixture.Build();
        fixture.connection.SetMoveFilesOutput(c.moveFiles);
        ASSERT_TRUE(fixture.Refresh());
        fixture.SelectJob(12);
        Snapshot const before = fixture.Snapshot();
        CRecordingDialogs dialogs;
        dialogs.QueueAnswer(true);
        bool changed = false;
        EXPECT_TRUE(fixture.jobs->OutputJob(c.mode, "Press", &changed, nullptr));
        EXPECT_TRUE(changed);
        Snapshot const after = fixture.Snapshot();
        // An ASSERT, because at() on the next line would throw if the file were missing. The bytes
        // are then compared with the input's, since output must not alter a page.
        ASSERT_EQ(after.count(c.black), 1u);
        EXPECT_EQ(after.at(c.black), before.at("Input/Proof/Brochure 2 K.qvt"));
        EXPECT_EQ(after.count("Input/Proof/Brochure 2 K.qvt"), 0u);
        // The output folder keeps no notes.
        EXPECT_EQ(after.count("Input/0000000C.txt"), 0u);
        EXPECT_NE(fixture.IndexOf(12, kScanPathOutput), -1);
        EXPECT_EQ(fixture.Listed(), fixture.Fresh());
    }
}

TEST(DecisionOutput, TwoFilesOfOneNameFromTwoSetupFoldersAreRefusedBeforeAnythingMoves)
{
    CDecisionInput fixture;
    fixture.Build();
    CFolderTree input(fixture.inputRoot);
    // In the flat mode this file and "Brochure 1 C.qvt" of the input itself would both become
    // "Output/Brochure 1 C.qvt". Page 3 keeps it a separate page, so the clash is one of file
    // names alone.
    CDecisionInput::Page(input, "Proof/Brochure 1 C.qvt", 12, "Brochure", 3, {"Cyan"}, 1);
    ASSERT_TRUE(fixture.Refresh());
    fixture.SelectJob(12);
    Snapshot const before = fixture.Snapshot();
    CRecordingDialogs dialogs;
    dialogs.SetDefaultAnswer(true);
    // Starts as true, so the check below shows that a refused output resets it.
    bool changed = true;
    EXPECT_FALSE(fixture.jobs->OutputJob(kOutputFlat, "", &changed, nullptr));
    EXPECT_FALSE(changed);
    ASSERT_EQ(dialogs.Texts(AlertKind_Type::kWarning).size(), 1u);
    EXPECT_NE(dialogs.Texts(AlertKind_Type::kWarning)[0].find("Another Page/Separation goes to the same File:"),
              std::string::npos);
    EXPECT_EQ(fixture.Snapshot(), before);
    EXPECT_EQ(fixture.Listed(), fixture.Fresh());
}

TEST(DecisionOutput, ABackedUpJobStaysListedInTheBackupAndAgainInTheOutput)
{
    CDecisionInput fixture;
    fixture.Build();
    ASSERT_TRUE(fixture.Refresh());
    // Job 5 as a job of the input's backup folder.
    CFolderTree input(fixture.inputRoot);
    std::string const bytes = fixture.Snapshot().at("Input/Other.qvt");
    input.File("BKWBackup/Other.qvt", bytes);
    // The listed job is turned into a backup job by hand, without a scan, after a copy of its file
    // has been put in the backup folder. Job 5 is therefore looked up by location from here on.
    fixture.Job(5)->SetLocation(kScanPathBackup);
    fixture.SelectJob(5, kScanPathBackup);
    CRecordingDialogs dialogs;
    dialogs.QueueAnswer(true);
    bool changed = false;
    EXPECT_TRUE(fixture.jobs->OutputJob(kOutputKeepFolders, "", &changed, nullptr));
    Snapshot const after = fixture.Snapshot();
    // Output from the backup copies: the file must be in both folders with the same bytes, where a
    // job from the input would have left its old place.
    EXPECT_EQ(after.at("Input/BKWBackup/Other.qvt"), bytes);
    EXPECT_EQ(after.at("Output/Other.qvt"), bytes);
    ASSERT_NE(fixture.IndexOf(5, kScanPathBackup), -1);
    ASSERT_NE(fixture.IndexOf(5, kScanPathOutput), -1);
    // The entry that stays loses its selection, so a following decision does not take it again,
    // and the new output entry comes after it in the list.
    EXPECT_FALSE(fixture.Job(5, kScanPathBackup)->Selected());
    EXPECT_LT(fixture.IndexOf(5, kScanPathBackup), fixture.IndexOf(5, kScanPathOutput));
}

// ---- Page edits ---------------------------------------------------------------------------

TEST(DecisionRemap, PagesAreRenumberedByTheirColourPatternAndMerged)
{
    struct SCase {
        // A page ends when an ink comes round again: C M C gives pages 1, 1, 2. Spot asks whether
        // to add it. Declined, it becomes page 3 by itself and the Magenta after it page 4; added,
        // it joins the Cyan on page 2, and so does the Magenta.
        char const* name;
        std::vector<char const*> inks;
        bool addSpot;
        std::vector<int> numbers; // per file, in page order
        int pages;
    } const cases[] = {
        {"CMYK twice", {"Cyan", "Magenta", "Yellow", "Black", "Cyan", "Magenta", "Yellow", "Black"}, false,
         {1, 1, 1, 1, 2, 2, 2, 2}, 2},
        {"Spot declined", {"Cyan", "Magenta", "Cyan", "Spot", "Magenta"}, false, {1, 1, 2, 3, 4}, 4},
        {"Spot added", {"Cyan", "Magenta", "Cyan", "Spot", "Magenta"}, true, {1, 1, 2, 2, 2}, 2},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.name);
        CDecisionInput fixture;
        fixture.Build();
        CFolderTree input(fixture.inputRoot);
        // Every file starts as a page of its own with one separation, the condition CanRemapPages
        // checks, so file p begins with page number p + 1.
        for (size_t p = 0; p < c.inks.size(); ++p)
            CDecisionInput::Page(input, "Cards " + std::to_string(p + 1) + ".qvt", 20, "Cards",
                                 static_cast<int>(p + 1), {c.inks[p]}, 1);
        ASSERT_TRUE(fixture.Refresh());
        fixture.SelectJob(20);
        // The current job is held as an index into the list, so it is looked up after the refresh
        // that put job 20 there.
        fixture.connection.SetCurrentJob(fixture.IndexOf(20));
        EXPECT_TRUE(fixture.jobs->CanRemapPages());
        CRecordingDialogs dialogs;
        dialogs.SetDefaultAnswer(c.addSpot);
        bool changed = false;
        EXPECT_TRUE(fixture.jobs->RemapPages(&changed));
        EXPECT_TRUE(changed);
        Snapshot const after = fixture.Snapshot();
        // The files keep their names; only the page number in their headers changes. "Cards 5.qvt"
        // ends up as page 2 in the first and the third case.
        for (size_t p = 0; p < c.numbers.size(); ++p)
            EXPECT_EQ(HeaderValue(after.at("Input/Cards " + std::to_string(p + 1) + ".qvt"), "page"),
                      std::to_string(c.numbers[p]))
                << p;
        CRIPJob const* cards = fixture.Job(20);
        ASSERT_EQ(cards->GetPageCount(), c.pages);
        // Adding up the separations shows that merging pages has lost none: five or eight files
        // before, the same number after.
        int seps = 0;
        for (int p = 0; p < cards->GetPageCount(); ++p) {
            EXPECT_EQ(cards->GetPage(p)->PageNumber(), p + 1);
            seps += cards->GetPage(p)->GetSepCount();
        }
        EXPECT_EQ(seps, static_cast<int>(c.inks.size()));
        EXPECT_EQ(after.count("Input/00000014.txt"), 0u) << "the lock's notes file stays behind";
    }
}

TEST_F(Decisions, RemappingNeedsTheCurrentJobAloneWithOneSeparationPerPage)
{
    fixture.SelectJob(12);
    fixture.connection.SetCurrentJob(fixture.IndexOf(12));
    // Page 1 of the Brochure holds two separations.
    EXPECT_FALSE(fixture.jobs->CanRemapPages());
    // Taken out of the list in memory only, which is enough to leave one separation on each page
    // and turn the answer to yes.
    fixture.Job(12)->GetPage(0)->RemoveSep(1);
    EXPECT_TRUE(fixture.jobs->CanRemapPages());
    // A second selected job turns the answer back to no, although the current job still meets the
    // other conditions.
    fixture.SelectJob(5);
    EXPECT_FALSE(fixture.jobs->CanRemapPages());
    // An index one past the last job, which must give false and not a read beyond the list.
    fixture.connection.SetCurrentJob(fixture.jobs->GetJobCount());
    EXPECT_FALSE(fixture.jobs->CanRemapPages());
}

TEST_F(Decisions, MovingASeparationWithinItsPageAndToAnother)
{
    int const flyer = fixture.IndexOf(7);
    // The six numbers are job, page and separation to take from, then job, page and position to
    // put at. Cyan, Magenta, Yellow, Black becomes Cyan, Black, Magenta, Yellow, Black after the
    // insertion; the old Black is now at 4, and removing index 3 would have taken Yellow.
    CRIPPage* four = fixture.Job(7)->GetPage(0);
    // From index 3 to position 1: the old one is removed from index 4.
    EXPECT_TRUE(fixture.jobs->MoveSep(flyer, 0, 3, flyer, 0, 1));
    std::vector<std::string> order;
    for (int s = 0; s < four->GetSepCount(); ++s)
        order.push_back(four->GetSep(s)->ColorName());
    EXPECT_EQ(order, (std::vector<std::string>{"Cyan", "Black", "Magenta", "Yellow"}));

    // Black of page 2 joins page 1: the page's files are told they hold three.
    int const brochure = fixture.IndexOf(12);
    EXPECT_TRUE(fixture.jobs->MoveSep(brochure, 1, 0, brochure, 0, 2));
    // Fetched after the move, which has taken the last separation from page 2 and so may have
    // changed the job's pages.
    CRIPPage const* first = fixture.Job(12)->GetPage(0);
    ASSERT_EQ(first->GetSepCount(), 3);
    EXPECT_STREQ(first->GetSep(2)->ColorName(), "Black");
    EXPECT_EQ(first->SeparationCount(), 3);
    Snapshot const after = fixture.Snapshot();
    // The black file stays in Proof under its old name: moving a separation changes the headers of
    // all three files, not the place where they lie.
    for (char const* file : {"Input/Brochure 1 C.qvt", "Input/Brochure 1 M.qvt", "Input/Proof/Brochure 2 K.qvt"})
        EXPECT_EQ(HeaderValue(after.at(file), "separations"), "3") << file;
}

TEST_F(Decisions, ASeparationDoesNotMoveBetweenTurnedPagesOrFolders)
{
    int const brochure = fixture.IndexOf(12);
    fixture.Job(12)->GetPage(1)->SetOrientationAngle(90);
    // Taken after the page has been turned, so the comparison at the end covers the two refused
    // moves and not the preparation.
    auto const listed = fixture.Listed();
    Snapshot const before = fixture.Snapshot();
    // Only page 2 was turned, so the two pages no longer agree in orientation; within the unturned
    // job the same kind of move succeeds in the test above.
    EXPECT_FALSE(fixture.jobs->MoveSep(brochure, 1, 0, brochure, 0, 0));
    // Job 3 lies in the approved folder.
    EXPECT_FALSE(fixture.jobs->MoveSep(fixture.IndexOf(3, kScanPathApproved), 0, 0, brochure, 0, 0));
    EXPECT_EQ(fixture.Listed(), listed);
    EXPECT_EQ(fixture.Snapshot(), before);
}

TEST_F(Decisions, BackSidesOfOddOrEvenPagesAreStoredInTheJobCache)
{
    CFolderTree input(fixture.inputRoot);
    for (int p = 1; p <= 5; ++p)
        CDecisionInput::Page(input, "Cards " + std::to_string(p) + ".qvt", 20, "Cards", p, {"Black"}, 1);
    ASSERT_TRUE(fixture.Refresh());
    fixture.SelectJob(20);
    // True marks the odd pages: 1, 3 and 5 become back sides, while 2 and 4 must not.
    EXPECT_TRUE(fixture.jobs->ToggleBackSides(true));
    // A second manager that only loads the stored list, without a refresh. It can know the back
    // sides only if the toggle has saved them, and the loop checks both lists by the same rule.
    std::unique_ptr<CTestJobManager> stored = fixture.NewManager();
    ASSERT_TRUE(stored->LoadJobList());
    for (CJobManager const* list : {static_cast<CJobManager const*>(fixture.jobs.get()),
                                    static_cast<CJobManager const*>(stored.get())}) {
        // Searched by job number in each list, as nothing promises the same index in both. The
        // ASSERT keeps a missing job from being used as a null pointer.
        CRIPJob const* cards = nullptr;
        for (int j = 0; j < list->GetJobCount(); ++j)
            if (list->GetJob(j)->JobNumber() == 20)
                cards = list->GetJob(j);
        ASSERT_NE(cards, nullptr);
        for (int p = 0; p < cards->GetPageCount(); ++p)
            EXPECT_EQ(cards->GetPage(p)->BackSide(), cards->GetPage(p)->PageNumber() % 2 == 1)
                << "page " << cards->GetPage(p)->PageNumber();
    }
}

} // namespace

// The job list in memory: the template job, inserting and removing, which
// commands a selection allows, page geometry, numbered selections, the
// location ranks and the three sort orders, the display names of pages and
// separations, and the separation-count update.
#include "inputs/JobManager.h"

#include "support/JobFixtures.h"
#include "support/TestKind.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using qvtest::MakeJob;
using qvtest::MakePage;

namespace {

// Works without a database, so these tests see only the list in memory.
class JobListTest : public testing::Test {
protected:
    void SetUp() override
    {
        input.SetImagePath("Disk:Jobs:");
        // The sort key given here does not order insertions: jobs stay at the index they are put
        // at until SortJobs is called.
        jobs.SetContext(nullptr, &input, nullptr, nullptr, nullptr, kSortByJobNumber);
    }

    // An index equal to the count is the end of the list, so this appends. It goes through a void
    // function because ASSERT_TRUE returns without a value.
    void Add(CRIPJob const& job) { ASSERT_TRUE(jobs.InsertJob(jobs.GetJobCount(), job)); }

    CTestConnection input;
    CTestJobManager jobs;
};

TEST_F(JobListTest, OutsideTheListTheTemplateJobAnswers)
{
    Add(MakeJob(5, "Five", kScanPathInput, {MakePage(1, 1)}));
    // With one job in the list, -1 and 1 are the nearest indexes outside it on either side. Both
    // give the same object and not null, so a caller can tell a miss only by its values, such as
    // job number -1.
    CRIPJob* below = jobs.GetJob(-1);
    CRIPJob* past = jobs.GetJob(1);
    EXPECT_EQ(below, past);
    EXPECT_NE(below, jobs.GetJob(0));
    EXPECT_EQ(below->Location(), kScanPathNone);
    EXPECT_EQ(below->JobNumber(), -1);
    EXPECT_EQ(jobs.GetJob(0)->JobNumber(), 5);
}

TEST_F(JobListTest, InsertTakesADeepCopyAtAnyPlaceOfTheList)
{
    CRIPJob job = MakeJob(1, "One", kScanPathInput, {MakePage(1, 2)});
    Add(job);
    // Changed at both ends of the tree, job and separation, since a copy that shared its pages
    // would still pass a check of the job name alone.
    job.GetPage(0)->GetSep(0)->SetColorName("Changed");
    job.SetJobName("Changed");
    EXPECT_STREQ(jobs.GetJob(0)->JobName(), "One");
    EXPECT_STREQ(jobs.GetJob(0)->GetPage(0)->GetSep(0)->ColorName(), "Sep 1");

    EXPECT_TRUE(jobs.InsertJob(0, MakeJob(2, "Two", kScanPathInput)));
    EXPECT_TRUE(jobs.InsertJob(1, MakeJob(3, "Three", kScanPathInput)));
    // Three jobs allow insertion at 0 to 3, the last being the end; removal allows only 0 to 2.
    EXPECT_FALSE(jobs.InsertJob(4, MakeJob(4, "Four", kScanPathInput)));
    EXPECT_FALSE(jobs.InsertJob(-1, MakeJob(4, "Four", kScanPathInput)));
    ASSERT_EQ(jobs.GetJobCount(), 3);
    // The list went from One to Two, One and then to Two, Three, One, so each insertion pushed the
    // jobs behind it back.
    EXPECT_EQ(jobs.GetJob(0)->JobNumber(), 2);
    EXPECT_EQ(jobs.GetJob(1)->JobNumber(), 3);
    EXPECT_EQ(jobs.GetJob(2)->JobNumber(), 1);

    EXPECT_FALSE(jobs.RemoveJob(3));
    EXPECT_FALSE(jobs.RemoveJob(-1));
    EXPECT_TRUE(jobs.RemoveJob(1));
    ASSERT_EQ(jobs.GetJobCount(), 2);
    EXPECT_EQ(jobs.GetJob(1)->JobNumber(), 1);
}

// ---- Which commands a selection allows ---------------------------------------------------------

// Flags in the order view, delete, merge, modify, clean, rotate, knock-out, crop.
std::string Flags(CJobManager const& jobs)
{
    // Each flag becomes one digit at its own index, so the expected strings read in the order
    // given above.
    bool flags[kSelectionOperationCount];
    for (bool& f : flags)
        f = true; // every one must be written
    jobs.GetSelectionOperations(flags);
    std::string text;
    for (bool f : flags)
        text += f ? '1' : '0';
    return text;
}

// A selected job whose listed separations (page index, separation index) are selected.
CRIPJob Selected(CRIPJob job, std::vector<std::pair<int, int>> const& seps)
{
    // Pages are left unselected on purpose, because a selected page by itself cuts the commands
    // down to delete. The job is a copy, so the caller's stays unmarked.
    job.Select();
    for (auto const& [p, s] : seps)
        job.GetPage(p)->GetSep(s)->Select();
    return job;
}

TEST_F(JobListTest, TheSelectionDecidesTheEightCommands)
{
    // A page with an orientation, whose sides swap at 90 and 270 degrees: 200 by 100 at 270 counts
    // as 100 by 200 and matches an upright 100 by 200, whereas 100 by 200 at 90 does not.
    auto rotated = [](int width, int height, int angle, bool mirror) {
        CRIPPage page = MakePage(1, 2, width, height);
        page.SetOrientationFlag(true);
        page.SetOrientationKind(1);
        page.SetOrientationAngle(angle);
        page.SetOrientationSubFlag(mirror);
        return page;
    };
    CRIPPage composite = MakePage(1, 0);
    // Four separations that name the same file and differ only in their channel. Selecting two of
    // them leaves just view and delete.
    composite.SetChannelsPerFile(4);
    char const* const inks[] = {"Cyan", "Magenta", "Yellow", "Black"};
    for (int c = 0; c < 4; ++c)
        composite.InsertSep(c, qvtest::MakeSep(inks[c], "Page.qvt", c));
    CRIPPage eightBit = MakePage(1, 2);
    // Takes away clean and knock-out, the fifth and seventh digits, and nothing else.
    eightBit.SetRasterDepth(8);
    CRIPPage anamorphic = MakePage(1, 2);
    // Only the y resolution is changed, so the two differ; that takes away rotate, the sixth
    // digit.
    anamorphic.SetYResolution(1200.0);
    CRIPJob pageSelected = Selected(MakeJob(1, "A", kScanPathInput, {MakePage(1, 2)}), {});
    pageSelected.GetPage(0)->Select();
    CRIPJob pageAndSep = Selected(MakeJob(1, "A", kScanPathInput, {MakePage(1, 2)}), {{0, 0}});
    pageAndSep.GetPage(0)->Select();
    CRIPJob notSelected = Selected(MakeJob(1, "A", kScanPathInput, {MakePage(1, 2)}), {{0, 0}, {0, 1}});
    // Deselecting a job leaves the marks of its separations in place. The case shows that they
    // count for nothing while their job is unselected.
    notSelected.Deselect();

    struct SCase {
        char const* name;
        std::vector<CRIPJob> jobs;
        // One separation gives 11011101: merge, the third digit, and knock-out, the seventh, come
        // only with a second one. Two separations of an ordinary input job give all eight.
        char const* flags;
    } const cases[] = {
        {"nothing selected", {MakeJob(1, "A", kScanPathInput, {MakePage(1, 2)})}, "00000000"},
        {"separations of a job that is not selected", {notSelected}, "00000000"},
        {"one separation", {Selected(MakeJob(1, "A", kScanPathInput, {MakePage(1, 2)}), {{0, 0}})}, "11011101"},
        {"two separations", {Selected(MakeJob(1, "A", kScanPathInput, {MakePage(1, 2)}), {{0, 0}, {0, 1}})},
         "11111111"},
        {"two separations, approved", {Selected(MakeJob(1, "A", kScanPathApproved, {MakePage(1, 2)}), {{0, 0}, {0, 1}})},
         "11111111"},
        {"a page", {pageSelected}, "01000000"},
        {"a page and a separation", {pageAndSep}, "01000000"},
        {"channels of one composite file", {Selected(MakeJob(1, "A", kScanPathInput, {composite}), {{0, 0}, {0, 1}})},
         "11000000"},
        {"page-buffer folder and input folder",
         {Selected(MakeJob(1, "A", kScanPathPageBuffers, {MakePage(1, 2)}), {{0, 0}}),
          Selected(MakeJob(2, "B", kScanPathInput, {MakePage(1, 2)}), {{0, 0}})},
         "10000000"},
        {"page-buffer folder alone",
         {Selected(MakeJob(1, "A", kScanPathPageBuffers, {MakePage(1, 2)}), {{0, 0}, {0, 1}})}, "11000000"},
        {"backup folder", {Selected(MakeJob(1, "A", kScanPathBackup, {MakePage(1, 2)}), {{0, 0}, {0, 1}})}, "10000000"},
        {"media-saving folder", {Selected(MakeJob(1, "A", kScanPathMediaSaving, {MakePage(1, 2)}), {{0, 0}})},
         "00000000"},
        {"output folder", {Selected(MakeJob(1, "A", kScanPathOutput, {MakePage(1, 2)}), {{0, 0}})}, "00000000"},
        {"rotated pages of different oriented size",
         {Selected(MakeJob(1, "A", kScanPathInput, {rotated(100, 200, 0, false), rotated(100, 200, 90, false)}),
                   {{0, 0}, {1, 0}})},
         "01000000"},
        {"rotated pages of the same oriented size",
         {Selected(MakeJob(1, "A", kScanPathInput, {rotated(100, 200, 0, false), rotated(200, 100, 270, false)}),
                   {{0, 0}, {1, 0}})},
         "01011101"},
        {"one page mirrored, one not",
         {Selected(MakeJob(1, "A", kScanPathInput, {rotated(100, 200, 180, false), rotated(100, 200, 180, true)}),
                   {{0, 0}, {1, 0}})},
         "01011101"},
        {"an 8-bit page", {Selected(MakeJob(1, "A", kScanPathInput, {eightBit}), {{0, 0}, {0, 1}})}, "11110101"},
        {"resolutions that differ", {Selected(MakeJob(1, "A", kScanPathInput, {anamorphic}), {{0, 0}, {0, 1}})},
         "11111011"},
        {"separations of two jobs",
         {Selected(MakeJob(1, "A", kScanPathInput, {MakePage(1, 2)}), {{0, 0}}),
          Selected(MakeJob(2, "B", kScanPathHold, {MakePage(1, 2)}), {{0, 1}})},
         "11111111"},
    };
    for (SCase const& c : cases) {
        // A manager for each case, so that no selection carries over into the next.
        CTestJobManager manager;
        manager.SetContext(nullptr, &input, nullptr, nullptr, nullptr, 0);
        for (CRIPJob const& job : c.jobs)
            ASSERT_TRUE(manager.InsertJob(manager.GetJobCount(), job));
        EXPECT_EQ(Flags(manager), c.flags) << c.name;
    }
}

TEST_F(JobListTest, SelectedJobsAreNumberedUnlessOneHasNumberZero)
{
    // Number 0 stands for a job without a number. It matters only while the job is selected, which
    // is why the first check passes with this job in the list.
    Add(MakeJob(0, "Unnumbered", kScanPathInput));
    Add(MakeJob(4, "Four", kScanPathInput));
    jobs.GetJob(1)->Select();
    EXPECT_TRUE(jobs.SelectedJobsNumbered());
    jobs.GetJob(0)->Select();
    EXPECT_FALSE(jobs.SelectedJobsNumbered());
}

TEST_F(JobListTest, DeselectingTouchesOnlySelectedJobs)
{
    Add(Selected(MakeJob(1, "A", kScanPathInput, {MakePage(1, 2)}), {{0, 0}, {0, 1}}));
    Add(Selected(MakeJob(2, "B", kScanPathInput, {MakePage(1, 2)}), {{0, 1}}));
    // The job loses its mark but its second separation keeps one, so the call below has something
    // it must leave untouched.
    jobs.GetJob(1)->Deselect();
    for (int j = 0; j < 2; ++j) {
        jobs.GetJob(j)->GetPage(0)->Select();
        jobs.GetJob(j)->GetPage(0)->Expand();
    }
    // With false the pages and separations lose their selection but stay expanded.
    jobs.DeselectPagesAndSeps(false);
    CRIPPage* a = jobs.GetJob(0)->GetPage(0);
    EXPECT_FALSE(a->Selected());
    EXPECT_FALSE(a->GetSep(0)->Selected());
    EXPECT_FALSE(a->GetSep(1)->Selected());
    EXPECT_TRUE(a->Expanded());
    CRIPPage* b = jobs.GetJob(1)->GetPage(0);
    EXPECT_TRUE(b->Selected());
    EXPECT_TRUE(b->GetSep(1)->Selected());
    // With true the pages are collapsed as well. It still reaches the first job, so the call
    // before cleared only pages and separations and left the job itself selected.
    jobs.DeselectPagesAndSeps(true);
    EXPECT_FALSE(a->Expanded());
    EXPECT_TRUE(b->Expanded());
}

// ---- Geometry -------------------------------------------------------------------------------

TEST_F(JobListTest, PageGeometryComparesTheFirstPagesFieldByField)
{
    // Each row changes a single field, so a comparison that leaves one out fails in the row that
    // names it. The lambdas capture nothing and therefore convert to plain function pointers.
    struct SCase {
        char const* field;
        void (*change)(CRIPPage*);
    } const cases[] = {
        {"x resolution", [](CRIPPage* p) { p->SetXResolution(1200.0); }},
        {"y resolution", [](CRIPPage* p) { p->SetYResolution(1200.0); }},
        {"width", [](CRIPPage* p) { p->SetWidth(101); }},
        {"height", [](CRIPPage* p) { p->SetHeight(201); }},
        {"band height", [](CRIPPage* p) { p->SetBandHeight(64); }},
        {"raster depth", [](CRIPPage* p) { p->SetRasterDepth(8); }},
        {"interleaving", [](CRIPPage* p) { p->SetInterleaving(4); }},
        {"channels per file", [](CRIPPage* p) { p->SetChannelsPerFile(4); }},
    };
    for (SCase const& c : cases) {
        CTestJobManager manager;
        CRIPPage changed = MakePage(1, 1);
        c.change(&changed);
        // The second pages differ in every way: only the first pages count.
        manager.InsertJob(0, MakeJob(1, "A", kScanPathInput, {MakePage(1, 1), MakePage(2, 3, 5, 5)}));
        // Its first page has another page number and another count of separations than the first
        // job's, yet the geometry is the same: neither takes part.
        manager.InsertJob(1, MakeJob(2, "B", kScanPathInput, {MakePage(7, 2), MakePage(8, 1, 9, 9)}));
        manager.InsertJob(2, MakeJob(3, "C", kScanPathInput, {changed}));
        EXPECT_TRUE(manager.SamePageGeometry(0, 1)) << c.field;
        EXPECT_FALSE(manager.SamePageGeometry(0, 2)) << c.field;
        // The changed page now stands on the left, so the answer must not depend on the order of
        // the two jobs.
        EXPECT_FALSE(manager.SamePageGeometry(2, 1)) << c.field;
    }
}

// ---- Location ranks and sorting -------------------------------------------------------------------

TEST(JobLocationRank, EveryLocationAndCopiesValue)
{
    // The copies value splits two locations. Page buffers rank 4, 5 and 6 for the values 0, 2 and
    // 1, in that order, and have no rank for 3 or 4; backup ranks 7 for 1 and 8 for 0 and 3. A
    // rank of -1 means that there is none, as for no location or an unknown one.
    struct SCase {
        int location, copies, rank;
    } const cases[] = {
        {kScanPathInput, 3, 0},      {kScanPathHold, 1, 0},        {kScanPathMediaSaving, 0, 1},
        {kScanPathOutput, 2, 1},     {kScanPathApproved, 1, 2},    {kScanPathRejected, 0, 3},
        {kScanPathPageBuffers, 0, 4}, {kScanPathPageBuffers, 2, 5}, {kScanPathPageBuffers, 1, 6},
        {kScanPathPageBuffers, 3, -1}, {kScanPathPageBuffers, 4, -1}, {kScanPathBackup, 1, 7},
        {kScanPathBackup, 0, 8},     {kScanPathBackup, 3, 8},      {kScanPathNone, 0, -1},
        {9, 0, -1},
    };
    for (auto const& c : cases) {
        CRIPJob job = MakeJob(1, "A", c.location);
        job.SetCopies(c.copies);
        EXPECT_EQ(CJobManager::LocationRank(&job), c.rank) << c.location << "/" << c.copies;
    }
}

// The list's jobs as "number name location", in order.
std::vector<std::string> Order(CJobManager const& jobs)
{
    std::vector<std::string> order;
    for (int j = 0; j < jobs.GetJobCount(); ++j) {
        CRIPJob const* job = jobs.GetJob(j);
        // The device name follows without a blank, so names that are to show bring their own, such
        // as " first"; jobs without one end at the location.
        order.push_back(std::to_string(job->JobNumber()) + " " + job->JobName() + " " +
                        std::to_string(job->Location()) + job->DevName());
    }
    return order;
}

// Adds six jobs in mixed order, with three sharing number 7 and names that differ in case, so that
// the second and third keys have ties to settle.
class JobSortTest : public JobListTest {
protected:
    void SetUp() override
    {
        // Must come first, since it gives the manager its context before jobs are added.
        JobListTest::SetUp();
        // Two jobs equal in every key, told apart by their device names.
        Add(MakeJob(7, "Brochure", kScanPathRejected));
        Add(MakeJob(3, "zebra", kScanPathInput));
        Add(MakeJob(7, "Zeta", kScanPathInput));
        Add(MakeJob(12, "Annual", kScanPathApproved));
        Add(MakeJob(7, "apple", kScanPathInput));
        Add(MakeJob(3, "zebra", kScanPathInput));
        // Indexes 1 and 5 are the two zebra jobs, which holds because insertion keeps the order
        // above. In all three sorts " first" must stay ahead of " second": equal jobs keep their
        // order.
        jobs.GetJob(1)->SetDevName(" first");
        jobs.GetJob(5)->SetDevName(" second");
    }
};

TEST_F(JobSortTest, ByNumberHighestFirstThenRankThenNameIgnoringCase)
{
    // Among the three sevens the two input jobs, rank 0, come before the rejected one, rank 3.
    // Then apple precedes Zeta, which a comparison by character code would turn round, as capitals
    // come before small letters there.
    jobs.SortJobs(kSortByJobNumber);
    EXPECT_EQ(Order(jobs), (std::vector<std::string>{"12 Annual 6", "7 apple 1", "7 Zeta 1", "7 Brochure 7",
                                                     "3 zebra 1 first", "3 zebra 1 second"}));
}

TEST_F(JobSortTest, ByNameThenRankThenHighestNumber)
{
    jobs.GetJob(2)->SetJobName("brochure"); // 7 Zeta (input) becomes a second "brochure"
    jobs.SortJobs(kSortByJobName);
    // The two brochures are equal without regard to case, so the rank decides and input comes
    // before rejected.
    EXPECT_EQ(Order(jobs), (std::vector<std::string>{"12 Annual 6", "7 apple 1", "7 brochure 1", "7 Brochure 7",
                                                     "3 zebra 1 first", "3 zebra 1 second"}));
}

TEST_F(JobSortTest, ByLocationRankThenHighestNumberThenName)
{
    // All four input jobs share rank 0 and are ordered by number, 7 before 3, then by name.
    // Approved, rank 2, and rejected, rank 3, follow, although Annual has the highest number of
    // all.
    jobs.SortJobs(kSortByLocation);
    EXPECT_EQ(Order(jobs), (std::vector<std::string>{"7 apple 1", "7 Zeta 1", "3 zebra 1 first",
                                                     "3 zebra 1 second", "12 Annual 6", "7 Brochure 7"}));
}

TEST_F(JobSortTest, AnotherKeyLeavesTheOrder)
{
    // The order of insertion, which none of the three sorts would give, so a sort by a wrong key
    // would show.
    auto before = Order(jobs);
    jobs.SortJobs(0);
    EXPECT_EQ(Order(jobs), before);
    jobs.SortJobs(4);
    EXPECT_EQ(Order(jobs), before);
}

// ---- Display names ---------------------------------------------------------------------------

TEST_F(JobListTest, PageNamesShowOrientationAndSide)
{
    // The input's own word for a back side, used when the page brings no side text: the second row
    // gives [Verso] where the first gives [Back].
    input.SetBack("Verso");
    struct SCase {
        int number;
        bool flag;
        int kind, angle;
        bool mirror, back;
        char const* side;
        // An orientation shows only if its flag is set: kind 1 gives the angle, with M when
        // mirrored, and kind 2 gives C. A back side stands in brackets, a front side without. A
        // hex escape takes in all hex digits that follow, so M may come straight after one, but a
        // digit or a letter from A to F could not.
        char const* name;
    } const cases[] = {
        {3, true, 1, 90, true, true, "Back", "Page 3 (90\xCB\x9AM), [Back]"},
        {3, true, 1, 90, true, true, "", "Page 3 (90\xCB\x9AM), [Verso]"},
        {1, false, 1, 90, true, false, "Front", "Page 1, Front"},
        {4, true, 1, 180, false, false, "", "Page 4 (180\xCB\x9A)"},
        {2, true, 2, 90, true, false, "", "Page 2 (C)"},
        {5, false, 0, 0, false, false, "", "Page 5"},
        {6, false, 0, 0, false, true, "Rear", "Page 6, [Rear]"},
    };
    CRIPJob job = MakeJob(1, "A", kScanPathInput);
    for (auto const& c : cases) {
        CRIPPage page = MakePage(c.number, 1);
        page.SetOrientationFlag(c.flag);
        page.SetOrientationKind(c.kind);
        page.SetOrientationAngle(c.angle);
        page.SetOrientationSubFlag(c.mirror);
        page.SetBackSide(c.back);
        page.SetPageSide(c.side);
        // Filled beforehand to show that the name is replaced and not appended to.
        std::string name = "stale";
        jobs.GetPageDisplayName(&name, &job, &page);
        EXPECT_EQ(name, c.name);
    }
}

TEST_F(JobListTest, SeparationNamesShowRoundedCoverage)
{
    struct SCase {
        // Halves round up, so 44.5 gives 45 and 2.5 gives 3. The ends are kept for exact values:
        // 0.3 would round to 0 but shows as >0%, and 99.5 would round to 100 but shows as <100%. A
        // negative coverage shows the name alone, as if none had been asked for.
        double coverage;
        bool withCoverage;
        char const* name;
    } const cases[] = {
        {45.4, true, "Ink - 45%"},   {44.5, true, "Ink - 45%"},   {2.5, true, "Ink - 3%"},
        {0.3, true, "Ink - >0%"},    {0.5, true, "Ink - 1%"},     {0.0, true, "Ink - 0%"},
        {99.7, true, "Ink - <100%"}, {99.5, true, "Ink - <100%"}, {100.0, true, "Ink - 100%"},
        {-1.0, true, "Ink"},         {45.4, false, "Ink"},
    };
    CRIPJob job = MakeJob(1, "A", kScanPathInput);
    CRIPPage page = MakePage(1, 1);
    for (auto const& c : cases) {
        CRIPSep sep = qvtest::MakeSep("Ink", "Ink.qvt");
        sep.SetAreaCoverage(c.coverage);
        std::string name;
        jobs.GetSepDisplayName(&name, &job, &page, &sep, c.withCoverage);
        EXPECT_EQ(name, c.name) << c.coverage;
    }
}

// ---- Separation counts in files ----------------------------------------------------------------

TEST_F(JobListTest, SeparationCountsAreWrittenOnlyWhenThePageIsWhole)
{
    CTestJobManager counting;
    counting.SetContext(nullptr, &input, nullptr, nullptr, nullptr, 0);
    CRIPJob job = MakeJob(1, "A", kScanPathApproved, {MakePage(2, 3)});
    // A file name may carry a folder of its own. It is kept and placed below the folder of the
    // job's location, here Disk:Jobs:BKWApproved:Setup:P2S2.qvt.
    job.GetPage(0)->GetSep(1)->SetFileName("Setup:P2S2.qvt");
    CRIPPage* page = job.GetPage(0);

    CJobManager::SSepnCount counts;
    // The page lists three separations, so a count of 3 makes it whole and the files are given.
    // With 4 or 0 the same page is refused.
    page->SetSeparationCount(3);
    ASSERT_TRUE(counting.SepnCountOf(&job, page, &counts));
    EXPECT_EQ(counts.count, 3);
    EXPECT_EQ(counts.files, (std::vector<std::string>{"Disk:Jobs:BKWApproved:P2S3.qvt",
                                                      "Disk:Jobs:BKWApproved:Setup:P2S2.qvt",
                                                      "Disk:Jobs:BKWApproved:P2S1.qvt"}));
    page->SetSeparationCount(4); // a separation is missing
    EXPECT_FALSE(counting.SepnCountOf(&job, page, &counts));
    page->SetSeparationCount(0); // unknown
    EXPECT_FALSE(counting.SepnCountOf(&job, page, &counts));
}

} // namespace

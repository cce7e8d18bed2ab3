// Which rows the page lists and the separations table hold, where a dragged
// separation lands (applied through the job manager's move), and the
// tables behind icons, styles, swatches and arrow keys.
#include "views/PageListRows.h"

#include "support/JobFixtures.h"
#include "support/TestKind.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Rows = std::vector<SPageListRow>;

// Colour names of a page, in order.
std::vector<std::string> Colors(CJobManager& jobs, int job, int page)
{
    // The indexes must name an existing job and page, since the returned pointers are used without
    // a null check.
    std::vector<std::string> names;
    CRIPPage* p = jobs.GetJob(job)->GetPage(page);
    for (int s = 0; s < p->GetSepCount(); ++s)
        names.push_back(p->GetSep(s)->ColorName());
    return names;
}

// A page whose separations carry the given names.
CRIPPage NamedPage(int number, std::vector<char const*> const& names)
{
    CRIPPage page = qvtest::MakePage(number, 0);
    // Inserting at the current count appends, so the page keeps the order of the given names and a
    // name's position is its separation index.
    for (char const* name : names)
        page.InsertSep(page.GetSepCount(), qvtest::MakeSep(name, (std::string(name) + ".qvt").c_str()));
    // Tests that read the separations table rely on this, because a collapsed page contributes no
    // rows there.
    page.Expand();
    return page;
}

// Jobs are appended, so the first one added has index 0 whatever number it was made with. The job
// is taken by value, so selecting it has to happen before the insert to reach the manager.
void AddJob(CJobManager& jobs, CRIPJob job, bool selected)
{
    if (selected)
        job.Select();
    // A failed ASSERT leaves just this helper, which must return void for it; the calling test
    // carries on.
    ASSERT_TRUE(jobs.InsertJob(jobs.GetJobCount(), job));
}

// An empty move short-circuits before it is dereferenced. False therefore means either that no
// move was proposed or that the manager refused it; a test that must tell the two apart checks the
// move first.
bool Apply(CJobManager& jobs, std::optional<SSepMove> const& m)
{
    return m && jobs.MoveSep(m->from.job, m->from.page, m->from.sep, m->to.job, m->to.page, m->to.sep);
}

TEST(PageListRows, MissingColorantsAndUnselectedJobsGiveNoRows)
{
    CTestJobManager jobs;
    AddJob(jobs, qvtest::MakeJob(1, "Off", 0, {NamedPage(1, {"Cyan"})}), false);
    CRIPPage page = NamedPage(2, {"Cyan", kMissingColorantName, "Yellow"});
    CRIPPage collapsed = NamedPage(3, {"Black"});
    collapsed.Collapse();
    AddJob(jobs, qvtest::MakeJob(2, "On", 0, {page, collapsed}), true);
    // The unselected job's page is marked selected: still no rows.
    jobs.GetJob(0)->GetPage(0)->Select();

    // Rows hold zero-based job, page and separation indexes, with separation -1 for the page's own
    // row. The missing colorant at index 1 is skipped, yet Yellow keeps index 2, its real position
    // in the page. The outer parentheses stop the commas inside the braces from splitting the
    // macro's arguments.
    EXPECT_EQ(ListPageRows(&jobs, true), (Rows{{1, 0, -1, 0}, {1, 0, 0, 0}, {1, 0, 2, 0}, {1, 1, -1, 0}, {1, 1, 0, 0}}));
    // With false, the collapsed page drops out completely, its page row included.
    EXPECT_EQ(ListPageRows(&jobs, false), (Rows{{1, 0, -1, 0}, {1, 0, 0, 0}, {1, 0, 2, 0}}));
    EXPECT_EQ(ListSepRows(&jobs), (Rows{{1, 0, 0, 0}, {1, 0, 2, 0}}));
    // Thumbnails ignore the collapsed state: both pages of the selected job appear.
    EXPECT_EQ(ListThumbnailPages(&jobs), (Rows{{1, 0, -1, 0}, {1, 1, -1, 0}}));
    EXPECT_TRUE(ListPageRows(nullptr, true).empty());
}

TEST(PageListRows, DropLineFromY)
{
    // A list drop targets a row, so its lowest result is 1. A separations drop targets a line
    // between rows, so 0 means above the first and n below the last. That line is the nearest one:
    // (7 + 8) / 16 = 0, but (8 + 8) / 16 = 1. The list switches from row 1 to row 2 at y 22.
    struct Case {
        int y, rows, list, seps;
    };
    // list: 15-px rows clamped to 1..n; seps: 16-px rows clamped to 0..n.
    for (Case c : std::vector<Case>{{21, 10, 1, 1},
                                    {22, 10, 2, 1},
                                    {7, 10, 1, 0},
                                    {8, 10, 1, 1},
                                    {23, 10, 2, 1},
                                    {24, 10, 2, 2},
                                    {-40, 10, 1, 0},
                                    {500, 10, 10, 10},
                                    {500, 3, 3, 3}}) {
        EXPECT_EQ(ListDropRow(c.y, c.rows), c.list) << "y " << c.y;
        EXPECT_EQ(SepsDropBoundary(c.y, c.rows), c.seps) << "y " << c.y;
    }
}

// One selected job with two expanded pages of four separations. GoogleTest builds a new fixture
// for each test, so moves applied in one test do not show up in another.
class Drops : public ::testing::Test {
protected:
    void SetUp() override
    {
        AddJob(jobs, qvtest::MakeJob(1, "A", 0, {NamedPage(1, {"A0", "A1", "A2", "A3"}),
                                                  NamedPage(2, {"B0", "B1", "B2", "B3"})}),
               true);
    }
    CTestJobManager jobs;
};

TEST_F(Drops, ListDropsOnItselfOrJustAboveChangeNothing)
{
    Rows const rows = ListPageRows(&jobs, true); // page A at 1, A0..A3 at 2..5, page B at 6
    // The vector counts from 0 while drop rows count from 1, so rows[0] is page A, rows[1] is A0
    // and rows[3] is A2. Dropping on a separation means landing right after it, which is why A1 as
    // target leaves A2 where it is.
    SPageListRow const a2 = rows[3];
    EXPECT_FALSE(ListDropMove(a2, rows[3]));     // on itself
    EXPECT_FALSE(ListDropMove(a2, rows[2]));     // on A1, the row above
    EXPECT_FALSE(ListDropMove(rows[1], rows[0])); // A0 on its page row
    // A0 on A2: after A2.
    ASSERT_TRUE(Apply(jobs, ListDropMove(rows[1], rows[3])));
    EXPECT_EQ(Colors(jobs, 0, 0), (std::vector<std::string>{"A1", "A2", "A0", "A3"}));
}

TEST_F(Drops, ListDropOnAnotherPageRowMakesItThatPagesFirst)
{
    Rows const rows = ListPageRows(&jobs, true);
    // rows[3] is A2 and rows[5] is page B's own row, which stands for the place before B0.
    ASSERT_TRUE(Apply(jobs, ListDropMove(rows[3], rows[5])));
    EXPECT_EQ(Colors(jobs, 0, 1), (std::vector<std::string>{"A2", "B0", "B1", "B2", "B3"}));
    EXPECT_EQ(Colors(jobs, 0, 0), (std::vector<std::string>{"A0", "A1", "A3"}));
}

TEST_F(Drops, ListMoveRefusedForOrientationChangesNothing)
{
    jobs.GetJob(0)->GetPage(1)->SetOrientationAngle(90);
    Rows const rows = ListPageRows(&jobs, true);
    auto move = ListDropMove(rows[3], rows[5]);
    // The drop itself yields a move, as it sees just the two rows; the refusal tested next comes
    // from the manager.
    ASSERT_TRUE(move);
    EXPECT_FALSE(Apply(jobs, move));
    EXPECT_EQ(ListPageRows(&jobs, true), rows);
    // Rows carry indexes and no names, so equal rows alone would not reveal a changed order.
    EXPECT_EQ(Colors(jobs, 0, 1), (std::vector<std::string>{"B0", "B1", "B2", "B3"}));
}

TEST_F(Drops, SepsDropAboveTheSecondPagesFirstRowMakesItFirst)
{
    Rows const rows = ListSepRows(&jobs); // A0..A3 rows 1..4, B0..B3 rows 5..8
    // Stops the test before rows[5] could be read out of range.
    ASSERT_EQ(rows.size(), 8u);
    // B1 (row 6) to the line above B0: boundary 4 (below row 4).
    ASSERT_TRUE(Apply(jobs, SepsDropMove(rows[5], 4, rows)));
    // Boundary 4 is both the end of page A and the start of page B. The dragged separation's own
    // page decides, so B1 becomes B's first and not A's last.
    EXPECT_EQ(Colors(jobs, 0, 1), (std::vector<std::string>{"B1", "B0", "B2", "B3"}));
    EXPECT_EQ(Colors(jobs, 0, 0), (std::vector<std::string>{"A0", "A1", "A2", "A3"}));
}

TEST_F(Drops, SepsDropBetweenAnotherPagesRowsMovesNothing)
{
    // One snapshot serves all the drops here, because the refused ones leave the indexes
    // unchanged.
    Rows const rows = ListSepRows(&jobs);
    EXPECT_FALSE(SepsDropMove(rows[5], 2, rows)); // B1 between A1 and A2
    EXPECT_FALSE(SepsDropMove(rows[5], 0, rows)); // above A0
    // Just above or below its own row.
    EXPECT_FALSE(SepsDropMove(rows[5], 5, rows));
    EXPECT_FALSE(SepsDropMove(rows[5], 6, rows));
    // Below the last row: B's last.
    ASSERT_TRUE(Apply(jobs, SepsDropMove(rows[5], 8, rows)));
    EXPECT_EQ(Colors(jobs, 0, 1), (std::vector<std::string>{"B0", "B2", "B3", "B1"}));
}

TEST(PageListRows, SepsDropPastAHiddenColorantLandsAtTheLine)
{
    CTestJobManager jobs;
    AddJob(jobs, qvtest::MakeJob(1, "C", 0, {NamedPage(1, {"C0", kMissingColorantName, "C2", "C3"})}), true);
    Rows const rows = ListSepRows(&jobs); // C0, C2, C3
    ASSERT_EQ(rows.size(), 3u);
    // C0 to the line between C2 and C3 (boundary 2).
    ASSERT_TRUE(Apply(jobs, SepsDropMove(rows[0], 2, rows)));
    // The visible rows 0, 1, 2 stand for separations 0, 2, 3. Boundary 2 therefore means after
    // separation 2; taking the row number as a separation index would put C0 ahead of C2.
    EXPECT_EQ(Colors(jobs, 0, 0), (std::vector<std::string>{kMissingColorantName, "C2", "C0", "C3"}));
}

TEST(PageListRows, IconsOfRows)
{
    struct Case {
        int location, state, row, job;
    };
    // The state matters within location 0. Row icon 11003 is also the fallback for unlisted
    // values, so it does not identify a case by itself: 0/0 and 0/7 share it but differ in job
    // icon, 8 against 0.
    for (Case c : std::vector<Case>{{0, 1, 11000, 5},
                                    {0, 2, 11001, 6},
                                    {0, 0, 11003, 8},
                                    {0, 7, 11003, 0},
                                    {1, 0, 12000, 10},
                                    {2, 0, 11004, 9},
                                    {3, 1, 11002, 7},
                                    {4, 0, 11003, 0},
                                    {5, 0, 12001, 11},
                                    {6, 0, 13000, 12},
                                    {7, 2, 13001, 13},
                                    {8, 0, 13002, 14},
                                    {9, 0, 11003, 0},
                                    {-1, 0, 11003, 0}}) {
        EXPECT_EQ(PageListIconID(c.location, c.state), c.row) << c.location << "/" << c.state;
        EXPECT_EQ(JobItemIcon(c.location, c.state), c.job) << c.location << "/" << c.state;
    }
}

TEST(PageListRows, JobItemStylesAndTitleTraits)
{
    struct Case {
        bool newJob, oldJob, alertNew, alertOld;
        int style;
    };
    // A job flag counts only together with its own alert flag. New adds 1, old adds 2, and either
    // one adds 4: new alone gives 5, old alone 6, both 7, none 0.
    for (Case c : std::vector<Case>{{true, true, true, true, 7},
                                    {true, false, true, true, 5},
                                    {false, true, true, true, 6},
                                    {true, true, false, false, 0},
                                    {true, true, false, true, 6},
                                    {true, true, true, false, 5},
                                    {false, false, true, true, 0}})
        EXPECT_EQ(JobItemStyle(c.newJob, c.oldJob, c.alertNew, c.alertOld), c.style);
    // A first argument of 0 gives 130 even with the flag set, whereas 1 and 2 both become 133 with
    // it.
    EXPECT_EQ(InputTitleTraits(0, true), 130);
    EXPECT_EQ(InputTitleTraits(1, false), 132);
    EXPECT_EQ(InputTitleTraits(1, true), 133);
    EXPECT_EQ(InputTitleTraits(2, false), 131);
    EXPECT_EQ(InputTitleTraits(2, true), 133);
}

TEST(PageListRows, SwatchColours)
{
    SRGB16 const black{0, 0, 0}, white{65535, 65535, 65535};
    // Channels widen from 8 to 16 bits by a factor of 257, so 255 becomes 65535. The background
    // contrasts with the fill: black behind light colours, white behind dark ones.
    SSwatchColors w = SwatchColors(255, 255, 255, true);
    EXPECT_EQ(w.background, black);
    EXPECT_EQ(w.fill, white);
    EXPECT_EQ(w.frame, black);
    SSwatchColors k = SwatchColors(0, 0, 0, true);
    EXPECT_EQ(k.background, white);
    // Yellow: (30*65535 + 59*65535) / 100 = 58326 > 32767: black behind it;
    // blue: 11*65535/100 = 7208: white.
    EXPECT_EQ(SwatchColors(255, 255, 0, true).background, black);
    EXPECT_EQ(SwatchColors(0, 0, 255, true).background, white);
    // Green alone: 59*65535/100 = 38665 > 32767.
    EXPECT_EQ(SwatchColors(0, 255, 0, true).background, black);
    // Red 200 = 51400: 30*51400/100 = 15420.
    EXPECT_EQ(SwatchColors(200, 0, 0, true).background, white);
    SSwatchColors in = SwatchColors(255, 0, 0, false);
    EXPECT_EQ(in.background, (SRGB16{65535, 65535, 65535}));
    // With false, the values fit averaging with white, rounded down: (0 + 65535) / 2 = 32767,
    // while 65535 stays. The black frame turns grey the same way. The background stays white, so
    // it is not picked from the lightened fill, whose weighted brightness would exceed 32767.
    EXPECT_EQ(in.fill, (SRGB16{65535, 32767, 32767}));
    EXPECT_EQ(in.frame, (SRGB16{32767, 32767, 32767}));
}

TEST(PageListRows, ArrowSteps)
{
    // Rows count from 1. A plain step shifts the whole selection, while the last flag keeps the
    // old rows and adds the new one.
    EXPECT_EQ(StepRowSelection({3, 4, 5}, 10, false, false), (std::vector<int>{4, 5, 6}));
    EXPECT_EQ(StepRowSelection({3, 4, 5}, 10, false, true), (std::vector<int>{3, 4, 5, 6}));
    EXPECT_EQ(StepRowSelection({3, 4, 5}, 10, true, false), (std::vector<int>{2, 3, 4}));
    // At either end the selection comes back whole; shifting just the rows that still have room
    // would merge 1 and 2 into one.
    EXPECT_EQ(StepRowSelection({1, 2}, 10, true, false), (std::vector<int>{1, 2}));
    EXPECT_EQ(StepRowSelection({9, 10}, 10, false, true), (std::vector<int>{9, 10}));
    EXPECT_TRUE(StepRowSelection({}, 10, false, false).empty());

    using K = ArrowKey;
    // Cells are row then column, counted from 1. Right and Left wrap between rows, as from {1, 2}
    // to {2, 1}, but give no cell beyond the first or last.
    SCellPos const c21{2, 1}, c22{2, 2}, c11{1, 1}, c12{1, 2};
    EXPECT_EQ(StepThumbnailCell(c21, c21, 2, K::Right), c22);
    EXPECT_FALSE(StepThumbnailCell(c22, c22, 2, K::Right));
    EXPECT_EQ(StepThumbnailCell(c12, c12, 2, K::Right), c21);
    EXPECT_EQ(StepThumbnailCell(c21, c21, 2, K::Left), c12);
    EXPECT_FALSE(StepThumbnailCell(c11, c11, 2, K::Left));
    EXPECT_EQ(StepThumbnailCell(c12, c12, 2, K::Down), c22);
    EXPECT_FALSE(StepThumbnailCell(c21, c22, 2, K::Down));
    // Up starts from the first of the two cells: {2, 1} leads to {1, 1}, where {2, 2} would have
    // led to {1, 2}.
    EXPECT_EQ(StepThumbnailCell(c21, c22, 2, K::Up), c11);
    EXPECT_FALSE(StepThumbnailCell(c11, c12, 2, K::Up));
}

} // namespace

// The hierarchical page list over a job manager of the test kind: rebuild
// and collapse, drops through the job manager's move, arrow keys and the
// context clicks, with the commands it sends.
#include "views/ListPageListTable.h"
#include "views/SepsView.h"

#include "support/JobFixtures.h"
#include "support/TestKind.h"
#include "uisupport/UiTestSupport.h"

#include "platform/ui/Keys.h"
#include "platform/ui/Types.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Shows a CListPageListTable filled from a job of two pages and checks each action against the
// list's rows, the selection and order kept in the job manager, and the commands sent up to the
// recording commander. The fixture inserts the job but leaves the list unfilled, so a test first
// makes its changes to the pages and then calls RebuildList. Recorded commands pile up, so tests
// clear them before the action they measure.
class Recorder : public fw::Commander {
public:
    bool ObeyCommand(fw::CommandT command, void* param) override
    {
        commands.push_back(command);
        // Only these two commands have their parameter read as a click record. It is copied, so
        // the tests don't depend on the sender's record afterwards.
        if (command == kCmdSeparationMenu || command == kCmdPageMenu)
            clicks.push_back(*static_cast<SPageListClick*>(param));
        return true;
    }
    std::vector<fw::CommandT> commands;
    std::vector<SPageListClick> clicks;
};

CRIPPage NamedPage(int number, std::vector<char const*> const& names)
{
    CRIPPage page = qvtest::MakePage(number, 0);
    // Inserting at the current count appends, so separations keep the order of the names.
    for (char const* name : names)
        page.InsertSep(page.GetSepCount(), qvtest::MakeSep(name, (std::string(name) + ".qvt").c_str()));
    page.Expand();
    return page;
}

// Reads the order from the job manager, not from the list's rows, so it shows whether a drop
// really changed the page.
std::vector<std::string> Colors(CJobManager& jobs, int job, int page)
{
    std::vector<std::string> names;
    CRIPPage* p = jobs.GetJob(job)->GetPage(page);
    for (int s = 0; s < p->GetSepCount(); ++s)
        names.push_back(p->GetSep(s)->ColorName());
    return names;
}

class ListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Rows: page A 1, A0..A3 2..5, page B 6, B0..B2 7..9.
        CRIPJob job = qvtest::MakeJob(1, "Job", 0, {NamedPage(1, {"A0", "A1", "A2", "A3"}),
                                                    NamedPage(2, {"B0", "B1", "B2"})});
        job.Select();
        // A fatal failure here makes gtest skip the test body, which would otherwise look up a job
        // that isn't there.
        ASSERT_TRUE(jobs.InsertJob(0, job));
        list.resize(300, 300);
        list.show();
    }
    fw::KeyEvent Key(uint32_t c, uint16_t modifiers = 0)
    {
        fw::KeyEvent k;
        k.charCode = c;
        k.modifiers = modifiers;
        return k;
    }
    void Select(std::vector<int> rows)
    {
        list.UnselectAllCells();
        for (int r : rows)
            list.SelectCell({r, 1});
        // Drops whatever the set-up selection sent, so a test counts only what its own key or
        // click sends.
        up.commands.clear();
    }
    // Page and separation count from 0, list rows from 1: Sep(1, 1) is B1, on row 8.
    CRIPSep* Sep(int page, int sep) { return jobs.GetJob(0)->GetPage(page)->GetSep(sep); }
    CTestJobManager jobs;
    Recorder up;
    // Declared last, so it is destroyed before the job manager and the commander it was given.
    CListPageListTable list{fw::PaneInfo{}, &up};
};

TEST_F(ListTest, RebuildCollapsesInAllPagesModeOnly)
{
    Sep(1, 1)->Select();
    jobs.GetJob(0)->GetPage(1)->Collapse();
    list.RebuildList(&jobs, true);
    // Rows under a collapsed page still count: 2 pages + 4 + 3 separations = 9.
    EXPECT_EQ(list.RowCount(), 9);
    EXPECT_FALSE(list.IsExpanded(6));
    // B1 was selected before its page closed; the rebuild leaves no selection on a hidden row.
    EXPECT_FALSE(Sep(1, 1)->Selected());
    EXPECT_TRUE(list.SelectedRows().empty());
    EXPECT_EQ(up.commands, (std::vector<fw::CommandT>{kCmdPageSelectionChanged, kCmdPageSelectionChanged}));

    // Chosen pages: only the expanded page is listed, and it stays open.
    up.commands.clear();
    list.RebuildList(&jobs, false);
    EXPECT_EQ(list.RowCount(), 5);
    // Collapsing is refused in this mode, both in the row and in the page's own flag.
    list.CollapseRow(1);
    EXPECT_TRUE(list.IsExpanded(1));
    EXPECT_TRUE(jobs.GetJob(0)->GetPage(0)->Expanded());

    CTestJobManager empty;
    up.commands.clear();
    list.RebuildList(&empty, true);
    EXPECT_EQ(list.RowCount(), 0);
    EXPECT_EQ(up.commands, (std::vector<fw::CommandT>{kCmdPageSelectionChanged}));
}

TEST_F(ListTest, DropOnAnotherPagesRowMakesItThatPagesFirst)
{
    list.RebuildList(&jobs, true);
    up.commands.clear();
    fw::DragItem item;
    SPageListRow a2{0, 0, 2, 0};
    // The drag carries the raw bytes of the row record: job 0, page 0, separation 2, which is A2.
    item.AddFlavor(kFlavorPageListRow, &a2, int(sizeof a2));
    ASSERT_TRUE(list.ItemIsAcceptable(item));
    list.EnterDropArea(true);
    // Rows are 15 pixels high, so row 6 covers y 75 to 89 and the point is at 87. A drop low on a
    // row inserts after it, and after a page's row means before its first separation.
    list.InsideDropArea(QPoint(5, 6 * 15 - 3)); // near the bottom of row 6, page B
    EXPECT_EQ(list.DropRow(), 6);
    list.ReceiveDragItem(item, {});
    EXPECT_EQ(Colors(jobs, 0, 1), (std::vector<std::string>{"A2", "B0", "B1", "B2"}));
    EXPECT_EQ(up.commands, (std::vector<fw::CommandT>{kCmdSeparationMoved}));
    // The rows follow: page A has three separation rows now, page B four.
    SPageListRow rec;
    // Page A now takes rows 1 to 4 and page B's own row is 5, so row 6 holds the moved A2 as
    // separation 0 of page 1.
    ASSERT_TRUE(list.GetRowRecord(6, &rec));
    EXPECT_EQ(rec, (SPageListRow{0, 1, 0, 0}));
    EXPECT_EQ(list.GetNestingLevel(5), 0);
    EXPECT_EQ(list.RowCount(), 9);

    // Dropped on the row just above itself (A1 onto A0): nothing.
    up.commands.clear();
    SPageListRow a1{0, 0, 1, 0};
    fw::DragItem again;
    again.AddFlavor(kFlavorPageListRow, &a1, int(sizeof a1));
    list.EnterDropArea(true);
    // y is 27, in row 2 (15 to 29). The place after A0 is where A1 already stands, so no move is
    // announced.
    list.InsideDropArea(QPoint(5, 2 * 15 - 3));
    list.ReceiveDragItem(again, {});
    EXPECT_EQ(Colors(jobs, 0, 0), (std::vector<std::string>{"A0", "A1", "A3"}));
    EXPECT_TRUE(up.commands.empty());
}

TEST_F(ListTest, MoveRefusedForOrientationLeavesTheList)
{
    // Page B now differs in orientation from page A, so the same drop as in the test above is
    // refused.
    jobs.GetJob(0)->GetPage(1)->SetOrientationAngle(90);
    list.RebuildList(&jobs, true);
    up.commands.clear();
    fw::DragItem item;
    SPageListRow a2{0, 0, 2, 0};
    item.AddFlavor(kFlavorPageListRow, &a2, int(sizeof a2));
    list.EnterDropArea(true);
    list.InsideDropArea(QPoint(5, 6 * 15 - 3));
    list.ReceiveDragItem(item, {});
    EXPECT_EQ(Colors(jobs, 0, 0), (std::vector<std::string>{"A0", "A1", "A2", "A3"}));
    EXPECT_EQ(list.RowCount(), 9);
    EXPECT_TRUE(up.commands.empty());
}

TEST_F(ListTest, ArrowKeys)
{
    list.RebuildList(&jobs, true);
    // Rows 3 to 5 are A1 to A3. Down shifts the whole block by one, onto page B's row 6; with
    // Shift it keeps the block and adds row 6.
    Select({3, 4, 5});
    list.HandleKeyPress(Key(fw::char_DownArrow));
    EXPECT_EQ(list.SelectedRows(), (std::vector<int>{4, 5, 6}));
    Select({3, 4, 5});
    list.HandleKeyPress(Key(fw::char_DownArrow, fw::kShiftKey));
    EXPECT_EQ(list.SelectedRows(), (std::vector<int>{3, 4, 5, 6}));
    Select({1});
    list.HandleKeyPress(Key(fw::char_UpArrow));
    EXPECT_EQ(list.SelectedRows(), (std::vector<int>{1}));
    // Select empties the record, so this covers only the Up key on the first row.
    EXPECT_TRUE(up.commands.empty());

    Select({8});
    list.HandleKeyPress(Key(fw::char_LeftArrow));
    // Left goes from a separation, here B1, to the row of its page.
    EXPECT_EQ(list.SelectedRows(), (std::vector<int>{6}));
    EXPECT_TRUE(jobs.GetJob(0)->GetPage(1)->Selected());

    Select({6});
    list.HandleKeyPress(Key(fw::char_RightArrow));
    EXPECT_EQ(list.SelectedRows(), (std::vector<int>{7, 8, 9}));
    // Three rows become selected, yet one command is sent.
    EXPECT_EQ(up.commands, (std::vector<fw::CommandT>{kCmdPageSelectionChanged}));
    EXPECT_TRUE(Sep(1, 0)->Selected() && Sep(1, 1)->Selected() && Sep(1, 2)->Selected());
    // The page gives up its own selection when its separations take it.
    EXPECT_FALSE(jobs.GetJob(0)->GetPage(1)->Selected());
}

// With every separation of a page selected (as when the page is viewed),
// a click on one picks it alone, announced once; a press that drags keeps
// them all; a click with Command still toggles.
TEST_F(ListTest, AClickOnOneOfSeveralSelectedSeparationsPicksItAlone)
{
    list.RebuildList(&jobs, true);
    // Points are in the viewport's coordinates, because the clicks are sent to the viewport.
    auto centre = [&](int row) { return list.GetCellRect({row, 1}).center(); };
    Select({2, 3, 4, 5});
    ui_test::Click(list.viewport(), centre(4));
    EXPECT_EQ(list.SelectedRows(), (std::vector<int>{4}));
    EXPECT_EQ(up.commands, (std::vector<fw::CommandT>{kCmdPageSelectionChanged}));
    // Row 4 is A2, separation 2 of page 0; the flags in the pages must follow the rows.
    EXPECT_TRUE(Sep(0, 2)->Selected());
    EXPECT_FALSE(Sep(0, 0)->Selected());
    EXPECT_FALSE(Sep(0, 3)->Selected());

    // A click on a row that is not selected picks it as before.
    Select({2, 3});
    ui_test::Click(list.viewport(), centre(5));
    EXPECT_EQ(list.SelectedRows(), (std::vector<int>{5}));
}

TEST_F(ListTest, ContextAndDoubleClicks)
{
    list.RebuildList(&jobs, true);
    up.commands.clear();
    fw::MouseDown control;
    control.modifiers = fw::kControlKey;
    fw::MouseDown twice;
    twice.clickCount = 2;
    list.ClickCell({8, 1}, control);
    // A double click on a separation sends the same menu command as a Control click.
    list.ClickCell({8, 1}, twice);
    list.ClickCell({6, 1}, control);
    EXPECT_EQ(up.commands, (std::vector<fw::CommandT>{kCmdSeparationMenu, kCmdSeparationMenu, kCmdPageMenu}));
    // Fatal, because the lines below index into the clicks.
    ASSERT_EQ(up.clicks.size(), 3u);
    EXPECT_EQ(up.clicks[0].fromList, 1);
    EXPECT_EQ(up.clicks[0].allPages, 1);
    EXPECT_EQ(up.clicks[0].page, 1);
    EXPECT_EQ(up.clicks[0].sep, 1);
    // A click on a page's row has no separation, which the record gives as -1.
    EXPECT_EQ(up.clicks[2].sep, -1);

    // A double click on a page selects its separations, announced once.
    Select({6});
    list.ClickCell({6, 1}, twice);
    EXPECT_EQ(list.SelectedRows(), (std::vector<int>{7, 8, 9}));
    EXPECT_EQ(up.commands, (std::vector<fw::CommandT>{kCmdPageSelectionChanged}));
}

} // namespace

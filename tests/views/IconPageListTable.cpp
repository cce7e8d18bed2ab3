// The thumbnails over a job manager of the test kind: cells two to a row,
// the chosen pages written as expanded marks, the switch between the list's
// panel and the separations table's panel, clicks and arrow keys.
#include "views/IconPageListTable.h"
#include "views/ListPageListTable.h"
#include "views/SepsView.h"

#include "support/JobFixtures.h"
#include "support/TestKind.h"

#include "platform/ui/Keys.h"
#include "platform/ui/Types.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <vector>

namespace {

// Stands in as the super commander of both tables and the thumbnails. Every command is kept in
// order of arrival and reported as obeyed; nothing is handed on to the base class, so a test sees
// exactly what was sent up.
class Recorder : public fw::Commander {
public:
    bool ObeyCommand(fw::CommandT command, void*) override
    {
        commands.push_back(command);
        return true;
    }
    std::vector<fw::CommandT> commands;
};

// A table three views deep: the panel is the outermost.
struct Nested {
    // The member order matters: each widget is built on the one before it and destroyed before it,
    // so no Qt parent deletes a child that is itself a member.
    QWidget panel;
    QWidget middle{&panel};
    QWidget inner{&middle};
};

class ThumbnailsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CRIPJob one = qvtest::MakeJob(1, "One", 0, {qvtest::MakePage(1, 2), qvtest::MakePage(2, 3)});
        CRIPJob two = qvtest::MakeJob(2, "Two", 0, {qvtest::MakePage(1, 4)});
        CRIPJob off = qvtest::MakeJob(3, "Off", 0, {qvtest::MakePage(1, 1)});
        // Only One and Two are selected; Off stays unselected, and its page must not turn up among
        // the thumbnails.
        one.Select();
        two.Select();
        ASSERT_TRUE(jobs.InsertJob(0, one));
        ASSERT_TRUE(jobs.InsertJob(1, two));
        ASSERT_TRUE(jobs.InsertJob(2, off));
        // Both panels start shown, so a panel found hidden later was hidden by the switch.
        listPanel.panel.show();
        sepsPanel.panel.show();
        thumbs.resize(200, 300);
        thumbs.show();
    }
    CRIPPage* Page(int job, int page) { return jobs.GetJob(job)->GetPage(page); }
    void Rebuild() { thumbs.RebuildList(&jobs, nullptr, seps, list); }
    fw::KeyEvent Key(uint32_t c)
    {
        fw::KeyEvent k;
        k.charCode = c;
        return k;
    }
    // The jobs and the commander are declared ahead of the views that use them and so outlive
    // them.
    CTestJobManager jobs;
    Recorder up;
    Nested listPanel, sepsPanel;
    CListPageListTable* list = new CListPageListTable(fw::PaneInfo{}, &up, &listPanel.inner);
    CSepsView* seps = new CSepsView(fw::PaneInfo{}, &up, &sepsPanel.inner);
    CIconPageListTable thumbs{fw::PaneInfo{}, &up};
};

TEST_F(ThumbnailsTest, ThreePagesGiveTwoRowsWithTheLastCellEmpty)
{
    Rebuild();
    EXPECT_EQ(thumbs.RowCount(), 2);
    SPageListRow rec;
    ASSERT_TRUE(thumbs.GetCellRecord({1, 2}, &rec));
    // Cells count from 1 as row and column, records from 0: cell {1, 2} is job 0, page 1, and {2,
    // 1} is job 1, page 0.
    EXPECT_EQ(rec, (SPageListRow{0, 1, -1, 0}));
    ASSERT_TRUE(thumbs.GetCellRecord({2, 1}, &rec));
    EXPECT_EQ(rec, (SPageListRow{1, 0, -1, 0}));
    EXPECT_FALSE(thumbs.GetCellRecord({2, 2}, &rec));
}

TEST_F(ThumbnailsTest, FewerThanTwoChosenShowTheSeparationsTable)
{
    // Marked before the rebuild, which takes its selection from the pages' expanded marks: page 1
    // of job 0 comes up as cell {1, 2}, and its three separations fill the table.
    Page(0, 1)->Expand();
    Rebuild();
    EXPECT_TRUE(listPanel.panel.isHidden());
    EXPECT_FALSE(sepsPanel.panel.isHidden());
    EXPECT_EQ(seps->RowCount(), 3);
    EXPECT_EQ(list->RowCount(), 0);
    EXPECT_EQ(thumbs.SelectedCells(), (std::vector<fw::TableCell>{{1, 2}}));

    // Nothing chosen: the same panel, an empty table.
    thumbs.UnselectAllCells();
    EXPECT_TRUE(listPanel.panel.isHidden());
    EXPECT_EQ(seps->RowCount(), 0);
    EXPECT_FALSE(Page(0, 1)->Expanded());
}

TEST_F(ThumbnailsTest, TwoChosenShowTheListWithEverySeparationSelected)
{
    Rebuild();
    // A mark left on a page that is not chosen below; the new selection has to clear it.
    Page(0, 0)->GetSep(0)->Select();
    up.commands.clear();
    thumbs.SelectCell({1, 2});
    // The second cell adds to the first, which takes the count to two and switches the panels.
    thumbs.SelectCell({2, 1});
    EXPECT_FALSE(listPanel.panel.isHidden());
    EXPECT_TRUE(sepsPanel.panel.isHidden());
    EXPECT_EQ(seps->RowCount(), 0);
    // Two page rows plus 3 and 4 separations: the pages stand in rows 1 and 5, their separations
    // in 2 to 4 and 6 to 9.
    ASSERT_EQ(list->RowCount(), 2 + 3 + 4);
    EXPECT_TRUE(list->IsExpanded(1));
    EXPECT_EQ(list->SelectedRows(), (std::vector<int>{2, 3, 4, 6, 7, 8, 9}));
    EXPECT_FALSE(Page(0, 0)->Expanded());
    EXPECT_FALSE(Page(0, 0)->GetSep(0)->Selected());
    EXPECT_TRUE(Page(1, 0)->Expanded());
    EXPECT_TRUE(Page(1, 0)->GetSep(3)->Selected());
    EXPECT_EQ(up.commands.back(), kCmdPageSelectionChanged);
}

TEST_F(ThumbnailsTest, DoubleClickShowsSeparationsControlClickThePageMenu)
{
    Rebuild();
    up.commands.clear();
    fw::MouseDown twice;
    twice.clickCount = 2;
    thumbs.ClickCell({1, 1}, twice);
    // The whole list is compared, so a double click may send no selection change besides.
    EXPECT_EQ(up.commands, (std::vector<fw::CommandT>{kCmdShowSeparations}));
    up.commands.clear();
    fw::MouseDown control;
    control.modifiers = fw::kControlKey;
    thumbs.ClickCell({1, 1}, control);
    thumbs.ClickCell({2, 2}, control); // empty: nothing
    EXPECT_EQ(up.commands, (std::vector<fw::CommandT>{kCmdPageMenu}));
}

TEST_F(ThumbnailsTest, RightIntoTheEmptyCellChoosesNoPage)
{
    Rebuild();
    thumbs.SelectCell({2, 1});
    ASSERT_TRUE(Page(1, 0)->Expanded());
    thumbs.HandleKeyPress(Key(fw::char_RightArrow));
    // The empty cell can hold the selection though it has no page, which leaves no page expanded.
    EXPECT_EQ(thumbs.SelectedCells(), (std::vector<fw::TableCell>{{2, 2}}));
    EXPECT_FALSE(Page(1, 0)->Expanded());
    EXPECT_FALSE(Page(0, 0)->Expanded() || Page(0, 1)->Expanded());
    up.commands.clear();
    // From the last cell the arrow has nowhere to go: the selection stays and no command is sent.
    thumbs.HandleKeyPress(Key(fw::char_RightArrow));
    EXPECT_EQ(thumbs.SelectedCells(), (std::vector<fw::TableCell>{{2, 2}}));
    EXPECT_TRUE(up.commands.empty());
    thumbs.HandleKeyPress(Key(fw::char_UpArrow));
    EXPECT_EQ(thumbs.SelectedCells(), (std::vector<fw::TableCell>{{1, 2}}));
    EXPECT_TRUE(Page(0, 1)->Expanded());
}

} // namespace

// The separations table over a job manager of the test kind: its rows, the
// commands it sends (with their records), drops that land where the line
// was drawn, arrow keys and the swatch's pixels.
#include "views/SepsView.h"

#include "support/JobFixtures.h"
#include "support/TestKind.h"
#include "uisupport/UiTestSupport.h"

#include "platform/ui/Keys.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/Types.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QtTest/QTest>

#include <string>
#include <vector>

namespace {

// A command as it arrived, with a copy of its record; a record the command does not carry stays
// zeroed.
struct Sent {
    fw::CommandT command;
    SSepsViewRow row; // 32524's record
    SPageListClick click;
};

class Recorder : public fw::Commander {
public:
    bool ObeyCommand(fw::CommandT command, void* param) override
    {
        Sent s{command, {}, {}};
        // param is untyped, so the cast has to match the command; these two carry a record the
        // tests look at. It is copied during the call, so nothing depends on the sender keeping it
        // afterwards.
        if (command == kCmdToggleOpaqueInk)
            s.row = *static_cast<SSepsViewRow*>(param);
        if (command == kCmdSeparationMenu)
            s.click = *static_cast<SPageListClick*>(param);
        sent.push_back(s);
        return true;
    }
    std::vector<fw::CommandT> Commands() const
    {
        std::vector<fw::CommandT> c;
        for (Sent const& s : sent)
            c.push_back(s.command);
        return c;
    }
    std::vector<Sent> sent;
};

class Table : public CSepsView {
public:
    using CSepsView::CSepsView;
    // Replaces the window's active state with a flag the tests set, so the highlight drawn does
    // not depend on which window has the focus.
    bool HighlightIsActive() const override { return active; }
    bool active = true;
};

CRIPPage NamedPage(int number, std::vector<char const*> const& names)
{
    CRIPPage page = qvtest::MakePage(number, 0);
    for (char const* name : names)
        page.InsertSep(page.GetSepCount(), qvtest::MakeSep(name, (std::string(name) + ".qvt").c_str()));
    page.Expand();
    return page;
}

// Reads the order from the job itself and not from the table's rows, so a drop is checked in the
// data it is meant to change.
std::vector<std::string> Colors(CJobManager& jobs, int job, int page)
{
    std::vector<std::string> names;
    CRIPPage* p = jobs.GetJob(job)->GetPage(page);
    for (int s = 0; s < p->GetSepCount(); ++s)
        names.push_back(p->GetSep(s)->ColorName());
    return names;
}

class SepsViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Two expanded pages of four make eight rows, with none for the job or the pages: rows 1
        // to 4 are A0 to A3, 5 to 8 are B0 to B3. Rows count from 1, page and separation indexes
        // from 0.
        CRIPJob job = qvtest::MakeJob(1, "Job", 0, {NamedPage(1, {"A0", "A1", "A2", "A3"}),
                                                    NamedPage(2, {"B0", "B1", "B2", "B3"})});
        job.Select();
        ASSERT_TRUE(jobs.InsertJob(0, job));
        table.resize(300, 200);
        table.show();
    }
    // Follows the course of a drag: the item is found acceptable, the pointer enters, moves to y
    // so that the insertion line is set, and the item is received at that same point.
    void Drop(SSepsViewRow rec, int y)
    {
        fw::DragItem item;
        item.AddFlavor(kFlavorSepsRow, &rec, int(sizeof rec));
        ASSERT_TRUE(table.ItemIsAcceptable(item));
        table.EnterDropArea(true);
        table.InsideDropArea(QPoint(5, y));
        table.ReceiveDragItem(item, QPoint(5, y));
    }
    CTestJobManager jobs;
    Recorder up;
    // Declared last and so destroyed first, while the jobs and the recorder it refers to still
    // exist.
    Table table{fw::PaneInfo{}, &up};
};

TEST_F(SepsViewTest, RebuildListsRowsSelectsAndAnnouncesOnce)
{
    jobs.GetJob(0)->GetPage(1)->GetSep(2)->Select();
    jobs.GetJob(0)->GetPage(0)->GetSep(1)->SetColorName(kMissingColorantName);
    table.SetJobManager(&jobs);
    ASSERT_EQ(table.RowCount(), 7);
    SSepsViewRow rec;
    ASSERT_TRUE(table.GetRowRecord(2, &rec));
    EXPECT_EQ(rec.sep, 2); // the hidden colorant leaves no gap in the rows, the index stays
    // The selected B2 would be row 7 with every row listed; the hidden A1 above it makes that 6.
    EXPECT_EQ(table.SelectedRows(), (std::vector<int>{6}));
    EXPECT_EQ(up.Commands(), (std::vector<fw::CommandT>{kCmdPageSelectionChanged}));
    EXPECT_TRUE(jobs.GetJob(0)->GetPage(1)->GetSep(2)->Selected());

    CTestJobManager empty;
    up.sent.clear();
    table.SetJobManager(&empty);
    EXPECT_EQ(table.RowCount(), 0);
    EXPECT_EQ(up.Commands(), (std::vector<fw::CommandT>{kCmdPageSelectionChanged}));
}

TEST_F(SepsViewTest, BoxClickSendsTheRecordOnceAndUpdateRowsSendsNothing)
{
    table.SetJobManager(&jobs);
    up.sent.clear();
    fw::CheckBox* box = table.RowCheckBox(3);
    ASSERT_NE(box, nullptr);
    box->click();
    ASSERT_EQ(up.sent.size(), 1u);
    EXPECT_EQ(up.sent[0].command, kCmdToggleOpaqueInk);
    EXPECT_EQ(up.sent[0].row.page, 0);
    EXPECT_EQ(up.sent[0].row.sep, 2);
    EXPECT_EQ(up.sent[0].row.checkBox, box);

    up.sent.clear();
    jobs.GetJob(0)->GetPage(1)->GetSep(0)->SetOpaqueInk(true);
    jobs.GetJob(0)->GetPage(0)->GetSep(2)->SetOpaqueInk(false);
    // The values were changed in the job, not through the boxes. UpdateRows has to set boxes 5 and
    // 3 without sending the toggle command, or a refresh would pass for a click and switch the ink
    // again.
    table.UpdateRows();
    EXPECT_TRUE(up.sent.empty());
    EXPECT_EQ(table.RowCheckBox(5)->GetValue(), 1);
    EXPECT_EQ(table.RowCheckBox(3)->GetValue(), 0);
    // A message beyond the rows is ignored.
    table.ListenToMessage(9, nullptr);
    EXPECT_TRUE(up.sent.empty());
}

TEST_F(SepsViewTest, DropAboveTheSecondPagesFirstRowMakesItThatPagesFirst)
{
    table.SetJobManager(&jobs);
    up.sent.clear();
    // B1 is row 6; the line above B0 (row 5) is boundary 4, at y 64.
    Drop({0, 1, 1, nullptr}, 64);
    // Boundary 4 is both the end of the first page and the start of the second. The dragged row's
    // own page decides: B1 becomes first there, and the first page is untouched.
    EXPECT_EQ(Colors(jobs, 0, 1), (std::vector<std::string>{"B1", "B0", "B2", "B3"}));
    EXPECT_EQ(Colors(jobs, 0, 0), (std::vector<std::string>{"A0", "A1", "A2", "A3"}));
    EXPECT_EQ(up.Commands(), (std::vector<fw::CommandT>{kCmdSeparationMoved}));
    SSepsViewRow rec;
    ASSERT_TRUE(table.GetRowRecord(5, &rec));
    EXPECT_EQ(rec.sep, 0);
    EXPECT_EQ(table.InsertionRow(), -1);
}

TEST_F(SepsViewTest, DropBetweenAnotherPagesRowsMovesNothing)
{
    table.SetJobManager(&jobs);
    up.sent.clear();
    // Boundary 2 lies inside the first page, which cannot take a separation of the second: both
    // orders stay and no command is sent.
    Drop({0, 1, 1, nullptr}, 32); // between A1 and A2
    EXPECT_EQ(Colors(jobs, 0, 0), (std::vector<std::string>{"A0", "A1", "A2", "A3"}));
    EXPECT_EQ(Colors(jobs, 0, 1), (std::vector<std::string>{"B0", "B1", "B2", "B3"}));
    EXPECT_TRUE(up.sent.empty());
}

TEST_F(SepsViewTest, DropPastAHiddenColorantLandsAtTheLine)
{
    jobs.GetJob(0)->GetPage(0)->GetSep(1)->SetColorName(kMissingColorantName);
    jobs.GetJob(0)->GetPage(1)->Collapse();
    table.SetJobManager(&jobs); // rows A0, A2, A3
    Drop({0, 0, 0, nullptr}, 32); // between A2 and A3
    // The row boundary has to become an index that counts the hidden colorant: boundary 2 lies
    // before A3, index 3, and taking A0 out from index 0 makes that 2.
    EXPECT_EQ(Colors(jobs, 0, 0), (std::vector<std::string>{kMissingColorantName, "A2", "A0", "A3"}));
}

TEST_F(SepsViewTest, ArrowKeysSlideOrGrowTheBlock)
{
    table.SetJobManager(&jobs);
    table.SelectCell({2, 1});
    table.SelectCell({3, 1});
    fw::KeyEvent down;
    down.charCode = fw::char_DownArrow;
    table.HandleKeyPress(down);
    // Without Shift the block moves as a whole, from rows 2 and 3 to 3 and 4. With Shift it keeps
    // its rows and adds 5, which is B0 on the second page.
    EXPECT_EQ(table.SelectedRows(), (std::vector<int>{3, 4}));
    EXPECT_FALSE(jobs.GetJob(0)->GetPage(0)->GetSep(1)->Selected());
    EXPECT_TRUE(jobs.GetJob(0)->GetPage(0)->GetSep(3)->Selected());
    down.modifiers = fw::kShiftKey;
    table.HandleKeyPress(down);
    EXPECT_EQ(table.SelectedRows(), (std::vector<int>{3, 4, 5}));
    fw::KeyEvent up1;
    up1.charCode = fw::char_UpArrow;
    table.UnselectAllCells();
    table.SelectCell({1, 1});
    // Cleared after the cell is picked, so that what the recorder holds next comes from the key
    // alone; from row 1 there is nowhere further up to go.
    up.sent.clear();
    table.HandleKeyPress(up1);
    EXPECT_EQ(table.SelectedRows(), (std::vector<int>{1}));
    EXPECT_TRUE(up.sent.empty());
}

TEST_F(SepsViewTest, ControlClickSendsTheSeparationMenuRecord)
{
    table.SetJobManager(&jobs);
    up.sent.clear();
    fw::MouseDown md;
    md.modifiers = fw::kControlKey;
    table.ClickCell({6, 1}, md);
    ASSERT_EQ(up.Commands(), (std::vector<fw::CommandT>{kCmdSeparationMenu}));
    SPageListClick const& c = up.sent[0].click;
    EXPECT_EQ(c.fromList, 0);
    EXPECT_EQ(c.job, 0);
    EXPECT_EQ(c.page, 1);
    EXPECT_EQ(c.sep, 1);
}

// A page whose inks are all on view: a plain click on one of them views it
// alone once the button comes up (the press keeps the rows for a drag), with
// one announcement; the job's selection follows.
TEST_F(SepsViewTest, AClickOnOneOfSeveralSelectedRowsPicksItAlone)
{
    for (int s = 0; s < 4; ++s)
        jobs.GetJob(0)->GetPage(0)->GetSep(s)->Select();
    jobs.GetJob(0)->GetPage(1)->Collapse();
    table.SetJobManager(&jobs);
    ASSERT_EQ(table.SelectedRows(), (std::vector<int>{1, 2, 3, 4}));
    up.sent.clear();
    QRect const row = table.GetCellRect({2, 1});
    QPoint const at(row.right() - 20, row.center().y());
    QTest::mousePress(table.viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(table.SelectedRows().size(), 4u) << "the press keeps the rows for a drag";
    QTest::mouseRelease(table.viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(table.SelectedRows(), (std::vector<int>{2}));
    EXPECT_EQ(up.Commands(), (std::vector<fw::CommandT>{kCmdPageSelectionChanged}));
    // Row 2 is separation index 1, the one still selected in the job.
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(jobs.GetJob(0)->GetPage(0)->GetSep(s)->Selected(), s == 1) << s;
    // Shift still extends: nothing is picked alone.
    QRect const last = table.GetCellRect({4, 1});
    QTest::mouseClick(table.viewport(), Qt::LeftButton, Qt::ShiftModifier, QPoint(last.right() - 20, last.center().y()));
    EXPECT_EQ(table.SelectedRows(), (std::vector<int>{2, 3, 4}));
}

TEST_F(SepsViewTest, SwatchBackgroundPixels)
{
    table.SetColumnWidths(24, 24);
    jobs.GetJob(0)->GetPage(0)->GetSep(0)->SetColor(255, 255, 255);
    jobs.GetJob(0)->GetPage(0)->GetSep(1)->SetColor(0, 0, 0);
    table.SetJobManager(&jobs);
    // No icon graphic: the swatch is its background inside the frame. Row 1's
    // swatch spans x 4..19, y 2..13; (10, 7) lies inside it.
    struct Case {
        bool active;
        int row;
        QColor expected;
    };
    // The background contrasts with the ink: black behind white, white behind black. When
    // inactive, black is lightened halfway to white, 255 / 2 = 127 rounded down. Rows are 16 high,
    // so row 2 is sampled at y = 16 + 7 = 23.
    for (Case c : std::vector<Case>{{true, 1, QColor(0, 0, 0)},
                                    {true, 2, QColor(255, 255, 255)},
                                    {false, 1, QColor(127, 127, 127)}}) {
        table.active = c.active;
        QImage const img = table.viewport()->grab().toImage();
        QColor const px = img.pixelColor(10, (c.row - 1) * 16 + 7);
        EXPECT_EQ(px.rgb(), c.expected.rgb()) << c.active << " row " << c.row;
        // The frame, lightened too when inactive.
        EXPECT_EQ(img.pixelColor(4, (c.row - 1) * 16 + 1).rgb(),
                  (c.active ? QColor(0, 0, 0) : QColor(127, 127, 127)).rgb());
    }
}

} // namespace

// Tables: byte records per cell where they were inserted, clicks reaching
// ClickCell with their count and modifiers, sub-panes following their rows,
// the highlight and the transient XOR marks, key scrolling, and the nesting,
// collapsing and triangles of the hierarchy.
#include "platform/ui/TableView.h"
#include "uisupport/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QScrollBar>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Drives the table and the hierarchy built on it with direct calls, simulated mouse and key
// events, and grabbed pictures. Subclasses override the hooks for clicks, selection changes and
// collapsing, and record what arrives, so a test can check order and number as well as the final
// state. Rows and columns count from one, and an insertion names the row or column it goes after,
// with 0 for the front. Qt's own isRowHidden counts from zero, so its index is one less than the
// table's row.
struct Clicked {
    fw::TableCell cell;
    int count;
    uint16_t modifiers;
    bool selectedThen;
};

// Records clicks and selection changes, and lets a test switch the highlight between active and
// inactive through a plain field.
class RecordingTable : public fw::TableView {
public:
    RecordingTable() { resize(200, 100); }
    std::vector<Clicked> clicks;
    int selectionChanges = 0;
    bool active = true;
    void ClickCell(fw::TableCell const& cell, fw::MouseDown const& md) override
    {
        // The selection is asked for at the moment of the click, which is how a test can tell that
        // it was made before ClickCell ran.
        clicks.push_back({cell, md.clickCount, md.modifiers, CellIsSelected(cell)});
    }
    void SelectionChanged() override { ++selectionChanges; }
    bool HighlightIsActive() const override { return active; }
    // Each cell filled with the colour of its first three bytes.
    void DrawCell(QPainter& p, fw::TableCell const& cell, QRect const& r) override
    {
        // A record shorter than three bytes holds no colour, so its cell is left unpainted.
        std::vector<uint8_t> d = GetCellData(cell);
        if (d.size() >= 3)
            p.fillRect(r, QColor(d[0], d[1], d[2]));
    }
};

// The channels differ from one another and from their inverses (BF, 7F, 3F), so an inverted cell
// cannot be taken for a plain one.
uint8_t const kGrey[3] = {0x40, 0x80, 0xC0};

std::unique_ptr<RecordingTable> GreyTable(int rows, int cols)
{
    auto t = std::make_unique<RecordingTable>();
    t->SetDefaultColWidth(50);
    t->SetRowHeight(16);
    // Columns come before rows, so that each inserted row has cells to take the three bytes.
    t->InsertCols(cols, 0, nullptr, 0);
    t->InsertRows(rows, 0, kGrey, 3);
    return t;
}

QPoint CentreOf(fw::TableView& t, fw::TableCell c)
{
    return t.GetCellRect(c).center();
}

TEST(TableView, CellsHoldTheirRecordsWhereRowsAndColumnsWereInserted)
{
    fw::TableView t;
    t.SetDefaultColWidth(30);
    t.InsertCols(2, 0, "c", 1);
    uint8_t a[2] = {1, 2};
    uint8_t b[3] = {3, 4, 5};
    t.InsertRows(2, 0, a, 2);
    // Going in after row 1 splits the pair inserted above: the rows are now a, b, a.
    t.InsertRows(1, 1, b, 3); // between the two
    t.InsertCols(1, 1, "x", 1); // a middle column for every row
    int rows = 0;
    int cols = 0;
    t.GetTableSize(rows, cols);
    ASSERT_EQ(rows, 3);
    ASSERT_EQ(cols, 3);
    EXPECT_EQ(t.GetCellData({1, 1}), (std::vector<uint8_t>{1, 2}));
    EXPECT_EQ(t.GetCellData({2, 3}), (std::vector<uint8_t>{3, 4, 5}));
    EXPECT_EQ(t.GetCellData({3, 1}), (std::vector<uint8_t>{1, 2}));
    EXPECT_EQ(t.GetCellData({2, 2}), (std::vector<uint8_t>{'x'}));
    uint8_t c[1] = {9};
    t.SetCellData({3, 2}, c, 1);
    // The count comes first, then the row to start from. Row b becomes row 1, and the row holding
    // the 9 moves from 3 to 2.
    t.RemoveRows(1, 1);
    EXPECT_EQ(t.GetCellData({1, 3}), (std::vector<uint8_t>{3, 4, 5}));
    EXPECT_EQ(t.GetCellData({2, 2}), (std::vector<uint8_t>{9}));
    // The middle column becomes the first, so the 9 is now found in column 1.
    t.RemoveCols(1, 1);
    EXPECT_EQ(t.GetCellData({2, 1}), (std::vector<uint8_t>{9}));
    // A cell outside the table gives an empty record.
    EXPECT_TRUE(t.GetCellData({5, 1}).empty());

    // Geometry: default widths for new columns, one of them set apart.
    t.SetColWidth(45, 2, 2);
    t.SetRowHeight(20);
    t.resize(200, 200);
    EXPECT_EQ(t.GetCellRect({2, 1}), QRect(0, 20, 30, 20));
    EXPECT_EQ(t.GetCellRect({1, 2}), QRect(30, 0, 45, 20));
    EXPECT_EQ(t.GetColWidth(1), 30);
    // Column 1 is 30 wide and row 1 is 20 high, so (31, 21) lies just inside the second of each.
    EXPECT_EQ(t.CellAt(QPoint(31, 21)), (fw::TableCell{2, 2}));
}

TEST(TableView, ClickCountAndModifiersReachClickCellAfterTheSelection)
{
    auto t = GreyTable(5, 2);
    t->show();
    QWidget* vp = t->viewport();
    ui_test::Click(vp, CentreOf(*t, {2, 2}), Qt::ShiftModifier);
    ui_test::DoubleClick(vp, CentreOf(*t, {3, 1}));
    ui_test::Click(vp, CentreOf(*t, {4, 1}), Qt::AltModifier);
    // Two columns of 50 end at 100, so x = 150 hits nothing and must add no record.
    ui_test::Click(vp, QPoint(150, 10)); // past the last column: no cell
    // The double click arrives as Qt's double-click event alone.
    ASSERT_EQ(t->clicks.size(), 3u);
    EXPECT_EQ(t->clicks[0].cell, (fw::TableCell{2, 2}));
    EXPECT_EQ(t->clicks[0].count, 1);
    EXPECT_EQ(t->clicks[0].modifiers, fw::kShiftKey);
    EXPECT_EQ(t->clicks[1].cell, (fw::TableCell{3, 1}));
    EXPECT_EQ(t->clicks[1].count, 2);
    EXPECT_EQ(t->clicks[2].cell, (fw::TableCell{4, 1}));
    EXPECT_EQ(t->clicks[2].count, 1);
    EXPECT_EQ(t->clicks[2].modifiers, fw::kOptionKey);
    for (auto const& c : t->clicks)
        EXPECT_TRUE(c.selectedThen) << c.cell.row; // the table's own single selection came first
}

TEST(TableView, SelectionChangedStaysSilentWhileTheUpdatingFlagIsUp)
{
    auto t = GreyTable(4, 1);
    *t->UpdatingFlag() = 1;
    t->SelectCell({2, 1});
    t->UnselectAllCells();
    EXPECT_EQ(t->selectionChanges, 0);
    *t->UpdatingFlag() = 0;
    t->SelectCell({3, 1});
    EXPECT_EQ(t->selectionChanges, 1);
    char owners = 0; // an owner's own flag
    // From here the table heeds the owner's flag in place of its own.
    t->SetUpdatingFlag(&owners);
    owners = 1;
    t->SelectCell({4, 1});
    EXPECT_EQ(t->selectionChanges, 1);
    // The flag silences the notice, not the selection: row 4 is selected although nobody was told.
    EXPECT_EQ(t->SelectedRows(), (std::vector<int>{3, 4}));
}

TEST(TableView, RowSubPanesFollowTheirRows)
{
    auto t = GreyTable(30, 1);
    t->show();
    QWidget box;
    box.resize(10, 10);
    t->PlaceRowSubPane(&box, 10, QPoint(4, 2));
    EXPECT_EQ(box.parentWidget(), t->viewport());
    // Row 10 starts at 9 * 16 = 144, and the offset of 2 puts the box at 146. Scrolling by 50 then
    // brings it to 96.
    EXPECT_EQ(box.pos(), QPoint(4, 9 * 16 + 2));
    t->verticalScrollBar()->setValue(50);
    EXPECT_EQ(box.pos(), QPoint(4, 9 * 16 + 2 - 50));
    t->InsertRows(2, 3, kGrey, 3); // two rows above: it moves down with its row
    // The box's row is now number 12, so its top is 11 * 16 + 2 - 50 = 128.
    EXPECT_EQ(box.pos(), QPoint(4, 11 * 16 + 2 - 50));
    t->ScrollCellIntoFrame({30, 1});
    int top = t->GetCellRect({30, 1}).top();
    // The whole row has to be in view, not just its top edge.
    EXPECT_GE(top, 0);
    EXPECT_LE(top + 16, t->viewport()->height());
    EXPECT_EQ(box.pos(), QPoint(4, t->GetCellRect({12, 1}).top() + 2));
    // Takes away the very row the box belongs to. The box is hidden, not deleted, as the caller
    // still owns it.
    t->RemoveRows(1, 12);
    EXPECT_TRUE(box.isHidden());
    // The box lives on the stack, so the table's hold on it and the Qt parent are both undone
    // before it goes out of scope.
    t->ForgetRowSubPane(&box);
    box.setParent(nullptr);
}

TEST(TableView, HighlightIsInvertedWhenActiveAndAFrameWhenNot)
{
    auto t = GreyTable(3, 1);
    t->show();
    t->SelectCell({2, 1});
    QRect r = t->GetCellRect({2, 1});
    QPoint inside = r.center();
    QImage on = ui_test::Grab(t->viewport());
    // Each channel is turned into 255 minus itself, so 40 80 C0 becomes BF 7F 3F.
    EXPECT_EQ(QColor(on.pixel(inside)), QColor(0xFF - 0x40, 0xFF - 0x80, 0xFF - 0xC0));
    EXPECT_EQ(QColor(on.pixel(r.topLeft())), QColor(0xBF, 0x7F, 0x3F));
    EXPECT_EQ(QColor(on.pixel(CentreOf(*t, {1, 1}))), QColor(0x40, 0x80, 0xC0));
    t->active = false;
    // Setting the field tells the table nothing, so the repaint is asked for here.
    t->viewport()->repaint();
    QImage off = ui_test::Grab(t->viewport());
    EXPECT_EQ(QColor(off.pixel(inside)), QColor(0x40, 0x80, 0xC0));
    EXPECT_EQ(QColor(off.pixel(r.topLeft())), QColor(0xBF, 0x7F, 0x3F));
    EXPECT_EQ(QColor(off.pixel(r.bottomRight())), QColor(0xBF, 0x7F, 0x3F));
    // One pixel in from the corner the plain colour is back: the inactive frame is one pixel wide.
    EXPECT_EQ(QColor(off.pixel(r.topLeft() + QPoint(1, 1))), QColor(0x40, 0x80, 0xC0));
}

TEST(TableView, DropLineAndLoneHighlightLeaveNothingBehind)
{
    auto t = GreyTable(5, 2);
    t->show();
    t->setSelectionMode(QAbstractItemView::MultiSelection);
    t->SelectCell({2, 1});
    t->SelectCell({4, 1});
    QImage before = ui_test::Grab(t->viewport());

    t->SetDropLine(3);
    QImage line = ui_test::Grab(t->viewport());
    int y = t->GetCellRect({3, 1}).top();
    for (int yy = 0; yy < line.height(); ++yy) {
        // Row 3 starts at 2 * 16 = 32, so the line covers pixel rows 31 and 32, one on each side
        // of the border.
        bool onLine = yy == y - 1 || yy == y;
        // The XOR flips the three colour channels and leaves alpha alone. Applied a second time it
        // restores the pixel, which is why the picture can come back exactly.
        QRgb want = onLine ? (before.pixel(10, yy) ^ 0x00FFFFFFu) : before.pixel(10, yy);
        ASSERT_EQ(line.pixel(10, yy), want) << yy;
    }
    t->SetDropLine(0);
    EXPECT_EQ(ui_test::Grab(t->viewport()), before);

    // Row 2 stays selected and only its highlight is not drawn; passing 0 brings both highlights
    // back.
    t->ShowHighlightOnlyOf(4);
    QImage lone = ui_test::Grab(t->viewport());
    EXPECT_EQ(QColor(lone.pixel(CentreOf(*t, {2, 1}))), QColor(0x40, 0x80, 0xC0));
    EXPECT_EQ(lone.pixel(CentreOf(*t, {4, 1})), before.pixel(CentreOf(*t, {4, 1})));
    t->ShowHighlightOnlyOf(0);
    EXPECT_EQ(ui_test::Grab(t->viewport()), before);
}

TEST(TableView, KeysScrollWithoutSelecting)
{
    auto t = GreyTable(40, 1);
    ASSERT_TRUE(ui_test::ShowAndActivate(t.get()));
    t->setFocus();
    QScrollBar* v = t->verticalScrollBar();
    ui_test::TypeKey(t.get(), Qt::Key_Down);
    // One press of the arrow scrolls by one row of 16 pixels.
    EXPECT_EQ(v->value(), 16);
    ui_test::TypeKey(t.get(), Qt::Key_End);
    EXPECT_EQ(v->value(), v->maximum());
    ui_test::TypeKey(t.get(), Qt::Key_PageUp);
    // A page is the visible height less one row, so one row of the earlier view stays in sight.
    EXPECT_EQ(v->value(), v->maximum() - (t->viewport()->height() - 16));
    ui_test::TypeKey(t.get(), Qt::Key_Home);
    EXPECT_EQ(v->value(), 0);
    EXPECT_TRUE(t->SelectedCells().empty());
}

// ---- Hierarchy ----------------------------------------------------------------

class RecordingHierarchy : public fw::HierarchyTable {
public:
    RecordingHierarchy() { resize(200, 300); }
    std::vector<std::string> notes;
    int clicks = 0;
    void RowCollapsed(int row) override { notes.push_back("collapsed " + std::to_string(row)); }
    void RowExpanded(int row) override { notes.push_back("expanded " + std::to_string(row)); }
    void ClickCell(fw::TableCell const&, fw::MouseDown const&) override { ++clicks; }
    // Writes the table as one line, with a dot per nesting level before each row's text: "A .a1
    // ..x" is A, its child a1, and x inside a1.
    std::string Order() const
    {
        std::string s;
        int rows = 0;
        int cols = 0;
        GetTableSize(rows, cols);
        for (int r = 1; r <= rows; ++r) {
            std::vector<uint8_t> d = GetCellData({r, 1});
            s += std::string(GetNestingLevel(r), '.') + std::string(d.begin(), d.end()) + " ";
        }
        return s;
    }
};

TEST(HierarchyTable, FirstChildAndSiblingInsertionGiveOrderAndNesting)
{
    RecordingHierarchy h;
    h.InsertCols(1, 0, nullptr, 0);
    // The last argument says whether the new row can be collapsed, and the answer is the new row's
    // number.
    EXPECT_EQ(h.InsertSiblingRows(1, 0, "A", 1, true), 1);
    EXPECT_EQ(h.InsertSiblingRows(1, 1, "B", 1, true), 2);
    EXPECT_EQ(h.InsertChildRows(1, 1, "a2", 2, false), 2);
    EXPECT_EQ(h.InsertChildRows(1, 1, "a1", 2, true), 2); // first child: before a2
    EXPECT_EQ(h.InsertChildRows(1, 2, "x", 1, false), 3);  // inside a1
    EXPECT_EQ(h.AddLastChildRow(1, "a3", 2, false), 5);    // after everything inside A
    // Row 2 is a1 and holds x in row 3, so its next sibling has to go in at 4; at 3 it would part
    // x from its parent.
    EXPECT_EQ(h.InsertSiblingRows(1, 2, "s", 1, false), 4); // after a1 and what it holds
    EXPECT_EQ(h.Order(), "A .a1 ..x .s .a2 .a3 B ");
    EXPECT_EQ(h.GetParentIndex(3), 2);
    EXPECT_EQ(h.GetParentIndex(4), 1);
    // B is at the top level, which is answered with 0 as its parent.
    EXPECT_EQ(h.GetParentIndex(7), 0);
    EXPECT_EQ(h.LastInside(1), 6);
    EXPECT_TRUE(h.HasChildren(2));
    EXPECT_FALSE(h.HasChildren(4));
    // Takes a1 together with x, and the later children of A move up by two.
    h.RemoveRowWithChildren(2);
    EXPECT_EQ(h.Order(), "A .s .a2 .a3 B ");
}

TEST(HierarchyTable, CollapsingHidesTheChildrenAndNotifiesOnce)
{
    RecordingHierarchy h;
    h.InsertCols(1, 0, nullptr, 0);
    h.InsertSiblingRows(1, 0, "A", 1, true);
    h.InsertChildRows(1, 1, "a", 1, true);
    h.InsertChildRows(1, 2, "y", 1, false);
    h.InsertSiblingRows(1, 1, "B", 1, true);
    ASSERT_EQ(h.Order(), "A .a ..y B ");
    // The inner row is collapsed first, so that expanding A later can show whether a kept its own
    // state.
    h.CollapseRow(2);
    h.CollapseRow(1);
    h.CollapseRow(1); // already collapsed: nothing
    // Index 1 is the table's row 2, the a inside A.
    EXPECT_TRUE(h.isRowHidden(1));
    EXPECT_TRUE(h.isRowHidden(2));
    EXPECT_FALSE(h.isRowHidden(3));
    // Hidden rows take up no height, so row 4 starts where A's 16 pixels end.
    EXPECT_EQ(h.GetCellRect({4, 1}).top(), 16); // B right below A
    h.ExpandRow(1);
    EXPECT_FALSE(h.isRowHidden(1));
    EXPECT_TRUE(h.isRowHidden(2)); // still inside the collapsed a
    EXPECT_EQ(h.notes, (std::vector<std::string>{"collapsed 2", "collapsed 1", "expanded 1"}));
    h.notes.clear();
    // Row 3 is y, inserted as not collapsable, so the call must neither change nor report
    // anything.
    h.CollapseRow(3); // not collapsable
    EXPECT_TRUE(h.notes.empty());
}

TEST(HierarchyTable, TriangleClickTogglesWithoutSelectingOrClicking)
{
    RecordingHierarchy h;
    h.InsertCols(1, 0, nullptr, 0);
    h.InsertSiblingRows(1, 0, "A", 1, true);
    h.InsertChildRows(2, 1, "a", 1, false);
    h.show();
    QRect tri = h.TriangleRect(1);
    ASSERT_FALSE(tri.isNull());
    // The triangle keeps the press to itself: the row toggles, but no selection is made and
    // ClickCell is not called.
    ui_test::Click(h.viewport(), tri.center());
    EXPECT_FALSE(h.IsExpanded(1));
    EXPECT_EQ(h.notes, (std::vector<std::string>{"collapsed 1"}));
    EXPECT_TRUE(h.SelectedCells().empty());
    EXPECT_EQ(h.clicks, 0);
    // At the same height but 5 pixels into the row's content, the press is an ordinary click
    // again.
    ui_test::Click(h.viewport(), QPoint(h.ContentLeft(1) + 5, tri.center().y()));
    EXPECT_EQ(h.clicks, 1);
    EXPECT_TRUE(h.CellIsSelected({1, 1}));
    EXPECT_TRUE(h.TriangleRect(2).isNull()); // not collapsable: no triangle
}

// Only the rows an insertion or a collapse touches are re-derived, so rows
// inserted into, beside and below collapsed rows must each come out right.
TEST(HierarchyTable, RowsInsertedIntoCollapsedRowsAreHiddenAndOthersNot)
{
    RecordingHierarchy h;
    h.InsertCols(1, 0, nullptr, 0);
    h.InsertSiblingRows(1, 0, "A", 1, true);
    h.InsertChildRows(1, 1, "a", 1, true);
    h.InsertSiblingRows(1, 1, "B", 1, true);
    h.CollapseRow(1);
    h.InsertChildRows(1, 2, "y", 1, false);     // inside a, inside collapsed A
    h.AddLastChildRow(1, "b", 1, false);        // last inside collapsed A
    h.InsertSiblingRows(1, 1, "C", 1, true);    // after A's subtree, top level
    h.InsertChildRows(1, 5, "c", 1, false);     // inside expanded C
    ASSERT_EQ(h.Order(), "A .a ..y .b C .c B ");
    std::vector<bool> hidden;
    for (int r = 0; r < 7; ++r)
        hidden.push_back(h.isRowHidden(r));
    // Rows 2 to 4 lie inside the collapsed A and are hidden. C, its child c and B are outside it
    // and stay visible.
    EXPECT_EQ(hidden, (std::vector<bool>{false, true, true, true, false, false, false}));
    // Row 2 is itself hidden at this point, so the collapse shows its effect only once A opens:
    // then y alone stays hidden.
    h.CollapseRow(2);  // a, while A is collapsed
    h.ExpandRow(1);
    hidden.clear();
    for (int r = 0; r < 7; ++r)
        hidden.push_back(h.isRowHidden(r));
    EXPECT_EQ(hidden, (std::vector<bool>{false, false, true, false, false, false, false}));
    h.RemoveRowWithChildren(2); // a with y
    EXPECT_EQ(h.Order(), "A .b C .c B ");
    // The hidden state went with y. Index 1 is now b, and index 3 is c.
    EXPECT_FALSE(h.isRowHidden(1));
    EXPECT_FALSE(h.isRowHidden(3));
}

TEST(HierarchyTable, AppendedBlockKeepsLevelsDataAndLaterCollapses)
{
    RecordingHierarchy h;
    h.InsertCols(2, 0, nullptr, 0);
    h.InsertSiblingRows(1, 0, "A", 1, true);
    h.CollapseRow(1);
    using R = fw::HierarchyTable::NewRow;
    // Makes a row from its nesting level, whether it can be collapsed, and its text without the
    // closing zero.
    auto row = [](int level, bool c, char const* text) {
        return R{level, c, std::vector<uint8_t>(text, text + std::strlen(text))};
    };
    // A first appended row one level down goes inside the collapsed A.
    EXPECT_EQ(h.AppendRows({row(1, false, "a"), row(0, true, "B"), row(1, true, "b"), row(2, false, "x")}), 2);
    // The levels 1, 0, 1, 2 became rows 2 to 5, and the 2 answered above is the number of the
    // first of them.
    EXPECT_EQ(h.Order(), "A .a B .b ..x ");
    EXPECT_TRUE(h.isRowHidden(1));
    EXPECT_FALSE(h.isRowHidden(2));
    EXPECT_EQ(h.GetCellData({5, 2}), (std::vector<uint8_t>{'x'})); // every column holds the row's bytes
    EXPECT_TRUE(h.IsCollapsable(4));
    EXPECT_FALSE(h.IsCollapsable(5));
    // Row 4 came in through the block, and collapsing it must hide x as if it had been inserted
    // singly.
    h.CollapseRow(4);
    EXPECT_TRUE(h.isRowHidden(4));
    // A level two deeper than the row before, or a negative one, adds nothing.
    EXPECT_EQ(h.AppendRows({row(0, false, "C"), row(2, false, "z")}), 0);
    EXPECT_EQ(h.AppendRows({row(-1, false, "C")}), 0);
    EXPECT_EQ(h.AppendRows({}), 0);
    // A block is taken whole or not at all: C at level 0 was fine by itself, yet it is missing
    // because the row after it was refused.
    EXPECT_EQ(h.Order(), "A .a B .b ..x ");
    int rows = 0;
    int cols = 0;
    h.GetTableSize(rows, cols);
    EXPECT_EQ(rows, 5);
}

} // namespace

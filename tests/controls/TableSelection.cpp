// A framework table with a multi-row selector attached: clicks select as the
// click rule says, each click reports one selection change with a selection
// that is never the empty one in between, and ClickCell comes after.
#include "controls/ControlFixes.h"
#include "platform/ui/TableView.h"
#include "uisupport/UiTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class Table : public fw::TableView {
public:
    Table() { resize(200, 200); }
    std::vector<std::vector<int>> seen; // the selected rows at each change
    std::vector<bool> clickedSelected;
    void SelectionChanged() override { seen.push_back(SelectedRows()); }
    void ClickCell(fw::TableCell const& cell, fw::MouseDown const&) override
    {
        clickedSelected.push_back(CellIsSelected(cell));
    }
};

struct Step {
    int row;
    Qt::KeyboardModifiers modifiers;
    std::vector<int> selected;
};

TEST(TableSelection, ClicksSelectAsTheRuleSaysAndTheFlagHidesTheClearing)
{
    Table t;
    t.InsertCols(2, 0, nullptr, 0);
    t.InsertRows(8, 0, nullptr, 0);
    t.setSelectionMode(QAbstractItemView::MultiSelection);
    new CTableMultiRowSelector(&t, t.UpdatingFlag());
    t.show();
    std::vector<Step> steps = {
        {2, {}, {2}},
        {5, Qt::ShiftModifier, {2, 3, 4, 5}},
        {7, Qt::ControlModifier, {2, 3, 4, 5, 7}},
        {3, Qt::ControlModifier, {2, 4, 5, 7}},
        {6, {}, {6}},
        {4, Qt::ShiftModifier, {4, 5, 6}},
        {1, Qt::AltModifier, {1}},
    };
    std::size_t changes = 0;
    for (Step const& s : steps) {
        ui_test::Click(t.viewport(), t.GetCellRect({s.row, 2}).center(), s.modifiers);
        EXPECT_EQ(t.SelectedRows(), s.selected) << "row " << s.row;
        ASSERT_GT(t.seen.size(), changes) << "row " << s.row;
        for (; changes < t.seen.size(); ++changes)
            EXPECT_FALSE(t.seen[changes].empty()) << "row " << s.row;
        EXPECT_EQ(t.seen.back(), s.selected);
        EXPECT_EQ(*t.UpdatingFlag(), 0);
    }
    ASSERT_EQ(t.clickedSelected.size(), steps.size());
    EXPECT_TRUE(t.clickedSelected[0]);
    EXPECT_FALSE(t.clickedSelected[3]); // Command on a selected row took it away before ClickCell
}

} // namespace

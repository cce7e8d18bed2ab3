// The framework control fixes: the triangle's extra broadcast, the invisible
// click area, the picture that may be missing, the background of the direct
// view, the text button's cursor, tabbing among paired fields, and the table
// selectors' click rule with the owner's flag.
#include "controls/ControlFixes.h"
#include "controls/TextFields.h"
#include "platform/ui/View.h"
#include "uisupport/UiFakes.h"
#include "uisupport/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTableWidget>

#include <set>

namespace {

using ui_test::RecordingListener;
using Heard = RecordingListener::SHeard;

TEST(ControlFixes, TheTrianglesListenerHearsTheNewValueAfterTheToggle)
{
    fw::View window;
    window.resize(100, 60);
    auto* triangle = new CDisclosureTriangle(fw::MakePaneInfo(1), 310, 0, &window);
    triangle->setGeometry(10, 10, 16, 16);
    RecordingListener listener;
    triangle->AddListener(&listener);
    ASSERT_TRUE(ui_test::ShowAndActivate(&window));
    ui_test::Click(triangle, QPoint(8, 8));
    EXPECT_EQ(triangle->GetValue(), 1);
    // One click is heard twice, and both messages carry the value after the toggle. A message with
    // the old value 0 in either place would fail here.
    EXPECT_EQ(listener.Heard(), (std::vector<Heard>{{310, 1}, {310, 1}}));
    ui_test::Click(triangle, QPoint(8, 8));
    EXPECT_EQ(listener.Heard().back(), (Heard{310, 0}));
    // Two clicks at two broadcasts each. Together with the last message being 0, this shows that
    // closing the triangle repeats the broadcast just as opening it does.
    EXPECT_EQ(listener.Heard().size(), 4u);
}

TEST(ControlFixes, AnOpaqueControlBroadcastsEveryClickAndDrawsNothing)
{
    fw::View window;
    window.resize(120, 60);
    // The window fills itself with one plain colour, so anything the two controls painted would
    // show up as a difference in the grab at the end.
    window.setAutoFillBackground(true);
    auto* area = new COpaqueControl(fw::MakePaneInfo(1), 420, &window);
    area->setGeometry(10, 10, 40, 40);
    // This control has the same listener but msg_Nothing as its message, so its click must leave
    // no trace in the list.
    auto* silent = new COpaqueControl(fw::MakePaneInfo(2), fw::msg_Nothing, &window);
    silent->setGeometry(60, 10, 40, 40);
    RecordingListener listener;
    area->AddListener(&listener);
    silent->AddListener(&listener);
    ASSERT_TRUE(ui_test::ShowAndActivate(&window));
    ui_test::Click(area, QPoint(5, 5));
    ui_test::Click(area, QPoint(30, 30));
    ui_test::Click(silent, QPoint(5, 5));
    // Two clicks at different points of the area give two equal messages. The value stays 0, so
    // the broadcast cannot depend on a change of value.
    EXPECT_EQ(listener.Heard(), (std::vector<Heard>{{420, 0}, {420, 0}}));
    EXPECT_EQ(area->GetValue(), 0);
    EXPECT_TRUE(ui_test::IsBlank(ui_test::Grab(&window)));
}

TEST(ControlFixes, AMissingPictureDrawsNothing)
{
    QImage art(8, 6, QImage::Format_ARGB32);
    art.fill(Qt::darkRed);
    // Only picture 128 is registered in this test; the pane for 129 is the one that finds nothing.
    fw::RegisterGraphic(fw::kGraphicPicture, 128, art);
    fw::View window;
    window.resize(120, 60);
    window.setAutoFillBackground(true);
    QPalette pal = window.palette();
    // An unusual window colour makes it certain that a pixel of this colour is the window showing
    // through and not a default fill.
    pal.setColor(QPalette::Window, QColor(0x30, 0x60, 0x90));
    window.setPalette(pal);
    auto* missing = new CPicture(fw::MakePaneInfo(1), 129, &window);
    missing->setGeometry(10, 10, 40, 40);
    auto* present = new CPicture(fw::MakePaneInfo(2), 128, &window);
    present->setGeometry(60, 10, 40, 40);
    ASSERT_TRUE(ui_test::ShowAndActivate(&window));
    QImage missingDrawn = ui_test::Grab(missing);
    // Blank here means one even colour, not transparent: the next check finds the window's colour
    // in the same image.
    EXPECT_TRUE(ui_test::IsBlank(missingDrawn));
    EXPECT_EQ(missingDrawn.pixelColor(20, 20), QColor(0x30, 0x60, 0x90));
    QImage presentDrawn = ui_test::Grab(present);
    // The picture sits unscaled in the pane's top left corner. It is 8 by 6, so (7, 5) is its last
    // pixel and (8, 5) the first one past its right edge, where the window shows again.
    EXPECT_EQ(presentDrawn.pixelColor(7, 5), QColor(Qt::darkRed));
    EXPECT_EQ(presentDrawn.pixelColor(8, 5), QColor(0x30, 0x60, 0x90));
    EXPECT_EQ(present->GetImageSize(), QSize(8, 6));
}

TEST(ControlFixes, TheDirectViewErasesItsBackgroundUnderItsSubPanes)
{
    fw::View window;
    window.resize(120, 60);
    auto* view = new COffscreenView(fw::MakePaneInfo(1), &window);
    view->setGeometry(0, 0, 120, 60);
    QPalette pal = view->palette();
    pal.setColor(QPalette::Window, QColor(0x11, 0x22, 0x33));
    view->setPalette(pal);
    auto* pane = new COpaqueControl(fw::MakePaneInfo(2), 0, view);
    pane->setGeometry(10, 10, 20, 20);
    // An opaque control paints nothing of its own, so it is given a white background to be
    // visible. White at (15, 15) then shows that the view's erasing happens below the sub-pane,
    // while (50, 50) lies outside the pane and shows the view's colour.
    pane->setAutoFillBackground(true);
    QPalette panePal = pane->palette();
    panePal.setColor(QPalette::Window, Qt::white);
    pane->setPalette(panePal);
    ASSERT_TRUE(ui_test::ShowAndActivate(&window));
    QImage drawn = ui_test::Grab(view);
    EXPECT_EQ(drawn.pixelColor(50, 50), QColor(0x11, 0x22, 0x33));
    EXPECT_EQ(drawn.pixelColor(15, 15), QColor(Qt::white));
}

TEST(ControlFixes, TheTextButtonShowsTheContextualMenuArrow)
{
    ui_test::RecordingCursors cursors;
    fw::View window;
    window.resize(160, 60);
    auto* button = new CTextButton(fw::MakePaneInfo(1), 515, "More...", 0, &window);
    button->setGeometry(10, 10, 100, 24);
    RecordingListener listener;
    button->AddListener(&listener);
    ASSERT_TRUE(ui_test::ShowAndActivate(&window));
    ui_test::Hover(button, QPoint(20, 12));
    // back() on an empty list would be undefined, so the test stops here if hovering showed no
    // cursor.
    ASSERT_FALSE(cursors.Shown().empty());
    EXPECT_EQ(cursors.Shown().back().cursor,
              (fw::CursorSpec{fw::CursorSpec::Kind::Theme, fw::kThemeContextualMenuArrowCursor}));
    EXPECT_EQ(cursors.Shown().back().over, button);
    ui_test::Click(button, QPoint(20, 12));
    // The cursor is the only thing special about the hover; a click still sends a single message,
    // with value 1.
    EXPECT_EQ(listener.Heard(), (std::vector<Heard>{{515, 1}}));
}

// A button that can hold the keyboard, as a commander of the tab group.
class CommanderButton : public QPushButton, public fw::Commander {
public:
    CommanderButton(char const* title, fw::Commander* super, QWidget* parent)
        : QPushButton(title, parent), fw::Commander(super)
    {
        // The button names itself as the widget that takes the keys. The fixture's Tab() asks the
        // current target for this widget and types into it.
        SetFocusWidget(this);
    }
};

// One tab group with paired and unpaired members mixed, created in the order a, plain, b, button,
// c. Going from one member to the next of its own kind therefore means passing over members of the
// other kind, in both directions.
class TabGroup : public testing::Test {
protected:
    void SetUp() override
    {
        window.resize(400, 200);
        a = Field(10, true);
        plain = Field(50, false);
        b = Field(90, true);
        button = new CommanderButton("Apply", &group, &window);
        button->setGeometry(250, 10, 80, 26);
        c = Field(130, true);
        ui_test::HoverAway(); // no caption swaps in under the pointer
        ASSERT_TRUE(ui_test::ShowAndActivate(&window));
    }
    // Makes a field whose y also serves as its pane ID and its text; the caption takes y + 1 as
    // its ID, so the y values must be more than 1 apart. A paired field starts hidden behind a
    // caption of the same place and text, an unpaired one starts visible.
    CEditText* Field(int y, bool paired)
    {
        auto* field = new CEditText(fw::MakePaneInfo(y), &group, 0, 255, nullptr, &window);
        field->setGeometry(10, y, 100, 26);
        field->SetText(std::to_string(y));
        if (paired) {
            auto* caption = new CStaticText(fw::MakePaneInfo(y + 1), std::to_string(y), 0, &window);
            caption->setGeometry(field->geometry());
            // The link is set in both directions, so that each of the two can find the other.
            // InFront() relies on the field's side of it.
            caption->SetPairedEditText(field);
            field->SetPairedStaticText(caption);
            field->hide();
        }
        return field;
    }
    // Sends the key to the focus widget of whichever commander is the target now. A target must
    // have been set with SwitchTarget before, as the result of GetTarget() is used unchecked.
    void Tab(bool backward = false)
    {
        QWidget* focus = fw::Commander::GetTarget()->GetFocusWidget();
        ui_test::TypeKey(focus, backward ? Qt::Key_Backtab : Qt::Key_Tab);
    }
    // True when the field itself can be used and its caption is out of the way. Only for paired
    // fields: the caption is used without a null check, so it must not be called with plain.
    static bool InFront(CEditText* f)
    {
        return f->isVisible() && f->isEnabled() && !f->GetPairedStaticText()->isVisible();
    }

    // The order of these members matters. They are destroyed from the last to the first, so the
    // window goes, with its child widgets, before the group and the top commander those widgets
    // refer to.
    ui_test::RecordingCommander top{"window"};
    CTabGroup group{&top};
    fw::View window;
    CEditText* a = nullptr;
    CEditText* plain = nullptr;
    CEditText* b = nullptr;
    CommanderButton* button = nullptr;
    CEditText* c = nullptr;
};

TEST_F(TabGroup, TabGoesFromPairedFieldToPairedFieldCyclically)
{
    // Only the first field is brought forward by hand. From here on tabbing has to show the field
    // it reaches and hide the one it leaves.
    a->ShowField();
    fw::Commander::SwitchTarget(a);
    Tab();
    EXPECT_TRUE(b->IsTarget());
    EXPECT_TRUE(InFront(b));
    EXPECT_FALSE(InFront(a)); // a lost the keyboard: its caption is back
    Tab();
    EXPECT_TRUE(c->IsTarget());
    Tab();
    EXPECT_TRUE(a->IsTarget()); // past the end to the first, over the button
    EXPECT_TRUE(InFront(a));
    // Backwards from the first paired field wraps round to the last one.
    Tab(true);
    EXPECT_TRUE(c->IsTarget());
    // The top commander is the group's super. It has seen no key, so the group dealt with each Tab
    // itself, at the wrap-around too.
    EXPECT_TRUE(top.Keys().empty());
}

TEST_F(TabGroup, TabFromAButtonOrAPlainFieldNeverLandsOnAPairedField)
{
    // Starting from plain, b is passed over to reach the button; from the button, c and a are
    // passed over to come back to plain.
    fw::Commander::SwitchTarget(plain);
    Tab();
    EXPECT_TRUE(button->IsTarget());
    Tab();
    EXPECT_TRUE(plain->IsTarget());
    Tab(true);
    EXPECT_TRUE(button->IsTarget());
    // Passing over a paired field must not swap it in either: all three are still hidden behind
    // their captions.
    EXPECT_FALSE(a->isVisible());
    EXPECT_FALSE(b->isVisible());
    EXPECT_FALSE(c->isVisible());

    // A commander that cannot take the keyboard is passed over.
    button->setEnabled(false);
    // With the button disabled, plain is the only unpaired member that can take the keyboard, so
    // the search goes all the way round and ends where it began.
    fw::Commander::SwitchTarget(plain);
    Tab();
    EXPECT_TRUE(plain->IsTarget());
}

// The modifiers are tried in the order Command, Shift, Option, and the first that applies decides.
// Shift with an anchor selects the block from it, without one just the cell, or does nothing if
// that cell is already selected. In these cases only a plain click sets the anchor, and only
// Command on a selected cell clears it.
TEST(TableClickRule, CommandShiftOptionAndPlainClicks)
{
    // cmd holds both the Command and the Control bit, so the rule is tried with the two set
    // together.
    constexpr uint16_t none = 0, cmd = fw::kCmdKey | fw::kControlKey, shift = fw::kShiftKey, option = fw::kOptionKey;
    struct SCase {
        uint16_t modifiers;
        bool selected;
        bool anchor;
        // The expected answer, with its six flags in the order given by the comment at the head of
        // the table.
        STableClick click;
    } const cases[] = {
        // deselectAll, deselectCell, selectCell, selectBlock, clearAnchor, anchorToCell
        {cmd, true, true, {false, true, false, false, true, false}},
        {cmd, false, true, {false, false, true, false, false, false}},
        {cmd | shift, false, false, {false, false, true, false, false, false}}, // Command comes first
        {shift, true, false, {false, false, false, false, false, false}},
        {shift, false, false, {true, false, true, false, false, false}},
        {shift, true, true, {true, false, false, true, false, false}},
        {shift | option, false, true, {true, false, false, true, false, false}},
        {option, true, true, {true, false, true, false, false, false}},
        {none, true, false, {false, false, false, false, false, true}},
        {none, false, true, {true, false, true, false, false, true}},
    };
    for (SCase const& c : cases)
        EXPECT_EQ(TableClickRule(c.modifiers, c.selected, c.anchor), c.click)
            << std::hex << c.modifiers << " selected " << c.selected << " anchor " << c.anchor;
}

class TableSelectors : public testing::Test {
protected:
    void SetUp() override
    {
        table.setRowCount(6);
        table.setColumnCount(3);
        table.resize(360, 260);
        // The selection model calls this during the change itself, so the flag is recorded as it
        // stood at that moment. Read after the click, it would already be down again.
        QObject::connect(table.selectionModel(), &QItemSelectionModel::selectionChanged,
                         [this](QItemSelection const& selected, QItemSelection const& deselected) {
                             // The third value is read from the model, which is already up to date
                             // when the signal comes, and so tells whether this change left
                             // nothing selected.
                             flags.push_back({!selected.isEmpty(), !deselected.isEmpty(),
                                              table.selectionModel()->selection().isEmpty(), int(flag)});
                         });
    }
    // Selected rows counted from 1, like the selectors' cells. The model lists one index for each
    // selected cell, and the set folds the three cells of a row into one number.
    std::set<int> Rows() const
    {
        std::set<int> rows;
        for (QModelIndex const& i : table.selectionModel()->selectedIndexes())
            rows.insert(i.row() + 1);
        return rows;
    }
    void ClickRow(int row, Qt::KeyboardModifiers modifiers = {}, int col = 1)
    {
        // Row and column count from 1 here and from 0 in the model. visualRect() answers in
        // viewport coordinates, which is why the click goes to the viewport and not to the table.
        QRect cell = table.visualRect(table.model()->index(row - 1, col - 1));
        ui_test::Click(table.viewport(), cell.center(), modifiers);
    }

    struct SChange {
        bool selected;
        bool deselected;
        bool nowEmpty;
        int flag;
    };
    QTableWidget table;
    // Shared with the selector under test, which gets its address and raises it while it deselects
    // everything.
    char flag = 0;
    std::vector<SChange> flags;
};

TEST_F(TableSelectors, RowsFollowTheRuleAndTheFlagIsUpDuringEveryDeselectAll)
{
    CTableMultiRowSelector selector(&table, &flag);
    ASSERT_TRUE(ui_test::ShowAndActivate(&table));
    ClickRow(2);
    ClickRow(4, Qt::ControlModifier);
    EXPECT_EQ(Rows(), (std::set<int>{2, 4}));
    ClickRow(4); // a plain click on a selected row keeps the selection
    EXPECT_EQ(Rows(), (std::set<int>{2, 4}));
    // The click left the selection alone but still moved the anchor to row 4, which the next
    // Shift-click starts from.
    EXPECT_EQ(selector.GetAnchor(), (STableCell{4, 1}));
    ClickRow(6, Qt::ShiftModifier);
    // Rows 4 to 6 are the block from the anchor. Row 2 is gone, because the rule deselects
    // everything before it selects the block.
    EXPECT_EQ(Rows(), (std::set<int>{4, 5, 6}));
    ClickRow(5, Qt::ControlModifier); // deselects and clears the anchor
    EXPECT_EQ(Rows(), (std::set<int>{4, 6}));
    EXPECT_TRUE(selector.GetAnchor().IsEmpty());
    ClickRow(1, Qt::ShiftModifier); // no anchor: the row alone
    EXPECT_EQ(Rows(), (std::set<int>{1}));
    // Row 1 is now selected and there is still no anchor, the case in which a Shift-click does
    // nothing at all.
    ClickRow(1, Qt::ShiftModifier);
    EXPECT_EQ(Rows(), (std::set<int>{1}));
    ClickRow(3, Qt::AltModifier);
    EXPECT_EQ(Rows(), (std::set<int>{3}));
    EXPECT_TRUE(selector.GetAnchor().IsEmpty());

    // Every change that deselected everything was made with the flag up, every
    // other change with it down; and it is down now.
    int deselectAlls = 0;
    for (SChange const& change : flags) {
        // A pure deselect-all takes cells away, adds none and leaves the selection empty. The
        // Command-click on row 5 also only takes away, but rows 4 and 6 remain, so it must come
        // with the flag down.
        if (change.deselected && !change.selected && change.nowEmpty) {
            ++deselectAlls;
            EXPECT_EQ(change.flag, 1);
        } else {
            EXPECT_EQ(change.flag, 0);
        }
    }
    // The first click on row 2 also asks for a deselect-all, but with nothing selected the model
    // sends no signal, so it is not among the three.
    EXPECT_EQ(deselectAlls, 3); // Shift-clicks on 6 and 1, Option-click on 3
    EXPECT_EQ(flag, 0);
}

TEST_F(TableSelectors, TheCellSelectorSelectsTheRectangleBetween)
{
    // With single cells selectable, the block is a true rectangle and not a run of whole rows.
    table.setSelectionBehavior(QAbstractItemView::SelectItems);
    CTableMultiSelector selector(&table, &flag);
    ASSERT_TRUE(ui_test::ShowAndActivate(&table));
    ClickRow(2, {}, 1);
    ClickRow(4, Qt::ShiftModifier, 2);
    std::set<std::pair<int, int>> cells;
    for (QModelIndex const& i : table.selectionModel()->selectedIndexes())
        cells.insert({i.row() + 1, i.column() + 1});
    // The anchor is (2, 1) and the Shift-click lands on (4, 2), which gives rows 2 to 4 by columns
    // 1 to 2, six cells with both corners included.
    EXPECT_EQ(cells, (std::set<std::pair<int, int>>{{2, 1}, {2, 2}, {3, 1}, {3, 2}, {4, 1}, {4, 2}}));
    ClickRow(3, Qt::ControlModifier, 2);
    // Command takes out the one cell clicked; its neighbour in the same row stays selected.
    EXPECT_FALSE(selector.CellIsSelected({3, 2}));
    EXPECT_TRUE(selector.CellIsSelected({3, 1}));
}

} // namespace

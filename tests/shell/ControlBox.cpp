// The control box on the real windows offscreen: which copy of a tool-bar
// control is set, the toggles' silent changes and graphics numbering, the
// seam and zoom-tool buttons, the control box panel, the notes view, the
// zoom popups, the separation colour popup's limits and hidden tool buttons.
#include "controls/HelpButtons.h"
#include "controls/Popups.h"
#include "core/CommandStates.h"
#include "platform/ui/BevelButton.h"
#include "platform/ui/Commander.h"
#include "platform/ui/LayerPanes.h"
#include "platform/ui/Layout.h"
#include "platform/ui/Menu.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/View.h"
#include "database/WindowLayout.h"
#include "shell/AppOnTempHome.h"
#include "shell/AppMenus.h"
#include "shell/ControlBox.h"
#include "platform/ui/MenuBar.h"
#include "shell/MainWindow.h"
#include "shell/QuarryviewUI.h"
#include "uisupport/UiTestSupport.h"
#include "viewmodel/RoamManager.h"
#include "views/ToolBars.h"

#include <QTest>
#include <gtest/gtest.h>

#include <map>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

namespace {

// Drives the control box with a block of command states and reads the result back from real panes.
// A test typically fills states, calls Update, which hands the block to UIUpdateControlBox, and
// then finds panes through In to compare values, graphics, enabling and marks. Other tests call UI
// methods such as UIShowControlBox or HideToolButton directly, and the separation colour test runs
// its list builder without the fixture. States persist from one Update to the next, so a test must
// clear a byte itself before it expects the off form.
class ControlBox : public shell_test::AppOnTempHome {
protected:
    ControlBox() : AppOnTempHome("control-box-home") {}
    void SetUp() override
    {
        AppOnTempHome::SetUp();
        // The member initializer covers construction alone. A test that calls SetUp again midway
        // relies on this line to start from zeroed states.
        std::memset(&states, 0, sizeof states);
    }
    // The lookup is typed, so a pane of another class counts as missing. ASSERT_NE cannot be used
    // in a function that returns a value, so a failure is recorded with the pane number and the
    // null pointer still goes back to the caller.
    template <class T>
    T* In(QWidget* w, fw::PaneIDT id) const
    {
        T* p = fw::FindPaneByID<T>(w, id);
        EXPECT_NE(p, nullptr) << id;
        return p;
    }
    void Update() { ui->UIUpdateControlBox(&states); }

    SCommandStates states{};
};

// Takes the four numbers in the order on, on pressed, off, off pressed. The fifth member is fixed
// at kNoGraphic, so the expected values in these tests differ in those four alone.
fw::ToggleGraphics Graphics(int on, int onPressed, int off, int offPressed)
{
    return fw::ToggleGraphics{on, onPressed, off, offPressed, fw::kNoGraphic};
}

TEST_F(ControlBox, AHiddenToolBarWindowLeavesItsCopyAndTheDockedOneIsSet)
{
    fw::Window* bar4 = ui->mToolBarWindows[4];
    ASSERT_NE(bar4, nullptr);
    // Toggle 139 (enabled 13, on 95) and icon button 117 (enabled 29), with
    // distinct neighbouring bytes that must not count.
    states.flags[12] = 0;
    states.flags[13] = 1;
    states.flags[14] = 0;
    states.flags[95] = 1;
    states.flags[94] = 0;
    states.flags[29] = 0;
    states.flags[30] = 1;
    struct SCase {
        bool barShown;
    };
    for (SCase const& c : {SCase{false}, SCase{true}}) {
        SCOPED_TRACE(c.barShown);
        // Each round needs panes that no earlier Update has touched. SetUp also zeroes the states,
        // so the flags are set again below, and bar4 is fetched again because the old pointer
        // belongs to the previous set of windows.
        SetUp();
        states.flags[13] = 1;
        states.flags[95] = 1;
        states.flags[30] = 1;
        bar4 = ui->mToolBarWindows[4];
        if (c.barShown)
            ASSERT_TRUE(ui_test::ShowAndActivate(bar4));
        else
            bar4->hide();
        // A shown tool bar window takes the update and the docked copy is left alone; with the
        // window hidden it is the other way round. The cast gives both arms of the conditional a
        // common pointer type.
        QWidget* set = c.barShown ? static_cast<QWidget*>(bar4) : Main();
        QWidget* kept = c.barShown ? Main() : static_cast<QWidget*>(bar4);
        auto* keptToggle = In<CHelpToggleButton>(kept, 139);
        auto* keptIcon = In<CHelpCicnButton>(kept, 117);
        // Taken before Update, so that the comparison at the end of the round shows whether the
        // copy not chosen was touched.
        fw::ToggleGraphics const keptGraphics = keptToggle->GetGraphics();
        int const keptIconID = keptIcon->GetNormalIconID();
        bool const keptEnabled = keptIcon->Widget()->isEnabled();
        Update();
        auto* toggle = In<CHelpToggleButton>(set, 139);
        EXPECT_EQ(toggle->GetValue(), 1);
        EXPECT_TRUE(toggle->Widget()->isEnabled());
        // For an enabled toggle the numbers are the pane number plus 4000 (on), 5000 (on pressed),
        // 7000 (off) and 8000 (off pressed), so pane 139 gives 4139, 5139, 7139 and 8139.
        EXPECT_EQ(toggle->GetGraphics(), Graphics(4139, 5139, 7139, 8139));
        auto* icon = In<CHelpCicnButton>(set, 117);
        EXPECT_FALSE(icon->Widget()->isEnabled());
        // Byte 29 is zero, so icon button 117 is disabled and its normal icon is 3000 + 117, while
        // the pushed one stays at 2000 + 117. Button 118 follows byte 30, which is set, and shows
        // 1000 + 118.
        EXPECT_EQ(icon->GetNormalIconID(), 3117);
        EXPECT_EQ(icon->GetPushedIconID(), 2117);
        auto* next = In<CHelpCicnButton>(set, 118);
        EXPECT_TRUE(next->Widget()->isEnabled());
        EXPECT_EQ(next->GetNormalIconID(), 1118);
        // The other copy is as it was.
        EXPECT_EQ(keptToggle->GetValue(), 0);
        EXPECT_EQ(keptToggle->GetGraphics(), keptGraphics);
        EXPECT_EQ(keptIcon->GetNormalIconID(), keptIconID);
        EXPECT_EQ(keptIcon->Widget()->isEnabled(), keptEnabled);
        TearDown();
    }
    // The last round ended with TearDown, and the test framework calls TearDown once more after
    // the body, so the application is built again for it.
    SetUp();
}

TEST_F(ControlBox, TogglesChangeWithoutAMessageAndFollowTheGraphicsNumbering)
{
    // Hand tool toggle 104 of tool bar 1 (enabled 63, on 110), docked copy.
    auto* hand = In<CHelpToggleButton>(Main(), 104);
    ui_test::RecordingListener heard;
    hand->AddListener(&heard);
    // The UI object listens too, as well as the recorder, so a message sent by a changed value
    // would also reach the program's own handling.
    hand->AddListener(ui.get());
    struct SCase {
        char const* name;
        bool enabled, on;
        fw::ToggleGraphics graphics;
    };
    // Disabling changes only the two unpressed graphics: 4104 becomes 6104 and 7104 becomes 9104,
    // while 5104 and 8104 stay. Each state comes twice in a row to show that an update without a
    // change gives the same result.
    SCase const cases[] = {
        {"enabled, on", true, true, Graphics(4104, 5104, 7104, 8104)},
        {"enabled, on again", true, true, Graphics(4104, 5104, 7104, 8104)},
        {"disabled, off", false, false, Graphics(6104, 5104, 9104, 8104)},
        {"disabled, off again", false, false, Graphics(6104, 5104, 9104, 8104)},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.name);
        states.flags[63] = c.enabled;
        states.flags[110] = c.on;
        Update();
        EXPECT_EQ(hand->GetValue(), c.on ? 1 : 0);
        EXPECT_EQ(hand->Widget()->isEnabled(), c.enabled);
        EXPECT_EQ(hand->GetGraphics(), c.graphics);
    }
    // Checked after all four updates, two of which repeat the state before them, so neither a
    // change of value nor a repeat may send a message.
    EXPECT_TRUE(heard.Heard().empty());
    // The recorder is a local that dies at the end of this body, before TearDown, so it must not
    // stay on the toggle's listener list.
    hand->RemoveListener(&heard);
}

TEST_F(ControlBox, ToolsWindowAndDuplexTogglesUseTheirOwnNumbering)
{
    // Pane 1 of the duplex window: n = 100 (enabled 81, on 126).
    states.flags[81] = 1;
    states.flags[126] = 1;
    Update();
    auto* side = In<CHelpToggleButton>(ui->mDuplexWindow, 1);
    EXPECT_EQ(side->GetGraphics(), Graphics(21100, 22100, 24100, 25100));
    EXPECT_EQ(side->GetValue(), 1);
    states.flags[81] = 0;
    Update();
    // The same rule with other bases: disabled, 21100 becomes 23100 and 24100 becomes 26100, and
    // the pressed numbers 22100 and 25100 stay. The value byte 126 is still set here.
    EXPECT_EQ(side->GetGraphics(), Graphics(23100, 22100, 26100, 25100));
    // The skip leaves the test at once, so it stands after the duplex checks, which do not need
    // the tools window.
    if (ui->mToolsWindow == nullptr)
        GTEST_SKIP() << "the tools window's layout lacks the palette's tool controls";
    states.flags[66] = 1;
    states.flags[113] = 1;
    Update();
    // In the tools window the pane number itself is added to the bases, so pane 2 gives 21002,
    // where pane 1 of the duplex window counts as 100.
    EXPECT_EQ(In<CHelpToggleButton>(ui->mToolsWindow, 2)->GetGraphics(), Graphics(21002, 22002, 24002, 25002));
}

// The core sets on byte 113 + (tool - 15) for measuring tools 15 to 22; each
// tools-window button lights for its own tool alone (the barcode bars for 21,
// the surface pattern's waves for 22).
TEST_F(ControlBox, EachToolsWindowButtonLightsForItsOwnTool)
{
    if (ui->mToolsWindow == nullptr)
        GTEST_SKIP() << "the tools window's layout lacks the palette's tool controls";
    // Panes run on from 2 to 8 for tools 15 to 21, but tool 22 is on pane 12, so the pane cannot
    // be worked out as tool - 13 throughout.
    std::map<int, fw::PaneIDT> const paneOfTool{{15, 2}, {16, 3}, {17, 4}, {18, 5},
                                                {19, 6}, {20, 7}, {21, 8}, {22, 12}};
    for (int byte = 65; byte <= 73; ++byte)
        states.flags[byte] = 1;
    for (auto const& [tool, pane] : paneOfTool) {
        SCOPED_TRACE("tool " + std::to_string(tool));
        // Sets one byte of the eight and clears the rest, including the one left from the round
        // before. Tool 21, for example, sets byte 119 and should light pane 8.
        for (int byte = 113; byte <= 120; ++byte)
            states.flags[byte] = byte == 113 + (tool - 15) ? 1 : 0;
        Update();
        // All eight buttons are read for every tool, so a button that reads a neighbour's byte
        // fails here even if its own tool lights it.
        for (auto const& [other, otherPane] : paneOfTool)
            EXPECT_EQ(In<CHelpToggleButton>(ui->mToolsWindow, otherPane)->GetValue(), other == tool ? 1 : 0)
                << "pane " << otherPane;
    }
}

TEST_F(ControlBox, TheSeamButtonShowsItsModeAndMarksOnlyThen)
{
    auto* seam = In<fw::BevelButton>(Main(), 140);
    ASSERT_NE(seam->GetMenu(), nullptr);
    struct SCase {
        int32_t mode;
        int graphic;
        char32_t marks[3];
        bool enabled;
    };
    // Puts a mark in place before the first update, so that the first case can show that mode 0
    // leaves existing marks alone.
    seam->GetMenu()->SetItemMark(3, fw::kDiamondMark);
    // The order matters, since each case starts from the marks the last one left. Modes 1 to 3
    // show 21100 + mode and move the diamond to that item. Mode 0 shows 23101 whatever the mode
    // before it and disables the button, but keeps the marks: after mode 1 the diamond is still on
    // item 1.
    SCase const cases[] = {
        {0, 23101, {fw::kNoMark, fw::kNoMark, fw::kDiamondMark}, false},
        {2, 21102, {fw::kNoMark, fw::kDiamondMark, fw::kNoMark}, true},
        {1, 21101, {fw::kDiamondMark, fw::kNoMark, fw::kNoMark}, true},
        {0, 23101, {fw::kDiamondMark, fw::kNoMark, fw::kNoMark}, false},
        {3, 21103, {fw::kNoMark, fw::kNoMark, fw::kDiamondMark}, true},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.mode);
        states.cylinderSeam = c.mode;
        Update();
        EXPECT_EQ(seam->GetContentResID(), c.graphic);
        for (int item = 1; item <= 3; ++item)
            EXPECT_EQ(seam->GetMenu()->GetItemMark(item), c.marks[item - 1]) << item;
        EXPECT_EQ(seam->Widget()->isEnabled(), c.enabled);
    }
}

TEST_F(ControlBox, ZoomToolsShowTheToolOnAndItsOffFormWhenNoneIs)
{
    auto* zoom = In<fw::BevelButton>(Main(), 106);
    struct SCase {
        int on; // 121 to 123, or 0
        int graphic;
        int current;
    };
    // With no tool on, the button keeps its current item and shows that item's graphic plus 3000,
    // so 4107 becomes 7107. The repeated row for 7107 shows that the offset is not added a second
    // time. The rows depend on their order, because an off row takes its item from the row before.
    SCase const cases[] = {
        {121, 4106, 1}, {0, 7106, 1}, {122, 4107, 2}, {0, 7107, 2}, {0, 7107, 2}, {123, 4110, 3}, {0, 7110, 3},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.graphic);
        for (int b = 121; b <= 123; ++b)
            states.flags[b] = b == c.on;
        Update();
        EXPECT_EQ(zoom->GetContentResID(), c.graphic);
        EXPECT_EQ(zoom->GetCurrentMenuItem(), c.current);
        // Menu items count from 1 and item n belongs to byte 120 + n. When no byte is set the
        // diamond goes from every item, although the current item stays.
        for (int item = 1; item <= 3; ++item)
            EXPECT_EQ(zoom->GetMenu()->GetItemMark(item), 120 + item == c.on ? fw::kDiamondMark : fw::kNoMark);
    }
}

TEST_F(ControlBox, TheToolsWindowGrowsOnceForMeasuringAndShrinksBack)
{
    if (ui->mToolsWindow == nullptr)
        GTEST_SKIP() << "the tools window's layout lacks the palette's tool controls";
    fw::Window* tools = ui->mToolsWindow;
    tools->show(); // on screen, where a change of its bounds by the operator would be kept
    int const start = tools->height();
    // The height of pane 10 is the exact amount by which the window is expected to grow.
    int const area = fw::FindPaneByID(tools, 10)->Widget()->height();
    states.flags[113] = 1;
    Update();
    EXPECT_EQ(tools->height(), start + area);
    states.flags[113] = 0;
    // Going from one measuring tool to another must not add the area again, as the window is
    // already grown.
    states.flags[114] = 1;
    Update();
    EXPECT_EQ(tools->height(), start + area);
    states.flags[114] = 0;
    // Byte 110 is the hand tool's, outside the measuring range, so the window has to give the area
    // back although a tool is on.
    states.flags[110] = 1;
    Update();
    EXPECT_EQ(tools->height(), start);
    // The program's own growing and shrinking: no place or size of the
    // operator's is kept for the palette (it would stand there at every
    // later start, over the palettes opened with it).
    SWindowPosition pos;
    ASSERT_NE(gWindowLayout, nullptr);
    ASSERT_TRUE(gWindowLayout->GetWindowPosition(2, &pos));
    EXPECT_EQ(pos.valid & (kWindowPositionSet | kWindowSizeSet), 0);
}

TEST_F(ControlBox, HidingTheControlBoxTwiceWidensThePageAreaOnce)
{
    auto* page = fw::FindPaneByID(Main(), 200);
    auto* box = fw::FindPaneByID(Main(), 300);
    auto* toggle = In<fw::Control>(Main(), 129);
    int const width = page->Widget()->width(), boxWidth = box->Widget()->width();
    // Here true hides the box and false shows it. The second call in each pair must change
    // nothing: a repeated true would otherwise widen the page area by boxWidth again.
    ui->UIShowControlBox(true);
    ui->UIShowControlBox(true);
    // In Qt isHidden tells the widget's own state, so the answer does not depend on whether the
    // main window is on screen.
    EXPECT_TRUE(box->Widget()->isHidden());
    EXPECT_EQ(page->Widget()->width(), width + boxWidth);
    EXPECT_EQ(toggle->GetValue(), 1);
    ui->UIShowControlBox(false);
    ui->UIShowControlBox(false);
    EXPECT_FALSE(box->Widget()->isHidden());
    EXPECT_EQ(page->Widget()->width(), width);
    EXPECT_EQ(toggle->GetValue(), 0);
}

TEST_F(ControlBox, TheNotesViewIsEditableOnlyWhenAllowedAndGivesTheFocusBack)
{
    // A widget gets the keyboard focus only in an active window, so the main window is activated
    // and the notes panel brought to the front before the update.
    ASSERT_TRUE(ui_test::ShowAndActivate(Main()));
    auto* dock = fw::FindPaneByID<fw::MultiPanelView>(Main(), 340);
    fw::View* notes = dock->GetPanel(ui->mNotesPanel);
    dock->SwitchToPanel(ui->mNotesPanel);
    auto* text = In<fw::TextEditView>(notes, 2);
    auto* toggle = In<fw::Control>(notes, 1);
    states.flags[82] = 1;
    states.flags[83] = 1;
    states.flags[127] = 1;
    Update();
    EXPECT_FALSE(text->isReadOnly());
    // The focus may arrive through the event loop, so this check is retried for a while instead of
    // being made once.
    QTRY_VERIFY(text->hasFocus());
    EXPECT_TRUE(toggle->Widget()->isEnabled());
    EXPECT_EQ(toggle->GetValue(), 1);
    states.flags[82] = 0;
    states.flags[83] = 0;
    states.flags[127] = 0;
    Update();
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_FALSE(text->hasFocus());
    // Losing the keyboard focus is not enough: the command target must also have gone from the
    // text back to the top commander.
    EXPECT_EQ(fw::Commander::GetTarget(), fw::Commander::GetTopCommander());
    EXPECT_FALSE(toggle->Widget()->isEnabled());
    EXPECT_EQ(toggle->GetValue(), 0);
}

TEST_F(ControlBox, ZoomPopupsShowReadyComputingWaitingAndDisabledLevels)
{
    SLevelInfo levels[4] = {};
    auto label = [](SLevelInfo& l, char const* t) { std::strncpy(l.label, t, sizeof l.label); };
    label(levels[0], "800%");
    levels[0].complete = true;
    label(levels[1], "400%");
    levels[1].partlyComplete = true;
    label(levels[2], "200%");
    label(levels[3], "100%");
    levels[3].complete = true;
    levels[3].reserved = 1; // the disabled flag
    // The 2 is a zero-based level, while popup items count from 1, so the popup's value is
    // expected to be 3. The 4 is the number of levels.
    ui->UIUpdateZoomLevelMenu(levels, 2, 4);
    for (QWidget* w : {static_cast<QWidget*>(ui->mToolBarWindows[2]), Main()}) {
        auto* popup = In<fw::PopupMenu>(w, 111);
        ASSERT_EQ(popup->CountItems(), 4);
        EXPECT_EQ(popup->GetMaxValue(), 4);
        EXPECT_EQ(popup->GetValue(), 3);
        struct SItem {
            char const* text;
            int16_t style;
            int icon;
            bool enabled;
        };
        // A complete level is plain without an icon, a partly complete one has style 2 and icon 3,
        // and one with neither flag has style 2 and icon 4. The last level is complete, so it
        // stays plain and is merely disabled.
        SItem const items[] = {{"800%", 0, 0, true}, {"400%", 2, 3, true}, {"200%", 2, 4, true}, {"100%", 0, 0, false}};
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(popup->GetItemText(i + 1), items[i].text);
            EXPECT_EQ(controlbox::ItemStyle(popup, i + 1), items[i].style);
            EXPECT_EQ(controlbox::ItemIconNumber(popup, i + 1), items[i].icon);
            EXPECT_EQ(popup->IsItemEnabled(i + 1), items[i].enabled);
        }
    }
}

TEST(SeparationColorItems, FollowTheNameAndCharacterLimits)
{
    std::vector<std::string> const fixed{"a", "bb", "ccc", "dddd", "eeeee", "ffffff"}; // 21 + 6 x 4 = 45
    struct SCase {
        char const* name;
        std::vector<std::string> names;
        size_t items;
    };
    auto many = [](size_t n) { return std::vector<std::string>(n, "x"); };
    // Names of 96 characters count 100 each; 316 of them and the fixed
    // items make 31645; a last name of 95 reaches 31744 exactly.
    auto upTo = [](size_t last) {
        std::vector<std::string> v(316, std::string(96, 'n'));
        v.push_back(std::string(last, 'l'));
        v.push_back("after");
        return v;
    };
    // One-letter names count 5 each, so 1024 of them stay far below the character limit and the
    // name limit acts alone. In the 31745 case the list ends at the first name that does not fit:
    // "after" would bring 31645 only to 31654, yet it is not taken.
    SCase const cases[] = {
        {"1023 names", many(1023), 6 + 1023},
        {"1024 names", many(1024), 6 + 1024},
        {"1025 names", many(1025), 6 + 1024},
        {"31744 characters", upTo(95), 6 + 317},
        {"31745 characters", upTo(96), 6 + 316},
        {"no library", {}, 6},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.name);
        // The source hands out writable character pointers, which the const case table cannot
        // give, so it works on a copy that lives through the call.
        std::vector<std::string> names = c.names;
        auto source = [&](char** name, int i) {
            // Returning false marks the end of the names. With an empty library that happens at
            // once, and just the six fixed items remain.
            if (i < 0 || size_t(i) >= names.size())
                return false;
            *name = names[size_t(i)].data();
            return true;
        };
        std::vector<std::string> items = controlbox::SeparationColorItems(fixed, source);
        EXPECT_EQ(items.size(), c.items);
        EXPECT_EQ(std::vector<std::string>(items.begin(), items.begin() + 6), fixed);
        if (items.size() > 6) {
            EXPECT_EQ(items[6], names[0]);
        }
    }
}

TEST_F(ControlBox, HidingAToolButtonClosesTheGapAndMovesOnlyDefaultPlacedBars)
{
    // Bar 5 in the main window: 123 stands mid-bar, 122 last.
    auto* bar5 = In<CDragToolBar>(Main(), 196);
    // All positions and widths are read before the button is hidden, because hiding moves the
    // buttons to its right and narrows the bar.
    int const left123 = In<fw::Pane>(bar5, 123)->Widget()->x();
    int const left147 = In<fw::Pane>(bar5, 147)->Widget()->x();
    int const left124 = In<fw::Pane>(bar5, 124)->Widget()->x();
    int const barWidth = bar5->Widget()->width();
    int const minWidth = ui->MainWindow()->GetMinimumSize().width();
    fw::Window* floating = ui->mToolBarWindows[5];
    int const floatingWidth = floating->width();
    // The floating copy closes its own gap: up to its next left-bound
    // button, or its width less one when none is bound to the left.
    fw::Pane* f123 = In<fw::Pane>(floating, 123);
    fw::Pane* f147 = In<fw::Pane>(floating, 147);
    int const floatingGap = f147->GetFrameBinding().left ? f147->Widget()->x() - f123->Widget()->x()
                                                         : f123->Widget()->width() - 1;
    ui->HideToolButton(123, true, true);
    // The gap is the distance between the left edges, so it includes any space between the
    // buttons. With 123 at 40 and 147 at 70, everything to the right would move by 30, whatever
    // the width of 123.
    int const gap = left147 - left123;
    EXPECT_TRUE(In<fw::Pane>(bar5, 123)->Widget()->isHidden());
    EXPECT_EQ(In<fw::Pane>(bar5, 147)->Widget()->x(), left147 - gap);
    EXPECT_EQ(In<fw::Pane>(bar5, 124)->Widget()->x(), left124 - gap);
    EXPECT_EQ(bar5->Widget()->width(), barWidth - gap);
    EXPECT_EQ(ui->MainWindow()->GetMinimumSize().width(), std::max(0, minWidth - gap));
    EXPECT_EQ(floating->width(), floatingWidth - floatingGap);
    // A second time: it is hidden already, nothing moves.
    ui->HideToolButton(123, true, true);
    EXPECT_EQ(In<fw::Pane>(bar5, 147)->Widget()->x(), left147 - gap);

    // The last button: width - 1.
    int const width122 = In<fw::Pane>(bar5, 122)->Widget()->width();
    // Measured again, since hiding 123 has already narrowed the bar.
    int const barWidth2 = bar5->Widget()->width();
    ui->HideToolButton(122, true, true);
    EXPECT_EQ(bar5->Widget()->width(), barWidth2 - (width122 - 1));

    // Bar 0: the bars right of it follow unless the operator placed them.
    auto* bar0 = In<CDragToolBar>(Main(), 191);
    auto* bar1 = In<CDragToolBar>(Main(), 192);
    auto* bar2 = In<CDragToolBar>(Main(), 193);
    // Moving the bar by hand takes it out of default placement. The positions compared later are
    // read after this move, so its 2 pixels do not count as part of the shift.
    bar2->MoveBarBy(2, 0, false);
    ASSERT_FALSE(bar2->UsesDefaultPlacement());
    ASSERT_TRUE(bar1->UsesDefaultPlacement());
    int const x1 = bar1->Widget()->x(), x2 = bar2->Widget()->x();
    int const left101 = In<fw::Pane>(bar0, 101)->Widget()->x();
    int const left102 = In<fw::Pane>(bar0, 102)->Widget()->x();
    ui->HideToolButton(101, true, true);
    int const gap0 = left102 - left101;
    EXPECT_EQ(bar1->Widget()->x(), x1 - gap0);
    EXPECT_EQ(bar2->Widget()->x(), x2);
    // The shift that closed the gap was the program's own, so bar 1 must still count as default
    // placed and be able to follow the next change.
    EXPECT_TRUE(bar1->UsesDefaultPlacement());
}

TEST_F(ControlBox, SessionStartAddsTheToolBarMenuLastAndHidesButton122)
{
    ui->InstallMenuBar();
    fw::MenuBar* bar = ui->MenuBar();
    ASSERT_NE(bar, nullptr);
    ui->UICreateToolBar();
    // A second call must not add the menu again, which the count of 1 below checks.
    ui->UICreateToolBar();
    std::vector<int> ids = bar->MenuIDs();
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids.back(), controlbox::kToolBarMenuID);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), controlbox::kToolBarMenuID), 1);
    EXPECT_TRUE(fw::FindPaneByID(Main(), 122)->Widget()->isHidden());
    EXPECT_TRUE(fw::FindPaneByID(ui->mToolBarWindows[5], 122)->Widget()->isHidden());

    int menu = 0, item = 0;
    // Shows that 11293 can be found before UIEnableMenus, so that its absence afterwards is the
    // work of that call.
    ASSERT_TRUE(FindMenuCommand(*bar, 11293, &menu, &item));
    ui->UIEnableMenus();
    for (fw::CommandT c : {191, 3, 11293, 5000, 14000, 29100, 29200, 29500, 11337, 11331, 11332, 11333, 11334})
        EXPECT_FALSE(FindMenuCommand(*bar, c, &menu, &item)) << c;
    // This 191 is the pane number of bar 0 in the main window, not the menu command 191 in the
    // list above.
    EXPECT_TRUE(fw::FindPaneByID(Main(), 191)->Widget()->isHidden());
}

} // namespace

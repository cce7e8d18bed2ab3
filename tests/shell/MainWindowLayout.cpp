// The main window's layout: every pane the hooks look up, of its class,
// where the hooks expect it, and the tab strips and panels in their first
// state.
#include "platform/ui/Control.h"
#include "platform/ui/LayerPanes.h"
#include "platform/ui/Layout.h"
#include "platform/ui/View.h"
#include "platform/ui/StdControls.h"
#include "shell/ControlBox.h"
#include "shell/QuarryviewUI.h"
#include "uisupport/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QFontMetrics>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Each test gets a window newly built from layout 1000, finds panes in it by number and checks
// their class, parent, frame or hidden state against what the layout should give. No test calls
// show() on the window, so what is checked is the state the layout itself leaves. The tests share
// nothing but the helpers Find and Class, and the window is destroyed after each one.
class MainWindowLayout : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui_test::ResetFramework();
        // The layout names panes by class, the application's own among them, so the classes are
        // registered before MakeWindow builds from it.
        CQuarryviewUI::RegisterClasses();
        // The fixture owns the window. If none is made, the fatal check below ends SetUp, and the
        // test body does not run.
        main.reset(fw::MakeWindow(1000, nullptr));
        ASSERT_NE(main, nullptr) << fw::LastLayoutError();
    }
    void TearDown() override
    {
        // The window goes before the framework is reset. TearDown also runs after a failed SetUp,
        // when the pointer is null and this does nothing.
        main.reset();
        ui_test::ResetFramework();
    }
    // The starting widget matters because numbers repeat between subtrees: 101 is an HCIC button
    // of a tool bar and also a caption in the Info panel.
    fw::Pane* Find(QWidget* in, fw::PaneIDT id) { return fw::FindPaneByID(in, id); }
    static fw::ClassIDT Class(char const* text) { return fw::ClassIDOfText(QString::fromLatin1(text)); }

    std::unique_ptr<fw::Window> main;
};

struct SPane {
    fw::PaneIDT id;
    char const* classID;
};

TEST_F(MainWindowLayout, HoldsEveryPaneTheHooksUseOfItsClass)
{
    // Numbers from 101 up must turn up here as the tool strip's controls, although the search
    // starts at the whole window and the Info panel uses some of the same numbers.
    static SPane const panes[] = {
        {100, "view"},  {190, "DPTB"},  {191, "DGTB"},  {192, "DGTB"},  {193, "DGTB"},  {194, "DGTB"},
        {195, "DGTB"},  {196, "DGTB"},  {200, "view"},  {210, "CORN"},  {220, "RULE"},  {230, "RULE"},
        {240, "view"},  {241, "ROAM"},  {250, "view"},  {260, "view"},  {251, "TRAF"},  {300, "mpvw"},
        {311, "gbox"},  {312, "popm"},  {314, "FXPB"},  {316, "pbut"},  {317, "pbut"},  {3110, "pbut"},
        {3111, "pbut"}, {3112, "popb"}, {318, "HCIC"},  {319, "HBVB"},  {335, "HCIC"},  {321, "LPGL"},
        {322, "popm"},  {326, "popm"},  {328, "IPGL"},  {329, "sclv"},  {3210, "HBVB"}, {3211, "focb"},
        {323, "pbut"},  {324, "pbut"},  {325, "pbut"},  {327, "pbut"},  {3212, "pbut"}, {3213, "pbut"},
        {3214, "pbut"}, {3215, "pbut"}, {331, "DOCK"},  {332, "DOCK"},  {333, "tabs"},  {334, "tabs"},
        {340, "mpvw"},  {400, "view"},  {410, "capt"},  {420, "capt"},  {430, "POSN"},  {440, "prgb"},
        {450, "chas"},  {129, "HTBU"},  {101, "HCIC"},  {102, "HBVB"},  {104, "HTBU"},  {141, "HTBU"},
        {105, "HTBU"},  {142, "HTBU"},  {106, "HBVB"},  {132, "HTBU"},  {110, "HCIC"},  {112, "HCIC"},
        {108, "HTBU"},  {109, "HTBU"},  {113, "HCIC"},  {111, "popm"},  {114, "HTBU"},  {115, "HTBU"},
        {116, "FTXT"},  {139, "HTBU"},  {140, "HBVB"},  {135, "HTBU"},  {117, "HCIC"},  {118, "HCIC"},
        {119, "HCIC"},  {130, "PBVB"},  {120, "HTBU"},  {123, "HTBU"},  {147, "HTBU"},  {124, "HTBU"},
        {125, "HTBU"},  {126, "FTXT"},  {136, "FTXT"},  {128, "HCSC"},  {138, "HCSC"},  {133, "HTBU"},
        {143, "HTBU"},  {144, "HTBU"},  {145, "HTBU"},  {122, "HCIC"},
    };
    for (SPane const& p : panes) {
        fw::Pane* pane = Find(main.get(), p.id);
        // A missing pane ends the test, since the next line reads through the pointer; a wrong
        // class is only noted, so one run lists every mismatch up to there.
        ASSERT_NE(pane, nullptr) << p.id;
        EXPECT_EQ(pane->GetClassID(), Class(p.classID)) << p.id;
    }
}

TEST_F(MainWindowLayout, ToolBarControlsSitOnTheirDockedBar)
{
    // Control n of tool bar k lies inside docked bar 191 + k.
    static std::vector<std::vector<fw::PaneIDT>> const bars = {
        {101, 102},
        {104, 141, 105, 142, 106},
        {132, 110, 112, 108, 109, 113, 111},
        {114, 115, 116},
        {139, 140, 135, 117, 118, 119, 130},
        {120, 123, 147, 124, 125, 126, 136, 128, 138, 133, 143, 144, 145, 122},
    };
    for (size_t k = 0; k < bars.size(); ++k) {
        // Row 0 of the table is bar 191 and row 5 is bar 196, so the order of the rows is part of
        // the expectation.
        fw::Pane* bar = Find(main.get(), fw::PaneIDT(191 + k));
        ASSERT_NE(bar, nullptr);
        // The bar must be a direct child of pane 190, not merely somewhere inside it.
        EXPECT_EQ(bar->Widget()->parentWidget(), Find(main.get(), 190)->Widget()) << k;
        for (fw::PaneIDT id : bars[k])
            EXPECT_NE(Find(bar->Widget(), id), nullptr) << "pane " << id << " on bar " << k;
    }
}

TEST_F(MainWindowLayout, InformationAndNotesPanelsAndTheDockedNavigator)
{
    auto* dock = fw::FindPaneByID<fw::MultiPanelView>(main.get(), 340);
    ASSERT_NE(dock, nullptr);
    // Panels count from 1: Info, then notes, then the navigator.
    ASSERT_EQ(dock->CountPanels(), 3);
    // Row n of the panel has its label at n and its value at 100 + n, for n from 1 to 11.
    for (fw::PaneIDT id : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111}) {
        fw::Pane* p = Find(dock->GetPanel(1), id);
        ASSERT_NE(p, nullptr) << id;
        EXPECT_EQ(p->GetClassID(), Class("capt")) << id;
    }
    fw::View* notes = dock->GetPanel(2);
    ASSERT_NE(Find(notes, 1), nullptr);
    EXPECT_EQ(Find(notes, 1)->GetClassID(), Class("HTBU"));
    EXPECT_EQ(dynamic_cast<fw::Control*>(Find(notes, 1))->GetValueMessage(), 10101);
    // The button is the only linked pane of the notes panel; the text pane 2 must not be in the
    // list.
    EXPECT_EQ(fw::GetLinkedPaneIDs(notes), (std::vector<fw::PaneIDT>{1}));
    ASSERT_NE(Find(notes, 2), nullptr);
    EXPECT_EQ(Find(notes, 2)->GetClassID(), Class("txtv"));
    EXPECT_EQ(dock->GetPanel(3)->GetClassID(), Class("NAVG"));
    // The Info panel is the one in front at first.
    EXPECT_EQ(dock->GetCurrentIndex(), 1);
}

// Every row of the Info panel (label and value) lies inside the panel,
// below the one before it, and is as tall as a line of its text.
TEST_F(MainWindowLayout, EveryInformationRowStandsWholeInsideThePanel)
{
    auto* dock = fw::FindPaneByID<fw::MultiPanelView>(main.get(), 340);
    ASSERT_NE(dock, nullptr);
    fw::View* info = dock->GetPanel(1);
    // A child's geometry is relative to its parent, so the panel's rectangle starts at 0, 0 and
    // not at the panel's own position.
    QRect const panel(QPoint(0, 0), info->Widget()->size());
    int const line = QFontMetrics(info->Widget()->font()).height();
    // Starting at -1 lets the first row begin at the very top, y = 0.
    int lastBottom = -1;
    for (fw::PaneIDT row = 1; row <= 11; ++row) {
        SCOPED_TRACE(row);
        for (fw::PaneIDT id : {row, fw::PaneIDT(100 + row)}) {
            QRect const r = Find(info, id)->Widget()->geometry();
            EXPECT_TRUE(panel.contains(r)) << "pane " << id << " reaches past the panel's bottom " << panel.bottom()
                                           << ": " << r.bottom();
            // The demand stops at 16 pixels: a 13-pixel line needs 13, a 20-pixel line still only
            // 16.
            EXPECT_GE(r.height(), std::min(line, 16)) << "pane " << id;
            // QRect's bottom is the last row of pixels inside: a row at top 0 and 16 high ends at
            // 15, so the next may start at 16.
            EXPECT_GT(r.top(), lastBottom) << "pane " << id << " overlaps the row above";
        }
        // Updated only after both panes of the row, so that label and value can stand side by
        // side.
        lastBottom = Find(info, row)->Widget()->geometry().bottom();
    }
}

// A separation row's colour menu: its six fixed items are the commands the
// menu's items 1 to 5 run (the colour manager twice, opaque ink, the
// colorant missing, the selected colorants missing) and a line, so that the
// library's colours after them name each process colour once.
TEST_F(MainWindowLayout, TheSeparationColourMenuNamesEachLibraryColourOnce)
{
    auto* popup = fw::FindPaneByID<fw::PopupMenu>(main.get(), 322);
    ASSERT_NE(popup, nullptr);
    ASSERT_EQ(popup->CountItems(), 6);
    std::vector<std::string> fixed;
    // Menu items count from 1 and the vector from 0, so fixed[2] is item 3.
    for (int i = 1; i <= 6; ++i)
        fixed.push_back(popup->GetItemText(i));
    EXPECT_EQ(fixed[2], "Opaque Ink");
    EXPECT_EQ(fixed[3], "Colorant Missing");
    EXPECT_EQ(fixed[4], "Selected Colorants Missing");
    EXPECT_EQ(fixed[5], "-") << "the line before the colours";
    char const* const library[] = {"Cyan", "Magenta", "Yellow", "Black", "Orange"};
    std::vector<std::string> const items =
        controlbox::SeparationColorItems(fixed, [&](char** name, int i) {
            // Stands in for the colour library: it gives a name for 0 to 4 and answers false for
            // any other index.
            if (i < 0 || i >= 5)
                return false;
            *name = const_cast<char*>(library[i]);
            return true;
        });
    for (char const* colour : library)
        EXPECT_EQ(std::count(items.begin(), items.end(), std::string(colour)), 1) << colour;
    // Item 7 is the library's first colour (the dispatch sets colour N - 7).
    ASSERT_GE(items.size(), 7u);
    EXPECT_EQ(items[6], "Cyan");
}

TEST_F(MainWindowLayout, OnlyTheDockedStripWithNotesShowsAndHoldsThePanels)
{
    // isHidden tells a pane's own state; isVisible would be false for all of them while the window
    // is not shown.
    auto hidden = [&](fw::PaneIDT id) { return Find(main.get(), id)->Widget()->isHidden(); };
    EXPECT_FALSE(hidden(331));
    EXPECT_TRUE(hidden(332));
    EXPECT_TRUE(hidden(333));
    EXPECT_TRUE(hidden(334));
    // The panels live inside strip 331, the only one of the four not hidden.
    EXPECT_EQ(Find(main.get(), 340)->Widget()->parentWidget(), Find(main.get(), 331)->Widget());
    // The list shows, the thumbnails do not; the progress display is off.
    EXPECT_FALSE(hidden(321));
    EXPECT_TRUE(hidden(328));
    EXPECT_TRUE(hidden(440));
    EXPECT_TRUE(hidden(450));
    EXPECT_FALSE(hidden(420));
}

TEST_F(MainWindowLayout, ThePageViewAreaStartsBesideTheShownRulers)
{
    QRect const corner = Find(main.get(), 210)->Widget()->geometry();
    QRect const area = Find(main.get(), 240)->Widget()->geometry();
    QRect const page = Find(main.get(), 200)->Widget()->geometry();
    // bottomRight is the corner's last pixel: a corner of 16 by 16 at 0, 0 gives 15, 15, and the
    // area starts at 16, 16.
    EXPECT_EQ(area.topLeft(), corner.bottomRight() + QPoint(1, 1));
    // The area's frame is relative to the page pane, so its last column is the width less one.
    EXPECT_EQ(area.right(), page.width() - 1);
    EXPECT_EQ(area.bottom(), page.height() - 1);
    // The control box stands right of the page area, the bars above and below.
    QRect const box = Find(main.get(), 300)->Widget()->geometry();
    EXPECT_EQ(box.left(), page.right() + 1);
    EXPECT_EQ(box.top(), page.top());
    EXPECT_EQ(Find(main.get(), 100)->Widget()->geometry().bottom() + 1, page.top());
    EXPECT_EQ(Find(main.get(), 400)->Widget()->geometry().top(), page.bottom() + 1);
}

} // namespace

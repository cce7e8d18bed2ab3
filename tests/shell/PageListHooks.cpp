// The input, job and page list hooks on a main window of their panes: the
// input popup with the default input first, silent selections, item styles,
// icons and marks by the job's state, the buttons each on its flag, the
// group title's traits, and the page menu of the list that was clicked.
#include "shell/PageListHooks.h"

#include "controls/Popups.h"
#include "inputs/MultiConnectionManager.h"
#include "inputs/null/NULLConnection.h"
#include "platform/ui/BevelButton.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/LayerPanes.h"
#include "platform/ui/Menu.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/Layout.h"
#include "platform/ui/TextTraits.h"
#include "support/JobFixtures.h"
#include "shell/QuarryviewUI.h"
#include "support/TestKind.h"
#include "uisupport/UiTestSupport.h"
#include "views/IconPageListTable.h"
#include "views/ListPageListTable.h"
#include "views/PageListRows.h"
#include "views/SepsView.h"

#include <gtest/gtest.h>

#include <QMenu>

#include <memory>
#include <string>
#include <vector>
#include "qv_test_paths.h"

namespace {

using ui_test::RecordingListener;

// Inputs without any store: a default one and the listed ones.
class FakeInputs : public CMultiConnectionManager {
public:
    // Kept apart from the listed inputs and answered only for index -1. Left null, it means there
    // is no default input, and HasDefaultConnection says so.
    std::unique_ptr<CNULLConnection> byDefault;
    std::vector<std::unique_ptr<CNULLConnection>> listed;
    // Appends, so an input's index is the order of the Add calls, starting at 0. The default input
    // does not count among them.
    void Add(char const* name, bool valid)
    {
        listed.push_back(std::make_unique<CNULLConnection>());
        listed.back()->SetName(name);
        listed.back()->SetValid(valid);
    }
    // The second argument, the kind of input, is ignored: every kind sees the same inputs. An
    // index outside the list gives null, as does -1 while no default is set. The object keeps
    // ownership of what it returns.
    CConnection* GetConnection(int index, int) override
    {
        if (index == -1)
            return byDefault.get();
        return index >= 0 && index < int(listed.size()) ? listed[size_t(index)].get() : nullptr;
    }
    // The base has a const and a non-const form of this call. Both are overridden with the same
    // answer, so the count does not depend on how the caller holds the object.
    int NumberConnections(int) const override { return int(listed.size()); }
    int NumberConnections(int) override { return int(listed.size()); }
    bool HasDefaultConnection(int) const override { return byDefault != nullptr; }
};

constexpr fw::MessageT kInputMessage = 1312, kJobMessage = 1314, kPageMenuMessage = 1326;
// 3112 is not among these: it is the output button, which needs a menu and so is made separately
// as a bevel button.
constexpr int kButtons[] = {316, 317, 3110, 3111, 319, 335, 323, 324, 325, 327, 3212, 3213, 3214, 3215};

// The panes are children of the window, which deletes them; the raw pointers only give the tests a
// short way to them. The lambdas given to the hooks hold the address of this object, so it has to
// stay where it was built.
struct MainWindow {
    QWidget window;
    fw::GroupBox* group;
    fw::PopupMenu* inputs;
    CPopupButton* jobs;
    fw::BevelButton* output;
    CListPageListTable* list;
    CIconPageListTable* thumbnails;
    fw::PopupMenu* pageMenu;
    // Listens to the input and job popups only. As long as it has heard nothing, the hooks have
    // changed those popups silently.
    RecordingListener heard;
    std::vector<std::pair<QPoint, std::vector<std::string>>> menus; // where and what popped up
    // What the operator is taken to pick from the page menu: an item number counted from 1, or 0
    // for nothing. Set it before the call that pops up the menu.
    int choice = 0;
    CPageListHooks hooks;

    // The hooks get functions that find the two windows, not the windows themselves; here the
    // second one answers that there is no separations window. The last function takes the place of
    // showing the menu: it notes the place and the items and returns the choice at once, so no
    // test waits for a mouse.
    MainWindow()
        : hooks({[this]() -> QWidget* { return &window; }, [] { return static_cast<QWidget*>(nullptr); }},
                [this](QMenu& menu, QPoint at) {
                    std::vector<std::string> items;
                    for (QAction* a : menu.actions())
                        items.push_back(a->text().toStdString());
                    menus.emplace_back(at, items);
                    return choice;
                })
    {
        group = new fw::GroupBox(fw::MakePaneInfo(311), "Input", true, &window);
        inputs = new fw::PopupMenu(fw::MakePaneInfo(312), kInputMessage, &window);
        jobs = new CPopupButton(fw::MakePaneInfo(314), kJobMessage, &window);
        output = new fw::BevelButton(fw::MakePaneInfo(3112), 1317, fw::BevelBehavior::Push, "Output", &window);
        auto menu = std::make_unique<fw::Menu>();
        menu->AppendItem("Output Folder");
        menu->AppendItem("Choose...");
        output->SetMenu(std::move(menu));
        // Each button carries its pane number as its title; the tests reach it through that number
        // with Enabled.
        for (int id : kButtons)
            new fw::PushButton(fw::MakePaneInfo(id), 0, std::to_string(id), &window);
        list = new CListPageListTable(fw::MakePaneInfo(321), nullptr, &window);
        thumbnails = new CIconPageListTable(fw::MakePaneInfo(328), nullptr, &window);
        // The menu is a child of the list and not of the window, since the page menu is looked for
        // with the list that was clicked.
        pageMenu = new fw::PopupMenu(fw::MakePaneInfo(326), kPageMenuMessage, list);
        for (char const* item : {"View", "Information", "Select All", "Deselect All"})
            pageMenu->AppendItem(item);
        inputs->AddListener(&heard);
        jobs->AddListener(&heard);
    }
    // The lookup takes a non-const widget, hence the cast. The number must belong to a pane of
    // this window, because the result is used without a check.
    bool Enabled(int id) const { return fw::FindPaneByID(const_cast<QWidget*>(&window), id)->IsEnabled(); }
};

TEST(PageListHooks, InputPopupListsTheDefaultFirstAndStylesInvalidInputs)
{
    MainWindow w;
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(Qt::blue);
    // Icon 4 is the one an invalid input shows. It has to be registered before the list is filled,
    // or the item would have no picture to take and the icon checks below could not tell the cases
    // apart.
    fw::RegisterGraphic(fw::kGraphicColorIcon, CPageListHooks::IconResourceOf(4), icon);
    FakeInputs in;
    in.byDefault = std::make_unique<CNULLConnection>();
    in.byDefault->SetName("Default");
    in.byDefault->SetValid(true);
    in.Add("a;b(c", true); // menu metacharacters are plain text
    in.Add("R&D", false);
    in.Add("Third", true);
    // Three ways of counting meet here. "R&D" is listed input 1, but the hooks count the default
    // as 0, which makes it input 2; in the popup it is item 3, since items count from 1. Qt's
    // itemIcon counts from 0 again, so its icon is itemIcon(2).
    w.hooks.UpdateInputList(&in, 2);
    ASSERT_EQ(w.inputs->CountItems(), 4);
    EXPECT_EQ(w.inputs->GetItemText(1), "Default");
    EXPECT_EQ(w.inputs->GetItemText(2), "a;b(c");
    EXPECT_EQ(w.inputs->GetItemText(3), "R&D");
    EXPECT_EQ(w.inputs->GetValue(), 3);
    EXPECT_EQ(w.inputs->GetMaxValue(), 4);
    EXPECT_EQ(w.inputs->GetItemStyle(3), fw::kStyleItalic);
    EXPECT_FALSE(w.inputs->itemIcon(2).isNull());
    EXPECT_EQ(w.inputs->GetItemStyle(2), 0);
    EXPECT_TRUE(w.inputs->itemIcon(1).isNull());
    // The input becomes valid: plain, no icon.
    w.hooks.SetInputItemStyle(2, true);
    EXPECT_EQ(w.inputs->GetItemStyle(3), 0);
    EXPECT_TRUE(w.inputs->itemIcon(2).isNull());
    // Selections are silent, whether they change the popup or not.
    w.hooks.SelectInput(2);
    // Item 3 was current already, so the call before this one changed nothing; this one really
    // moves the popup, to item 1.
    w.hooks.SelectInput(0);
    EXPECT_EQ(w.inputs->GetValue(), 1);
    EXPECT_TRUE(w.heard.Heard().empty());
    // Without a default input the listed ones start at item 1.
    in.byDefault.reset();
    // -1 stands for no current input: the popup is filled but its value is 0, with no item chosen.
    w.hooks.UpdateInputList(&in, -1);
    EXPECT_EQ(w.inputs->CountItems(), 3);
    EXPECT_EQ(w.inputs->GetItemText(1), "a;b(c");
    EXPECT_EQ(w.inputs->GetValue(), 0);
    EXPECT_TRUE(w.heard.Heard().empty());
    // Registered graphics outlive the test, so the icon is taken out again before another test can
    // find it.
    fw::ForgetGraphic(fw::kGraphicColorIcon, CPageListHooks::IconResourceOf(4));
}

TEST(PageListHooks, JobIconsAndStylesFollowTheTables)
{
    // Each row is a location, a state and the icon number expected, 0 meaning no icon. In location
    // 0 the state decides: 1 gives 5, 2 gives 6, 0 gives 8 and 3 gives none.
    struct Case {
        unsigned location;
        int state;
        int icon;
    } const icons[] = {{0, 1, 5}, {0, 2, 6}, {0, 0, 8}, {0, 3, 0}, {1, 9, 10}, {2, 0, 9}, {3, 0, 7},
                       {4, 0, 0}, {5, 1, 11}, {6, 0, 12}, {7, 0, 13}, {8, 2, 14}, {9, 0, 0}};
    for (Case const& c : icons)
        EXPECT_EQ(CPageListHooks::JobIconNumber(c.location, c.state), c.icon) << c.location << "/" << c.state;
    CRIPJob fresh = qvtest::MakeJob(1, "New", 0);
    fresh.SetNewJob(true);
    CRIPJob seen = qvtest::MakeJob(2, "Seen", 0);
    // Bold and underline need both a new job and the second argument true. The next two checks
    // take away one of these at a time, and the third argument being true does not make up for it.
    EXPECT_EQ(CPageListHooks::JobItemStyle(&fresh, true, false), fw::kStyleBold | fw::kStyleUnderline);
    EXPECT_EQ(CPageListHooks::JobItemStyle(&fresh, false, true), 0);
    EXPECT_EQ(CPageListHooks::JobItemStyle(&seen, true, true), 0);
}

TEST(PageListHooks, JobPopupAndTheButtonsBesideIt)
{
    MainWindow w;
    CTestJobManager jobs;
    // Both flags are true, yet buttons 319 and 335 stay disabled: with no job in the list there is
    // nothing for them to act on.
    w.hooks.UpdateJobList(&jobs, -1, -1, true, true);
    EXPECT_EQ(w.jobs->CountItems(), 0);
    EXPECT_EQ(w.jobs->GetValue(), 0);
    EXPECT_FALSE(w.Enabled(319));
    EXPECT_FALSE(w.Enabled(335));

    CRIPJob a = qvtest::MakeJob(1, "First (A)", 0);
    a.SetReservedFlag(0);
    a.SetNewJob(true);
    CRIPJob b = qvtest::MakeJob(2, "Held", 3);
    // Selecting the job in the job list is what gives its item the diamond mark further down.
    b.Select();
    CRIPJob c = qvtest::MakeJob(3, "Elsewhere", 4);
    for (CRIPJob const& j : {a, b, c})
        jobs.InsertJob(jobs.GetJobCount(), j);
    // Job index 1 becomes popup item 2, as items count from 1.
    w.hooks.UpdateJobList(&jobs, 1, -1, true, false);
    ASSERT_EQ(w.jobs->CountItems(), 3);
    EXPECT_EQ(w.jobs->GetItemText(1), "First (A)");
    EXPECT_EQ(w.jobs->GetValue(), 2);
    EXPECT_EQ(w.jobs->GetItemStyle(1), fw::kStyleBold | fw::kStyleUnderline);
    EXPECT_EQ(w.jobs->GetItemStyle(2), 0);
    EXPECT_EQ(w.jobs->GetItemMark(2), fw::kDiamondMark);
    EXPECT_EQ(w.jobs->GetItemMark(1), fw::kNoMark);
    EXPECT_TRUE(w.Enabled(319));
    EXPECT_TRUE(w.Enabled(335));
    EXPECT_TRUE(w.heard.Heard().empty());

    w.hooks.MarkJob(0, true);
    w.hooks.MarkJob(1, false);
    EXPECT_EQ(w.jobs->GetItemMark(1), fw::kDiamondMark);
    EXPECT_EQ(w.jobs->GetItemMark(2), fw::kNoMark);
    // Alerts switched off: the new job goes plain.
    w.hooks.SetJobItemStyle(0, &a, false, false);
    EXPECT_EQ(w.jobs->GetItemStyle(1), 0);
    // Location 4 gives no icon: the item keeps the one it has.
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(Qt::red);
    // Icon 12 is what location 6 gives, so the next call puts this picture on job 2, the third
    // item. Without a registered picture the item would have no icon to keep when location 4
    // follows.
    fw::RegisterGraphic(fw::kGraphicColorIcon, CPageListHooks::IconResourceOf(12), red);
    w.hooks.SetJobIcon(2, 6, 0);
    EXPECT_FALSE(w.jobs->itemIcon(2).isNull());
    w.hooks.SetJobIcon(2, 4, 0);
    EXPECT_FALSE(w.jobs->itemIcon(2).isNull());
    fw::ForgetGraphic(fw::kGraphicColorIcon, CPageListHooks::IconResourceOf(12));
    w.hooks.SelectJob(2);
    EXPECT_EQ(w.jobs->GetValue(), 3);
    EXPECT_TRUE(w.heard.Heard().empty());
}

TEST(PageListHooks, EachButtonFollowsItsOwnFlag)
{
    MainWindow w;
    // Input buttons: 316 by a, 3112 and 317 by b, 3110 by c, 3111 by d.
    w.hooks.EnableInputButtons(true, false, true, false);
    EXPECT_TRUE(w.Enabled(316));
    EXPECT_FALSE(w.Enabled(317));
    EXPECT_FALSE(w.Enabled(3112));
    EXPECT_TRUE(w.Enabled(3110));
    EXPECT_FALSE(w.Enabled(3111));
    // Job buttons: flag i of the eight enables its own button only.
    int const byFlag[8] = {325, 323, 324, 327, 3213, 3212, 3214, 3215};
    // One flag is set per round and all eight buttons are checked, so two swapped flags show up as
    // well as a missing one. The order is not that of the pane numbers: flag 0 is button 325, flag
    // 4 is 3213 and flag 5 is 3212. Each round also needs the button of the round before to be
    // disabled again.
    for (int i = 0; i < 8; ++i) {
        char flags[8] = {};
        flags[i] = 1;
        w.hooks.EnableJobButtons(flags);
        for (int j = 0; j < 8; ++j)
            EXPECT_EQ(w.Enabled(byFlag[j]), i == j) << "flag " << i << " button " << byFlag[j];
    }
}

TEST(PageListHooks, InputTitleTakesTheTraitsOfItsMode)
{
    MainWindow w;
    // Mode 0 has the same traits whether inactive or not; modes 1 and 2 have their own while
    // active and share 133 when inactive.
    struct Case {
        int mode;
        bool inactive;
        int traits;
    } const cases[] = {{0, false, 130}, {0, true, 130}, {1, false, 132}, {1, true, 133}, {2, false, 131}, {2, true, 133}};
    for (int id = 130; id <= 133; ++id) {
        fw::TextTraits t;
        t.size = int16_t(id - 120); // 10..13 points tell them apart
        fw::RegisterTextTraits(id, t);
    }
    for (Case const& c : cases) {
        w.hooks.SetInputTitle("Plates", c.mode, c.inactive);
        // The font size gives away which traits were used: mode 1 while active expects traits 132,
        // registered with 12 points, so the title must be 12 points high.
        EXPECT_EQ(w.group->font().pointSize(), c.traits - 120) << c.mode << " " << c.inactive;
        EXPECT_EQ(w.group->title(), "Plates");
    }
    for (int id = 130; id <= 133; ++id)
        fw::ForgetTextTraits(id);
}

TEST(PageListHooks, OutputMenuKeepsItsTwoItemsWithoutAccess)
{
    MainWindow w;
    // These two stand for folder items left by an earlier update. Without access they must go,
    // leaving the two fixed items with the first one current.
    w.output->GetMenu()->AppendItem("-");
    w.output->GetMenu()->AppendItem("Old");
    w.hooks.UpdateInputButtonMenu(false, "/", "/", nullptr);
    EXPECT_EQ(w.output->GetMenu()->CountItems(), 2);
    EXPECT_EQ(w.output->GetCurrentMenuItem(), 1);
    // The window is never shown, so no pane in it is visible anyway; isHidden tells that the
    // button itself was hidden.
    EXPECT_TRUE(w.output->isHidden());
}

TEST(PageListHooks, PageMenuPopsUpAtTheClickAndBroadcastsTheChoice)
{
    MainWindow w;
    RecordingListener app;
    fw::MouseDown md;
    md.global = QPoint(321, 123);
    // The second field picks the window whose list was clicked: 1 is the main window, 0 the
    // separations window. The menu's place comes from the mouse event at the end.
    SPageListClick click{1, 1, 0, 0, -1, &md};
    w.choice = 3;
    w.hooks.PopUpPageMenu(&click, &app);
    ASSERT_EQ(w.menus.size(), 1u);
    EXPECT_EQ(w.menus[0].first, QPoint(321, 123));
    EXPECT_EQ(w.menus[0].second, (std::vector<std::string>{"View", "Information", "Select All", "Deselect All"}));
    EXPECT_EQ(app.Heard(), (std::vector<RecordingListener::SHeard>{{kPageMenuMessage, 3}}));
    // Nothing chosen: no message; a second run does not add the listener twice.
    w.choice = 0;
    w.hooks.PopUpPageMenu(&click, &app);
    EXPECT_EQ(app.Heard().size(), 1u);
    w.choice = 1;
    w.hooks.PopUpPageMenu(&click, &app);
    // The first and third runs each add one message. A listener added again on each run would have
    // heard the last choice more than once.
    EXPECT_EQ(app.Heard().size(), 2u);
    // The separations window's list was asked for, and there is none.
    SPageListClick chosen{1, 0, 0, 0, -1, &md};
    EXPECT_THROW(w.hooks.PopUpPageMenu(&chosen, &app), fw::Error);
}

} // namespace

namespace {

// The separations window's table and list are found by their classes, the
// list first in the window (both are table views to Qt).
TEST(PageListHooks, TheSeparationsWindowsTableAndListAreTheirOwn)
{
    QWidget main;
    QWidget separations;
    auto* list = new CListPageListTable(fw::MakePaneInfo(12), nullptr, &separations);
    auto* seps = new CSepsView(fw::MakePaneInfo(22), nullptr, &separations);
    CPageListHooks hooks({[&]() -> QWidget* { return &main; }, [&]() -> QWidget* { return &separations; }});
    EXPECT_EQ(hooks.SeparationsView(), seps);
    EXPECT_EQ(hooks.SeparationsPageList(), list);
    // Here the function for the separations window is itself empty, not one that returns null.
    // Both lookups must answer null without calling it.
    CPageListHooks without({[&]() -> QWidget* { return &main; }, {}});
    EXPECT_EQ(without.SeparationsView(), nullptr);
    EXPECT_EQ(without.SeparationsPageList(), nullptr);
}

} // namespace

namespace {

// On the shipped separations window: a click in its page list pops up the
// menu that list holds, and the choice is heard under the main window's
// number (the window once held no menu, and the click ended in an error).
TEST(PageListHooks, TheSeparationsWindowsListPopsUpItsOwnPageMenu)
{
    ui_test::ResetFramework();
    // The classes and the layout folder must be in place before MakeWindow, which builds the panes
    // named in the layout from them.
    CQuarryviewUI::RegisterClasses();
    fw::SetLayoutFolder(std::string(QV_SOURCE_DIR) + "/resources/layouts/");
    std::unique_ptr<fw::Window> separations(fw::MakeWindow(1300, nullptr));
    ASSERT_NE(separations, nullptr) << fw::LastLayoutError();
    QWidget main;
    // The main window has its two lists but no page menu, so the four items shown can only come
    // from the separations window.
    new CListPageListTable(fw::MakePaneInfo(321), nullptr, &main);
    new CIconPageListTable(fw::MakePaneInfo(328), nullptr, &main);
    std::vector<std::string> shown;
    CPageListHooks hooks({[&]() -> QWidget* { return &main; }, [&]() -> QWidget* { return separations.get(); }},
                         [&](QMenu& menu, QPoint) {
                             for (QAction* a : menu.actions())
                                 shown.push_back(a->text().toStdString());
                             return 2;
                         });
    RecordingListener app;
    fw::MouseDown md;
    SPageListClick click{1, 0, 0, 0, -1, &md};
    ASSERT_NO_THROW(hooks.PopUpPageMenu(&click, &app));
    EXPECT_EQ(shown.size(), 4u);
    EXPECT_EQ(app.Heard(), (std::vector<RecordingListener::SHeard>{{kPageMenuMessage, 2}}));
    // The window is deleted while the framework it was made with is still set up; only then are
    // the layout folder and the framework put back for the tests that follow.
    separations.reset();
    fw::SetLayoutFolder({});
    ui_test::ResetFramework();
}

} // namespace

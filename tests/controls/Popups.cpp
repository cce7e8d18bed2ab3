// Popups that report every choice, the chosen-menu mode, the Control-key
// restriction over a fake job list, and the page bevel button's swatch and
// submenu marks.
#include "controls/Popups.h"
#include "support/JobFixtures.h"
#include "support/TestKind.h"
#include "platform/ui/View.h"
#include "uisupport/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QMenu>
#include <QPainter>

#include <set>

namespace {

using ui_test::RecordingListener;
using Heard = RecordingListener::SHeard;

// Drives popups and the page bevel button with simulated clicks and checks what a listener hears
// along with the state of the menus. In the fixture, Make builds a filled popup whose initial
// value goes unheard, Open clicks it open, and the test then chooses an item or closes the list.
// Values and menu items count from 1, while the index given to ChooseComboItem counts from 0, so
// index 1 is item 2. After a list is closed without a choice, pending events are processed before
// the state is checked. The bevel button tests need no fixture and work on the swatch picture, the
// item marks and the submenu directly.
class Popups : public testing::Test {
protected:
    void SetUp() override { window.resize(300, 100); }
    template <class Popup>
    Popup* Make(std::vector<char const*> const& items, int32_t value)
    {
        // Each popup gets the same command 1319 and the same place, so a test with two of them
        // must move one and cannot tell them apart by what the listener heard.
        auto* popup = new Popup(fw::MakePaneInfo(1), 1319, &window);
        popup->setGeometry(10, 10, 180, 26);
        for (char const* item : items)
            popup->AppendItem(item);
        {
            // Confined to this block, so the popup broadcasts again as soon as the value is set.
            fw::StopBroadcastingScope quiet(*popup);
            popup->SetValue(value);
        }
        popup->AddListener(&listener);
        return popup;
    }
    // Opens the menu with a click (Control held or not).
    static void Open(fw::PopupMenu* popup, bool control = false)
    {
        ui_test::Click(popup, QPoint(20, 13), control ? Qt::ControlModifier : Qt::NoModifier);
        // A fatal assertion needs a function returning void, and it leaves only this helper: the
        // calling test goes on after a failure here.
        ASSERT_TRUE(popup->view()->isVisible());
    }

    fw::View window;
    RecordingListener listener;
};

TEST_F(Popups, ChoosingTheCurrentItemAgainBroadcasts)
{
    auto* menu = Make<CStdPopupMenu>({"Name", "Number", "Date"}, 2);
    auto* button = Make<CPopupButton>({"Name", "Number", "Date"}, 2);
    button->move(10, 50);
    ASSERT_TRUE(ui_test::ShowAndActivate(&window));
    for (fw::PopupMenu* popup : {static_cast<fw::PopupMenu*>(menu), static_cast<fw::PopupMenu*>(button)}) {
        // Both popups report to the one listener, so what the first one caused has to be dropped
        // before the second is tried.
        listener.Clear();
        Open(popup);
        ui_test::ChooseComboItem(popup, 1); // "Number", the current item
        EXPECT_EQ(listener.Heard(), (std::vector<Heard>{{1319, 2}}));
        Open(popup);
        ui_test::ChooseComboItem(popup, 2); // a change: heard as a change and as a choice
        // The list still holds the earlier {1319, 2}. The new value 3 follows twice, once for the
        // change and once for the choice.
        EXPECT_EQ(listener.Heard(), (std::vector<Heard>{{1319, 2}, {1319, 3}, {1319, 3}}));
        EXPECT_EQ(popup->GetValue(), 3);
    }
}

TEST_F(Popups, InChosenMenuModeTheHeadingIsOutWhileTheMenuIsOpen)
{
    auto* button = Make<CPopupButton>({"Sort Jobs By", "Name", "Number", "Date"}, 3);
    button->SetChosenMenu(true);
    ASSERT_TRUE(ui_test::ShowAndActivate(&window));

    Open(button);
    // With the heading out, each item moves up by one: "Number" goes from 3 to 2 and the count
    // from 4 to 3.
    EXPECT_EQ(button->GetValue(), 2);
    EXPECT_EQ(button->CountItems(), 3);
    EXPECT_EQ(button->GetItemText(1), "Name");
    // Index 1 of the shortened list is "Number". Once the heading is back it is item 3 again,
    // which is the value it had before opening.
    ui_test::ChooseComboItem(button, 1); // "Number" again
    EXPECT_EQ(button->GetValue(), 3);
    EXPECT_EQ(button->CountItems(), 4);
    EXPECT_EQ(button->GetItemText(1), "Sort Jobs By");
    EXPECT_EQ(button->currentIndex(), 2);
    // Only the final value is heard. The shift from 3 to 2 and back while the menu was open must
    // not reach the listener.
    EXPECT_EQ(listener.Heard(), (std::vector<Heard>{{1319, 3}}));
    EXPECT_TRUE(button->IsBroadcasting());

    Open(button);
    // Index 2 is item 3 of the shortened list and item 4 with the heading back. Although the value
    // changes, this mode reports it once, not twice as the plain popup does.
    ui_test::ChooseComboItem(button, 2); // "Date"
    EXPECT_EQ(button->GetValue(), 4);
    EXPECT_EQ(listener.Heard(), (std::vector<Heard>{{1319, 3}, {1319, 4}}));

    // Closed without a choice: the heading is back all the same, and the one
    // broadcast is made.
    Open(button);
    button->hidePopup();
    QApplication::processEvents();
    EXPECT_EQ(button->GetItemText(1), "Sort Jobs By");
    EXPECT_EQ(button->GetValue(), 4);
    EXPECT_EQ(listener.Heard().size(), 3u);

    // Not broadcasting: silent, and still not broadcasting afterwards.
    button->StopBroadcasting();
    Open(button);
    // Index 0 is "Name" while the heading is out, hence the value 2 afterwards.
    ui_test::ChooseComboItem(button, 0);
    EXPECT_EQ(button->GetValue(), 2);
    EXPECT_EQ(listener.Heard().size(), 3u);
    EXPECT_FALSE(button->IsBroadcasting());
}

// Jobs 0 to 4; jobs 1 and 3 share a page geometry, every other job has one of
// its own.
struct FakeJobs {
    // Keeps every question in order, so a test can check which pairs were compared and also that
    // none were.
    std::vector<std::pair<int, int>> asked;
    bool SamePageGeometry(int a, int b)
    {
        asked.push_back({a, b});
        // Jobs 1 and 3 fall into group 1; jobs 0, 2 and 4 get 10, 12 and 14, which match nothing
        // but themselves.
        auto group = [](int job) { return job == 1 || job == 3 ? 1 : 10 + job; };
        return group(a) == group(b);
    }
};

TEST_F(Popups, ControlRestrictsTheJobsToTheCurrentGeometryWhileOpen)
{
    FakeJobs jobs;
    CJobGeometryOf<FakeJobs> geometry(&jobs);
    auto* popup = Make<CPopupButton>({"Job 0", "Job 1", "Job 2", "Job 3", "Job 4"}, 2);
    popup->SetJobGeometry(&geometry);
    popup->EnableItem(5, false); // re-enabled afterwards whatever it was
    ASSERT_TRUE(ui_test::ShowAndActivate(&window));
    auto enabled = [popup] {
        std::set<int> items;
        for (int i = 1; i <= popup->CountItems(); ++i)
            if (popup->IsItemEnabled(i))
                items.insert(i);
        return items;
    };

    Open(popup, true);
    // Item n stands for job n - 1. The value 2 makes job 1 current, and its geometry is shared
    // only by job 3, so items 2 and 4 stay enabled.
    EXPECT_EQ(enabled(), (std::set<int>{2, 4}));
    // The current job comes first in each pair, and the jobs are asked about in menu order, the
    // current one included.
    std::vector<std::pair<int, int>> asked{{1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}};
    EXPECT_EQ(jobs.asked, asked);
    ui_test::ChooseComboItem(popup, 3);
    EXPECT_EQ(popup->GetValue(), 4);
    // Item 5 was disabled before the menu opened and comes back enabled: closing enables all items
    // and does not restore their earlier state.
    EXPECT_EQ(enabled(), (std::set<int>{1, 2, 3, 4, 5}));

    // Without Control, or with no current job, or no job list: nothing disabled.
    jobs.asked.clear();
    // From here on no comparison may be made, neither without Control nor with value 0; the
    // emptiness of this list is checked after both.
    Open(popup);
    EXPECT_EQ(enabled().size(), 5u);
    popup->hidePopup();
    QApplication::processEvents();
    {
        fw::StopBroadcastingScope quiet(*popup);
        // The value 0 means that no item is chosen, so there is no job to compare the others with.
        popup->SetValue(0);
    }
    Open(popup, true);
    EXPECT_EQ(enabled().size(), 5u);
    popup->hidePopup();
    QApplication::processEvents();
    EXPECT_TRUE(jobs.asked.empty());
    popup->SetJobGeometry(nullptr);
    // Makes job 1 current again, so that the missing geometry alone explains why nothing is
    // disabled.
    popup->SetValue(2);
    Open(popup, true);
    EXPECT_EQ(enabled().size(), 5u);
    popup->hidePopup();
    QApplication::processEvents();
}

TEST_F(Popups, TheJobManagerAnswersTheRestriction)
{
    // Jobs 0 and 2 share the first page's geometry; job 1's first page is wider.
    CTestJobManager manager;
    manager.InsertJob(0, qvtest::MakeJob(1, "A", kScanPathInput, {qvtest::MakePage(1, 1)}));
    manager.InsertJob(1, qvtest::MakeJob(2, "B", kScanPathInput, {qvtest::MakePage(1, 1, 300, 200)}));
    // The second page has a size of its own, yet this job must still match job 0: only the first
    // pages count.
    manager.InsertJob(2, qvtest::MakeJob(3, "C", kScanPathInput, {qvtest::MakePage(1, 1), qvtest::MakePage(2, 1, 9, 9)}));
    auto* popup = Make<CPopupButton>({"A", "B", "C"}, 3);
    popup->SetJobManager(&manager);
    ASSERT_TRUE(ui_test::ShowAndActivate(&window));
    // The value 3 makes job 2 the current one, so item 2 is the only one to be disabled.
    Open(popup, true);
    EXPECT_TRUE(popup->IsItemEnabled(1));
    EXPECT_FALSE(popup->IsItemEnabled(2));
    EXPECT_TRUE(popup->IsItemEnabled(3));
    popup->hidePopup();
    QApplication::processEvents();
    EXPECT_TRUE(popup->IsItemEnabled(2));
    // The popup belongs to the fixture's window and outlives the local manager, so the link is cut
    // before the manager goes. This also clears the job geometry.
    popup->SetJobManager(nullptr);
    EXPECT_EQ(popup->GetJobGeometry(), nullptr);
}

// An icon family of 32 x 32: black in its top-left 4 x 4, white from 21 on
// (where the swatch cuts it off), transparent elsewhere.
QImage StyleIcon()
{
    QImage icon(32, 32, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.fillRect(0, 0, 4, 4, Qt::black);
    p.fillRect(21, 21, 11, 11, Qt::white);
    return icon;
}

TEST(PageBevelButton, TheSwatchIsBuiltOnlyForAStyleAndOnlyOnAChange)
{
    fw::RegisterGraphic(fw::kGraphicIconFamily, 611, StyleIcon());
    CPageBevelButton button(fw::MakePaneInfo(130), 1130, fw::BevelBehavior::Push);
    EXPECT_EQ(button.GetSwatchStyle(), -1);
    button.SetSwatchColor({0xFFFF, 0xF000, 0xC000});
    // A colour alone builds nothing; the picture appears only once a style is set, and it then
    // uses the colour given earlier.
    EXPECT_EQ(button.GetContentKind(), fw::BevelContent::None); // style -1: no picture
    EXPECT_TRUE(button.GetContentPicture().isNull());

    button.SetSwatchStyle(611);
    QImage swatch = button.GetContentPicture();
    ASSERT_EQ(swatch.size(), QSize(21, 21));
    EXPECT_EQ(button.GetContentKind(), fw::BevelContent::Picture);
    EXPECT_EQ(swatch.pixelColor(1, 1), QColor(Qt::black));
    EXPECT_EQ(swatch.pixelColor(10, 10).rgb(), QColor::fromRgba64(0xFFFF, 0xF000, 0xC000).rgb());
    // The last pixel of the 21 by 21 swatch. The icon's white begins at 21, so it would show here
    // if the icon were scaled down and not cut off.
    EXPECT_EQ(swatch.pixelColor(20, 20).rgb(), QColor::fromRgba64(0xFFFF, 0xF000, 0xC000).rgb());

    // An image's cache key changes when its contents are replaced or altered. An equal key after
    // the same style and colour are set again shows that the picture was not rebuilt.
    qint64 built = button.GetContentPicture().cacheKey();
    button.SetSwatchStyle(611);
    button.SetSwatchColor({0xFFFF, 0xF000, 0xC000});
    EXPECT_EQ(button.GetContentPicture().cacheKey(), built);
    button.SetSwatchColor({0, 0, 0xFFFF});
    EXPECT_NE(button.GetContentPicture().cacheKey(), built);
    EXPECT_EQ(button.GetContentPicture().pixelColor(10, 10), QColor(Qt::blue));
}

// The separator counts as item 3, so "Cream" is 4 and "Grey" is 5. With subItems 0, item 2 still
// gets a submenu, but an empty one.
std::unique_ptr<fw::Menu> PaperMenu(int subItems)
{
    auto menu = std::make_unique<fw::Menu>();
    for (char const* item : {"White", "Subsets", "-", "Cream", "Grey"})
        menu->AppendItem(item);
    auto sub = std::make_unique<fw::Menu>();
    for (int i = 1; i <= subItems; ++i)
        sub->AppendItem("Subset " + std::to_string(i));
    // The menu takes over the submenu, so tests reach it through GetSubmenu.
    menu->SetSubmenu(2, std::move(sub));
    return menu;
}

TEST(PageBevelButton, SubmenuMarksForZeroMinusOneAndOne)
{
    CPageBevelButton button(fw::MakePaneInfo(130), 1130, fw::BevelBehavior::Push, PaperMenu(3));
    fw::Menu* menu = button.GetMenu();
    fw::Menu* sub = menu->GetSubmenu(2);
    ASSERT_NE(sub, nullptr);
    // Puts a check mark on everything before each call, so that whatever is missing afterwards was
    // cleared by that call.
    auto markAll = [&] {
        for (int i = 1; i <= 5; ++i)
            menu->SetItemMark(i, fw::kCheckMark);
        for (int i = 1; i <= 3; ++i)
            sub->SetItemMark(i, fw::kCheckMark);
    };
    // Writes one character per item, "x" for any mark at all. The check mark and the diamond look
    // alike here, which is why the diamond is tested separately.
    auto marks = [](fw::Menu* m) {
        std::string s;
        for (int i = 1; i <= m->CountItems(); ++i)
            s += m->GetItemMark(i) != fw::kNoMark ? 'x' : '.';
        return s;
    };

    markAll();
    button.SetSubmenuMarks(1);
    // Items 1, 4 and 5 lose their marks, while item 2, which carries the submenu, and the
    // separator at 3 are left as they were.
    EXPECT_EQ(marks(menu), ".xx..");
    EXPECT_EQ(marks(sub), "x..");
    EXPECT_EQ(sub->GetItemMark(1), fw::kDiamondMark);
    EXPECT_TRUE(button.IsSubmenuMarked());

    markAll();
    // The flag is still set from the call with 1 before it, and 0 leaves it so. Submenu items 2
    // and 3 are cleared as they were then.
    button.SetSubmenuMarks(0); // keeps submenu item 1 and the flag
    EXPECT_EQ(marks(menu), ".xx..");
    EXPECT_EQ(marks(sub), "x..");
    EXPECT_TRUE(button.IsSubmenuMarked());

    markAll();
    button.SetSubmenuMarks(-1);
    EXPECT_EQ(marks(menu), ".xx..");
    EXPECT_EQ(marks(sub), "...");
    EXPECT_FALSE(button.IsSubmenuMarked());
}

TEST(PageBevelButton, SubmenuItemStateRule)
{
    constexpr char32_t x = fw::kCheckMark;
    // The cases fit this order of tests: items 2 and 3 are true; an empty submenu gives false; a
    // mark in the menu gives false; a mark in the submenu gives true, except for item 1 while the
    // submenu is marked; with no mark at all the result is the marked flag. So {1, 3, 0, x, true}
    // is false and {1, 3, 0, 0, true} is true.
    struct SCase {
        int n;
        int subItems;
        char32_t menuMark;
        char32_t subMark;
        bool marked;
        bool state;
    } const cases[] = {
        {2, 0, 0, 0, false, true},  {3, 0, 0, 0, true, true},   // 2 and 3, even without submenu items
        {1, 0, 0, 0, false, false}, {4, 0, 0, x, true, false},  // an empty submenu
        {1, 3, x, 0, true, false},  {4, 3, x, x, false, false}, // marked in the menu
        {4, 3, 0, x, false, true},                              // marked in the submenu
        {1, 3, 0, x, false, true},  {1, 3, 0, x, true, false},  {1, 3, 0, 0, true, true},
        {1, 3, 0, 0, false, false}, {5, 3, 0, 0, true, true},
    };
    for (SCase const& c : cases)
        EXPECT_EQ(SubmenuItemState(c.n, c.subItems, c.menuMark, c.subMark, c.marked), c.state)
            << c.n << " " << c.subItems << " " << uint32_t(c.menuMark) << " " << uint32_t(c.subMark) << " "
            << c.marked;

    // The button reads the marks of its menus.
    CPageBevelButton empty(fw::MakePaneInfo(130), 1130, fw::BevelBehavior::Push, PaperMenu(0));
    EXPECT_TRUE(empty.SubmenuItemState(2));
    EXPECT_TRUE(empty.SubmenuItemState(3));
    EXPECT_FALSE(empty.SubmenuItemState(1));
    CPageBevelButton full(fw::MakePaneInfo(130), 1130, fw::BevelBehavior::Push, PaperMenu(4));
    full.SetSubmenuMarks(1);
    EXPECT_FALSE(full.SubmenuItemState(1)); // submenu item 1 is checked and the submenu marked
    // Item 4 has no mark in either menu, so the flag set by SetSubmenuMarks(1) decides.
    EXPECT_TRUE(full.SubmenuItemState(4));
    full.GetMenu()->GetSubmenu(2)->SetItemMark(4, x);
    EXPECT_TRUE(full.SubmenuItemState(4));
    // A mark in the menu outweighs the one in the submenu, so the same item turns from true to
    // false.
    full.GetMenu()->SetItemMark(4, x);
    EXPECT_FALSE(full.SubmenuItemState(4));
}

TEST(PageBevelButton, AChoiceInTheSubmenuIsReportedByItsNumber)
{
    fw::View window;
    window.resize(120, 80);
    auto* button = new CPageBevelButton(fw::MakePaneInfo(130), 1130, fw::BevelBehavior::Push, PaperMenu(3), 1, &window);
    button->setGeometry(10, 10, 40, 40);
    RecordingListener listener;
    button->AddListener(&listener);
    ASSERT_TRUE(ui_test::ShowAndActivate(&window));
    ui_test::Click(button, QPoint(10, 10));
    QMenu* menu = button->GetMenu()->GetQMenu();
    ASSERT_TRUE(menu->isVisible());
    ui_test::ChooseMenuAction(menu, button->GetMenu()->ActionOfItem(2)); // opens the submenu
    QMenu* sub = button->GetMenu()->GetSubmenu(2)->GetQMenu();
    ASSERT_TRUE(sub->isVisible());
    ui_test::ChooseMenuAction(sub, button->GetMenu()->GetSubmenu(2)->ActionOfItem(3));
    // The broadcast carries the button's own command and the submenu's item number 3, not the
    // number 2 of the item that opens the submenu.
    EXPECT_EQ(listener.Heard(), (std::vector<Heard>{{1130, 3}}));
    EXPECT_EQ(button->GetClassID(), fw::FourCharCode("PBVB"));
}

} // namespace

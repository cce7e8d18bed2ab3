// Menu texts and marks, items with commands, and the menu bar's command
// status and keys.
#include "platform/ui/MenuBar.h"
#include "platform/ui/TextTraits.h"
#include "platform/ui/View.h"
#include "uisupport/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>

#include <memory>

namespace {

// Builds small menus from text and command pairs and checks both what the framework menu stores
// and what the QAction and QMenu behind it show. The MenuItems tests work on a lone menu. The
// MenuBarTest ones share a fixture with three installed menus and a recording commander at the top
// of the chain. There a test tells the commander which commands to obey, lets the menus update,
// and then reads the items or types a key. Items keep their last state until an update runs, so a
// change of the commander shows only after one.
std::unique_ptr<fw::Menu> MenuOf(int id, std::vector<std::pair<std::string, fw::CommandT>> const& items)
{
    auto m = std::make_unique<fw::Menu>();
    m->SetMenuID(id);
    for (auto const& [text, command] : items) {
        m->AppendItem(text);
        // Items count from one and AppendItem puts the new one last, so the count right after the
        // append is the new item's number.
        m->SetItemCommand(m->CountItems(), command);
    }
    return m;
}

TEST(MenuItems, TextsAreLiteral)
{
    fw::Menu menu;
    // The last text already holds a doubled ampersand. GetItemText must give "&&x&" back, while
    // the action holds "&&&&x&&", which the replacement below folds to the original.
    for (std::string text : {"R&D", "a;b(c", "<New...>", "&&x&"}) {
        SCOPED_TRACE(text);
        menu.AppendItem(text);
        int item = menu.CountItems();
        EXPECT_EQ(menu.GetItemText(item), text);
        // Qt shows an ampersand written twice as one, so no mnemonic is made.
        EXPECT_EQ(menu.ActionOfItem(item)->text().replace(QStringLiteral("&&"), QStringLiteral("&")).toStdString(),
                  text);
        menu.SetItemText(item, text + "!");
        EXPECT_EQ(menu.GetItemText(item), text + "!");
    }
    // Insertion and SetItemText must escape the ampersand just as appending does.
    menu.InsertItem(1, "P&L");
    EXPECT_EQ(menu.GetItemText(1), "P&L");
    EXPECT_EQ(menu.ActionOfItem(1)->text(), QStringLiteral("P&&L"));
}

TEST(MenuItems, CheckAndDiamondMarksAreDrawnApart)
{
    EXPECT_EQ(fw::kCheckMark, 18u);
    EXPECT_EQ(fw::kDiamondMark, 19u);
    // Each call builds a new menu with the same single item, so the mark is the only thing that
    // can make two pictures differ. popup returns at once, where exec would wait for a choice.
    auto picture = [](char32_t mark) {
        fw::Menu menu;
        menu.AppendItem("Item");
        menu.SetItemMark(1, mark);
        EXPECT_EQ(menu.GetItemMark(1), mark);
        menu.GetQMenu()->popup(QPoint(0, 0));
        QImage image = ui_test::Grab(menu.GetQMenu());
        menu.GetQMenu()->hide();
        return image;
    };
    QImage none = picture(fw::kNoMark);
    QImage check = picture(fw::kCheckMark);
    QImage diamond = picture(fw::kDiamondMark);
    EXPECT_NE(check, diamond);
    // Comparing with the unmarked picture catches a mark that is stored but never drawn.
    EXPECT_NE(check, none);
    EXPECT_NE(diamond, none);
}

TEST(MenuItems, InsertAfterAndRemoveKeepPlacesAndCommands)
{
    auto menu = MenuOf(129, {{"Open", 3}, {"Users", 29200}, {"Quit", 10}});
    // The last argument is the item to insert after: 2 makes Logout item 3 and moves Quit to 4,
    // and 0 puts the new item first.
    menu->InsertCommand("Logout", 113115, 2); // after Users
    ASSERT_EQ(menu->CountItems(), 4);
    EXPECT_EQ(menu->GetItemText(3), "Logout");
    EXPECT_EQ(menu->GetItemCommand(3), 113115);
    EXPECT_EQ(menu->GetItemCommand(4), 10);
    EXPECT_EQ(menu->IndexOfCommand(113115), 3);
    menu->InsertCommand("First", 7, 0);
    EXPECT_EQ(menu->GetItemCommand(1), 7);
    // Five items stand here, so the new one becomes number 6 and the command now sits at both 4
    // and 6.
    menu->InsertCommand("Logout", 113115, 99); // past the end: last
    EXPECT_EQ(menu->GetItemCommand(6), 113115);

    menu->RemoveCommand(113115); // every item of the command
    menu->RemoveCommand(7);
    ASSERT_EQ(menu->CountItems(), 3);
    std::vector<std::pair<std::string, fw::CommandT>> left;
    for (int i = 1; i <= 3; ++i)
        left.emplace_back(menu->GetItemText(i), menu->GetItemCommand(i));
    EXPECT_EQ(left, (std::vector<std::pair<std::string, fw::CommandT>>{{"Open", 3}, {"Users", 29200}, {"Quit", 10}}));
    // Zero means not found, which cannot be mistaken for an item because numbers start at one.
    EXPECT_EQ(menu->IndexOfCommand(113115), 0);
}

TEST(MenuItems, StyleBitsReachTheFont)
{
    fw::Menu menu;
    menu.AppendItem("a");
    // Italic is left out on purpose, to show that a bit not given does not reach the font.
    menu.SetItemStyle(1, fw::kStyleBold | fw::kStyleUnderline);
    QFont f = menu.ActionOfItem(1)->font();
    EXPECT_TRUE(f.bold());
    EXPECT_FALSE(f.italic());
    EXPECT_TRUE(f.underline());
    EXPECT_EQ(menu.GetItemStyle(1), fw::kStyleBold | fw::kStyleUnderline);
}

class MenuBarTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_Main.resize(300, 200);
        m_Bar.GetQMenuBar()->setParent(&m_Main);
        m_Bar.GetQMenuBar()->setGeometry(0, 0, 300, 24);
        m_Bar.InstallMenu(MenuOf(128, {{"About", 0}}));
        m_Bar.InstallMenu(MenuOf(130, {{"Open", 3}, {"Marked", 201}, {"Other", 0}}));
        // The second argument names the menu to stand before, so the bar's order is 128, 129, 130
        // although 129 came last.
        m_Bar.InstallMenu(MenuOf(129, {{"Copy", 13}}), 130); // before 130
        fw::Commander::SetTopCommander(&m_App);
    }
    // The window is declared before the bar because members are destroyed in reverse. The bar goes
    // first, while the window that is the Qt parent of its QMenuBar still exists; the other way
    // round the window would delete that child itself.
    fw::Window m_Main{fw::MakePaneInfo(1)};
    fw::MenuBar m_Bar;
    ui_test::RecordingCommander m_App{"app"};
};

// Marks 201 with the diamond when asked.
class MarkingCommander : public ui_test::RecordingCommander {
public:
    using RecordingCommander::RecordingCommander;
    void FindCommandStatus(fw::CommandT command, fw::CommandStatus& status) override
    {
        // The base answers first, so its word on enabling stands and only the mark is added.
        RecordingCommander::FindCommandStatus(command, status);
        if (command == 201) {
            status.usesMark = true;
            status.mark = fw::kDiamondMark;
        }
    }
};

TEST_F(MenuBarTest, MenusByNumberAndMadeUpCommands)
{
    EXPECT_EQ(m_Bar.MenuIDs(), (std::vector<int>{128, 129, 130}));
    fw::Menu* apple = m_Bar.FetchMenu(128);
    ASSERT_NE(apple, nullptr);
    // An item without a command gets a negative one made from -(menu number * 65536 + item
    // number). Item 0 of menu 128 gives -(128 * 65536) = -8388608, and item 1 gives one less.
    EXPECT_EQ(fw::MenuBar::CommandOfItem(*apple, 0), -8388608);
    EXPECT_EQ(fw::MenuBar::CommandOfItem(*apple, 1), -(128 * 65536 + 1));
    EXPECT_EQ(fw::MenuBar::CommandOfItem(*m_Bar.FetchMenu(130), 1), 3);
    // MenuOf sets no keys; the shortcut follows from the item's command, 3 for Open and 13 for
    // Copy.
    EXPECT_EQ(m_Bar.FetchMenu(130)->ActionOfItem(1)->shortcut(), QKeySequence(QKeySequence::Open));
    EXPECT_EQ(m_Bar.FetchMenu(129)->ActionOfItem(1)->shortcut(), QKeySequence(QKeySequence::Copy));
    auto sub = MenuOf(131, {{"Deep", 0}});
    // The submenu is attached after its parent was installed, and must still be found through the
    // bar.
    m_Bar.FetchMenu(130)->SetSubmenu(3, std::move(sub));
    fw::Menu* deep = m_Bar.FetchMenu(131); // submenus by number too
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(deep->GetItemText(1), "Deep");
    EXPECT_EQ(fw::MenuBar::CommandOfItem(*deep, 1), -(131 * 65536 + 1));
    EXPECT_NE(m_Bar.RemoveMenu(129), nullptr);
    EXPECT_EQ(m_Bar.FetchMenu(129), nullptr);
    EXPECT_EQ(m_Bar.MenuIDs(), (std::vector<int>{128, 130}));
}

TEST_F(MenuBarTest, TheStatusComesFromTheCommanderChainWhenAMenuOpens)
{
    MarkingCommander app("marking");
    // Takes the place of the fixture's commander, so that the diamond can reach item 2.
    fw::Commander::SetTopCommander(&app);
    app.Obey(3, true);
    app.Obey(201, true);
    fw::Menu* file = m_Bar.FetchMenu(130);
    // QMenu emits this signal just before it opens; emitting it by hand runs the update without
    // showing a menu.
    emit file->GetQMenu()->aboutToShow();
    EXPECT_TRUE(file->IsItemEnabled(1));
    EXPECT_TRUE(file->IsItemEnabled(2));
    EXPECT_EQ(file->GetItemMark(2), fw::kDiamondMark);
    EXPECT_FALSE(file->IsItemEnabled(3)); // nobody obeys its made-up command

    app.Obey(3, false);
    // Invalidating only asks for an update. Item 1 therefore still reads as enabled on the next
    // line, and changes once events are processed.
    m_Bar.InvalidateMenus(); // at the next idle pass
    EXPECT_TRUE(file->IsItemEnabled(1));
    QCoreApplication::processEvents();
    EXPECT_FALSE(file->IsItemEnabled(1));
}

TEST_F(MenuBarTest, KeysWorkFromAFloatingWindowAndOnlyWhenEnabled)
{
    m_App.Obey(3, true);
    m_Bar.UpdateMenus();
    ASSERT_TRUE(ui_test::ShowAndActivate(&m_Main));
    fw::Window palette(fw::MakePaneInfo(2), &m_App);
    palette.setWindowFlags(Qt::Tool);
    palette.resize(100, 100);
    ASSERT_TRUE(ui_test::ShowAndActivate(&palette));

    // The bar belongs to the main window while the key goes to the palette, so the key has to find
    // its way across windows.
    ui_test::TypeKey(&palette, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(m_App.Obeyed(), (std::vector<fw::CommandT>{3}));

    // Disabled since the menus were last updated: the key asks again.
    m_App.Obey(3, false);
    // The item still shows its old state, so the refusal of the next key can only come from a
    // fresh question to the commander.
    ASSERT_TRUE(m_Bar.FetchMenu(130)->IsItemEnabled(1));
    ui_test::TypeKey(&palette, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(m_App.Obeyed(), (std::vector<fw::CommandT>{3}));
}

} // namespace

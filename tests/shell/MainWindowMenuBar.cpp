// The main window's menu bar as the operator sees it: across the window's top
// above the tool strip, the layout's frames moved down below it, every menu
// of the table with its items' commands, states, marks and keys.
#include "platform/ui/Layout.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuBar.h"
#include "shell/AppMenus.h"
#include "shell/MainWindow.h"
#include "shell/ShellAppFixture.h"

#include <gtest/gtest.h>

#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

#include <map>
#include <memory>

namespace {

class MainWindowMenuBar : public shell_test::AppFixture {};

TEST_F(MainWindowMenuBar, TheBarLiesAcrossTheTopAndTheFramesBelowIt)
{
    CMainWindow* main = UI().MainWindow();
    ASSERT_NE(main, nullptr);
    ASSERT_NE(UI().MenuBar(), nullptr);
    QMenuBar* bar = UI().MenuBar()->GetQMenuBar();
    ASSERT_EQ(bar->parentWidget(), main) << "the bar is in no window";
    EXPECT_FALSE(bar->isHidden());
    int const h = main->MenuBarHeight();
    ASSERT_GT(h, 10);
    EXPECT_EQ(bar->geometry(), QRect(0, 0, main->width(), h));

    // The same layout without a bar: each frame moved down by the bar's
    // height, none resized, and the window taller by it.
    std::unique_ptr<fw::Window> plain(fw::MakeWindow(CMainWindow::kLayoutID, nullptr));
    ASSERT_NE(plain, nullptr) << fw::LastLayoutError();
    EXPECT_EQ(main->size(), plain->size() + QSize(0, h));
    for (fw::PaneIDT id : {100, 200, 300, 400}) {
        SCOPED_TRACE(id);
        QRect const shown = fw::FindPaneByID(main, id)->Frame();
        QRect const laid = fw::FindPaneByID(plain.get(), id)->Frame();
        EXPECT_EQ(shown, laid.translated(0, h));
        EXPECT_GE(shown.top(), bar->geometry().bottom() + 1);
    }

    // The bar follows the window's width.
    ASSERT_TRUE(ui_test::ShowAndActivate(main));
    main->resize(main->width() + 120, main->height());
    EXPECT_EQ(bar->width(), main->width());
}

TEST_F(MainWindowMenuBar, EveryMenuOfTheTableIsInTheBarWithItsCommandsAndKeys)
{
    fw::MenuBar* bar = UI().MenuBar();
    ASSERT_NE(bar, nullptr);
    QList<QAction*> const titles = bar->GetQMenuBar()->actions();
    std::vector<SMenuEntry> const& table = ApplicationMenus();
    ASSERT_GE(titles.size(), qsizetype(table.size()));
    for (size_t m = 0; m < table.size(); ++m) {
        SMenuEntry const& entry = table[m];
        SCOPED_TRACE(entry.title);
        fw::Menu* menu = bar->FetchMenu(entry.menuID);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(titles[qsizetype(m)]->menu(), menu->GetQMenu()) << "out of the table's order";
        EXPECT_EQ(menu->GetQMenu()->title().toStdString(), entry.title);
        ASSERT_EQ(menu->CountItems(), int(entry.items.size()));
        for (size_t i = 0; i < entry.items.size(); ++i) {
            SMenuItemEntry const& item = entry.items[i];
            SCOPED_TRACE(item.text);
            int const n = int(i) + 1;
            EXPECT_EQ(menu->GetItemCommand(n), item.command);
            if (!item.keys.empty()) {
                EXPECT_EQ(menu->ActionOfItem(n)->shortcut(),
                          QKeySequence::fromString(QString::fromStdString(item.keys)));
            }
        }
    }
}

TEST_F(MainWindowMenuBar, ItemsShowTheirCommandsStatusWhenAMenuOpens)
{
    fw::MenuBar* bar = UI().MenuBar();
    ASSERT_NE(bar, nullptr);
    // Nothing on view, the command states as the core left them after Init.
    int menuID = 0, item = 0;
    struct SCase {
        fw::CommandT command;
        bool enabled;
    } const cases[] = {
        {1, true},      // About: the application's own
        {10, true},     // Quit
        {32523, true},  // the separations window, always there
        {11321, false}, // Actual Pixels: no page on view
        {11325, false}, // Rotate Left
    };
    bar->UpdateMenus();
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.command);
        ASSERT_TRUE(FindMenuCommand(*bar, c.command, &menuID, &item));
        EXPECT_EQ(bar->FetchMenu(menuID)->IsItemEnabled(item), c.enabled);
    }
    // The separations item carries the window's visibility as its mark.
    ASSERT_TRUE(FindMenuCommand(*bar, 32523, &menuID, &item));
    EXPECT_EQ(bar->FetchMenu(menuID)->GetItemMark(item), fw::kNoMark);
}

} // namespace

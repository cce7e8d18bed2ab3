// Menus with numbered items: text, enabling, marks and submenus, and finding
// the item of a chosen action at any depth.
#include "platform/ui/Menu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

namespace {

// Exercises the numbering of items in a single menu and the tree of submenus below it. Items are
// known by their place, so inserting or deleting one renumbers those after it, while text, mark
// and submenu travel with their item. Submenus are handed over by unique pointer and are reached
// afterwards through their item or by searching for a QAction.
TEST(Menus, ItemsAreNumberedFromOneAndKeepTheirMarks)
{
    fw::Menu menu;
    for (char const* item : {"A", "B", "C"})
        menu.AppendItem(item);
    menu.InsertItem(2, "X"); // before B
    menu.InsertItem(9, "Z"); // past the end: appended
    ASSERT_EQ(menu.CountItems(), 5);
    std::string texts;
    for (int i = 1; i <= 5; ++i)
        texts += menu.GetItemText(i);
    EXPECT_EQ(texts, "AXBCZ");
    // 0 and 6 lie just outside the five items: reading them gives an empty text, and below a
    // disabled state, not a failure.
    EXPECT_EQ(menu.GetItemText(0), "");
    EXPECT_EQ(menu.GetItemText(6), "");

    menu.EnableItem(3, false);
    EXPECT_FALSE(menu.IsItemEnabled(3));
    EXPECT_TRUE(menu.IsItemEnabled(4));
    EXPECT_FALSE(menu.IsItemEnabled(6));

    menu.SetItemMark(2, fw::kCheckMark);
    menu.SetItemMark(4, U'\u2022');
    EXPECT_EQ(menu.GetItemMark(2), fw::kCheckMark);
    EXPECT_EQ(menu.GetItemMark(4), U'\u2022');
    EXPECT_EQ(menu.GetItemMark(1), fw::kNoMark);
    // The check mark is mirrored in the action's checked state, so clearing the mark has to clear
    // both.
    EXPECT_TRUE(menu.ActionOfItem(2)->isChecked());
    menu.SetItemMark(2, fw::kNoMark);
    EXPECT_FALSE(menu.ActionOfItem(2)->isChecked());

    menu.DeleteItem(1);
    EXPECT_EQ(menu.GetItemText(1), "X");
    EXPECT_EQ(menu.GetItemMark(3), U'\u2022'); // "C" moved up with its mark
}

TEST(Menus, SubmenusBelongToTheirItemAndActionsAreFoundAtAnyDepth)
{
    fw::Menu menu;
    for (char const* item : {"White", "Subsets", "Cream"})
        menu.AppendItem(item);
    auto sub = std::make_unique<fw::Menu>();
    sub->AppendItem("All");
    sub->AppendItem("Boards");
    auto deeper = std::make_unique<fw::Menu>();
    deeper->AppendItem("Grey board");
    // The deeper menu is attached before its parent is moved away, since the local pointer is
    // empty after the move.
    sub->SetSubmenu(2, std::move(deeper));
    menu.SetSubmenu(2, std::move(sub));

    fw::Menu* subsets = menu.GetSubmenu(2);
    ASSERT_NE(subsets, nullptr);
    EXPECT_EQ(menu.GetSubmenu(1), nullptr);
    EXPECT_EQ(menu.ActionOfItem(2)->menu<QMenu*>(), subsets->GetQMenu());

    int item = 0;
    EXPECT_EQ(menu.FindAction(menu.ActionOfItem(3), &item), &menu);
    EXPECT_EQ(item, 3);
    // The answer is the menu that directly holds the action, and the number counts within that
    // menu, not from the top one.
    EXPECT_EQ(menu.FindAction(subsets->ActionOfItem(1), &item), subsets);
    EXPECT_EQ(item, 1);
    fw::Menu* grey = subsets->GetSubmenu(2);
    EXPECT_EQ(menu.FindAction(grey->ActionOfItem(1), &item), grey);
    EXPECT_EQ(item, 1);
    QAction stranger("elsewhere");
    EXPECT_EQ(menu.FindAction(&stranger, &item), nullptr);

    // Deleting the item takes its submenu with it.
    menu.DeleteItem(2);
    // Cream moves up from 3 to 2 and must not inherit the submenu that stood there.
    EXPECT_EQ(menu.CountItems(), 2);
    EXPECT_EQ(menu.GetSubmenu(2), nullptr);
}

} // namespace

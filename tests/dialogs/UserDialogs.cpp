// The users' dialogs: the delete button's rule, deleting several users, the
// built-in administrator, passwords (masked, kept, refused, compared
// exactly, stored only as a hash), a user whose site is gone, and the site
// manager opened as the user dialog's child.
#include "dialogs/SiteDialogs.h"
#include "dialogs/UserDialogs.h"

#include "AccessDialogFixture.h"

#include "platform/ui/EditText.h"
#include "platform/ui/StdControls.h"
#include "support/FileFaults.h"

#include <QLineEdit>

#include <cstring>

namespace {

// Row 1 of the table is the built-in administrator, users.GetUser(0), and row n is GetUser(n - 1).
// Tests open a dialog by its row, fill the panes by number and press OK; whether the dialog is
// still open afterwards tells a refusal from an accepted entry.
class UserDialogsTest : public CAccessDialogFixture {
protected:
    CUserManagerDialog* OpenManager()
    {
        auto* dialog = Open<CUserManagerDialog>(CUserManagerDialog::kLayoutID);
        dialog->SetManagers(&users, &sites, 0, &inputs);
        return dialog;
    }
    // Clears the old selection first, so an empty list of rows leaves nothing selected.
    static void SelectRows(CUserManagerDialog* dialog, std::vector<int> const& rows)
    {
        dialog->Table()->UnselectAllCells();
        for (int r : rows)
            dialog->Table()->SelectCell({r, 1});
    }
    static bool DeleteEnabled(CUserManagerDialog* dialog)
    {
        return fw::FindPaneByID(dialog, 5)->Widget()->isEnabled();
    }
    // The user dialog of the user in that row (0: a new user).
    static CUserDialog* OpenUser(CUserManagerDialog* dialog, int row)
    {
        if (row == 0) {
            dialog->ListenToMessage(msg_NewUser, nullptr);
        } else {
            SelectRows(dialog, {row});
            dialog->ListenToMessage(msg_EditUser, nullptr);
        }
        return dialog->OpenUserDialog();
    }
    static fw::EditText* Field(CUserDialog* dialog, fw::PaneIDT id) { return fw::FindPaneByID<fw::EditText>(dialog, id); }
    // Panes 1 to 3 take the name, the password and its confirmation, and pane 4 the site. The site
    // is an item number that counts from 1, so the default is the first site in the popup.
    static void Fill(CUserDialog* dialog, char const* name, char const* password, char const* confirmation, int site = 1)
    {
        Field(dialog, 1)->SetText(name);
        Field(dialog, 2)->SetText(password);
        Field(dialog, 3)->SetText(confirmation);
        fw::FindPaneByID<fw::PopupMenu>(dialog, 4)->SetValue(site);
    }
    // Checks only that the button could be pressed, since a refused entry keeps the dialog open.
    // OK is button 9 here but button 8 in the site dialog, where 9 cancels.
    static void PressOK(CUserDialog* dialog) { ASSERT_TRUE(dialog->PressButton(9)); }
};

TEST_F(UserDialogsTest, DeleteButtonFollowsTheFirstUserAndTheCurrentUser)
{
    AddUser("Day", "Local Installation");
    AddUser("Night", "Local Installation");
    AddUser("Weekend", "Local Installation");
    // The index counts from 0, so index 2 is Night in row 3.
    users.SetCurrentUserIndex(2); // row 3
    auto* dialog = OpenManager();
    // One row that may not be deleted is enough to disable the button for the whole selection: row
    // 2 alone can go, but not together with row 1 or row 3.
    struct SCase {
        std::vector<int> rows;
        bool enabled;
    } const cases[] = {
        {{}, false}, {{1}, false}, {{1, 2}, false}, {{3}, false}, {{2, 3}, false}, {{2}, true}, {{2, 4}, true},
    };
    for (auto const& c : cases) {
        SelectRows(dialog, c.rows);
        dialog->UpdateButtons();
        EXPECT_EQ(DeleteEnabled(dialog), c.enabled) << testing::PrintToString(c.rows);
    }
}

TEST_F(UserDialogsTest, ThreeSelectedUsersAreDeletedFromTheTop)
{
    for (char const* name : {"A", "B", "C", "D"})
        AddUser(name, "Local Installation");
    auto* dialog = OpenManager();
    // The rows are Administrator, A, B, C and D, so this selects A, B and D. Deleting upwards by
    // unchanged row numbers would go wrong: with A gone, row 3 is C and no longer B.
    SelectRows(dialog, {2, 3, 5});
    // Answers one question only. The second delete below finds no answer waiting, and that counts
    // as Cancel.
    alerts.QueueAnswer(true);
    dialog->ListenToMessage(msg_DeleteUsers, nullptr);
    EXPECT_EQ(alerts.Texts(), std::vector<std::string>{"Are you sure you want to delete these Users?"});
    ASSERT_EQ(users.NumberUsers(), 2);
    EXPECT_STREQ(users.GetUser(0)->GetUserName(), "Administrator");
    EXPECT_STREQ(users.GetUser(1)->GetUserName(), "C");
    int rows = 0, cols = 0;
    dialog->Table()->GetTableSize(rows, cols);
    EXPECT_EQ(rows, 2);

    // Cancel deletes nothing.
    SelectRows(dialog, {2});
    dialog->ListenToMessage(msg_DeleteUsers, nullptr);
    EXPECT_EQ(users.NumberUsers(), 2);
}

TEST_F(UserDialogsTest, PasswordFieldsAreMaskedAndEmptyOnOpening)
{
    // Both users get a password first, so an empty field shows that a stored password is not put
    // into the dialog, not that there is none.
    ASSERT_TRUE(users.GetUser(0)->SetPassword("admin secret"));
    AddUser("Day", "Local Installation", "day secret");
    auto* manager = OpenManager();
    for (int row : {1, 2}) {
        CUserDialog* dialog = OpenUser(manager, row);
        ASSERT_NE(dialog, nullptr);
        for (fw::PaneIDT id : {2, 3}) {
            EXPECT_EQ(Field(dialog, id)->echoMode(), QLineEdit::Password) << row;
            EXPECT_EQ(Field(dialog, id)->GetText(), "") << row;
        }
        // Closes this dialog before the next row is opened.
        manager->ObeyCommand(msg_UserCancel, nullptr);
    }
}

TEST_F(UserDialogsTest, TheBuiltInAdministratorChangesOnlyItsPassword)
{
    auto* manager = OpenManager();
    CUserDialog* dialog = OpenUser(manager, 1);
    ASSERT_NE(dialog, nullptr);
    // Of panes 1 to 8 only the two password entries may be used, so the name, the site and the
    // rights of this user can't be changed here.
    for (fw::PaneIDT id = 1; id <= 8; ++id)
        EXPECT_EQ(fw::FindPaneByID(dialog, id)->Widget()->isEnabled(), id == 2 || id == 3) << id;
    // The administrator without a password may stay so.
    PressOK(dialog);
    EXPECT_EQ(manager->OpenUserDialog(), nullptr);
    EXPECT_TRUE(alerts.Texts().empty());
    EXPECT_FALSE(users.GetUser(0)->HasPassword());
}

TEST_F(UserDialogsTest, AnEmptyPairKeepsTheStoredHash)
{
    CUser* day = AddUser("Day", "Local Installation", "day secret");
    // Takes the full size of the field, not just the text up to its zero, so a change in any byte
    // of it would show.
    std::string const before(day->GetPassword(), kUserTextSize);
    auto* manager = OpenManager();
    CUserDialog* dialog = OpenUser(manager, 2);
    // The new name proves that OK really stored something, while the empty pair means "keep the
    // password".
    Fill(dialog, "Day shift", "", "");
    PressOK(dialog);
    EXPECT_EQ(manager->OpenUserDialog(), nullptr);
    EXPECT_STREQ(users.GetUser(1)->GetUserName(), "Day shift");
    EXPECT_EQ(std::string(users.GetUser(1)->GetPassword(), kUserTextSize), before);
    EXPECT_TRUE(users.GetUser(1)->CheckPassword("day secret"));
}

TEST_F(UserDialogsTest, PasswordsAreRefusedBeforeAnythingIsStored)
{
    // An empty pair is refused here because a new user has no password to keep, unlike the
    // existing user in the test before. A blank first entry is reported as blank even if the
    // confirmation has text.
    struct SCase {
        char const* password;
        char const* confirmation;
        char const* warning;
    } const cases[] = {
        {"", "", "Blank passwords are not allowed."},
        {"", "x", "Blank passwords are not allowed."},
        {"Secret", "secret", "Passwords do not match."},
        {"Secret", "Secret ", "Passwords do not match."},
    };
    auto* manager = OpenManager();
    for (auto const& c : cases) {
        alerts.Clear();
        CUserDialog* dialog = OpenUser(manager, 0);
        ASSERT_NE(dialog, nullptr);
        Fill(dialog, "Night", c.password, c.confirmation);
        PressOK(dialog);
        EXPECT_EQ(alerts.Texts(), std::vector<std::string>{c.warning}) << c.password << "/" << c.confirmation;
        EXPECT_EQ(manager->OpenUserDialog(), dialog);
        // Only the administrator is there, so the refused user was not added with a missing or
        // wrong password.
        EXPECT_EQ(users.NumberUsers(), 1);
        // The refused dialog is still open and has to be closed before the next case opens its
        // own.
        manager->ObeyCommand(msg_UserCancel, nullptr);
    }
}

TEST_F(UserDialogsTest, TheUsersFileHoldsAHashAndNeverTheTypedText)
{
    AddSite("Night Site");
    auto* manager = OpenManager();
    CUserDialog* dialog = OpenUser(manager, 0);
    Fill(dialog, "Night", "Tr0ub4dor&3", "Tr0ub4dor&3", 2);
    // Pane 7 is the right to output. Setting one right and checking all three shows that the boxes
    // are not mixed up.
    fw::FindPaneByID<fw::Control>(dialog, 7)->SetValue(1);
    PressOK(dialog);
    ASSERT_EQ(users.NumberUsers(), 2);
    CUser const* night = users.GetUser(1);
    EXPECT_STREQ(night->GetSiteName(), "Night Site");
    EXPECT_FALSE(night->GetCanDelete());
    EXPECT_TRUE(night->GetCanOutput());
    EXPECT_FALSE(night->GetAdmin());
    EXPECT_TRUE(night->CheckPassword("Tr0ub4dor&3"));
    EXPECT_FALSE(night->CheckPassword("tr0ub4dor&3"));
    // Adding the user changes the list in memory; the file is looked at only after this save.
    ASSERT_TRUE(manager->SaveManagers());
    auto const file = SysFile(kUsersFile);
    // An encoded Argon2id hash begins with this marker, followed by its parameters, the salt and
    // the hash itself.
    EXPECT_TRUE(FileContains(file, "$argon2id$"));
    // Searches for just the first part of the password, so a shortened copy would be found too.
    EXPECT_FALSE(FileContains(file, "Tr0ub4dor"));
}

TEST_F(UserDialogsTest, AUserWhoseSiteIsGoneMustChooseOne)
{
    AddUser("Day", "Closed Site");
    auto* manager = OpenManager();
    CUserDialog* dialog = OpenUser(manager, 2);
    // No item has the name of the user's old site, so none is chosen. Falling back to the first
    // item would quietly move the user to another site.
    EXPECT_EQ(fw::FindPaneByID<fw::PopupMenu>(dialog, 4)->GetValue(), 0);
    PressOK(dialog);
    EXPECT_EQ(alerts.Texts(), std::vector<std::string>{"Please select a Site."});
    EXPECT_EQ(manager->OpenUserDialog(), dialog);
    // The refused OK leaves the user as stored, even with the name of a site that no longer
    // exists.
    EXPECT_STREQ(users.GetUser(1)->GetSiteName(), "Closed Site");
}

TEST_F(UserDialogsTest, TheChildSiteManagerRebuildsThePopupOnlyAfterSaving)
{
    auto* manager = OpenManager();
    CUserDialog* dialog = OpenUser(manager, 0);
    auto* popup = fw::FindPaneByID<fw::PopupMenu>(dialog, 4);
    ASSERT_EQ(popup->CountItems(), 1);

    // A failed save closes the child and leaves the popup as it was.
    dialog->ListenToMessage(msg_OpenSiteManager, nullptr);
    CSiteManagerDialog* child = dialog->OpenSiteManagerDialog();
    ASSERT_NE(child, nullptr);
    // Added straight to the shared site list while the child is open, so the list in memory has
    // two sites while the popup still shows one.
    AddSite("Annex");
    {
        CFileFaults faults;
        faults.CrashAt(1);
        // The child closes although its save fails; its closing alone must therefore not be the
        // signal to rebuild the popup.
        ASSERT_TRUE(child->PressButton(6));
    }
    EXPECT_EQ(dialog->OpenSiteManagerDialog(), nullptr);
    EXPECT_EQ(popup->CountItems(), 1);

    // A saved list rebuilds it.
    dialog->ListenToMessage(msg_OpenSiteManager, nullptr);
    child = dialog->OpenSiteManagerDialog();
    ASSERT_NE(child, nullptr);
    // Annex is still in the list from before the failed save, so this OK needs no further change
    // to bring the popup to two items.
    ASSERT_TRUE(child->PressButton(6));
    EXPECT_EQ(dialog->OpenSiteManagerDialog(), nullptr);
    ASSERT_EQ(popup->CountItems(), 2);
    EXPECT_EQ(popup->GetItemText(2), "Annex");
}

TEST_F(UserDialogsTest, RightsAreJoinedInTheirOrder)
{
    // The order is delete, output, admin, whichever are set. The separator stands only between two
    // names, so a single right has none and no rights give an empty text.
    struct SCase {
        bool del, out, admin;
        char const* text;
    } const cases[] = {
        {false, false, false, ""},
        {true, false, false, "Delete"},
        {false, true, true, "Output / Admin"},
        {true, true, true, "Delete / Output / Admin"},
    };
    for (auto const& c : cases) {
        // A plain user is enough because RightsText needs no dialog or table. All three rights are
        // set in each case, so the defaults of a new user do not matter.
        CUser user;
        user.SetCanDelete(c.del);
        user.SetCanOutput(c.out);
        user.SetAdmin(c.admin);
        EXPECT_EQ(CUserManagerTable::RightsText(user), c.text);
    }
}

} // namespace

/*
 * Lists users for adding, editing and deleting, and edits one user's name, password, site and
 * rights. The table passes selection changes and double clicks to its window as commands. For a
 * new or edited user the manager dialog makes a working copy, and the user dialog loads that copy
 * into its panes. On OK the user dialog checks the panes and fills the copy, which the manager
 * dialog then puts into the live list; cancel drops it. Table rows and popup items count from 1,
 * list indexes from 0.
 */
#include "dialogs/UserDialogs.h"

#include "dialogs/ManagerDialogSupport.h"
#include "dialogs/SiteDialogs.h"

#include "controls/ControlFixes.h"
#include "database/Sites.h"
#include "database/Users.h"
#include "foundation/Dialogs.h"
#include "platform/ui/Broadcaster.h"
#include "platform/ui/EditText.h"
#include "platform/ui/Keys.h"
#include "platform/ui/Layout.h"
#include "platform/ui/StdControls.h"

#include <QLineEdit>
#include <QPainter>

#include <cstring>

using namespace dialogs;

namespace {

// Panes of the user manager dialog.
constexpr fw::PaneIDT kUsersTable = 2;
constexpr fw::PaneIDT kDeleteButton = 5;
// Panes of the user dialog.
constexpr fw::PaneIDT kUserName = 1;
constexpr fw::PaneIDT kPassword = 2;
constexpr fw::PaneIDT kConfirmation = 3;
constexpr fw::PaneIDT kSitePopup = 4;
constexpr fw::PaneIDT kSitesButton = 5;
constexpr fw::PaneIDT kDeleteRight = 6;
constexpr fw::PaneIDT kOutputRight = 7;
constexpr fw::PaneIDT kAdminRight = 8;
constexpr int kMaxText = kUserTextSize - 1;

} // namespace

// ---- CUserManagerTable ------------------------------------------------------

CUserManagerTable::CUserManagerTable(fw::PaneInfo const& info, QWidget* parent) : fw::TableView(info, parent) {}

// A separator goes in only when some text is already there, so a user with the delete and admin
// rights gives "Delete / Admin" and one with no rights gives an empty string.
std::string CUserManagerTable::RightsText(CUser const& user)
{
    std::string text;
    auto add = [&text](char const* word) {
        if (!text.empty())
            text += " / ";
        text += Tr(word);
    };
    if (user.GetCanDelete())
        add("Delete");
    if (user.GetCanOutput())
        add("Output");
    if (user.GetAdmin())
        add("Admin");
    return text;
}

// The table knows its dialog only as a Commander found through window(); in a window that is not
// one, the change goes unreported.
void CUserManagerTable::SelectionChanged()
{
    if (auto* c = dynamic_cast<fw::Commander*>(window()))
        c->ProcessCommand(cmd_UserSelectionChanged, nullptr);
}

void CUserManagerTable::ClickCell(fw::TableCell const&, fw::MouseDown const& md)
{
    if (md.clickCount > 1)
        if (auto* c = dynamic_cast<fw::Commander*>(window()))
            c->ProcessCommand(cmd_UserDoubleClick, nullptr);
}

void CUserManagerTable::DrawCell(QPainter& painter, fw::TableCell const& cell, QRect const& rect)
{
    // Row 1 shows user 0. Rows past the end of the list, or a table with no user manager yet, draw
    // nothing.
    if (m_Users == nullptr || cell.row - 1 >= m_Users->NumberUsers())
        return;
    CUser const* user = m_Users->GetUser(cell.row - 1);
    QString text;
    if (cell.col == 1)
        text = QString::fromUtf8(user->GetUserName());
    else if (cell.col == 2)
        text = QString::fromUtf8(user->GetSiteName());
    else
        text = QString::fromStdString(RightsText(*user));
    // The current user's row is drawn in red.
    QColor color = cell.row - 1 == m_Users->CurrentUserIndex() ? QColor(255, 0, 0) : QColor(Qt::black);
    DrawListText(painter, rect, text, color);
}

// ---- CUserManagerDialog -----------------------------------------------------

CUserManagerDialog::CUserManagerDialog(fw::PaneInfo const& info, fw::Commander* super) : fw::DialogBox(info, super) {}

CUserManagerDialog::~CUserManagerDialog()
{
    // The user dialog points to m_WorkingUser, so it is deleted here in the destructor body,
    // before the members are destroyed.
    delete m_UserDialog;
}

void CUserManagerDialog::FinishCreateSelf()
{
    m_Table = fw::GetPane<CUserManagerTable>(this, kUsersTable);
    m_Table->SetDefaultColWidth(50);
    m_Table->SetRowHeight(18);
    // The table and the row selector share this one flag.
    m_Table->SetUpdatingFlag(&m_Updating);
    new CTableMultiRowSelector(m_Table, &m_Updating);
    m_Table->InsertCols(3, 0);
    // The three column widths are taken from panes 100, 101 and 102 of the layout.
    for (int i = 1; i <= 3; ++i)
        m_Table->SetColWidth(PaneWidth(this, fw::PaneIDT(99 + i)), i, i);
    fw::DialogBox::FinishCreateSelf();
}

// Needs m_Table, so FinishCreateSelf must have run. Call it once per dialog: each call inserts a
// row for every user again.
void CUserManagerDialog::SetManagers(CUserManager* users, CSiteManager* sites, int value, CMultiConnectionManager* inputs)
{
    m_Users = users;
    m_Sites = sites;
    m_Value = value;
    m_Inputs = inputs;
    m_Table->SetUserManager(users);
    UpdateButtons();
    {
        DeafScope deaf(this);
        m_Table->InsertRows(users->NumberUsers(), 0);
    }
    show();
}

bool CUserManagerDialog::SaveManagers()
{
    // The && stops at the first failure: when the users can't be saved, the sites are not tried.
    return m_Users->Save() && m_Sites->Save();
}

// Decides whether Delete is enabled; called after whatever may change the selection or the list.
void CUserManagerDialog::UpdateButtons()
{
    fw::Pane* button = fw::GetPane<fw::Control>(this, kDeleteButton);
    int first = FirstSelectedRow(m_Table);
    // Row 0 means no selection and row 1 is the first user, so neither enables Delete. Looking at
    // the first selected row is enough to keep row 1 out of a multiple selection.
    bool enable = first > 1;
    if (enable && m_Users != nullptr) {
        std::vector<int> rows = m_Table->SelectedRows();
        // The current user must not be in the selection either. With current index 3, that user is
        // in row 4, so selecting rows 2 and 4 disables the button.
        enable = std::find(rows.begin(), rows.end(), m_Users->CurrentUserIndex() + 1) == rows.end();
    }
    if (enable)
        button->Enable();
    else
        button->Disable();
}

// The caller must have filled m_WorkingUser. The action is kept so that msg_UserOK knows later
// whether to insert or to replace.
void CUserManagerDialog::ShowUserDialog(fw::MessageT action)
{
    m_Action = action;
    auto* dialog = dynamic_cast<CUserDialog*>(fw::MakeWindow(CUserDialog::kLayoutID, this));
    if (dialog == nullptr) {
        // m_UserDialog is still null here, so after the throw a later New or Edit can try again.
        m_WorkingUser.reset();
        throw fw::Error(fw::err_Assertion, "user dialog layout");
    }
    m_UserDialog = dialog;
    dialog->SetUser(m_WorkingUser.get(), m_Users, m_Sites, m_Value, m_Inputs);
}

void CUserManagerDialog::ListenToMessage(fw::MessageT message, void* param)
{
    switch (message) {
    case msg_NewUser:
        // Only one user dialog at a time: replacing m_WorkingUser would leave an open dialog
        // pointing to a deleted user.
        if (m_UserDialog != nullptr)
            return;
        m_WorkingUser = std::make_unique<CUser>();
        ShowUserDialog(msg_NewUser);
        return;
    case msg_EditUser: {
        int row = FirstSelectedRow(m_Table);
        if (row == 0 || m_UserDialog != nullptr)
            return;
        // The index is remembered because OK replaces the user at this place, whatever row is
        // selected by then.
        m_Index = row - 1;
        // Editing works on a copy, so cancelling leaves the live user as it was.
        m_WorkingUser = std::make_unique<CUser>(*m_Users->GetUser(m_Index));
        ShowUserDialog(msg_EditUser);
        return;
    }
    case msg_DeleteUsers:
        if (COKCancelDialog::DisplayOKCancel(Tr("Are you sure you want to delete these Users?").c_str())) {
            // Each removal moves the later rows up, so the first selected row is looked up afresh
            // every time instead of walking a saved list of rows.
            for (int row = FirstSelectedRow(m_Table); row != 0; row = FirstSelectedRow(m_Table)) {
                // A refused deletion ends the loop; the row would stay selected and be found again
                // without end.
                if (!m_Users->DeleteUser(row - 1))
                    break;
                m_Table->RemoveRows(1, row);
            }
        }
        UpdateButtons();
        return;
    case cmd_UserSelectionChanged:
        UpdateButtons();
        return;
    default:
        fw::DialogBox::ListenToMessage(message, param);
    }
}

bool CUserManagerDialog::ObeyCommand(fw::CommandT command, void* param)
{
    switch (command) {
    case cmd_UserDoubleClick:
        ListenToMessage(msg_EditUser, nullptr);
        return true;
    case cmd_UserSelectionChanged:
        UpdateButtons();
        return true;
    case msg_UserOK: {
        auto* dialog = RelayingDialog<CUserDialog>(param);
        // An OK that does not come from the dialog now open is swallowed without effect.
        if (dialog == nullptr || dialog != m_UserDialog)
            return true;
        // StoreUser has already warned, so the dialog stays open with its entries for correction.
        if (!dialog->StoreUser()) {
            UpdateButtons();
            return true;
        }
        if (m_Action == msg_NewUser) {
            // The new user goes to the end. With 4 users it gets index 4, and its row is inserted
            // after row 4, as row 5. The row is added only if the insertion worked, which keeps
            // rows and users in step.
            int count = m_Users->NumberUsers();
            if (m_Users->InsertUser(count, m_WorkingUser.get()))
                m_Table->InsertRows(1, count);
        } else {
            m_Users->ReplaceUser(m_Index, m_WorkingUser.get());
        }
        // Replacing a user changes no row count, so the table is told to repaint to show the new
        // texts.
        m_Table->viewport()->update();
        m_UserDialog = nullptr;
        fw::DeleteWindow(dialog);
        // Released after the dialog, whose m_User points to this copy.
        m_WorkingUser.reset();
        UpdateButtons();
        return true;
    }
    case msg_UserCancel:
        if (m_UserDialog != nullptr) {
            fw::DeleteWindow(m_UserDialog);
            m_UserDialog = nullptr;
        }
        m_WorkingUser.reset();
        UpdateButtons();
        return true;
    default:
        return fw::DialogBox::ObeyCommand(command, param);
    }
}

bool CUserManagerDialog::HandleKeyPress(fw::KeyEvent const& key)
{
    // Arrow keys go to the list first; what it does not take goes on to the base dialog.
    if (HandleListArrowKey(m_Table, m_Users != nullptr ? m_Users->NumberUsers() : 0, key))
        return true;
    return fw::DialogBox::HandleKeyPress(key);
}

// ---- CUserDialog ----------------------------------------------------------------

CUserDialog::CUserDialog(fw::PaneInfo const& info, fw::Commander* super) : fw::DialogBox(info, super) {}

CUserDialog::~CUserDialog()
{
    // A site manager dialog still open goes with its user dialog.
    delete m_SiteDialog;
}

void CUserDialog::FinishCreateSelf()
{
    fw::DialogBox::FinishCreateSelf();
    // The password is never shown: both fields are masked and start empty.
    for (fw::PaneIDT id : {kPassword, kConfirmation}) {
        auto* field = fw::GetPane<fw::EditText>(this, id);
        field->setEchoMode(QLineEdit::Password);
        field->setMaxLength(kMaxText);
    }
    fw::GetPane<fw::EditText>(this, kUserName)->setMaxLength(kMaxText);
}

// Keeps the pointer it is given, so the user must outlive the dialog. StoreUser later writes into
// this same object.
void CUserDialog::SetUser(CUser* user, CUserManager* users, CSiteManager* sites, int value,
                          CMultiConnectionManager* inputs)
{
    m_User = user;
    m_Users = users;
    m_Sites = sites;
    m_Value = value;
    m_Inputs = inputs;
    LoadUser();
    BuildSiteMenu();
    show();
}

bool CUserDialog::IsBuiltInAdministrator() const
{
    // The built-in administrator is known only by name, compared with whatever Tr gives for the
    // word.
    return std::strcmp(m_User->GetUserName(), Tr("Administrator").c_str()) == 0;
}

void CUserDialog::LoadUser()
{
    DeafScope deaf(this);
    fw::GetPane<fw::EditText>(this, kUserName)->SetText(m_User->GetUserName());
    fw::GetPane<fw::EditText>(this, kPassword)->SetText("");
    fw::GetPane<fw::EditText>(this, kConfirmation)->SetText("");
    fw::GetPane<fw::Control>(this, kDeleteRight)->SetValue(m_User->GetCanDelete() ? 1 : 0);
    fw::GetPane<fw::Control>(this, kOutputRight)->SetValue(m_User->GetCanOutput() ? 1 : 0);
    fw::GetPane<fw::Control>(this, kAdminRight)->SetValue(m_User->GetAdmin() ? 1 : 0);
    // For the built-in administrator only the password fields stay enabled. StoreUser still reads
    // the disabled panes, so the values loaded above are written back.
    if (IsBuiltInAdministrator())
        for (fw::PaneIDT id : {kUserName, kSitePopup, kSitesButton, kDeleteRight, kOutputRight, kAdminRight})
            fw::GetPane<fw::Pane>(this, id)->Disable();
}

// Runs when the dialog opens and again after the sites were saved, since names and order may have
// changed. The selection comes from the user's stored site name.
void CUserDialog::BuildSiteMenu()
{
    DeafScope deaf(this);
    auto* popup = fw::GetPane<fw::PopupMenu>(this, kSitePopup);
    fw::StopBroadcastingScope quiet(*popup);
    popup->DeleteAllItems();
    // Stays 0 when no site has the user's site name, and StoreUser then asks for a site. A match
    // at index 2 selects item 3.
    int chosen = 0;
    int count = m_Sites->NumberSites();
    for (int i = 0; i < count; ++i) {
        char const* name = m_Sites->GetSite(i)->GetSiteName();
        popup->AppendItem(name);
        if (std::strcmp(name, m_User->GetSiteName()) == 0)
            chosen = i + 1;
    }
    popup->SetValue(chosen);
}

// Checks name, password and site in that order, and the first failure warns and returns false. The
// rights and the site name are written only after all checks have passed.
bool CUserDialog::StoreUser()
{
    std::string name = fw::GetPane<fw::EditText>(this, kUserName)->GetText();
    if (name.empty()) {
        Warn("Please enter a User Name.");
        return false;
    }
    m_User->SetUserName(name.c_str());
    std::string password = fw::GetPane<fw::EditText>(this, kPassword)->GetText();
    std::string confirmation = fw::GetPane<fw::EditText>(this, kConfirmation)->GetText();
    // An empty pair keeps the stored password; a user without one must type
    // one, except the built-in administrator.
    bool keep = password.empty() && confirmation.empty();
    if (keep && !m_User->HasPassword() && !IsBuiltInAdministrator()) {
        Warn("Blank passwords are not allowed.");
        return false;
    }
    if (!keep) {
        // One empty field of the two means the pair is not kept: an empty password with a filled
        // confirmation gets the blank warning, not the mismatch one.
        if (password.empty()) {
            Warn("Blank passwords are not allowed.");
            return false;
        }
        if (password != confirmation) {
            Warn("Passwords do not match.");
            return false;
        }
    }
    auto* sitePopup = fw::GetPane<fw::PopupMenu>(this, kSitePopup);
    int site = sitePopup->GetValue();
    // The site is checked before the password is hashed, so that a refusal
    // leaves the stored password as it was.
    if (site < 1 || site > m_Sites->NumberSites()) {
        Warn("Please select a Site.");
        return false;
    }
    if (!keep && !m_User->SetPassword(password.c_str())) {
        Warn("The password could not be stored.");
        return false;
    }
    m_User->SetCanDelete(fw::GetPane<fw::Control>(this, kDeleteRight)->GetValue() != 0);
    m_User->SetCanOutput(fw::GetPane<fw::Control>(this, kOutputRight)->GetValue() != 0);
    m_User->SetAdmin(fw::GetPane<fw::Control>(this, kAdminRight)->GetValue() != 0);
    // Popup item 1 is site 0; the range check above makes this index valid.
    m_User->SetSiteName(m_Sites->GetSite(site - 1)->GetSiteName());
    return true;
}

void CUserDialog::ListenToMessage(fw::MessageT message, void* param)
{
    if (message == msg_OpenSiteManager) {
        // A second request while the site manager is open is ignored.
        if (m_SiteDialog != nullptr)
            return;
        auto* dialog = dynamic_cast<CSiteManagerDialog*>(fw::MakeWindow(CSiteManagerDialog::kLayoutID, this));
        if (dialog == nullptr)
            throw fw::Error(fw::err_Assertion, "site manager dialog layout");
        m_SiteDialog = dialog;
        dialog->SetManagers(m_Users, m_Sites, m_Value, m_Inputs);
        return;
    }
    fw::DialogBox::ListenToMessage(message, param);
}

bool CUserDialog::ObeyCommand(fw::CommandT command, void* param)
{
    if (command == msg_SiteManagerDone) {
        auto* dialog = RelayingDialog<CSiteManagerDialog>(param);
        if (dialog == nullptr || dialog != m_SiteDialog)
            return true;
        // The menu is rebuilt only when the sites were saved, but the site dialog closes either
        // way.
        if (dialog->SaveSites())
            BuildSiteMenu();
        m_SiteDialog = nullptr;
        fw::DeleteWindow(dialog);
        return true;
    }
    // Stops here and is not passed on to the base dialog.
    if (command == msg_UserManagerDone)
        return true;
    return fw::DialogBox::ObeyCommand(command, param);
}

void CUserDialog::FindCommandStatus(fw::CommandT command, fw::CommandStatus& status)
{
    fw::DisableAllButMenu128(command, status);
}

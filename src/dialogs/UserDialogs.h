// The users' manager dialog (its table of users) and the dialog of one user.
// The manager dialog edits the live user manager: a user dialog's OK puts
// its working copy in at once; the managers reach the store when the
// dialog is done (SaveManagers).
#pragma once

#include "platform/ui/DialogBox.h"
#include "platform/ui/TableView.h"

#include <memory>

class CMultiConnectionManager;
class CSiteManager;
class CUser;
class CUserManager;

class CUserDialog;

constexpr fw::MessageT msg_NewUser = 29203;
constexpr fw::MessageT msg_EditUser = 29204;
constexpr fw::MessageT msg_DeleteUsers = 29205;
constexpr fw::MessageT msg_UserManagerDone = -29206;
constexpr fw::CommandT cmd_UserSelectionChanged = 9200;
constexpr fw::CommandT cmd_UserDoubleClick = 9300;
constexpr fw::MessageT msg_OpenSiteManager = 29405;
constexpr fw::MessageT msg_UserOK = 29409;
constexpr fw::MessageT msg_UserCancel = 29410;

class CUserManagerTable : public fw::TableView {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("UMTV");
    explicit CUserManagerTable(fw::PaneInfo const& info = {}, QWidget* parent = nullptr);

    void SetUserManager(CUserManager* users) { m_Users = users; }
    // The rights of a user as shown: "Delete", "Output", "Admin" joined by " / ".
    static std::string RightsText(CUser const& user);

    void SelectionChanged() override;
    void ClickCell(fw::TableCell const& cell, fw::MouseDown const& md) override;
    void DrawCell(QPainter& painter, fw::TableCell const& cell, QRect const& rect) override;

private:
    CUserManager* m_Users = nullptr;
};

class CUserManagerDialog : public fw::DialogBox {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("USMD");
    static constexpr int kLayoutID = 29200;
    explicit CUserManagerDialog(fw::PaneInfo const& info = {}, fw::Commander* super = nullptr);
    ~CUserManagerDialog() override;

    virtual void SetManagers(CUserManager* users, CSiteManager* sites, int value, CMultiConnectionManager* inputs);
    // Saves the users, then the sites; true only when both were saved.
    bool SaveManagers();
    void UpdateButtons();

    void FinishCreateSelf() override;
    bool ObeyCommand(fw::CommandT command, void* param) override;
    bool HandleKeyPress(fw::KeyEvent const& key) override;
    void ListenToMessage(fw::MessageT message, void* param) override;

    CUserManagerTable* Table() const { return m_Table; }
    // The user dialog open now (null when none).
    CUserDialog* OpenUserDialog() const { return m_UserDialog; }

private:
    void ShowUserDialog(fw::MessageT action);

    CUserManagerTable* m_Table = nullptr;
    std::unique_ptr<CUser> m_WorkingUser;
    CUserManager* m_Users = nullptr;
    CSiteManager* m_Sites = nullptr;
    int m_Value = 0;
    CMultiConnectionManager* m_Inputs = nullptr;
    fw::MessageT m_Action = 0;
    int m_Index = -1;
    CUserDialog* m_UserDialog = nullptr;
    char m_Updating = 0;
};

class CSiteManagerDialog;

class CUserDialog : public fw::DialogBox {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("USRD");
    static constexpr int kLayoutID = 29400;
    explicit CUserDialog(fw::PaneInfo const& info = {}, fw::Commander* super = nullptr);
    ~CUserDialog() override;

    virtual void SetUser(CUser* user, CUserManager* users, CSiteManager* sites, int value,
                         CMultiConnectionManager* inputs);
    // Puts the panes into the user; false after a warning.
    bool StoreUser();
    void LoadUser();
    void BuildSiteMenu();

    void FinishCreateSelf() override;
    bool ObeyCommand(fw::CommandT command, void* param) override;
    void FindCommandStatus(fw::CommandT command, fw::CommandStatus& status) override;
    void ListenToMessage(fw::MessageT message, void* param) override;

    CSiteManagerDialog* OpenSiteManagerDialog() const { return m_SiteDialog; }

private:
    bool IsBuiltInAdministrator() const;

    CUser* m_User = nullptr;
    CUserManager* m_Users = nullptr;
    CSiteManager* m_Sites = nullptr;
    int m_Value = 0;
    CMultiConnectionManager* m_Inputs = nullptr;
    CSiteManagerDialog* m_SiteDialog = nullptr;
};

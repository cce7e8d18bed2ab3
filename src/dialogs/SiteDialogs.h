// The sites' manager dialog (its table of sites), the dialog of one site and
// the table of the site's access on one input.
//
// The site dialog keeps the access list of every input it has shown, with
// the operator's changes, until OK saves them all (under the site's own ID)
// or Cancel drops them; a new site gets its ID when its dialog opens, so its
// lists are never written under a placeholder another new site would find.
#pragma once

#include "platform/ui/DialogBox.h"
#include "platform/ui/TableView.h"

#include <map>
#include <memory>
#include <vector>

class CAccessManager;
class CHeldAccessBase;
class CMultiConnectionManager;
class CSite;
class CSiteManager;
class CUserManager;

namespace fw {
class CheckBox;
}

constexpr fw::MessageT msg_NewSite = 29103;
constexpr fw::MessageT msg_EditSite = 29104;
constexpr fw::MessageT msg_DeleteSites = 29105;
constexpr fw::MessageT msg_SiteManagerDone = -29106;
constexpr fw::CommandT cmd_SiteSelectionChanged = 9400;
constexpr fw::CommandT cmd_SiteDoubleClick = 9500;
constexpr fw::MessageT msg_SiteInputChosen = 29304;
constexpr fw::MessageT msg_SiteRefresh = 29307;
constexpr fw::MessageT msg_SiteOK = 29308;
constexpr fw::MessageT msg_SiteCancel = 29309;

class CSiteManagerTable : public fw::TableView {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("SMTV");
    explicit CSiteManagerTable(fw::PaneInfo const& info = {}, QWidget* parent = nullptr);

    void SetSiteManager(CSiteManager* sites) { m_Sites = sites; }

    void SelectionChanged() override;
    void ClickCell(fw::TableCell const& cell, fw::MouseDown const& md) override;
    void DrawCell(QPainter& painter, fw::TableCell const& cell, QRect const& rect) override;

private:
    CSiteManager* m_Sites = nullptr;
};

class CSiteDialog;

class CSiteManagerDialog : public fw::DialogBox {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("STMD");
    static constexpr int kLayoutID = 29100;
    explicit CSiteManagerDialog(fw::PaneInfo const& info = {}, fw::Commander* super = nullptr);
    ~CSiteManagerDialog() override;

    virtual void SetManagers(CUserManager* users, CSiteManager* sites, int value, CMultiConnectionManager* inputs);
    bool SaveSites();
    void UpdateButtons();

    void FinishCreateSelf() override;
    bool ObeyCommand(fw::CommandT command, void* param) override;
    bool HandleKeyPress(fw::KeyEvent const& key) override;
    void ListenToMessage(fw::MessageT message, void* param) override;

    CSiteManagerTable* Table() const { return m_Table; }
    CSiteDialog* OpenSiteDialog() const { return m_SiteDialog; }

private:
    void ShowSiteDialog(fw::MessageT action);
    void CloseSiteDialog(bool cancelled);

    CSiteManagerTable* m_Table = nullptr;
    std::unique_ptr<CSite> m_WorkingSite;
    CUserManager* m_Users = nullptr;
    CSiteManager* m_Sites = nullptr;
    int m_Value = 0;
    CMultiConnectionManager* m_Inputs = nullptr;
    fw::MessageT m_Action = 0;
    int m_Index = -1;
    CSiteDialog* m_SiteDialog = nullptr;
};

// The rows of check boxes shared by the access and held tables: each row's
// cell of column 1 holds its check box's pointer.
class CCheckBoxTable : public fw::TableView {
public:
    explicit CCheckBoxTable(fw::PaneInfo const& info = {}, QWidget* parent = nullptr);

    // Appends a row holding the box (placed at the offset in its row).
    void AppendBoxRow(fw::CheckBox* box, QPoint offset);
    fw::CheckBox* BoxOfRow(int row) const;
    // Deletes every row's check box and removes the rows.
    void RemoveBoxRows();

    void ClickCell(fw::TableCell const& cell, fw::MouseDown const& md) override;

protected:
    // Column 2's text at the cell's left edge plus the indent, its baseline
    // centred in the row as in the other lists, cut to fit.
    void DrawRowText(QPainter& painter, QRect const& rect, QString const& text, int indent);
};

class CSiteAccessManagerTable : public CCheckBoxTable {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("SITV");
    explicit CSiteAccessManagerTable(fw::PaneInfo const& info = {}, QWidget* parent = nullptr);

    void SetAccessManager(CAccessManager* access) { m_Access = access; }
    CAccessManager* AccessManager() const { return m_Access; }
    void DrawCell(QPainter& painter, fw::TableCell const& cell, QRect const& rect) override;

private:
    CAccessManager* m_Access = nullptr;
};

class CSiteDialog : public fw::DialogBox {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("SITD");
    static constexpr int kLayoutID = 29300;
    explicit CSiteDialog(fw::PaneInfo const& info = {}, fw::Commander* super = nullptr);
    ~CSiteDialog() override;

    virtual void SetSite(CSite* site, CMultiConnectionManager* inputs);
    bool StoreSite();
    // Stores the panes and saves the access lists of every input shown;
    // false after a warning (the lists stay held for another try).
    bool SaveSite();
    void LoadSite();
    void BuildInputMenu();
    void ShowInputAccess(int index);
    // Removes the access lists that were written for a site that was never
    // added (a cancelled new site).
    void DiscardNewSiteLists();

    void FinishCreateSelf() override;
    bool ObeyCommand(fw::CommandT command, void* param) override;
    void FindCommandStatus(fw::CommandT command, fw::CommandStatus& status) override;
    void ListenToMessage(fw::MessageT message, void* param) override;

    CSiteAccessManagerTable* Table() const { return m_Table; }
    // The list of the input shown (null when none).
    CAccessManager* OpenAccess() const;

private:
    CSite* m_Site = nullptr;
    std::map<int, std::unique_ptr<CAccessManager>> m_Lists; // by input index
    int m_ListIndex = -1;
    CMultiConnectionManager* m_Inputs = nullptr;
    CSiteAccessManagerTable* m_Table = nullptr;
    int m_Shown = -1;
};

// The rows of a list of on/off entries: first rows (root access, then all
// entries) at the left, the entries 18 pixels further; the entry boxes are
// disabled while "all" is on. Shared by the access and held tables.
void BuildCheckBoxRows(CCheckBoxTable* table, fw::Listener* listener, CHeldAccessBase* list, bool withRoot,
                       int firstColumnWidth);
// A box of a list was changed: applies it to the list (the "all" box ticks
// and disables the entries, or enables them keeping their values).
void ApplyCheckBoxMessage(CCheckBoxTable* table, CHeldAccessBase* list, bool withRoot, fw::MessageT message,
                          bool on);

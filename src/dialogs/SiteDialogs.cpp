#include "dialogs/SiteDialogs.h"

#include "dialogs/ManagerDialogSupport.h"

#include "controls/ControlFixes.h"
#include "database/DataBase.h"
#include "database/HeldAccess.h"
#include "database/Sites.h"
#include "database/StoredFolders.h"
#include "database/Users.h"
#include "foundation/Dialogs.h"
#include "foundation/Strings.h"
#include "inputs/Connection.h"
#include "inputs/MultiConnectionManager.h"
#include "inputs/std/STDSetupManager.h"
#include "platform/ui/EditText.h"
#include "platform/ui/Keys.h"
#include "platform/ui/Layout.h"
#include "platform/ui/StdControls.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QPainter>

#include <algorithm>
#include <cstring>
#include <string>

using namespace dialogs;

namespace {

constexpr fw::PaneIDT kSitesTable = 2;
constexpr fw::PaneIDT kDeleteButton = 5;
constexpr fw::PaneIDT kSiteName = 1;
constexpr fw::PaneIDT kConfirmDelete = 2;
constexpr fw::PaneIDT kConfirmOutput = 3;
constexpr fw::PaneIDT kInputPopup = 4;
constexpr fw::PaneIDT kAccessTable = 6;
constexpr fw::PaneIDT kRefreshButton = 7;
constexpr int kBoxSize = 18;

} // namespace

// ---- CSiteManagerTable ------------------------------------------------------

CSiteManagerTable::CSiteManagerTable(fw::PaneInfo const& info, QWidget* parent) : fw::TableView(info, parent) {}

void CSiteManagerTable::SelectionChanged()
{
    if (auto* c = dynamic_cast<fw::Commander*>(window()))
        c->ProcessCommand(cmd_SiteSelectionChanged, nullptr);
}

void CSiteManagerTable::ClickCell(fw::TableCell const&, fw::MouseDown const& md)
{
    if (md.clickCount > 1)
        if (auto* c = dynamic_cast<fw::Commander*>(window()))
            c->ProcessCommand(cmd_SiteDoubleClick, nullptr);
}

void CSiteManagerTable::DrawCell(QPainter& painter, fw::TableCell const& cell, QRect const& rect)
{
    if (m_Sites == nullptr || cell.row - 1 >= m_Sites->NumberSites())
        return;
    CSite const* site = m_Sites->GetSite(cell.row - 1);
    QString text = cell.col == 1 ? QString::fromUtf8(site->GetSiteName())
                                 : QString::fromStdString(Tr(site->GetAllPageSetups() ? "All" : "Restricted"));
    QColor color = cell.row - 1 == m_Sites->CurrentSiteIndex() ? QColor(255, 0, 0) : QColor(Qt::black);
    DrawListText(painter, rect, text, color);
}

// ---- CSiteManagerDialog -----------------------------------------------------

CSiteManagerDialog::CSiteManagerDialog(fw::PaneInfo const& info, fw::Commander* super) : fw::DialogBox(info, super) {}

CSiteManagerDialog::~CSiteManagerDialog()
{
    delete m_SiteDialog;
}

void CSiteManagerDialog::FinishCreateSelf()
{
    m_Table = fw::GetPane<CSiteManagerTable>(this, kSitesTable);
    m_Table->SetDefaultColWidth(50);
    m_Table->SetRowHeight(20);
    new CTableMultiRowSelector(m_Table, m_Table->UpdatingFlag());
    m_Table->InsertCols(2, 0);
    for (int i = 1; i <= 2; ++i)
        m_Table->SetColWidth(PaneWidth(this, fw::PaneIDT(99 + i)), i, i);
    fw::DialogBox::FinishCreateSelf();
}

void CSiteManagerDialog::SetManagers(CUserManager* users, CSiteManager* sites, int value, CMultiConnectionManager* inputs)
{
    m_Users = users;
    m_Sites = sites;
    m_Value = value;
    m_Inputs = inputs;
    m_Table->SetSiteManager(sites);
    UpdateButtons();
    {
        DeafScope deaf(this);
        m_Table->InsertRows(sites->NumberSites(), 0);
    }
    show();
}

bool CSiteManagerDialog::SaveSites()
{
    return m_Sites->Save();
}

void CSiteManagerDialog::UpdateButtons()
{
    fw::Pane* button = fw::GetPane<fw::Control>(this, kDeleteButton);
    bool enable = FirstSelectedRow(m_Table) > 1;
    if (enable && m_Sites != nullptr) {
        std::vector<int> rows = m_Table->SelectedRows();
        enable = std::find(rows.begin(), rows.end(), m_Sites->CurrentSiteIndex() + 1) == rows.end();
    }
    if (enable)
        button->Enable();
    else
        button->Disable();
}

void CSiteManagerDialog::ShowSiteDialog(fw::MessageT action)
{
    m_Action = action;
    auto* dialog = dynamic_cast<CSiteDialog*>(fw::MakeWindow(CSiteDialog::kLayoutID, this));
    if (dialog == nullptr) {
        m_WorkingSite.reset();
        throw fw::Error(fw::err_Assertion, "site dialog layout");
    }
    m_SiteDialog = dialog;
    dialog->SetSite(m_WorkingSite.get(), m_Inputs);
}

void CSiteManagerDialog::CloseSiteDialog(bool cancelled)
{
    if (m_SiteDialog != nullptr) {
        if (cancelled && m_Action == msg_NewSite)
            m_SiteDialog->DiscardNewSiteLists();
        fw::DeleteWindow(m_SiteDialog);
        m_SiteDialog = nullptr;
    }
    m_WorkingSite.reset();
    UpdateButtons();
}

void CSiteManagerDialog::ListenToMessage(fw::MessageT message, void* param)
{
    switch (message) {
    case msg_NewSite:
        if (m_SiteDialog != nullptr)
            return;
        m_WorkingSite = std::make_unique<CSite>();
        // The site's own ID from the start: its access lists are written
        // under it, never under a placeholder another new site would find.
        m_WorkingSite->SetID(m_Sites->NewSiteID());
        ShowSiteDialog(msg_NewSite);
        return;
    case msg_EditSite: {
        int row = FirstSelectedRow(m_Table);
        if (row == 0 || m_SiteDialog != nullptr)
            return;
        m_Index = row - 1;
        m_WorkingSite = std::make_unique<CSite>(*m_Sites->GetSite(m_Index));
        ShowSiteDialog(msg_EditSite);
        return;
    }
    case msg_DeleteSites:
        if (COKCancelDialog::DisplayOKCancel(Tr("Are you sure you want to delete these Sites?").c_str())) {
            for (int row = FirstSelectedRow(m_Table); row != 0; row = FirstSelectedRow(m_Table)) {
                if (!m_Sites->DeleteSite(row - 1))
                    break;
                m_Table->RemoveRows(1, row);
            }
        }
        UpdateButtons();
        return;
    default:
        fw::DialogBox::ListenToMessage(message, param);
    }
}

bool CSiteManagerDialog::ObeyCommand(fw::CommandT command, void* param)
{
    switch (command) {
    case cmd_SiteDoubleClick:
        ListenToMessage(msg_EditSite, nullptr);
        return true;
    case cmd_SiteSelectionChanged:
        UpdateButtons();
        return true;
    case msg_SiteOK: {
        auto* dialog = RelayingDialog<CSiteDialog>(param);
        if (dialog == nullptr || dialog != m_SiteDialog)
            return true;
        if (!dialog->SaveSite()) {
            UpdateButtons();
            return true;
        }
        if (m_Action == msg_NewSite) {
            int count = m_Sites->NumberSites();
            if (m_Sites->InsertSite(count, m_WorkingSite.get()))
                m_Table->InsertRows(1, count);
        } else {
            m_Sites->ReplaceSite(m_Index, m_WorkingSite.get(), m_Users);
        }
        m_Table->viewport()->update();
        CloseSiteDialog(false);
        return true;
    }
    case msg_SiteCancel:
        CloseSiteDialog(true);
        return true;
    default:
        return fw::DialogBox::ObeyCommand(command, param);
    }
}

bool CSiteManagerDialog::HandleKeyPress(fw::KeyEvent const& key)
{
    if (HandleListArrowKey(m_Table, m_Sites != nullptr ? m_Sites->NumberSites() : 0, key))
        return true;
    return fw::DialogBox::HandleKeyPress(key);
}

// ---- CCheckBoxTable ---------------------------------------------------------

CCheckBoxTable::CCheckBoxTable(fw::PaneInfo const& info, QWidget* parent) : fw::TableView(info, parent) {}

void CCheckBoxTable::AppendBoxRow(fw::CheckBox* box, QPoint offset)
{
    int rows = 0;
    int cols = 0;
    GetTableSize(rows, cols);
    fw::CheckBox* p = box;
    InsertRows(1, rows, &p, sizeof p);
    PlaceRowSubPane(box, rows + 1, offset);
}

fw::CheckBox* CCheckBoxTable::BoxOfRow(int row) const
{
    std::vector<uint8_t> data = GetCellData({row, 1});
    fw::CheckBox* box = nullptr;
    if (data.size() == sizeof box)
        std::memcpy(&box, data.data(), sizeof box);
    return box;
}

void CCheckBoxTable::RemoveBoxRows()
{
    int rows = 0;
    int cols = 0;
    GetTableSize(rows, cols);
    for (int r = 1; r <= rows; ++r)
        if (fw::CheckBox* box = BoxOfRow(r)) {
            ForgetRowSubPane(box);
            delete box;
        }
    if (rows > 0)
        RemoveRows(rows, 1);
}

void CCheckBoxTable::ClickCell(fw::TableCell const& cell, fw::MouseDown const&)
{
    fw::CheckBox* box = BoxOfRow(cell.row);
    if (box != nullptr && box->isEnabled())
        box->SetValue(box->GetValue() != 0 ? 0 : 1);
}

void CCheckBoxTable::DrawRowText(QPainter& painter, QRect const& rect, QString const& text, int indent)
{
    painter.save();
    QFont font = TableFont();
    painter.setFont(font);
    painter.setPen(Qt::black);
    QFontMetrics metrics(font);
    int baseline = rect.bottom() + 1 - (rect.height() + metrics.descent() - metrics.ascent()) / 2;
    painter.drawText(rect.left() + indent, baseline, FitText(text, metrics, rect.width(), indent));
    painter.restore();
}

void BuildCheckBoxRows(CCheckBoxTable* table, fw::Listener* listener, CHeldAccessBase* list, bool withRoot,
                       int firstColumnWidth)
{
    int count = list->NumberBools();
    int heads = withRoot ? 2 : 1;
    int left = (firstColumnWidth - kBoxSize) / 2;
    for (int j = 0; j < count + heads; ++j) {
        int x = j >= heads ? left + kBoxSize : left;
        bool value = withRoot && j == 0 ? list->RootBool() : j == heads - 1 ? list->AllBools() : list->GetBool(j - heads);
        auto* box = new fw::CheckBox(fw::MakePaneInfo(fw::kNoPaneID), fw::MessageT(j + 1), "", value ? 1 : 0);
        box->resize(kBoxSize, kBoxSize);
        box->setEnabled(!(j >= heads && list->AllBools()));
        box->AddListener(listener);
        table->AppendBoxRow(box, QPoint(x, 0));
    }
}

void ApplyCheckBoxMessage(CCheckBoxTable* table, CHeldAccessBase* list, bool withRoot, fw::MessageT message, bool on)
{
    int heads = withRoot ? 2 : 1;
    if (withRoot && message == 1) {
        list->SetRootBool(on);
        return;
    }
    if (message == heads) {
        list->SetAllBools(on);
        int count = list->NumberBools();
        for (int i = 0; i < count; ++i) {
            fw::CheckBox* box = table->BoxOfRow(i + heads + 1);
            if (box == nullptr)
                continue;
            fw::StopBroadcastingScope quiet(*box);
            if (on) {
                box->SetValue(1);
                box->setEnabled(false);
                list->SetBool(i, true);
            } else {
                box->setEnabled(true);
            }
        }
        return;
    }
    list->SetBool(int(message) - heads - 1, on);
}

// ---- CSiteAccessManagerTable -------------------------------------------------

CSiteAccessManagerTable::CSiteAccessManagerTable(fw::PaneInfo const& info, QWidget* parent) : CCheckBoxTable(info, parent) {}

void CSiteAccessManagerTable::DrawCell(QPainter& painter, fw::TableCell const& cell, QRect const& rect)
{
    if (cell.col != 2 || m_Access == nullptr)
        return;
    if (cell.row == 1) {
        DrawRowText(painter, rect, QString::fromStdString(Tr("Allow Root Access")), 0);
    } else if (cell.row == 2) {
        bool folders = dynamic_cast<CSTDAccessManager*>(m_Access) != nullptr;
        DrawRowText(painter, rect, QString::fromStdString(Tr(folders ? "All Sub-Folders" : "All Page Setups")), 0);
    } else if (cell.row - 3 < m_Access->NumberBools()) {
        DrawRowText(painter, rect, QString::fromUtf8(m_Access->BoolName(cell.row - 3)), kBoxSize);
    }
}

// ---- CSiteDialog ------------------------------------------------------------------

CSiteDialog::CSiteDialog(fw::PaneInfo const& info, fw::Commander* super) : fw::DialogBox(info, super) {}

CSiteDialog::~CSiteDialog()
{
    if (m_Table != nullptr) {
        m_Table->SetAccessManager(nullptr);
        m_Table->RemoveBoxRows();
    }
}

void CSiteDialog::FinishCreateSelf()
{
    m_Table = fw::GetPane<CSiteAccessManagerTable>(this, kAccessTable);
    m_Table->SetDefaultColWidth(50);
    m_Table->SetRowHeight(kBoxSize);
    m_Table->InsertCols(2, 0);
    for (int i = 1; i <= 2; ++i)
        m_Table->SetColWidth(PaneWidth(this, fw::PaneIDT(99 + i)), i, i);
    fw::DialogBox::FinishCreateSelf();
    fw::GetPane<fw::EditText>(this, kSiteName)->setMaxLength(kSiteNameSize - 1);
}

CAccessManager* CSiteDialog::OpenAccess() const
{
    auto it = m_Lists.find(m_ListIndex);
    return it != m_Lists.end() ? it->second.get() : nullptr;
}

void CSiteDialog::SetSite(CSite* site, CMultiConnectionManager* inputs)
{
    m_Site = site;
    m_Inputs = inputs;
    LoadSite();
    BuildInputMenu();
    if (inputs->NumberConnections(kAllConnectionKinds) > 0) {
        ShowInputAccess(0);
        m_Shown = 1;
    } else {
        fw::GetPane<fw::Pane>(this, kRefreshButton)->Disable();
    }
    show();
}

void CSiteDialog::LoadSite()
{
    DeafScope deaf(this);
    fw::GetPane<fw::EditText>(this, kSiteName)->SetText(m_Site->GetSiteName());
    fw::GetPane<fw::Control>(this, kConfirmDelete)->SetValue(m_Site->GetConfirmDelete() ? 1 : 0);
    fw::GetPane<fw::Control>(this, kConfirmOutput)->SetValue(m_Site->GetConfirmOutput() ? 1 : 0);
}

void CSiteDialog::BuildInputMenu()
{
    DeafScope deaf(this);
    auto* popup = fw::GetPane<fw::PopupMenu>(this, kInputPopup);
    fw::StopBroadcastingScope quiet(*popup);
    popup->DeleteAllItems();
    int count = m_Inputs->NumberConnections(kAllConnectionKinds);
    for (int i = 0; i < count; ++i)
        popup->AppendItem(m_Inputs->GetConnection(i, kAllConnectionKinds)->Name());
    popup->SetValue(0);
}

void CSiteDialog::ShowInputAccess(int index)
{
    // The list shown stays held, with its changes, until OK or Cancel.
    m_Table->SetAccessManager(nullptr);
    m_ListIndex = -1;
    DeafScope deaf(this);
    m_Table->RemoveBoxRows();
    auto* refresh = fw::GetPane<fw::Pane>(this, kRefreshButton);
    if (index >= 0) {
        auto it = m_Lists.find(index);
        if (it == m_Lists.end()) {
            CConnection* input = m_Inputs->GetConnection(index, kAllConnectionKinds);
            std::unique_ptr<CAccessManager> list(input->NewAccessManager(m_Inputs->DataBase()));
            if (list == nullptr || !list->LoadSite(input, m_Site)) {
                refresh->Disable();
                return;
            }
            it = m_Lists.emplace(index, std::move(list)).first;
        }
        m_ListIndex = index;
        m_Table->SetAccessManager(it->second.get());
    }
    CAccessManager* list = OpenAccess();
    if (list == nullptr || list->NumberBools() < 0) {
        refresh->Disable();
    } else {
        BuildCheckBoxRows(m_Table, this, list, true, PaneWidth(this, 100));
        refresh->Enable();
    }
    auto* popup = fw::GetPane<fw::PopupMenu>(this, kInputPopup);
    fw::StopBroadcastingScope quiet(*popup);
    popup->SetValue(index + 1);
}

bool CSiteDialog::StoreSite()
{
    std::string name = fw::GetPane<fw::EditText>(this, kSiteName)->GetText();
    if (name.empty()) {
        Warn("Please enter a Site Name.");
        return false;
    }
    m_Site->SetSiteName(name.c_str());
    m_Site->SetConfirmDelete(fw::GetPane<fw::Control>(this, kConfirmDelete)->GetValue() != 0);
    m_Site->SetConfirmOutput(fw::GetPane<fw::Control>(this, kConfirmOutput)->GetValue() != 0);
    return true;
}

bool CSiteDialog::SaveSite()
{
    if (!StoreSite())
        return false;
    bool saved = true;
    for (auto& [index, list] : m_Lists)
        saved = list->Save() && saved;
    if (!saved) {
        Warn("Error saving information");
        return false;
    }
    m_Site->CheckAllPageSetups(m_Inputs);
    return true;
}

void CSiteDialog::DiscardNewSiteLists()
{
    // The kinds of the inputs shown (a refresh wrote their lists), beside
    // the kinds every site's lists are looked for in.
    std::vector<std::string> kinds;
    for (auto& [index, list] : m_Lists) {
        std::string name = list->GetDBFilename(true);
        size_t at = name.find(kSiteListFolder);
        if (at != std::string::npos)
            kinds.push_back(name.substr(0, at));
    }
    m_Table->SetAccessManager(nullptr);
    m_Table->RemoveBoxRows();
    m_Lists.clear();
    m_ListIndex = -1;
    CDataBaseBase* db = m_Inputs != nullptr ? m_Inputs->DataBase() : nullptr;
    if (db == nullptr || m_Site == nullptr || m_Site->GetID() < 0)
        return;
    RemoveSiteLists(db, m_Site->GetID());
    char hex[kNumberTextSize];
    FormatHex(hex, static_cast<unsigned>(m_Site->GetID()));
    std::string const sys = db->GetSysSpace();
    for (std::string const& kind : kinds)
        RemoveStoredFolder((sys + kind + kSiteListFolder + hex + ":").c_str());
}

void CSiteDialog::ListenToMessage(fw::MessageT message, void* param)
{
    CAccessManager* list = OpenAccess();
    int n = list != nullptr ? list->NumberBools() : 0;
    if (list != nullptr && message >= 1 && message <= n + 2) {
        bool on = param != nullptr && *static_cast<int32_t*>(param) != 0;
        m_Site->AccessChanges(true);
        ApplyCheckBoxMessage(m_Table, list, true, message, on);
        return;
    }
    switch (message) {
    case msg_SiteInputChosen: {
        int v = fw::GetPane<fw::PopupMenu>(this, kInputPopup)->GetValue();
        if (v != m_Shown) {
            ShowInputAccess(v - 1);
            m_Table->viewport()->update();
            m_Shown = v;
        }
        return;
    }
    case msg_SiteRefresh:
        if (list != nullptr && list->Refresh()) {
            ShowInputAccess(m_Shown - 1);
            m_Table->viewport()->update();
        }
        return;
    default:
        fw::DialogBox::ListenToMessage(message, param);
    }
}

bool CSiteDialog::ObeyCommand(fw::CommandT command, void* param)
{
    if (command == msg_SiteManagerDone)
        return true;
    return fw::DialogBox::ObeyCommand(command, param);
}

void CSiteDialog::FindCommandStatus(fw::CommandT command, fw::CommandStatus& status)
{
    fw::DisableAllButMenu128(command, status);
}

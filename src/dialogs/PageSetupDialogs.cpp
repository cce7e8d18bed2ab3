/*
 * Shows the page setups of one RIP input at a time as rows of check boxes, with a popup to change
 * the input. The dialog owns the held manager that keeps the list and lends the table a plain
 * pointer to it, so the pointer has to be withdrawn before the manager goes. Layout creation comes
 * first, as it finds the table; SetConnections then fills the popup and opens the first input.
 * After that ListenToMessage passes ticks to the manager and leaves changes of input to
 * ShowHeldSetups.
 */
#include "dialogs/PageSetupDialogs.h"

#include "dialogs/ManagerDialogSupport.h"

#include "database/HeldAccess.h"
#include "inputs/Connection.h"
#include "inputs/ConnectionKinds.h"
#include "inputs/MultiConnectionManager.h"
#include "platform/ui/Layout.h"
#include "platform/ui/StdControls.h"

#include <QPainter>

using namespace dialogs;

namespace {

constexpr fw::PaneIDT kHeldTable = 2;
constexpr fw::PaneIDT kInputPopup = 3;
constexpr fw::PaneIDT kRefreshButton = 4;
constexpr int kIndent = 18;

} // namespace

CPageSetupManagerTable::CPageSetupManagerTable(fw::PaneInfo const& info, QWidget* parent) : CCheckBoxTable(info, parent) {}

void CPageSetupManagerTable::DrawCell(QPainter& painter, fw::TableCell const& cell, QRect const& rect)
{
    // Names go into column 2, and without a manager there is nothing to name.
    if (cell.col != 2 || m_Held == nullptr)
        return;
    if (cell.row == 1)
        DrawRowText(painter, rect, QString::fromStdString(Tr("All Page Setups")), 0);
    else if (cell.row - 2 < m_Held->NumberBools())
        DrawRowText(painter, rect, QString::fromUtf8(m_Held->BoolName(cell.row - 2)), kIndent);
}

CPageSetupManagerDialog::CPageSetupManagerDialog(fw::PaneInfo const& info, fw::Commander* super)
    : fw::DialogBox(info, super)
{
}

CPageSetupManagerDialog::~CPageSetupManagerDialog()
{
    // The table is a child widget and outlives m_Held, which is destroyed right after this body.
    // Its pointer and rows are dropped while the manager still exists.
    if (m_Table != nullptr) {
        m_Table->SetHeldManager(nullptr);
        m_Table->RemoveBoxRows();
    }
}

void CPageSetupManagerDialog::FinishCreateSelf()
{
    m_Table = fw::GetPane<CPageSetupManagerTable>(this, kHeldTable);
    m_Table->SetDefaultColWidth(50);
    m_Table->SetRowHeight(18);
    m_Table->InsertCols(2, 0);
    // The two columns take their widths from panes 100 and 101 of the layout.
    for (int i = 1; i <= 2; ++i)
        m_Table->SetColWidth(PaneWidth(this, fw::PaneIDT(99 + i)), i, i);
    fw::DialogBox::FinishCreateSelf();
}

void CPageSetupManagerDialog::SetConnections(CMultiConnectionManager* inputs)
{
    m_Inputs = inputs;
    m_Held.reset();
    m_Table->SetHeldManager(nullptr);
    BuildInputMenu();
    if (inputs->NumberConnections(kConnectionRIP) > 0) {
        // No manager is open here, so there is no save that could fail, and popup item 1 is the
        // input shown.
        ShowHeldSetups(0);
        m_Shown = 1;
    } else {
        fw::GetPane<fw::Pane>(this, kRefreshButton)->Disable();
    }
    show();
}

bool CPageSetupManagerDialog::SaveHeldSetups()
{
    return m_Held == nullptr || m_Held->Save();
}

void CPageSetupManagerDialog::BuildInputMenu()
{
    DeafScope deaf(this);
    auto* popup = fw::GetPane<fw::PopupMenu>(this, kInputPopup);
    fw::StopBroadcastingScope quiet(*popup);
    popup->DeleteAllItems();
    int count = m_Inputs->NumberConnections(kConnectionRIP);
    for (int i = 0; i < count; ++i)
        popup->AppendItem(m_Inputs->GetConnection(i, kConnectionRIP)->Name());
    // Value 0 leaves no input chosen until ShowHeldSetups sets the item.
    popup->SetValue(0);
}

bool CPageSetupManagerDialog::ShowHeldSetups(int index)
{
    auto* popup = fw::GetPane<fw::PopupMenu>(this, kInputPopup);
    if (m_Held != nullptr) {
        // The popup already shows the operator's new choice when the save fails, so it is put back
        // to the input whose list is still open.
        if (!m_Held->Save()) {
            Warn("Error saving information");
            fw::StopBroadcastingScope quiet(*popup);
            popup->SetValue(m_Shown);
            return false;
        }
        // The table must let go of the manager before reset destroys it.
        m_Table->SetHeldManager(nullptr);
        m_Held.reset();
    }
    DeafScope deaf(this);
    m_Table->RemoveBoxRows();
    auto* refresh = fw::GetPane<fw::Pane>(this, kRefreshButton);
    if (index >= 0) {
        CConnection* input = m_Inputs->GetConnection(index, kConnectionRIP);
        std::unique_ptr<CHeldManager> held(input->NewHeldManager(m_Inputs->DataBase()));
        // Still true, because the previous list has been saved and closed: the new choice stands,
        // with an empty table and nothing to refresh.
        if (held == nullptr || !held->LoadConnection(input)) {
            refresh->Disable();
            return true;
        }
        m_Held = std::move(held);
        m_Table->SetHeldManager(m_Held.get());
    }
    // An index of -1 arrives here without a manager. A negative count is treated the same way,
    // while a count of 0 is still a list and can be refreshed.
    if (m_Held == nullptr || m_Held->NumberBools() < 0) {
        refresh->Disable();
    } else {
        BuildCheckBoxRows(m_Table, this, m_Held.get(), false, PaneWidth(this, 100));
        refresh->Enable();
    }
    fw::StopBroadcastingScope quiet(*popup);
    // Popup items count from 1, so index 0 is item 1 and -1 gives 0, no choice.
    popup->SetValue(index + 1);
    return true;
}

void CPageSetupManagerDialog::ListenToMessage(fw::MessageT message, void* param)
{
    int n = m_Held != nullptr ? m_Held->NumberBools() : 0;
    // The check boxes use the messages 1 to n + 1, one for each setup and one for the row of all:
    // with 3 setups, 1 to 4. Without a parameter the box counts as off.
    if (m_Held != nullptr && message >= 1 && message <= n + 1) {
        bool on = param != nullptr && *static_cast<int32_t*>(param) != 0;
        ApplyCheckBoxMessage(m_Table, m_Held.get(), false, message, on);
        return;
    }
    switch (message) {
    case msg_HeldInputChosen: {
        int v = fw::GetPane<fw::PopupMenu>(this, kInputPopup)->GetValue();
        // Choosing the shown input again does nothing. m_Shown moves on only after success, as
        // ShowHeldSetups needs the old value to restore the popup.
        if (v != m_Shown && ShowHeldSetups(v - 1)) {
            m_Table->viewport()->update();
            m_Shown = v;
        }
        return;
    }
    case msg_HeldRefresh:
        if (m_Held != nullptr && m_Held->Refresh()) {
            // The refresh saved the list: showing it again reads it back.
            int shown = m_Shown;
            // This saves the open list once more, then builds a new manager for the same input.
            ShowHeldSetups(shown - 1);
            m_Table->viewport()->update();
        }
        return;
    default:
        fw::DialogBox::ListenToMessage(message, param);
    }
}

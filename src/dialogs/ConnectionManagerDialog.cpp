/*
 * Lists the configured inputs of one kind, or of all kinds, in a table and lets the user add,
 * configure and delete them. The table draws straight from the CMultiConnectionManager and sends
 * double clicks and selection changes to the dialog as commands. Adding and configuring work on
 * m_EditConnection, a new or cloned input edited in a separate window, whose OK and Cancel arrive
 * in ObeyCommand. The dialog and the table both hold the shown kind, so a change of kind has to
 * set both and then rebuild the rows.
 */
#include "dialogs/ConnectionManagerDialog.h"

#include "dialogs/CellText.h"
#include "dialogs/ConfigureInputDialog.h"
#include "foundation/Dialogs.h"
#include "foundation/Translate.h"
#include "inputs/Connection.h"
#include "inputs/MultiConnectionManager.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Keys.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/TextTraits.h"

#include <QMenu>
#include <QPainter>

namespace {

constexpr fw::PaneIDT kTablePane = 2, kAddButton = 3, kConfigureButton = 4, kDeleteButton = 5;
constexpr fw::PaneIDT kAddKindPopup = 8, kFirstCaption = 100;
constexpr int kColumns = 4;
constexpr int kTextLeft = 4;
// QPainter::drawText takes the baseline, so text sits 14 pixels down in a row that is 18 high.
constexpr int kTextBase = 14;
// The add-kind item of the RAS kind: shown but not offered, the RAS kind has
// no manager to add an input to.
constexpr int kRASAddItem = 5;

void SetEnabled(fw::Pane* pane, bool on)
{
    if (on)
        pane->Enable();
    else
        pane->Disable();
}

} // namespace

// The manager must not be null. DrawCell tests that first, and the dialog calls this once
// SetConnectionManager has run.
int InputRowCount(CMultiConnectionManager* manager, int kind)
{
    // A kind without a manager (RAS) has no inputs; the multi-input manager
    // would answer with another kind's count.
    if (kind != kConnectionAll) {
        // The default connection tells whether the kind has a manager: if its type is not the kind
        // asked for, the answer came from elsewhere and the count is 0.
        CConnection* model = manager->DefaultConnection(kind);
        if (model == nullptr || model->ConnectionType() != kind)
            return 0;
    }
    return manager->NumberConnections(kind);
}

// ---- The table ------------------------------------------------------------------

CConnectionTable::CConnectionTable(fw::PaneInfo const& info, fw::Commander* super, QWidget* parent)
    : fw::TableView(fw::WithClassID(info, class_ID), parent), fw::Commander(super)
{
}

// Column 1 gives an empty text here because DrawCell fills it with an icon. Units outside the list
// also give an empty text, while an unlisted type reads "Unknown".
std::string CConnectionTable::CellText(CConnection* input, int col) const
{
    switch (col) {
    case 2:
        return input->Name();
    case 3:
        switch (input->ConnectionType()) {
        case kConnectionRIP:
            return TranslateMessage("PGB");
        case kConnectionTIFF:
            return TranslateMessage("TIFF");
        case kConnectionRAS:
            return TranslateMessage("RAS");
        case kConnectionLEN:
            return TranslateMessage("LEN");
        case kConnectionPDI:
            return TranslateMessage("PDI");
        default:
            return TranslateMessage("Unknown");
        }
    case 4:
        switch (input->PageUnits()) {
        case UM_Inches:
            return TranslateMessage("Inches");
        case UM_Centimeters:
            return TranslateMessage("Centimeters");
        case UM_Pixels:
            return TranslateMessage("Pixels");
        case UM_Millimeters:
            return TranslateMessage("Millimeters");
        case UM_Points:
            return TranslateMessage("Points");
        default:
            return {};
        }
    default:
        return {};
    }
}

void CConnectionTable::DrawCell(QPainter& painter, fw::TableCell const& cell, QRect const& rect)
{
    // Rows count from 1 and inputs from 0, so row 1 draws input 0 and the last row equals the
    // count.
    if (m_Manager == nullptr || cell.row > InputRowCount(m_Manager, m_Kind))
        return;
    CConnection* input = m_Manager->GetConnection(cell.row - 1, m_Kind);
    if (input == nullptr)
        return;
    // An invalid input is marked twice: by the icon in column 1 and by its own text style in the
    // other columns. A valid one leaves column 1 blank.
    fw::ResIDT style = input->IsValid() ? kNormalTraits : kInvalidTraits;
    if (cell.col == 1) {
        if (!input->IsValid()) {
            QImage icon = fw::FindGraphic(fw::FourCharCode("cicn"), kInvalidIcon);
            if (!icon.isNull())
                painter.drawImage(rect.topLeft(), icon);
        }
        return;
    }
    fw::TextTraits traits;
    // A style that cannot be loaded falls back to default traits, so the row is still drawn.
    if (!fw::LoadTextTraits(style, &traits))
        traits = fw::TextTraits{};
    QFont font = fw::FontOfTextTraits(traits);
    QString text = FitTextToCell(QString::fromStdString(CellText(input, cell.col)), QFontMetrics(font), rect.width());
    painter.save();
    painter.setFont(font);
    painter.setPen(fw::ToQColor(traits.color));
    painter.drawText(rect.left() + kTextLeft, rect.top() + kTextBase, text);
    painter.restore();
}

void CConnectionTable::ClickCell(fw::TableCell const& cell, fw::MouseDown const& md)
{
    // The base class handles the click first, because the double-click command leads to
    // msg_Configure, which reads the table's selection.
    fw::TableView::ClickCell(cell, md);
    if (GetClickCount() > 1)
        ProcessCommand(cmd_DoubleClick, nullptr);
}

void CConnectionTable::SelectionChanged()
{
    ProcessCommand(cmd_SelectionChanged, nullptr);
}

// ---- The dialog -------------------------------------------------------------------

CConnectionManagerDialog::CConnectionManagerDialog(fw::PaneInfo const& info, fw::Commander* super)
    : fw::DialogBox(fw::WithClassID(info, class_ID), super)
{
}

CConnectionManagerDialog::~CConnectionManagerDialog()
{
    // The window goes first: it was given a pointer to m_EditConnection and must not outlive it.
    delete m_ConfigDialog;
    delete m_EditConnection;
}

int CConnectionManagerDialog::KindOfPopupValue(int value)
{
    static int const kinds[] = {kConnectionAll, kConnectionRIP, kConnectionTIFF,
                                kConnectionLEN, kConnectionPDI, kConnectionRAS};
    // Popup values start at 1, so 4 reads kinds[3], the LEN kind. Any value outside 1 to 6 falls
    // back to showing all kinds.
    return value >= 1 && value <= 6 ? kinds[value - 1] : kConnectionAll;
}

int CConnectionManagerDialog::KindOfAddItem(int item)
{
    static int const kinds[] = {kConnectionRIP, kConnectionTIFF, kConnectionLEN, kConnectionPDI, kConnectionRAS};
    // Here kConnectionAll stands for "nothing chosen", which is what item 0 of a dismissed menu
    // gives; msg_Add stops on it.
    return item >= 1 && item <= 5 ? kinds[item - 1] : kConnectionAll;
}

void CConnectionManagerDialog::FinishCreateSelf()
{
    fw::DialogBox::FinishCreateSelf();
    m_Table = fw::GetPane<CConnectionTable>(this, kTablePane);
    m_Table->SetDefaultColWidth(50);
    m_Table->SetRowHeight(18);
    m_Table->InsertCols(kColumns, 0);
    // Columns take the widths of the caption panes 100 to 103, so headings and cells line up. A
    // column whose caption is absent keeps the default width of 50.
    for (int col = 1; col <= kColumns; ++col)
        if (auto* caption = fw::FindPaneByID(this, fw::PaneIDT(kFirstCaption + col - 1)))
            m_Table->SetColWidth(caption->Frame().width(), col, col);
    // This popup stays hidden and serves as the source of the item texts and enabled states that
    // PopUpKindMenu copies into its own menu.
    if (auto* addKinds = fw::FindPaneByID<fw::PopupMenu>(this, kAddKindPopup)) {
        addKinds->EnableItem(kRASAddItem, false);
        addKinds->Hide();
    }
}

void CConnectionManagerDialog::FillRows()
{
    // Removing and inserting rows can change the selection. While m_Updating is set, ObeyCommand
    // ignores those reports, so the callers update the buttons themselves once the rows are
    // complete.
    m_Updating = true;
    int rows = 0;
    int cols = 0;
    m_Table->GetTableSize(rows, cols);
    if (rows > 0)
        m_Table->RemoveRows(rows, 1);
    // The count comes from the dialog's m_Kind while the cells are drawn with the table's own
    // kind, so SetKind has to precede this call.
    m_Table->InsertRows(InputRowCount(m_Manager, m_Kind), 0);
    m_Updating = false;
    m_Table->Refresh();
}

void CConnectionManagerDialog::SetConnectionManager(CMultiConnectionManager* manager, CFilterManager* filters,
                                                    UM_Type pageUnits, UM_Type dotsUnits, UM_Type lineUnits,
                                                    UM_Type clDnUnits)
{
    m_Manager = manager;
    m_Filters = filters;
    // The units are kept for inputs added later; msg_Add gives them to the new input. Stored
    // inputs keep their own.
    m_Units[0] = pageUnits;
    m_Units[1] = dotsUnits;
    m_Units[2] = lineUnits;
    m_Units[3] = clDnUnits;
    delete m_EditConnection;
    m_EditConnection = nullptr;
    m_Kind = kConnectionAll;
    // Popup value 1 is the entry for all kinds, so this must agree with the m_Kind set above, or
    // msg_Kind would take a real change for a repeat.
    m_KindMenuValue = 1;
    m_Table->SetConnectionManager(manager);
    m_Table->SetKind(m_Kind);
    StopListening();
    FillRows();
    UpdateButtons();
    StartListening();
    show();
}

// Configure needs exactly one selected row and Delete at least one; Add does not depend on the
// selection.
void CConnectionManagerDialog::UpdateButtons()
{
    auto rows = m_Table->SelectedRows();
    fw::GetPane<fw::Pane>(this, kAddButton)->Enable();
    SetEnabled(fw::GetPane<fw::Pane>(this, kConfigureButton), rows.size() == 1);
    SetEnabled(fw::GetPane<fw::Pane>(this, kDeleteButton), !rows.empty());
}

int CConnectionManagerDialog::PopUpKindMenu()
{
    auto* popup = fw::GetPane<fw::PopupMenu>(this, kAddKindPopup);
    QMenu menu;
    for (int item = 1; item <= popup->CountItems(); ++item) {
        QAction* a = menu.addAction(QString::fromStdString(popup->GetItemText(item)));
        // The item number travels with the action, so the choice can be read back without
        // comparing texts.
        a->setData(item);
        a->setEnabled(popup->IsItemEnabled(item));
    }
    // Half the popup's width less half the menu's centres the menu: a popup of 100 and a menu of
    // 140 give an x of -20, an overhang of 20 on both sides.
    QPoint top = popup->mapToGlobal(QPoint(popup->width() / 2 - menu.sizeHint().width() / 2, 0));
    QAction* chosen = menu.exec(top);
    return chosen != nullptr ? chosen->data().toInt() : 0;
}

int CConnectionManagerDialog::ChooseInputKind()
{
    auto* popup = fw::GetPane<fw::PopupMenu>(this, kAddKindPopup);
    // Broadcasting is off while the value is set from code, so that these changes are not sent out
    // as a user's choice.
    popup->StopBroadcasting();
    // The range has to include 0, the value for no item, before it is set below.
    popup->SetMinValue(0);
    popup->SetMaxValue(5);
    popup->SetValue(0);
    int item = PopUpKindMenu();
    // PopUpKindMenu is virtual and may return an item the menu shows as disabled, so the RAS item
    // is turned into "none" here as well.
    if (item == kRASAddItem)
        item = 0;
    popup->SetValue(item);
    popup->StartBroadcasting();
    return KindOfAddItem(item);
}

void CConnectionManagerDialog::OpenConfigureDialog()
{
    // One configuration window at a time, and none without an input to edit.
    if (m_EditConnection == nullptr || m_ConfigDialog != nullptr)
        return;
    // The layout depends on the input's own kind, not on the kind the table shows. Passing this as
    // the commander is what brings the window's OK and Cancel to ObeyCommand.
    fw::Window* w = fw::MakeWindow(CConfigureInputDialog::LayoutOfKind(m_EditKind), this);
    m_ConfigDialog = dynamic_cast<CConfigureInputDialog*>(w);
    if (m_ConfigDialog == nullptr) {
        delete w;
        throw fw::Error(fw::err_Assertion, "the input's layout is no configuration dialog");
    }
    // The window edits m_EditConnection in place; the dialog still owns it and deletes it in
    // CloseConfigureDialog.
    m_ConfigDialog->SetConnection(m_EditConnection, m_Filters);
}

// Serves both Cancel and a completed OK. The window is removed before the input it points to, and
// with neither present nothing happens.
void CConnectionManagerDialog::CloseConfigureDialog()
{
    if (m_ConfigDialog != nullptr)
        fw::DeleteWindow(m_ConfigDialog);
    m_ConfigDialog = nullptr;
    delete m_EditConnection;
    m_EditConnection = nullptr;
}

void CConnectionManagerDialog::AcceptConfiguration()
{
    // If the window refuses its entries it stays open, and the stored inputs are untouched.
    if (m_ConfigDialog == nullptr || !m_ConfigDialog->AcceptInput())
        return;
    if (m_Action == msg_Add) {
        // The count of the input's own kind is the index after its last one, so a new input goes
        // to the end: with 3 of the kind it is inserted at 3.
        m_EditIndex = m_Manager->NumberConnections(m_EditKind);
        if (!m_Manager->InsertConnection(m_EditIndex, m_EditConnection, m_EditKind)) {
            // The new input stays in its window rather than being lost.
            CWarningDialog::DisplayWarning(TranslateMessage("The input could not be added."));
            return;
        }
    } else {
        // m_EditIndex was taken from a table row, so it counts within the shown kind m_Kind and
        // not within m_EditKind. The manager must not hold on to the pointer, as
        // CloseConfigureDialog deletes the input afterwards.
        m_Manager->ReplaceConnection(m_EditIndex, m_EditConnection, m_Kind);
    }
    // The table is rebuilt: with all kinds shown, an input's place in its
    // kind is not its row.
    StopListening();
    FillRows();
    StartListening();
    CloseConfigureDialog();
}

void CConnectionManagerDialog::DeleteSelected()
{
    if (!COKCancelDialog::DisplayOKCancel(TranslateMessage("Are you sure you want to delete these Inputs?")))
        return;
    m_Updating = true;
    // The selection is read again on each pass because a removal renumbers the rows below: with 2
    // and 4 selected, removing 2 makes the other one 3.
    for (auto rows = m_Table->SelectedRows(); !rows.empty(); rows = m_Table->SelectedRows()) {
        int row = rows.front();
        // The manager deletes first and the row follows, so a row does not vanish while its input
        // is still stored.
        if (!m_Manager->DeleteConnection(row - 1, m_Kind)) {
            m_Updating = false;
            return;
        }
        m_Table->RemoveRows(1, row);
    }
    m_Updating = false;
    m_Table->Refresh();
    UpdateButtons();
}

void CConnectionManagerDialog::ListenToMessage(fw::MessageT message, void* param)
{
    switch (message) {
    case msg_Add: {
        if (m_ConfigDialog != nullptr)
            return;
        m_EditIndex = -1;
        m_Action = msg_Add;
        // With a single kind shown that kind is used at once; the menu appears when all kinds are
        // shown.
        m_EditKind = m_Kind == kConnectionAll ? ChooseInputKind() : m_Kind;
        if (m_EditKind == kConnectionAll)
            return;
        // The kind's default connection serves as the pattern: create() makes a new input from it,
        // and its type must match for the same reason as in InputRowCount.
        CConnection* model = m_Manager->DefaultConnection(m_EditKind);
        if (model == nullptr || model->ConnectionType() != m_EditKind)
            return; // no manager of the kind (RAS): nothing to add to
        delete m_EditConnection;
        m_EditConnection = model != nullptr ? model->create() : nullptr;
        if (m_EditConnection == nullptr)
            return;
        m_EditConnection->SetPageUnits(m_Units[0]);
        m_EditConnection->SetDotsUnits(m_Units[1]);
        m_EditConnection->SetLineUnits(m_Units[2]);
        m_EditConnection->SetClDnUnits(m_Units[3]);
        OpenConfigureDialog();
        return;
    }
    case msg_Configure: {
        auto rows = m_Table->SelectedRows();
        if (rows.empty() || m_ConfigDialog != nullptr)
            return;
        m_EditIndex = rows.front() - 1;
        m_Action = msg_Configure;
        CConnection* stored = m_Manager->GetConnection(m_EditIndex, m_Kind);
        delete m_EditConnection;
        // Editing a clone is what lets Cancel leave the stored input as it was.
        m_EditConnection = stored != nullptr ? stored->clone() : nullptr;
        if (m_EditConnection == nullptr)
            return;
        // The table may be showing all kinds, so the layout's kind comes from the input itself.
        m_EditKind = m_EditConnection->ConnectionType();
        OpenConfigureDialog();
        return;
    }
    case msg_Delete:
        DeleteSelected();
        return;
    case msg_Kind: {
        // The parameter points to the popup's new value. Without one the current value is assumed,
        // which makes the message do nothing.
        int value = param != nullptr ? *static_cast<int32_t*>(param) : m_KindMenuValue;
        if (value == m_KindMenuValue)
            return;
        StopListening();
        m_Kind = KindOfPopupValue(value);
        m_Table->SetKind(m_Kind);
        FillRows();
        UpdateButtons();
        StartListening();
        m_KindMenuValue = value;
        return;
    }
    default:
        fw::DialogBox::ListenToMessage(message, param);
    }
}

bool CConnectionManagerDialog::ObeyCommand(fw::CommandT command, void* param)
{
    switch (command) {
    case CConnectionTable::cmd_DoubleClick:
        ListenToMessage(msg_Configure, nullptr);
        return true;
    case CConnectionTable::cmd_SelectionChanged:
        // Reports caused by the dialog's own row changes are skipped; the code that made them
        // updates the buttons when it is done.
        if (!m_Updating)
            UpdateButtons();
        return true;
    case CConfigureInputDialog::msg_OK:
        AcceptConfiguration();
        UpdateButtons();
        return true;
    case CConfigureInputDialog::msg_Cancel:
        CloseConfigureDialog();
        UpdateButtons();
        return true;
    default:
        return fw::DialogBox::ObeyCommand(command, param);
    }
}

void CConnectionManagerDialog::FindCommandStatus(fw::CommandT command, fw::CommandStatus& status)
{
    fw::DisableAllButMenu128(command, status);
}

bool CConnectionManagerDialog::HandleKeyPress(fw::KeyEvent const& key)
{
    uint32_t c = key.charCode;
    // The arrow keys are taken as one run of codes from left to down. Other keys go to the base
    // class.
    if (c < fw::char_LeftArrow || c > fw::char_DownArrow)
        return fw::DialogBox::HandleKeyPress(key);
    MoveSingleSelection(m_Table, c, InputRowCount(m_Manager, m_Kind));
    return true;
}

/*
 * Manages the list of file filters, each a name and a pattern, through a manager dialog, an edit
 * dialog and a wizard. The manager dialog shows one table row per filter and edits a private
 * CFilter copy in a separate window, whose OK and Cancel come back to it as commands. An accepted
 * copy is inserted or updated in the CFilterManager at once, while writing the list out with Save
 * waits until RunFilterManagerModal sees the dialog close. The wizard just fills in the edit
 * dialog's two fields, so its result passes the same checks as typed text.
 */
#include "dialogs/FilterDialogs.h"

#include "database/Filters.h"
#include "dialogs/CellText.h"
#include "dialogs/FilterWizardDialog.h"
#include "foundation/Dialogs.h"
#include "foundation/Translate.h"
#include "platform/ui/EditText.h"
#include "platform/ui/GraphicControls.h"
#include "platform/ui/Keys.h"
#include "platform/ui/Registry.h"
#include "platform/ui/TextTraits.h"

#include <QFontMetrics>
#include <QPainter>

namespace {

constexpr fw::PaneIDT kTablePane = 2;
constexpr fw::PaneIDT kNewButton = 3;
constexpr fw::PaneIDT kEditButton = 4;
constexpr fw::PaneIDT kDeleteButton = 5;
constexpr fw::PaneIDT kFirstCaption = 100;
constexpr int kColumns = 2;

// These belong to the edit dialog and kIntroBox to the wizard. Panes are looked up within one
// window, so kPatternField and kTablePane can both be 2.
constexpr fw::PaneIDT kNameField = 1;
constexpr fw::PaneIDT kPatternField = 2;
constexpr fw::PaneIDT kIntroBox = 101;

// Cell text is drawn this far from the cell's left and top edges.
constexpr int kTextLeft = 4;
// Measured to the baseline, which is where QPainter::drawText places the text.
constexpr int kTextBase = 14;

// Whether the wizard opens at its introduction; for this run of the program.
bool gShowWizardIntroduction = true;

// Falls back to default traits when the style cannot be loaded, so callers get a font in either
// case.
QFont FontOfTraits(fw::ResIDT id)
{
    fw::TextTraits traits;
    if (!fw::LoadTextTraits(id, &traits))
        traits = fw::TextTraits{};
    return fw::FontOfTextTraits(traits);
}

void SetEnabled(fw::Pane* pane, bool on)
{
    if (on)
        pane->Enable();
    else
        pane->Disable();
}

} // namespace

// ---- The table ----------------------------------------------------------------

CFilterTable::CFilterTable(fw::PaneInfo const& info, fw::Commander* super, QWidget* parent)
    : fw::TableView(fw::WithClassID(info, class_ID), parent), fw::Commander(super)
{
}

// Tries the normal style first and turns to the narrow one if the text is too wide; FitTextToCell
// then fits the text to the cell in that narrow font. The style is returned with the text because
// DrawCell must draw with the font that was measured.
CFilterTable::SFitted CFilterTable::FitCellText(std::string const& text, int cellWidth) const
{
    SFitted out;
    QString s = QString::fromStdString(text);
    if (TextFitsCell(s, QFontMetrics(FontOfTraits(kNormalTraits)), cellWidth)) {
        out.text = text;
        return out;
    }
    out.traits = kNarrowTraits;
    out.text = FitTextToCell(s, QFontMetrics(FontOfTraits(kNarrowTraits)), cellWidth).toStdString();
    return out;
}

void CFilterTable::DrawCell(QPainter& painter, fw::TableCell const& cell, QRect const& rect)
{
    if (m_Manager == nullptr)
        return;
    // Rows count from 1 and filters from 0, so row 1 shows filter 0. The result is used unchecked,
    // so the table must not have more rows than the manager has filters.
    CFilter const* filter = m_Manager->GetFilter(cell.row - 1);
    std::string text = cell.col == 1 ? filter->Name() : filter->String();
    SFitted fitted = FitCellText(text, rect.width());
    fw::TextTraits traits;
    if (!fw::LoadTextTraits(fitted.traits, &traits))
        traits = fw::TextTraits{};
    painter.save();
    painter.setFont(fw::FontOfTextTraits(traits));
    painter.setPen(fw::ToQColor(traits.color));
    painter.drawText(rect.left() + kTextLeft, rect.top() + kTextBase, QString::fromStdString(fitted.text));
    painter.restore();
}

void CFilterTable::ClickCell(fw::TableCell const& cell, fw::MouseDown const& md)
{
    // The base class comes first because the double-click command leads to msg_Edit, which reads
    // the selection.
    fw::TableView::ClickCell(cell, md);
    if (GetClickCount() > 1)
        ProcessCommand(cmd_DoubleClick, nullptr);
}

void CFilterTable::SelectionChanged()
{
    ProcessCommand(cmd_SelectionChanged, nullptr);
}

// ---- The filter dialog -----------------------------------------------------------

CFilterDialog::CFilterDialog(fw::PaneInfo const& info, fw::Commander* super)
    : fw::DialogBox(fw::WithClassID(info, class_ID), super)
{
}

bool CFilterDialog::ShowsWizardIntroduction()
{
    return gShowWizardIntroduction;
}

// The setting is shared by all filter dialogs and lasts until the program ends; RunWizard also
// updates it from the wizard's own box.
void CFilterDialog::SetShowsWizardIntroduction(bool show)
{
    gShowWizardIntroduction = show;
}

// The filter must not be null. It stays the caller's property and has to live as long as this
// dialog, since StoreFilter writes into it.
void CFilterDialog::SetFilter(CFilter* filter)
{
    m_Filter = filter;
    fw::GetPane<fw::EditText>(this, kNameField)->SetText(filter->Name());
    fw::GetPane<fw::EditText>(this, kPatternField)->SetText(filter->String());
    show();
    StartListening();
}

bool CFilterDialog::StoreFilter()
{
    std::string name = fw::GetPane<fw::EditText>(this, kNameField)->GetText();
    std::string pattern = fw::GetPane<fw::EditText>(this, kPatternField)->GetText();
    // A text the filter cannot hold is refused whole: a cut pattern would
    // match other files.
    if (!m_Filter->SetName(name.c_str())) {
        CWarningDialog::DisplayWarning(TranslateMessage("The Filter Name is too long."));
        return false;
    }
    if (!m_Filter->SetString(pattern.c_str())) {
        CWarningDialog::DisplayWarning(TranslateMessage("The Filter String is too long."));
        return false;
    }
    return true;
}

// True means m_Filter now holds both texts, neither empty nor too long, and the manager dialog may
// store it. On false the dialog stays open for correction.
bool CFilterDialog::AcceptFilter()
{
    if (m_Filter == nullptr || !StoreFilter())
        return false;
    // The texts are tested after storing, because Validate reports on the filter and not on the
    // fields.
    if (m_Filter->Name()[0] == 0 || m_Filter->String()[0] == 0) {
        m_Filter->Validate(); // shows which one is missing
        return false;
    }
    return true;
}

void CFilterDialog::RunWizard()
{
    fw::ModalDialogHandler handler(CFilterWizardDialog::kLayoutID, this);
    auto* wizard = dynamic_cast<CFilterWizardDialog*>(handler.GetDialog());
    if (wizard == nullptr)
        throw fw::Error(fw::err_Assertion, "layout 17000 is no filter wizard");
    auto* intro = fw::GetPane<fw::Control>(wizard, kIntroBox);
    // The box is set with broadcasting off, so that this does not count as a click by the user.
    intro->StopBroadcasting();
    intro->SetValue(gShowWizardIntroduction ? 1 : 0);
    intro->StartBroadcasting();
    wizard->show();
    // With the introduction switched off, a Next sent from here moves the wizard past it, as if
    // the user had pressed the button.
    if (!gShowWizardIntroduction)
        wizard->ListenToMessage(CFilterWizardDialog::msg_Next, nullptr);
    for (;;) {
        fw::MessageT m = handler.DoDialog();
        if (m == CFilterWizardDialog::msg_Cancel)
            break;
        // Finish counts when the wizard has reached its finished step; otherwise the loop goes on
        // and the wizard stays open. Cancel leaves the two fields as they were.
        if (m == CFilterWizardDialog::msg_Finish && wizard->CurrStep() == kWizardFinished) {
            fw::GetPane<fw::EditText>(this, kNameField)->SetText(wizard->FilterName());
            fw::GetPane<fw::EditText>(this, kPatternField)->SetText(wizard->FilterString());
            break;
        }
    }
    // Read after either way out, so a changed box is remembered even when the wizard was
    // cancelled. It has to happen while the handler, and with it the wizard, still exists.
    gShowWizardIntroduction = intro->GetValue() != 0;
}

void CFilterDialog::ListenToMessage(fw::MessageT message, void* param)
{
    if (message == msg_Wizard) {
        RunWizard();
        return;
    }
    fw::DialogBox::ListenToMessage(message, param);
}

void CFilterDialog::FindCommandStatus(fw::CommandT command, fw::CommandStatus& status)
{
    fw::DisableAllButMenu128(command, status);
}

// ---- The filter manager dialog -------------------------------------------------

CFilterManagerDialog::CFilterManagerDialog(fw::PaneInfo const& info, fw::Commander* super)
    : fw::DialogBox(fw::WithClassID(info, class_ID), super)
{
}

CFilterManagerDialog::~CFilterManagerDialog()
{
    // The edit dialog holds a pointer to m_EditFilter, so it is deleted first.
    delete m_FilterDialog;
    delete m_EditFilter;
}

void CFilterManagerDialog::FinishCreateSelf()
{
    fw::DialogBox::FinishCreateSelf();
    m_Table = fw::GetPane<CFilterTable>(this, kTablePane);
    m_Table->SetDefaultColWidth(50);
    m_Table->SetRowHeight(18);
    m_Table->InsertCols(kColumns, 0);
    // Columns 1 and 2 take the widths of captions 100 and 101, so headings and cells line up;
    // without a caption the default width of 50 stays.
    for (int col = 1; col <= kColumns; ++col) {
        auto* caption = fw::FindPaneByID(this, fw::PaneIDT(kFirstCaption + col - 1));
        if (caption != nullptr)
            m_Table->SetColWidth(caption->Frame().width(), col, col);
    }
}

// The manager must not be null. It is kept by pointer and changed directly by later edits.
void CFilterManagerDialog::SetFilterManager(CFilterManager* manager)
{
    m_Manager = manager;
    delete m_EditFilter;
    m_EditFilter = nullptr;
    m_Table->SetFilterManager(manager);
    StopListening();
    // While the rows are replaced, ObeyCommand ignores selection reports; UpdateButtons runs once
    // below, when the table is complete.
    m_Updating = true;
    int rows = 0;
    int cols = 0;
    m_Table->GetTableSize(rows, cols);
    if (rows > 0)
        m_Table->RemoveRows(rows, 1);
    m_Table->InsertRows(manager->NumberFilters(), 0);
    m_Updating = false;
    UpdateButtons();
    StartListening();
    show();
    // An empty list leads straight to a new filter, after the dialog is shown and its state is set
    // up.
    if (manager->NumberFilters() == 0)
        ListenToMessage(msg_New, nullptr);
}

// The position counts from 0, and the number of filters appends: AcceptFromFilterDialog passes 3
// when there are 3.
bool CFilterManagerDialog::InsertFilterAt(CFilter const* filter, int position)
{
    return m_Manager->InsertFilter(filter, position);
}

bool CFilterManagerDialog::RemoveFilterAt(int index)
{
    return m_Manager->RemoveFilter(index);
}

void CFilterManagerDialog::UpdateButtons()
{
    auto rows = m_Table->SelectedRows();
    fw::GetPane<fw::Pane>(this, kNewButton)->Enable();
    SetEnabled(fw::GetPane<fw::Pane>(this, kEditButton), rows.size() == 1);
    SetEnabled(fw::GetPane<fw::Pane>(this, kDeleteButton), !rows.empty());
}

void CFilterManagerDialog::OpenFilterDialog()
{
    // One edit dialog at a time, and none without a filter to edit.
    if (m_EditFilter == nullptr || m_FilterDialog != nullptr)
        return;
    // With this as its commander, the edit dialog's OK and Cancel reach ObeyCommand here.
    fw::Window* w = fw::MakeWindow(CFilterDialog::kLayoutID, this);
    m_FilterDialog = dynamic_cast<CFilterDialog*>(w);
    if (m_FilterDialog == nullptr) {
        delete w;
        throw fw::Error(fw::err_Assertion, "layout 15000 is no filter dialog");
    }
    m_FilterDialog->SetFilter(m_EditFilter);
}

// Used for Cancel and after a successful OK. The window is removed before the filter it points to.
void CFilterManagerDialog::CloseFilterDialog()
{
    if (m_FilterDialog != nullptr)
        fw::DeleteWindow(m_FilterDialog);
    m_FilterDialog = nullptr;
    delete m_EditFilter;
    m_EditFilter = nullptr;
}

void CFilterManagerDialog::DeleteSelected()
{
    if (!COKCancelDialog::DisplayOKCancel(TranslateMessage("Are you sure you want to delete these Filters?")))
        return;
    m_Updating = true;
    // The selection is read anew after each removal because the rows below move up: with 1 and 3
    // selected, removing 1 makes the other one 2.
    for (auto rows = m_Table->SelectedRows(); !rows.empty(); rows = m_Table->SelectedRows()) {
        int row = rows.front();
        // If the manager refuses, the loop ends before the row is removed, so table and list still
        // match. Rows already deleted stay deleted, and the refresh below still runs.
        if (!RemoveFilterAt(row - 1))
            break;
        m_Table->RemoveRows(1, row);
    }
    m_Updating = false;
    m_Table->Refresh();
    UpdateButtons();
}

void CFilterManagerDialog::AcceptFromFilterDialog()
{
    // A refusal by the edit dialog ends here, leaving it open with its copy.
    if (m_FilterDialog == nullptr || m_EditFilter == nullptr || !m_FilterDialog->AcceptFilter())
        return;
    if (m_Action == msg_New) {
        m_EditIndex = m_Manager->NumberFilters();
        if (!InsertFilterAt(m_EditFilter, m_EditIndex)) {
            // The new filter stays in its dialog rather than being lost.
            CWarningDialog::DisplayWarning(TranslateMessage("The filter could not be added."));
            return;
        }
        // The new row goes after row m_EditIndex: with 3 filters the index is 3 and the row
        // becomes 4, which draws filter 3. Row and index always correspond here, so no rebuild is
        // needed.
        m_Table->InsertRows(1, m_EditIndex);
    } else {
        m_Manager->UpdateFilter(m_EditFilter, m_EditIndex);
    }
    m_Table->Refresh();
    CloseFilterDialog();
}

void CFilterManagerDialog::ListenToMessage(fw::MessageT message, void* param)
{
    switch (message) {
    case msg_New:
        if (m_FilterDialog != nullptr)
            return;
        m_EditIndex = -1;
        m_Action = msg_New;
        delete m_EditFilter;
        // A new filter starts as a copy of the manager's default filter. Its index stays -1 until
        // OK, when the place at the end is known.
        m_EditFilter = new CFilter(*m_Manager->DefaultFilter());
        OpenFilterDialog();
        return;
    case msg_Edit: {
        auto rows = m_Table->SelectedRows();
        if (rows.empty() || m_FilterDialog != nullptr)
            return;
        m_EditIndex = rows.front() - 1;
        m_Action = msg_Edit;
        delete m_EditFilter;
        // A copy is edited, so Cancel leaves the stored filter as it was.
        m_EditFilter = new CFilter(*m_Manager->GetFilter(m_EditIndex));
        OpenFilterDialog();
        return;
    }
    case msg_Delete:
        DeleteSelected();
        return;
    default:
        fw::DialogBox::ListenToMessage(message, param);
    }
}

bool CFilterManagerDialog::ObeyCommand(fw::CommandT command, void* param)
{
    switch (command) {
    case CFilterTable::cmd_DoubleClick:
        ListenToMessage(msg_Edit, nullptr);
        return true;
    case CFilterTable::cmd_SelectionChanged:
        // Skips the reports that the dialog's own row changes cause.
        if (!m_Updating)
            UpdateButtons();
        return true;
    case CFilterDialog::msg_OK:
        AcceptFromFilterDialog();
        UpdateButtons();
        return true;
    case CFilterDialog::msg_Cancel:
        CloseFilterDialog();
        UpdateButtons();
        return true;
    default:
        return fw::DialogBox::ObeyCommand(command, param);
    }
}

void CFilterManagerDialog::FindCommandStatus(fw::CommandT command, fw::CommandStatus& status)
{
    fw::DisableAllButMenu128(command, status);
}

bool CFilterManagerDialog::HandleKeyPress(fw::KeyEvent const& key)
{
    uint32_t c = key.charCode;
    if (c < fw::char_LeftArrow || c > fw::char_DownArrow)
        return fw::DialogBox::HandleKeyPress(key);
    // The filter count is also the last row number, which bounds the movement of the selection.
    MoveSingleSelection(m_Table, c, m_Manager->NumberFilters());
    return true;
}

// Returns after a close whose save succeeded. Edits are already in the manager by then, so closing
// saves them and offers no way to discard them.
void RunFilterManagerModal(CFilterManager* manager, fw::Commander* super)
{
    fw::ModalDialogHandler handler(CFilterManagerDialog::kLayoutID, super);
    auto* dialog = dynamic_cast<CFilterManagerDialog*>(handler.GetDialog());
    if (dialog == nullptr)
        throw fw::Error(fw::err_Assertion, "layout 14000 is no filter manager");
    dialog->SetFilterManager(manager);
    for (;;) {
        // Other messages need nothing here; the dialog acts on its buttons itself.
        if (handler.DoDialog() != CFilterManagerDialog::msg_Close)
            continue;
        // If saving fails the dialog stays open after the warning, so the changes are not lost and
        // closing can be tried again.
        if (manager->Save())
            break;
        CWarningDialog::DisplayWarning(TranslateMessage("The filters could not be saved."));
    }
}

// Has to run before a layout that names one of these classes is built. The table takes the parent
// widget because it is a pane within a window; the three dialogs ignore it.
void RegisterFilterDialogClasses()
{
    fw::RegisterPaneClass(CFilterWizardDialog::class_ID, [](fw::PaneInfo const& i, QWidget*) -> QWidget* {
        return new CFilterWizardDialog(i, fw::LayoutSuperCommander());
    });
    fw::RegisterPaneClass(CFilterDialog::class_ID, [](fw::PaneInfo const& i, QWidget*) -> QWidget* {
        return new CFilterDialog(i, fw::LayoutSuperCommander());
    });
    fw::RegisterPaneClass(CFilterManagerDialog::class_ID, [](fw::PaneInfo const& i, QWidget*) -> QWidget* {
        return new CFilterManagerDialog(i, fw::LayoutSuperCommander());
    });
    fw::RegisterPaneClass(CFilterTable::class_ID, [](fw::PaneInfo const& i, QWidget* p) -> QWidget* {
        return new CFilterTable(i, fw::LayoutSuperCommander(), p);
    });
}

/*
 * Shows the colour library as a six-column table and turns buttons and double clicks into changes
 * of the CColorManager it was handed. The table sends commands to its window, where ObeyCommand
 * leads them to the same handlers as the button messages in ListenToMessage. Table rows count from
 * 1 and library indexes from 0, so the two differ by one throughout. UpdateButtons copies the
 * table's selection into the manager, which therefore knows the colour when msg_ColorChosen goes
 * out. SetColorManager has to run before the dialog is used.
 */
#include "dialogs/ColorDialogs.h"

#include "dialogs/ManagerDialogSupport.h"

#include "controls/ControlFixes.h"
#include "database/Color.h"
#include "database/ColorLibrary.h"
#include "foundation/Dialogs.h"
#include "foundation/NumberFormat.h"
#include "foundation/Strings.h"
#include "platform/Volumes.h"
#include "platform/ui/ColorPicker.h"
#include "platform/ui/EditText.h"
#include "platform/ui/Keys.h"
#include "platform/ui/Layout.h"
#include "platform/ui/Services.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/TextTraits.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

using namespace dialogs;

namespace {

constexpr fw::PaneIDT kNewButton = 1;
constexpr fw::PaneIDT kEditButton = 2;
constexpr fw::PaneIDT kDeleteButton = 3;
constexpr fw::PaneIDT kDoneButton = 4;
constexpr fw::PaneIDT kOtherButton = 5;
constexpr fw::PaneIDT kChooseButton = 6;
constexpr fw::PaneIDT kCancelButton = 7;
constexpr fw::PaneIDT kColorTable = 9;
constexpr fw::PaneIDT kUseLibrary = 10;
constexpr fw::PaneIDT kAddNew = 11;
constexpr fw::PaneIDT kImportButton = 12;
// Both limits are bytes of UTF-8, not characters; AskOneString cuts to them.
constexpr int kNameBytes = 63;
constexpr int kAliasBytes = 15;

QFont TraitsFont(int id)
{
    fw::TextTraits traits;
    fw::LoadTextTraits(id, &traits);
    return fw::FontOfTextTraits(traits);
}

// Clamping first keeps the cast in range: 1.5 gives 65535 and -0.2 gives 0. The fraction is
// dropped, so 0.5 gives 32767.
uint16_t To16(float v)
{
    return uint16_t(std::clamp(v, 0.0f, 1.0f) * 65535.0f);
}

} // namespace

// ---- CColorTable ----------------------------------------------------------------

CColorTable::CColorTable(fw::PaneInfo const& info, QWidget* parent) : fw::TableView(info, parent) {}

// Adding a half before the cast rounds to the nearest number: 0.5 gives 128 and 1.0 gives 255.
// Nothing is clamped here.
int CColorTable::ComponentText(float value)
{
    return int(value * 255.0f + 0.5f);
}

QString CColorTable::FitName(QString const& name, QFontMetrics const& metrics, int cellWidth)
{
    if (metrics.horizontalAdvance(name) + 2 < cellWidth)
        return name;
    // The prefix is eight characters long with its space, so "PANTONE 185 C" becomes "P… 185 C".
    // If that is still too wide, FitText gets the shortened form, which leaves more of the number
    // readable.
    QString t = name;
    if (t.startsWith("Pantone ") || t.startsWith("PANTONE ")) {
        t = QString("P") + QChar(0x2026) + " " + t.mid(8);
        if (metrics.horizontalAdvance(t) + 2 < cellWidth)
            return t;
    }
    return FitText(t, metrics, cellWidth);
}

QColor CColorTable::SwatchColor(QColor c, bool active)
{
    if (active)
        return c;
    // Adds half the distance to 255, rounded down: 0 becomes 127, 200 becomes 227 and 255 stays.
    auto half = [](int v) { return v + (255 - v) / 2; };
    return QColor(half(c.red()), half(c.green()), half(c.blue()));
}

// The dialog answers this command with UpdateButtons. In a window that is no Commander the change
// goes unreported.
void CColorTable::SelectionChanged()
{
    if (auto* c = dynamic_cast<fw::Commander*>(window()))
        c->ProcessCommand(cmd_ColorSelectionChanged, nullptr);
}

void CColorTable::ClickCell(fw::TableCell const&, fw::MouseDown const& md)
{
    if (md.clickCount >= 2)
        if (auto* c = dynamic_cast<fw::Commander*>(window()))
            c->ProcessCommand(m_Mode == 0 ? cmd_ColorEditClick : cmd_ColorChooseClick, nullptr);
}

void CColorTable::DrawCell(QPainter& painter, fw::TableCell const& cell, QRect const& rect)
{
    // A row can briefly be without a colour, because DeleteColors takes the colour out of the
    // library before it removes the row. Such a row stays blank.
    if (m_Colors == nullptr || cell.row - 1 >= m_Colors->NumberColors())
        return;
    CColor const* color = m_Colors->GetColor(cell.row - 1);
    painter.save();
    // Columns 1 and 2 are name and alias, 3 to 5 the components as numbers, 6 the swatch. This
    // branch returns early, so it needs its own restore to match the save above.
    if (cell.col == 6) {
        bool active = HighlightIsActive();
        QRect swatch = rect.adjusted(10, 3, -10, -3);
        QColor fill = QColor::fromRgbF(color->fRed, color->fGreen, color->fBlue);
        painter.fillRect(swatch, SwatchColor(fill, active));
        painter.setPen(SwatchColor(Qt::black, active));
        // Qt draws a one-pixel outline one pixel past the rectangle's width and height, so it is
        // shrunk to lie on the edge of the fill.
        painter.drawRect(swatch.adjusted(0, 0, -1, -1));
        painter.restore();
        return;
    }
    QString text;
    QFont font = TraitsFont(128);
    if (cell.col <= 2) {
        text = QString::fromUtf8(cell.col == 1 ? color->ColorName() : color->ColorAlias());
        // The exact opposite of the fitting test: a text that is too wide first gets the second
        // font and is cut only if it is too wide in that one as well. The metrics for the cut must
        // come from the font finally picked.
        if (QFontMetrics(font).horizontalAdvance(text) + 2 >= rect.width())
            font = TraitsFont(136);
        QFontMetrics metrics(font);
        text = cell.col == 1 ? FitName(text, metrics, rect.width()) : FitText(text, metrics, rect.width());
    } else {
        float v = cell.col == 3 ? color->fRed : cell.col == 4 ? color->fGreen : color->fBlue;
        char number[kNumberTextSize];
        FormatLocalInteger(number, ComponentText(v));
        text = QString::fromUtf8(number);
    }
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(rect.left() + 4, rect.top() + 14, text);
    painter.restore();
}

// ---- CColorDialog ---------------------------------------------------------------

CColorDialog::CColorDialog(fw::PaneInfo const& info, fw::Commander* super) : fw::DialogBox(info, super) {}

// The table gets its columns here but no rows; those come with the library in SetColorManager.
void CColorDialog::FinishCreateSelf()
{
    m_Table = fw::GetPane<CColorTable>(this, kColorTable);
    m_Table->SetDefaultColWidth(50);
    m_Table->SetRowHeight(18);
    new CTableMultiRowSelector(m_Table, m_Table->UpdatingFlag());
    m_Table->InsertCols(6, 0);
    // The layout sets the widths: column 1 is as wide as pane 100, column 6 as pane 105.
    for (int i = 1; i <= 6; ++i)
        m_Table->SetColWidth(PaneWidth(this, fw::PaneIDT(99 + i)), i, i);
    fw::DialogBox::FinishCreateSelf();
}

// Call this once per dialog: the rows are added to those already in the table, which is not
// cleared as in RebuildRows. The manager is kept by pointer and must outlive the dialog's use of
// it.
void CColorDialog::SetColorManager(CColorManager* colors, int mode)
{
    m_Colors = colors;
    m_Mode = mode;
    m_AddedByOther.clear();
    colors->SelectColor(-1);
    m_Table->SetMode(mode);
    m_Table->SetColorManager(colors);
    {
        DeafScope deaf(this);
        m_Table->InsertRows(colors->NumberColors(), 0);
        fw::GetPane<fw::Control>(this, kUseLibrary)->SetValue(colors->UseLibraryColors() ? 1 : 0);
        fw::GetPane<fw::Control>(this, kAddNew)->SetValue(colors->AddNewColors() ? 1 : 0);
        // The one call that also decides which buttons are visible, as the mode does not change
        // afterwards.
        UpdateButtons(true);
    }
    if (mode != 0) {
        // A chooser picks one colour.
        m_Table->setSelectionMode(QAbstractItemView::SingleSelection);
        for (QObject* child : m_Table->children())
            if (auto* selector = dynamic_cast<CTableSelector*>(child))
                delete selector;
        // The hidden boxes still hold the options set above, so StoreOptions writes the same
        // values back after a choosing run.
        fw::GetPane<fw::Pane>(this, kUseLibrary)->Hide();
        fw::GetPane<fw::Pane>(this, kAddNew)->Hide();
    }
    show();
}

bool CColorDialog::StoreOptions()
{
    m_Colors->SetUseLibraryColors(fw::GetPane<fw::Control>(this, kUseLibrary)->GetValue() != 0);
    m_Colors->SetAddNewColors(fw::GetPane<fw::Control>(this, kAddNew)->GetValue() != 0);
    return m_Colors->Save();
}

void CColorDialog::UpdateButtons(bool setVisibility)
{
    std::vector<int> rows = m_Table->SelectedRows();
    // The manager follows the table: row 3 selects index 2, and no selection gives -1. Of several
    // selected rows the first one counts.
    m_Colors->SelectColor(rows.empty() ? -1 : rows.front() - 1);
    auto set = [this](fw::PaneIDT id, bool on) {
        fw::Pane* p = fw::GetPane<fw::Pane>(this, id);
        if (on)
            p->Enable();
        else
            p->Disable();
    };
    set(kNewButton, true);
    set(kEditButton, rows.size() == 1);
    set(kDeleteButton, !rows.empty());
    // Choose needs a colour under the selection; Cancel is always there.
    set(kChooseButton, !rows.empty());
    set(kCancelButton, true);
    if (!setVisibility)
        return;
    bool chooser = m_Mode != 0;
    for (fw::PaneIDT id : {kNewButton, kEditButton, kDeleteButton, kDoneButton, kImportButton}) {
        fw::Pane* p = fw::GetPane<fw::Pane>(this, id);
        chooser ? p->Hide() : p->Show();
    }
    for (fw::PaneIDT id : {kOtherButton, kChooseButton, kCancelButton}) {
        fw::Pane* p = fw::GetPane<fw::Pane>(this, id);
        chooser ? p->Show() : p->Hide();
    }
    SetDefaultButton(chooser ? kChooseButton : kDoneButton);
    SetCancelButton(chooser ? kCancelButton : kDoneButton);
}

bool AskOneString(int layoutID, fw::Commander* super, std::string* text, int maxBytes)
{
    fw::ModalDialogHandler handler(layoutID, super);
    auto* field = fw::GetPane<fw::EditText>(handler.GetDialog(), 1);
    field->setMaxLength(maxBytes);
    field->SetText(*text);
    field->SetSelection(0, int(field->text().size()));
    // A message other than OK or Cancel just keeps the dialog running.
    for (;;) {
        fw::MessageT m = handler.DoDialog();
        if (m == fw::msg_Cancel)
            return false;
        if (m == fw::msg_OK) {
            std::string answer = field->GetText();
            // The field's own limit counts characters, so the answer can still be too long in
            // bytes: 63 letters of two bytes each make 126. The cut to maxBytes therefore happens
            // here.
            answer.resize(size_t(CharacterBoundaryLength(answer.c_str(), std::min(int(answer.size()), maxBytes))));
            *text = answer;
            return true;
        }
    }
}

// Both answers are collected before either is stored, so cancelling the alias leaves the old name
// in place too.
bool CColorDialog::AskNameAndAlias(CColor* color)
{
    std::string name = color->ColorName();
    if (!AskOneString(kColorNameLayout, this, &name, kNameBytes))
        return false;
    std::string alias = color->ColorAlias();
    if (!AskOneString(kColorAliasLayout, this, &alias, kAliasBytes))
        return false;
    color->SetColorName(name.c_str());
    color->SetColorAlias(alias.c_str());
    return true;
}

// The picker works in 16-bit components and CColor in floats from 0 to 1, hence the scaling by
// 65535 both ways. On cancel the colour is untouched.
bool CColorDialog::PickColor(CColor* color)
{
    fw::RGBColor initial{To16(color->fRed), To16(color->fGreen), To16(color->fBlue)};
    fw::RGBColor chosen = initial;
    if (!fw::ColorPicker().PickColor(this, Tr("Choose a color:"), initial, &chosen))
        return false;
    color->SetRGB(chosen.red / 65535.0f, chosen.green / 65535.0f, chosen.blue / 65535.0f);
    return true;
}

// New and Edit ask for name and alias before the picker opens; Other picks first and asks for them
// only if the colour is to join the library. A cancel at any of these steps returns before the
// library is touched.
void CColorDialog::NewEditOther(fw::MessageT message)
{
    CColor color;
    int index = -1;
    if (message == msg_EditColor) {
        std::vector<int> rows = m_Table->SelectedRows();
        if (rows.empty())
            return;
        index = rows.front() - 1;
        color = *m_Colors->GetColor(index);
    }
    // Name and alias are asked into a copy, so a cancelled question changes nothing.
    CColor named = color;
    if (message != msg_OtherColor && !AskNameAndAlias(&named))
        return;
    if (!PickColor(&named))
        return;
    if (message == msg_OtherColor) {
        if (!CYesNoDialog::DisplayYesNo(Tr("Would you like to add this color to the color library?").c_str())) {
            m_Colors->SetCustomColor(&named);
            // The index one past the last library colour stands for the custom colour: with 12
            // colours that is 12. UpdateButtons is not called on this path, since it would select
            // the table's row again.
            m_Colors->SelectColor(m_Colors->NumberColors());
            fw::DialogBox::ListenToMessage(msg_ColorChosen, nullptr);
            return;
        }
        if (!AskNameAndAlias(&named))
            return;
    }
    int selectRow = 0;
    if (message == msg_EditColor) {
        m_Colors->UpdateColor(index, &named);
        selectRow = index + 1;
    } else {
        // A new colour goes to the end, so the old count is its index: with 12 colours it gets
        // index 12 and row 13.
        int count = m_Colors->NumberColors();
        // A refused insert ends here, before the table gets a row, so the table does not run ahead
        // of the library.
        if (!m_Colors->InsertColor(count, &named)) {
            Warn("The color could not be added to the library.");
            return;
        }
        // The ID is remembered, not the index, because an index shifts when an earlier colour is
        // removed.
        if (message == msg_OtherColor)
            m_AddedByOther.push_back(m_Colors->GetColor(count)->ID());
        m_Table->InsertRows(1, count);
        selectRow = count + 1;
    }
    // Once the row is selected, UpdateButtons makes its colour the manager's selected one, so a
    // choosing run can go straight on to Choose.
    m_Table->UnselectAllCells();
    m_Table->SelectCell({selectRow, 1});
    m_Table->ScrollCellIntoFrame({selectRow, 1});
    m_Table->viewport()->update();
    UpdateButtons();
}

void CColorDialog::DeleteColors()
{
    if (!CYesNoDialog::DisplayYesNo(Tr("Are you sure you want to delete these Colors?").c_str()))
        return;
    // The selection is read afresh after each removal because later rows move up: with rows 2 and
    // 5 selected, removing 2 turns 5 into 4. The loop ends when no selected row is left.
    for (std::vector<int> rows = m_Table->SelectedRows(); !rows.empty(); rows = m_Table->SelectedRows()) {
        if (!m_Colors->RemoveColor(rows.front() - 1))
            return;
        m_Table->RemoveRows(1, rows.front());
    }
    m_Table->viewport()->update();
    UpdateButtons();
}

void CColorDialog::RebuildRows()
{
    int rows = 0, cols = 0;
    m_Table->GetTableSize(rows, cols);
    if (rows > 0)
        m_Table->RemoveRows(rows, 1);
    m_Table->InsertRows(m_Colors->NumberColors(), 0);
    m_Table->viewport()->update();
    UpdateButtons();
}

void CColorDialog::ImportColors()
{
    fw::FileDialogReply reply = fw::FileDialogs().OpenFile({});
    if (!reply.chosen)
        return;
    std::string hfs;
    if (!PlatformPOSIXToHFS(reply.path, false, &hfs)) {
        Warn("The file could not be opened.");
        return;
    }
    // Taken before the import so that the warning can state the difference: 40 before and 47 after
    // reports 7.
    int before = m_Colors->NumberColors();
    bool whole = m_Colors->ImportColorFile(hfs.c_str());
    // Needed after a partial import too, since the colours read up to the bad line stay in the
    // library.
    RebuildRows();
    if (!whole) {
        char number[kNumberTextSize];
        FormatLocalInteger(number, m_Colors->NumberColors() - before);
        std::string text = Tr("The import stopped at a line it could not read. Colors added: ") + number;
        CWarningDialog::DisplayWarning(text.c_str());
    }
}

void CColorDialog::TakeBackOtherColors()
{
    for (int id : m_AddedByOther) {
        // A negative index means that the colour is no longer in the library, and it is skipped.
        int index = m_Colors->FindColorIndex(id);
        if (index >= 0)
            m_Colors->RemoveColor(index);
    }
    m_AddedByOther.clear();
}

// The dialog's own actions return without reaching DialogBox. Cancel first takes back the added
// colours and then goes on to the base class like the remaining messages.
void CColorDialog::ListenToMessage(fw::MessageT message, void* param)
{
    switch (message) {
    case msg_NewColor:
    case msg_EditColor:
    case msg_OtherColor:
        NewEditOther(message);
        return;
    case msg_DeleteColors:
        DeleteColors();
        return;
    case msg_ImportColors:
        ImportColors();
        return;
    case msg_ColorCancel:
        TakeBackOtherColors();
        break;
    default:
        break;
    }
    fw::DialogBox::ListenToMessage(message, param);
}

bool CColorDialog::ObeyCommand(fw::CommandT command, void* param)
{
    switch (command) {
    case cmd_ColorEditClick:
        ListenToMessage(msg_EditColor, nullptr);
        return true;
    case cmd_ColorSelectionChanged:
        UpdateButtons();
        return true;
    case cmd_ColorChooseClick:
        // The manager has to know the clicked row before msg_ColorChosen goes out, so the
        // selection is copied first.
        UpdateButtons();
        fw::DialogBox::ListenToMessage(msg_ColorChosen, nullptr);
        return true;
    default:
        return fw::DialogBox::ObeyCommand(command, param);
    }
}

void CColorDialog::FindCommandStatus(fw::CommandT command, fw::CommandStatus& status)
{
    fw::DisableAllButMenu128(command, status);
}

bool CColorDialog::HandleKeyPress(fw::KeyEvent const& key)
{
    // Until SetColorManager has run there is no library, and the row count passed is 0.
    if (HandleListArrowKey(m_Table, m_Colors != nullptr ? m_Colors->NumberColors() : 0, key))
        return true;
    return fw::DialogBox::HandleKeyPress(key);
}

/*
 * Gives list dialogs translated texts, text cut to its cell, arrow key moves and column widths.
 * Table rows count from 1, so row 0 can mean that nothing is selected.
 */
#include "dialogs/ManagerDialogSupport.h"

#include "foundation/Dialogs.h"
#include "foundation/Translate.h"
#include "platform/ui/Keys.h"
#include "platform/ui/TextTraits.h"

#include <QFontMetrics>
#include <QPainter>
#include <QWidget>

namespace dialogs {

std::string Tr(char const* text)
{
    char const* t = TranslateMessage(text);
    // Without a translation the text itself is returned, so it also serves as the fallback.
    return t != nullptr ? t : text;
}

void Warn(char const* text)
{
    CWarningDialog::DisplayWarning(Tr(text).c_str());
}

QFont TableFont()
{
    fw::TextTraits traits;
    fw::LoadTextTraits(128, &traits);
    return fw::FontOfTextTraits(traits);
}

QString FitText(QString const& text, QFontMetrics const& metrics, int cellWidth, int indent)
{
    QString t = text;
    // With no indent, a cell 50 wide takes a text 47 wide, as 47 + 2 < 50, but one 48 wide is cut.
    if (t.isEmpty() || metrics.horizontalAdvance(t) + indent + 2 < cellWidth)
        return t;
    static QChar const kEllipsis(0x2026);
    t[t.size() - 1] = kEllipsis;
    // ABCD has become ABC…, then turns into AB… and A…, as the character before the ellipsis goes
    // each time.
    while (t.size() > 1 && metrics.horizontalAdvance(t) + indent + 2 >= cellWidth)
        t.remove(t.size() - 2, 1);
    return t;
}

void DrawListText(QPainter& painter, QRect const& cell, QString const& text, QColor color)
{
    painter.save();
    QFont font = TableFont();
    painter.setFont(font);
    painter.setPen(color);
    QFontMetrics metrics(font);
    painter.drawText(cell.left() + 4, cell.top() + 14, FitText(text, metrics, cell.width()));
    painter.restore();
}

int FirstSelectedRow(fw::TableView const* table)
{
    std::vector<fw::TableCell> cells = table->SelectedCells();
    return cells.empty() ? 0 : cells.front().row;
}

bool HandleListArrowKey(fw::TableView* table, int rows, fw::KeyEvent const& key)
{
    uint32_t c = key.charCode;
    if (c < 28 || c > 31)
        return false;
    int row = FirstSelectedRow(table);
    // With nothing selected the key is still consumed but moves nothing. Codes 28 and 29 are
    // consumed without a move too.
    if (row == 0)
        return true;
    int next = row;
    if (c == 31 && row < rows)
        next = row + 1;
    else if (c == 30 && row > 1)
        next = row - 1;
    if (next != row) {
        table->UnselectAllCells();
        table->SelectCell({next, 1});
        table->ScrollCellIntoFrame({next, 1});
    }
    return true;
}

int PaneWidth(QWidget* root, fw::PaneIDT id)
{
    fw::Pane* pane = fw::FindPaneByID(root, id);
    return pane != nullptr ? pane->Frame().width() : 50;
}

} // namespace dialogs

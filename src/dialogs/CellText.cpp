/*
 * Measures and shortens cell text, and steps a list's selection by arrow key, without keeping
 * state.
 */
#include "dialogs/CellText.h"

#include "platform/ui/Keys.h"
#include "platform/ui/TableView.h"

#include <QList>

bool TextFitsCell(QString const& text, QFontMetrics const& metrics, int cellWidth)
{
    return metrics.horizontalAdvance(text) + 2 < cellWidth;
}

QString FitTextToCell(QString const& text, QFontMetrics const& metrics, int cellWidth)
{
    if (TextFitsCell(text, metrics, cellWidth) || text.size() <= 1)
        return text;
    // UCS-4 holds each code point in one element, so a cut never splits a surrogate pair.
    QList<uint> chars = text.toUcs4();
    chars.back() = 0x2026;
    auto join = [&chars] { return QString::fromUcs4(reinterpret_cast<char32_t const*>(chars.data()), chars.size()); };
    // "Magenta" has become "Magent…" by now; the first pass makes it "Magen…".
    while (chars.size() > 2 && !TextFitsCell(join(), metrics, cellWidth))
        chars.removeAt(chars.size() - 2);
    return join();
}

void MoveSingleSelection(fw::TableView* table, uint32_t charCode, int rowCount)
{
    auto rows = table->SelectedRows();
    if (rows.empty() || (charCode != fw::char_UpArrow && charCode != fw::char_DownArrow))
        return;
    // With 5 rows, Down on row 5 gives 6 and nothing moves.
    int next = charCode == fw::char_DownArrow ? rows.front() + 1 : rows.front() - 1;
    if (next < 1 || next > rowCount)
        return;
    table->UnselectAllCells();
    table->SelectCell({next, 1});
    table->ScrollCellIntoFrame({next, 1});
}

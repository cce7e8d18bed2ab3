// Fitting a table cell's text to its width, as the list dialogs draw it.
#pragma once

#include <QFontMetrics>
#include <QString>

#include <cstdint>

// The text when its width plus 2 is less than the cell's width; else its last
// character replaced by the ellipsis and the characters before it removed,
// one at a time, until it fits or one character is left before the ellipsis.
// Whole characters only.
QString FitTextToCell(QString const& text, QFontMetrics const& metrics, int cellWidth);
bool TextFitsCell(QString const& text, QFontMetrics const& metrics, int cellWidth);

namespace fw {
class TableView;
}

// The list dialogs' arrow keys (character codes 28 to 31, all consumed): up
// and down move a single selection to the row before or after the first
// selected one, within rows 1 to rowCount, and scroll it into view.
void MoveSingleSelection(fw::TableView* table, uint32_t charCode, int rowCount);

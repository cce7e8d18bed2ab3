// What the manager dialogs share: the table text (text traits 128, cut with a
// trailing ellipsis to fit its cell), translated warnings, the arrow keys of
// the list dialogs, and the check box rows of the access and held tables.
#pragma once

#include "platform/ui/Broadcaster.h"
#include "platform/ui/Commander.h"
#include "platform/ui/DialogBox.h"
#include "platform/ui/Pane.h"
#include "platform/ui/TableView.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <string>

class QFontMetrics;
class QPainter;
class QWidget;

namespace dialogs {

// The translation of an English text, as shown.
std::string Tr(char const* text);
// Shows the translated warning.
void Warn(char const* text);

// The font of the tables' text (text traits 128).
QFont TableFont();

// The text shortened to fit: while its width plus the indent plus 2 is not
// less than the cell's width, its last character becomes an ellipsis and the
// characters before the ellipsis go one by one, down to the ellipsis alone.
QString FitText(QString const& text, QFontMetrics const& metrics, int cellWidth, int indent = 0);

// A table text 4 pixels right of the cell's left edge, its baseline 14 below
// the top, fitted to the cell.
void DrawListText(QPainter& painter, QRect const& cell, QString const& text, QColor color = Qt::black);

// The first selected row of the table, 0 when none.
int FirstSelectedRow(fw::TableView const* table);

// The list dialogs' arrow keys (character codes 28 to 31): consumed; up and
// down move a single selection within rows 1 to rows. False for other keys.
bool HandleListArrowKey(fw::TableView* table, int rows, fw::KeyEvent const& key);

// The width of a static text pane of the dialog (a column heading).
int PaneWidth(QWidget* root, fw::PaneIDT id);

// The listener deaf for the scope (as it was afterwards).
class DeafScope {
public:
    explicit DeafScope(fw::Listener* l) : m_Listener(l), m_Was(l->IsListening()) { l->StopListening(); }
    ~DeafScope()
    {
        if (m_Was)
            m_Listener->StartListening();
    }
    DeafScope(DeafScope const&) = delete;
    DeafScope& operator=(DeafScope const&) = delete;

private:
    fw::Listener* m_Listener;
    bool m_Was;
};

// The dialog that relayed a message as a command (null for another parameter).
template <class T>
T* RelayingDialog(void* param)
{
    auto* response = static_cast<fw::DialogResponse*>(param);
    return response != nullptr ? dynamic_cast<T*>(response->dialog) : nullptr;
}

} // namespace dialogs

// Drawing and help tags shared by the page lists and the separations table.
#pragma once

#include "views/PageListRows.h"

#include <QColor>
#include <QString>
#include <QRect>

#include <optional>
#include <string>

class CJobManager;
class CRIPSep;
class QFontMetrics;
class QEvent;
class QMouseEvent;
class QPainter;
class QWidget;
namespace fw {
class Commander;
}

QColor ToQColor(SRGB16 c);

// The separation's swatch in the 16 x 12 rectangle: background, the row
// icon's mask filled with the ink, and a black frame one pixel taller at top
// and bottom; all lightened in an inactive table. A missing icon leaves the
// background and the frame.
void DrawSwatch(QPainter& painter, QRect const& rect, CRIPSep const* sep, int iconID, bool active);
// The row icon with its mask, when the graphic is there.
void DrawRowIcon(QPainter& painter, QRect const& rect, int iconID);
// Where a row's name too wide for its room gives way to the ellipsis: a
// separation's at its start, since the names of one job's plates share their
// start and differ at their end (the number and stock of a spot ink, before
// the coverage); a page's in its number, whose leading digits go first,
// since pages differ by their number's last digits as well as by their side
// at the end (in its middle when the side alone is too long).
enum class ERowName { Separation, Page };

// UTF-8 text from rect's left, on the baseline centred in its height;
// lightened halfway to white when asked. The text keeps to one line within
// the rectangle, shortened as the kind of name asks; the row's help tag
// holds it whole.
void DrawRowText(QPainter& painter, QRect const& rect, std::string const& text, ERowName kind, bool lightened);
// The same from a point on the baseline, within the rectangle.
void DrawTextAt(QPainter& painter, QPoint baseline, QRect const& within, std::string const& text, ERowName kind,
                bool lightened);
// The text as a row draws it within width pixels.
QString RowTextShown(QFontMetrics const& metrics, std::string const& text, ERowName kind, int width);

// What a row's help tag shows: the row's full name, beside the row itself
// (its rectangle in global coordinates is the tag's hot area, so the tag
// stands by the row and stays while the pointer rests on it).
struct SRowTag {
    std::string text;
    QRect hot;
};

// The row's tag of a table cell: its name with the cell's rectangle (in the
// table's viewport) made global.
SRowTag RowTagOf(QWidget* viewport, QRect const& cellRect, std::string text);

// The help tag of a table: the full name of the row under the pointer, by
// that row, shown again only when the pointer reaches another row or name.
class CRowHelpTag {
public:
    // row: the name and place under the pointer; none hides a shown tag.
    void Update(QWidget* owner, std::optional<SRowTag> const& row);
    void Hide();
    bool Shown() const { return m_Shown; }
    std::string const& LastText() const { return m_Last; }

private:
    bool m_Shown = false;
    std::string m_Last;
    QRect m_LastHot;
};

// Pointer behaviour the page lists and the separations table share. A move
// over an active table makes it the target and tags the row under the
// pointer; entering a table of the active window makes it the target;
// leaving hides the tag and hands the target back to the top commander.
void HoverTableRow(QWidget* table, fw::Commander* self, bool highlightActive, CRowHelpTag& tag,
                   std::optional<SRowTag> const& row);
void EnterTable(QWidget* table, fw::Commander* self);
void LeaveTable(QWidget* table, CRowHelpTag& tag);
// The tables' viewports call this first with each of their events: true
// when the event is the tables' own business and is taken. The pointer's
// rest (the tool-tip event) is: the tables' cells carry no tips of their
// own, and the item view would answer the rest by taking down the row's tag
// a moment after it showed.
bool TableTakesViewportEvent(QEvent* e);

// A press on a row arms its drag, which starts once the pointer passes the
// drag threshold with the left button held.
class CRowDragArm {
public:
    void Arm(int row, QPoint global)
    {
        m_Row = row;
        m_Global = global;
    }
    void Disarm() { m_Row = 0; }
    // The armed row when this move starts its drag (then disarmed), else 0.
    int RowToDrag(QMouseEvent const* e);

private:
    int m_Row = 0;
    QPoint m_Global;
};

// The name a list row shows in its tag: the page's, or for a separation
// (sep >= 0) the separation's with its page.
std::string PageListRowName(CJobManager const* jobs, int job, int page, int sep);

namespace fw {
class TableView;
}

// A click on one of several selected rows (of `rows`) that dragged nothing
// picks that row alone as the button comes up, the press having kept the
// others for a drag; the others go with `updating` set, so that the change
// is announced once, for the row that stays.
void PickRowAlone(fw::TableView& table, int row, int rows, char& updating);

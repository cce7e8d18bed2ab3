/*
 * Draws the rows of the page lists and the separations table and answers the pointer over them. A
 * row's name is made into one line and shortened to its room by RowTextShown, then drawn by
 * DrawTextAt in the painter's font and pen colour. Two small objects hold the state between
 * events: CRowHelpTag what the tag last showed, CRowDragArm the row pressed and where.
 * HoverTableRow updates the tag and then the target; LeaveTable takes the tag down and may give
 * the target to the top commander.
 */
#include "views/PageListDrawing.h"

#include "controls/HelpTagText.h"
#include "inputs/JobManager.h"
#include "inputs/RIPJob.h"
#include "platform/ui/Commander.h"
#include "platform/ui/DragAndDrop.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/HelpTags.h"
#include "platform/ui/TableView.h"

#include <QEvent>
#include <QFontMetrics>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include <algorithm>

QColor ToQColor(SRGB16 c)
{
    return QColor::fromRgba64(c.red, c.green, c.blue);
}

namespace {

QImage RowIcon(int iconID)
{
    return fw::FindGraphic(fw::kGraphicColorIcon, iconID);
}

} // namespace

void DrawRowIcon(QPainter& painter, QRect const& rect, int iconID)
{
    QImage const icon = RowIcon(iconID);
    if (!icon.isNull())
        painter.drawImage(rect, icon);
}

void DrawSwatch(QPainter& painter, QRect const& rect, CRIPSep const* sep, int iconID, bool active)
{
    // sep must not be null; its first three colour bytes are taken as red, green and blue.
    uint8_t const* rgb = sep->Color();
    SSwatchColors const colors = SwatchColors(rgb[0], rgb[1], rgb[2], active);
    painter.fillRect(rect, ToQColor(colors.background));
    QImage const icon = RowIcon(iconID);
    if (!icon.isNull()) {
        // The mask's shape, in the ink.
        QImage shape = icon.scaled(rect.size()).convertToFormat(QImage::Format_ARGB32);
        QPainter p(&shape);
        // SourceIn keeps the alpha already in shape and takes the colour from the fill, so the
        // icon's own colours vanish and its transparent pixels stay clear. This needs an alpha
        // channel, hence the conversion to ARGB32.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(shape.rect(), ToQColor(colors.fill));
        p.end();
        painter.drawImage(rect.topLeft(), shape);
    }
    QRect const frame = rect.adjusted(0, -1, 0, 1);
    // The pen keeps the frame colour after the return. DrawTextAt takes its colour from the pen,
    // so set the pen again before drawing text in another colour.
    painter.setPen(ToQColor(colors.frame));
    painter.setBrush(Qt::NoBrush);
    // With a one-pixel pen drawRect puts the right and bottom edges one pixel outside the
    // rectangle given, so both are pulled in by one.
    painter.drawRect(frame.adjusted(0, 0, -1, -1));
}

void DrawRowText(QPainter& painter, QRect const& rect, std::string const& text, ERowName kind, bool lightened)
{
    QFontMetrics const fm(painter.font());
    int const h = rect.height();
    // QRect::bottom() is the last pixel row inside, hence the + 1. With h 15, ascent 10 and
    // descent 3 the baseline lies (15 + 3 - 10) / 2 = 4 pixels above the lower edge, leaving one
    // pixel free above and below the text.
    int const baseline = rect.bottom() + 1 - (h + fm.descent() - fm.ascent()) / 2;
    DrawTextAt(painter, QPoint(rect.left(), baseline), rect, text, kind, lightened);
}

namespace {

// Where the page's number stands in its name: the first run of digits, with
// the group separators between them ("1,234,567,890"); length 0 when none.
std::pair<qsizetype, qsizetype> PageNumberIn(QString const& name)
{
    qsizetype start = 0;
    while (start < name.size() && !name[start].isDigit())
        ++start;
    if (start == name.size())
        return {start, 0};
    qsizetype end = start;
    // In "Page 1,234, Side 1" the first comma has a digit after it and is stepped over together
    // with that digit; the second has a space after it and ends the number, giving start 5 and
    // length 5. A letter between digits ends it too.
    while (end < name.size()) {
        if (name[end].isDigit())
            ++end;
        else if (end + 1 < name.size() && name[end + 1].isDigit() && !name[end].isLetter())
            end += 2; // a separator inside the number
        else
            break;
    }
    return {start, end - start};
}

// A page's name too long for its room. Pages of one job differ by their
// number, the most by its last digits, and by their side at the end. Where
// giving way in the middle keeps the number whole it does; otherwise the
// number's leading digits go first, so "Page 1234567890, Side 001" shows as
// "Page …567890, Side 001" and its neighbour ending 891 as its own. In a
// narrower room the word before the number goes before the last three
// digits do, and then the side gives way at its start, keeping its end
// ("…890…e 001").
QString ShortenedPageName(QFontMetrics const& metrics, QString const& line, int width)
{
    QString const ellipsis(QChar(0x2026));
    QString const middle = metrics.elidedText(line, Qt::ElideMiddle, width);
    std::pair<qsizetype, qsizetype> const number = PageNumberIn(line);
    qsizetype const at = number.first, length = number.second;
    qsizetype const cut = middle.indexOf(ellipsis);
    // The middle form stays when there is no number or the ellipsis falls past it; an ellipsis
    // before or inside the number leads to the steps below.
    if (length == 0 || cut < 0 || cut >= at + length)
        return middle;
    auto fits = [&](QString const& shown) { return metrics.horizontalAdvance(shown) <= width; };
    QString const rest = line.mid(at + length);
    auto digits = [&](qsizetype keep) { return line.mid(at + length - keep, keep); };
    qsizetype const fewest = std::min<qsizetype>(3, length);
    // Drops one more leading digit at each step until the text fits. For a number of three digits
    // or fewer, fewest equals length and the loop does not run, so the word in front goes before
    // any digit.
    for (qsizetype keep = length - 1; keep >= fewest && keep >= 1; --keep)
        if (QString const shown = line.left(at) + ellipsis + digits(keep) + rest; fits(shown))
            return shown;
    for (qsizetype keep = length; keep >= fewest; --keep)
        if (QString const shown = ellipsis + digits(keep) + rest; fits(shown))
            return shown;
    QString const head = ellipsis + digits(fewest);
    QString const side = metrics.elidedText(rest, Qt::ElideLeft, width - metrics.horizontalAdvance(head));
    // A side cut down to the bare ellipsis tells nothing, so at least one more character has to
    // remain.
    if (!rest.isEmpty() && side.size() > 1 && fits(head + side))
        return head + side;
    for (qsizetype keep = fewest; keep >= 1; --keep)
        if (QString const shown = ellipsis + digits(keep); fits(shown))
            return shown;
    return middle;
}

} // namespace

QString RowTextShown(QFontMetrics const& metrics, std::string const& text, ERowName kind, int width)
{
    QString line = QString::fromStdString(text);
    for (QChar& c : line)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    // The room is negative when DrawTextAt's starting point lies beyond the rectangle's right
    // edge.
    width = std::max(width, 0);
    if (metrics.horizontalAdvance(line) <= width)
        return line;
    if (kind == ERowName::Page)
        return ShortenedPageName(metrics, line, width);
    return metrics.elidedText(line, Qt::ElideLeft, width);
}

void DrawTextAt(QPainter& painter, QPoint baseline, QRect const& within, std::string const& text, ERowName kind,
                bool lightened)
{
    QColor color = painter.pen().color();
    if (lightened)
        color = QColor::fromRgba64((color.rgba64().red() + 65535) / 2, (color.rgba64().green() + 65535) / 2,
                                   (color.rgba64().blue() + 65535) / 2);
    QString const shown = RowTextShown(QFontMetrics(painter.font()), text, kind, within.right() + 1 - baseline.x());
    painter.save();
    // A font taller than the row keeps out of the rows next to it.
    painter.setClipRect(within, Qt::IntersectClip);
    painter.setPen(color);
    painter.drawText(baseline, shown);
    painter.restore();
    // restore() has brought the caller's pen back; this leaves the colour just used in the painter
    // after the call.
    painter.setPen(color);
}

SRowTag RowTagOf(QWidget* viewport, QRect const& cellRect, std::string text)
{
    return SRowTag{std::move(text), QRect(viewport->mapToGlobal(cellRect.topLeft()), cellRect.size())};
}

void CRowHelpTag::Update(QWidget* owner, std::optional<SRowTag> const& row)
{
    if (!HelpTagsAvailable())
        return;
    if (!row) {
        if (m_Shown)
            Hide();
        return;
    }
    // The cut to 255 bytes comes before the comparison because m_Last holds the cut text;
    // comparing the full name would show a longer one again at every move.
    std::string const text = row->text.substr(0, 255);
    if (text == m_Last && row->hot == m_LastHot)
        return;
    m_Last = text;
    m_LastHot = row->hot;
    fw::HelpTags().ShowTag(owner, row->hot, m_Last);
    m_Shown = true;
}

void CRowHelpTag::Hide()
{
    // Forgetting the text and place lets the same row show its tag again when the pointer comes
    // back; otherwise Update would take it as already shown.
    m_Shown = false;
    m_Last.clear();
    m_LastHot = QRect();
    if (HelpTagsAvailable())
        fw::HelpTags().HideTag();
}

void HoverTableRow(QWidget* table, fw::Commander* self, bool highlightActive, CRowHelpTag& tag,
                   std::optional<SRowTag> const& row)
{
    if (!table->isVisible() || !table->isEnabled() || !highlightActive)
        return;
    tag.Update(table, row);
    if (!self->IsTarget())
        fw::Commander::SwitchTarget(self);
}

void EnterTable(QWidget* table, fw::Commander* self)
{
    if (table->isVisible() && table->isEnabled() && table->isActiveWindow() && !self->IsTarget())
        fw::Commander::SwitchTarget(self);
}

void LeaveTable(QWidget* table, CRowHelpTag& tag)
{
    // The tag goes before the checks, so it comes down even when the window is no longer active
    // and the target stays put.
    tag.Hide();
    if (table->isVisible() && table->isEnabled() && table->isActiveWindow())
        fw::Commander::SwitchTarget(fw::Commander::GetTopCommander());
}

bool TableTakesViewportEvent(QEvent* e)
{
    if (e->type() != QEvent::ToolTip)
        return false;
    e->accept();
    return true;
}

int CRowDragArm::RowToDrag(QMouseEvent const* e)
{
    // Rows count from 1, so 0 can mean "none". A move that returns 0 leaves the row armed; the one
    // that starts the drag clears it, so one press starts at most one drag.
    if (m_Row <= 0 || !(e->buttons() & Qt::LeftButton) ||
        !fw::DragThresholdPassed(m_Global, e->globalPosition().toPoint()))
        return 0;
    int const row = m_Row;
    m_Row = 0;
    return row;
}

std::string PageListRowName(CJobManager const* jobs, int job, int page, int sep)
{
    CRIPJob const* j = jobs->GetJob(job);
    CRIPPage const* p = j->GetPage(page);
    std::string text;
    if (sep < 0)
        jobs->GetPageDisplayName(&text, j, p);
    else
        jobs->GetSepDisplayName(&text, j, p, p->GetSep(sep), true);
    return text;
}

void PickRowAlone(fw::TableView& table, int row, int rows, char& updating)
{
    if (row <= 0 || row > rows)
        return;
    {
        // The old value is put back rather than 0, so a call made during another update leaves
        // that update's flag set. SelectCell comes after this, outside the quiet stretch: with
        // rows 2, 3 and 4 selected and 3 clicked, only the selection of 3 is announced.
        char const was = updating;
        updating = 1;
        table.UnselectAllCells();
        updating = was;
    }
    table.SelectCell({row, 1});
    table.viewport()->update();
}

#include "views/PageListDrawing.h"

#include "controls/HelpTagText.h"
#include "inputs/JobManager.h"
#include "inputs/RIPJob.h"
#include "platform/ui/Commander.h"
#include "platform/ui/DragAndDrop.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/HelpTags.h"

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
    uint8_t const* rgb = sep->Color();
    SSwatchColors const colors = SwatchColors(rgb[0], rgb[1], rgb[2], active);
    painter.fillRect(rect, ToQColor(colors.background));
    QImage const icon = RowIcon(iconID);
    if (!icon.isNull()) {
        // The mask's shape, in the ink.
        QImage shape = icon.scaled(rect.size()).convertToFormat(QImage::Format_ARGB32);
        QPainter p(&shape);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(shape.rect(), ToQColor(colors.fill));
        p.end();
        painter.drawImage(rect.topLeft(), shape);
    }
    QRect const frame = rect.adjusted(0, -1, 0, 1);
    painter.setPen(ToQColor(colors.frame));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(frame.adjusted(0, 0, -1, -1));
}

void DrawRowText(QPainter& painter, QRect const& rect, std::string const& text, ERowName kind, bool lightened)
{
    QFontMetrics const fm(painter.font());
    int const h = rect.height();
    int const baseline = rect.bottom() + 1 - (h + fm.descent() - fm.ascent()) / 2;
    DrawTextAt(painter, QPoint(rect.left(), baseline), rect, text, kind, lightened);
}

QString RowTextShown(QFontMetrics const& metrics, std::string const& text, ERowName kind, int width)
{
    QString line = QString::fromStdString(text);
    for (QChar& c : line)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    return metrics.elidedText(line, kind == ERowName::Page ? Qt::ElideMiddle : Qt::ElideLeft, std::max(width, 0));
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
    painter.setPen(color);
}

void CRowHelpTag::Update(QWidget* owner, std::optional<std::string> const& text)
{
    if (!HelpTagsAvailable())
        return;
    if (!text) {
        if (m_Shown)
            Hide();
        return;
    }
    if (*text == m_Last)
        return;
    m_Last = text->substr(0, 255);
    fw::HelpTags().ShowTag(owner, QRect(owner->mapToGlobal(QPoint(0, 0)), owner->size()), m_Last);
    m_Shown = true;
}

void CRowHelpTag::Hide()
{
    m_Shown = false;
    m_Last.clear();
    if (HelpTagsAvailable())
        fw::HelpTags().HideTag();
}

void HoverTableRow(QWidget* table, fw::Commander* self, bool highlightActive, CRowHelpTag& tag,
                   std::optional<std::string> const& name)
{
    if (!table->isVisible() || !table->isEnabled() || !highlightActive)
        return;
    tag.Update(table, name);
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
    tag.Hide();
    if (table->isVisible() && table->isEnabled() && table->isActiveWindow())
        fw::Commander::SwitchTarget(fw::Commander::GetTopCommander());
}

int CRowDragArm::RowToDrag(QMouseEvent const* e)
{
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
